/*
 * Wraps a model module held in memory so that its geometries can be hidden, shown and retextured
 * by name. The constructor links the module, checks its first model and indexes the geometries by
 * name CRC. Show, Hide and Bind only record what is wanted. Draw then writes those choices into
 * the model's own records and texture objects just before drawing it. If no usable model is found,
 * the model pointer stays null and the methods that need one return early.
 */
#include "anim/posemesh.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "corelib/crc32.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "display/drawcontext.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/profile.h"
#include "gfxlib/qelglloader.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "platform/os/os.h"

namespace Dornal::Anim::Pose {

namespace {

constexpr char kSecondSetMark = '*';
constexpr size_t kAdjustNameSize = 256;

// The first model the module defines, when it lies in the module and passes the model checks.
QelGL::Model* FirstModel(const QelGL::DynamicLoader& loader, void* data, int size) {
  int index = 0;
  QelGL::DynamicLoader::Symbol symbol{};
  if (!loader.GetNextSymbol(QelGL::DynamicLoader::ModelType, index, symbol) || !symbol.address) return nullptr;
  auto* model = static_cast<QelGL::Model*>(symbol.address);
  QelGLInternal::ModelImage image;
  image.first = static_cast<const uint8_t*>(data);
  image.firstSize = size_t(size);
  const char* why = "it lies outside its module";
  // The bounds test must come first, since CheckModel reads the model. The reason text starts out
  // as the bounds failure, so it is right when CheckModel is not reached.
  if (image.Holds(model, sizeof(QelGL::Model)) && QelGLInternal::CheckModel(*model, image, why)) return model;
  SysPrintMsg("Mesh: the module's model is not used: %s\n", why);
  return nullptr;
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
bool PowerOfTwo(int side) { return side > 0 && (side & (side - 1)) == 0; }

MATRIX4 ToMatrix4(const CMatrix& m) {
  MATRIX4 out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Alloc(void* data, int size) {
  if (!data || size <= 0) return nullptr;
  Mesh* mesh = new (std::nothrow) Mesh(data, size);
  if (!mesh) return nullptr;
  // The constructor is private, which rules out make_shared; the shared pointer takes over the raw
  // one instead.
  return std::shared_ptr<Mesh>(mesh);
}

Mesh::Mesh(void* data, int size) {
  // The loader and the graphics processor read the module from memory.
  DCStoreRange(data, u32(size));
  m_pLoader = Dornal::QelGLLoader::LoadFromMemory(data, unsigned(size), nullptr);
  QelGL::DynamicLoader* linked = m_pLoader ? m_pLoader->GetDynamicLoader() : nullptr;
  // The early returns keep m_pLoader set, so the destructor still releases a loader whose module
  // gave no model.
  if (!linked || !linked->IsValid()) return;
  Dornal::QelGLLoader::AddDynamicLoaderToRelease(linked);
  m_pModel = FirstModel(*linked, data, size);
  if (!m_pModel) return;
  for (uint32_t i = 0; i < m_pModel->GetGeometryCount(); ++i) {
    const char* name = m_pModel->GetGeometryName(i);
    if (!name) name = "";
    const bool secondSet = name[0] == kSecondSetMark;
    if (secondSet) {
      m_translucent = 0;
      ++name;
    }
    // The key is the CRC of the name without its mark: "*glass" is stored under "glass" with set
    // 0, and Show("glass") finds it. A later geometry with the same key replaces the earlier one.
    m_geometries[Qel::CRC32::CalcString(name)] = {m_pModel->GetGeometry(i), 0, secondSet ? 0u : 1u};
  }
}

Mesh::~Mesh() {
  // Both maps refer to parts of the model, so they are emptied before the loader is released.
  m_bindings.clear();
  m_geometries.clear();
  if (m_pLoader) m_pLoader->Release();
}

void Mesh::Bind(ShapeFile* images) {
  if (!m_pModel || !images) return;
  const int count = SHAPE_count(images);
  for (int i = 0; i < count; ++i) {
    const SHAPE* image = SHAPE_image(images, i);
    if (!image) continue;
    char name[5];
    QelGL::DynamicLoader::ImageName(images, i, name);
    // The image's address is the key and is read again at each draw, so the archive must stay
    // loaded as long as the mesh is drawn. Binding the same image again replaces its list.
    m_bindings[image] = m_pModel->GetTARList(name);
  }
}

void Mesh::Show(const char* name) {
  if (name) Show(Qel::CRC32::CalcString(name));
}

void Mesh::Hide(const char* name) {
  if (name) Hide(Qel::CRC32::CalcString(name));
}

void Mesh::Show(unsigned int key) {
  const auto it = m_geometries.find(key);
  if (it != m_geometries.end()) it->second.hidden = 0;
}

void Mesh::Hide(unsigned int key) {
  const auto it = m_geometries.find(key);
  if (it != m_geometries.end()) it->second.hidden = 1;
}

const Mesh::Geometry* Mesh::FindGeometry(unsigned int key) const {
  const auto it = m_geometries.find(key);
  return it == m_geometries.end() ? nullptr : &it->second;
}

float* Mesh::GetAdjustVector(const char* name) const {
  if (!m_pModel || !name) return nullptr;
  char prefix[kAdjustNameSize];
  // snprintf cuts an overlong name to fit the buffer and still terminates it. The pointer returned
  // below leads into the model's variable, so the caller's writes change the model directly.
  std::snprintf(prefix, sizeof prefix, "QRVCoordinate4::%s::StqAdjust", name);
  const QelGL::Model::VariableTable variables = m_pModel->GetVariables();
  const auto it = variables.find_first(prefix);
  if (it == variables.end() || !it->IsModifiable()) return nullptr;
  return static_cast<float*>(it->GetData());
}

void Mesh::SetGeometryFlags(bool set) {
  for (auto& [key, geometry] : m_geometries) {
    if (!geometry.record) continue;
    // Hidden state is kept apart from the record's draw bit, so drawing one set does not lose what
    // was hidden in the other.
    const bool drawn = !geometry.hidden && (geometry.set != 0) == set;
    const uint16_t flags = geometry.record->m_flags.get();
    // Only bit 0 changes: flags of 6 become 7 when drawn, and 7 becomes 6 when not.
    geometry.record->m_flags = uint16_t(drawn ? flags | 1u : flags & ~1u);
  }
}

// Only texture objects showing another image are touched, so bindings in place cost one
// comparison each.
void Mesh::SwapBoundImages() {
  for (const auto& [image, list] : m_bindings) {
    const bool clamp = !PowerOfTwo(image->width.get()) || !PowerOfTwo(image->height.get());
    for (QelGL::TAR* tar : list) {
      if (!tar || tar->GetShape() == image) continue;
      // An image with a side that is not a power of two, such as 96, is set to clamp before it is
      // swapped in.
      if (clamp) tar->SetClampMode(QelGL::CM_CLAMP);
      tar->SwapShape(image);
    }
  }
}

void Mesh::DrawSetup(bool set) {
  SetGeometryFlags(set);
  SwapBoundImages();
}

void Mesh::Draw(CDrawContext& context, uint32_t flags) {
  QPROFILE("Character Mesh Draw");
  if (!m_pModel) return;
  // The draw bits live in the model, so they are set again on each draw: flags of 9 draw the
  // normal set mirrored, 8 the '*' set mirrored.
  DrawSetup((flags & kDrawNormalSet) != 0);
  CMatrix matrix;
  // Slot 0 is the fallback for when the context has no current command.
  matrix.GetSlot(0);
  if (const CDrawContext::DrawCommandElement* command = context.GetCurrentCommand()) matrix = command->m_matrix;
  if (flags & kDrawMirrored) {
    CMatrix mirror, mirrored;
    // Mirroring flips z with a scale of -1, then moves the result by the mirror offset.
    mirror.BuildScale(CVector3(1.0f, 1.0f, -1.0f));
    mirrored.Multiply(mirror, matrix);
    mirrored.Translate(m_mirrorOffset);
    matrix = mirrored;
  }
  m_pModel->Draw(ToMatrix4(matrix), 0);
}

}  // namespace Dornal::Anim::Pose
