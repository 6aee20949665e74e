/*
 * Draws models loaded from files and models built at run time, and checks a loaded model before
 * its first draw. ModelConstructor has ModelChecker walk the linked record and either switches
 * drawing off or runs Optimize. Model::Draw publishes matrices and the variation index through
 * globals, applies the variation patches, calls the primitives' render functions and then recurses
 * into three child lists. The accessors follow the file's pointers without bounds checks of their
 * own, so they rely on that earlier check. Stored words are big-endian and pointers are 32-bit.
 */
#include "gfxlib/model.h"

#include <cstring>
#include <vector>

#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/transform.h"
#include "gfxlib/typehooks.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_mtx.h"

namespace QelGL {

namespace {

bool HasPrefix(const char* name, const char* prefix, size_t n) { return name && std::strncmp(name, prefix, n) == 0; }

// A model-shape record: name, count, count texture pointers, then a bit set padded to 4 bytes.
uint32_t ShapeRecordCount(const uint8_t* record) { return corelib::LoadBE<uint32_t>(record + 4); }
const uint8_t* ShapeRecordBits(const uint8_t* record) { return record + 8 + 4 * ShapeRecordCount(record); }
// One byte per eight bits, rounded up, plus the 2-byte count in front of the bits. For 9 bits that
// is 2 + 2 = 4 bytes.
uint32_t BitFieldImageSize(uint32_t bits) { return (bits + 7) / 8 + 2; }
// The bit set is rounded up to a word so the next record starts aligned. With count 3: 8 + 12 + 3
// rounded to 4 = 24 bytes. CheckModelShapes and VariationCopiesInside compute the same size in
// size_t; keep the three in step.
uint32_t ShapeRecordSize(uint32_t count) { return 8 + 4 * count + ((BitFieldImageSize(count) + 3) & ~3u); }

// Bits run from the lowest of each byte: n = 10 tests bit 2 of byte 1. A null set reads as all
// clear.
bool BitSet(const uint8_t* bits, int32_t n) { return bits && (bits[n / 8] >> (n % 8)) & 1; }

void CallRenderFunction(GeoPrim* prim) {
  if (!prim || !prim->m_renderMethod) return;
  if (RenderFunction render = prim->m_renderMethod->GetRenderFunction()) render(prim);
}

// The hook is cleared before it is called, so it runs once and a hook installed during the call is
// kept for the next run.
void RunCleanUp() {
  if (CleanUpFunction cleanUp = RenderMethod::gCleanUpFunction) {
    RenderMethod::gCleanUpFunction = nullptr;
    cleanUp();
  }
}

// Forgets the previous primitive, so the first one of a new draw cannot match it and skip set-up
// that the new matrices or variation require.
void ResetLastDrawn() {
  GeoPrim::gLastIdentifier = nullptr;
  GeoPrim::gLastCompBlockIdx = -1;
}

// Copies element by element because be<float> converts from stored order on each read; a memcpy
// would keep the file's byte order.
void LoadMatrix(const be<float> (&stored)[4][4], MATRIX4& out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = stored[r][c];
}

// Answers false, meaning draw, when there is no device, context or viewport or when culling is
// off. Points are row vectors with the translation in row 3: under an identity matrix moved by (5,
// 0, 0), centre (1, 0, 0) becomes (6, 0, 0).
bool SphereCulled(const Model& m, const MATRIX4& model) {
  const Device* device = Device::Get();
  const RenderContext* context = device ? device->GetCurrentRenderContext() : nullptr;
  const ViewPort* view = context ? context->GetCurrentViewPort() : nullptr;
  if (!view || !view->GetEnableModelSphereCull()) return false;
  const float x = m.m_sphereCentre[0], y = m.m_sphereCentre[1], z = m.m_sphereCentre[2];
  const COORD3 centre = {x * model.m[0][0] + y * model.m[1][0] + z * model.m[2][0] + model.m[3][0],
                         x * model.m[0][1] + y * model.m[1][1] + z * model.m[2][1] + model.m[3][1],
                         x * model.m[0][2] + y * model.m[1][2] + z * model.m[2][2] + model.m[3][2]};
  return !view->IsSphereInView(centre, m.m_sphereRadius);
}

}  // namespace

// ---- variables

Model::VariableTable::iterator Model::VariableTable::find_first(const char* prefix) const {
  // A null prefix finds nothing, while an empty one matches the first entry that has a name.
  const size_t n = prefix ? std::strlen(prefix) : 0;
  for (iterator it = begin(); prefix && it != end(); ++it)
    if (HasPrefix(it->GetName(), prefix, n)) return it;
  return end();
}

Model::VariableTable::iterator Model::VariableTable::find_end(const char* prefix) const {
  // Searches backwards and returns the position after the last match, so find_first and find_end
  // bound a half-open range. Entries between two matches are included even if their own names
  // differ. With no match both return end(), which gives an empty range.
  const size_t n = prefix ? std::strlen(prefix) : 0;
  for (iterator it = end(); prefix && it != begin(); --it)
    if (HasPrefix((it - 1)->GetName(), prefix, n)) return it;
  return end();
}

Model::VariableTable::iterator Model::VariableTable::find(const char* name) const {
  for (iterator it = begin(); name && it != end(); ++it)
    if (it->GetName() && std::strcmp(it->GetName(), name) == 0) return it;
  return end();
}

Model::VariableTable Model::GetVariables() const { return {m_variables.get(), m_numVariables}; }

// ---- textures

TAR* Model::ModelShape::TAR_iterator::operator*() const {
  // The offset is added just for textures whose bit is set, since those have one copy per
  // variation; the others are shared by all variations. A zero word stays null and is never
  // offset.
  const uint32_t word = m_tars[m_position].get();
  if (word && BitSet(m_bits, m_position)) return reinterpret_cast<TAR*>(uintptr_t(word + uint32_t(m_variationOffset)));
  return reinterpret_cast<TAR*>(uintptr_t(word));
}

Model::TARList Model::ModelShape_iterator::operator*() const {
  TARList list;
  list.name = reinterpret_cast<const char*>(uintptr_t(corelib::LoadBE<uint32_t>(m_record)));
  list.count = int32_t(ShapeRecordCount(m_record));
  list.variationOffset = m_variationOffset;
  list.tars = reinterpret_cast<const be<uint32_t>*>(m_record + 8);
  // Skips the 2-byte count, so bit 0 of the list is bit 0 of the first byte here.
  list.bits = ShapeRecordBits(m_record) + 2;
  return list;
}

Model::ModelShape_iterator& Model::ModelShape_iterator::operator++() {
  m_record += ShapeRecordSize(ShapeRecordCount(m_record));
  return *this;
}

// A zero name word ends the records. The null test covers a model that has none at all.
bool Model::ModelShape_iterator::AtEnd() const { return !m_record || corelib::LoadBE<uint32_t>(m_record) == 0; }

Model::ModelShape_iterator Model::FirstModelShape() const {
  // The offset is fixed when the iterator is made; a later change of the variation index does not
  // reach lists already taken from it.
  return {m_modelShapes.get(), m_variationIndex * kVariationStride};
}

// Returns a default list for a null name or one that no record carries, which lets SetTexture by
// name pass the result straight on.
Model::TARList Model::GetTARList(const char* name) const {
  for (ModelShape_iterator it = FirstModelShape(); name && !it.AtEnd(); ++it) {
    TARList list = *it;
    if (std::strcmp(list.name, name) == 0) return list;
  }
  return {};
}

void Model::SetTexture(const TARList& list, SHAPE* shape) {
  for (TAR* tar : list)
    if (tar) tar->SwapShape(shape);
}

void Model::SetTexture(const char* name, SHAPE* shape) { SetTexture(GetTARList(name), shape); }

// A null archive hands a null shape to the textures of every list. With an archive, a list that
// matches no image keeps its present shape.
void Model::SetTextures(const char* archive) {
  const int images = archive ? SHAPE_count(archive) : 0;
  for (ModelShape_iterator it = FirstModelShape(); !it.AtEnd(); ++it) {
    const TARList list = *it;
    if (!archive) {
      SetTexture(list, nullptr);
      continue;
    }
    for (int i = 0; i < images; ++i) {
      char name[5];
      DynamicLoader::ImageName(archive, i, name);
      // Image names have at most four characters here, so a longer list name must not match on its
      // first four: "wall" can match image "wall", "walls" cannot.
      if (std::strncmp(name, list.name, 4) != 0 || strnlen(list.name, 5) > 4) continue;
      // The first image with the right name ends the search, even when SHAPE_image returns null
      // for it.
      if (SHAPE* image = SHAPE_image(archive, i)) SetTexture(list, image);
      break;
    }
  }
}

// ---- drawing

MATRIX4 Model::GetOwnMatrix() const {
  MATRIX4 own;
  LoadMatrix(m_matrix, own);
  return own;
}

// A negative part count is treated as no parts, which also makes GetGeometry refuse every index.
uint32_t Model::GetGeometryCount() const { return m_numParts > 0 ? uint32_t(int32_t(m_numParts)) : 0; }

Model::Geometry* Model::GetGeometry(uint32_t index) const {
  if (index >= GetGeometryCount()) return nullptr;
  // The table begins with one word that is not a part, hence the + 1: part 0 lies at byte 4, part
  // 2 at byte 12.
  return reinterpret_cast<Geometry*>(m_partTable.get() + 4 * (size_t(index) + 1));
}

void Model::Geometry::GetBox(float min[3], float max[3]) const {
  // The offset counts from this part's own entry, not from the table or the model, so a Geometry
  // must be read in place and not through a copy. Six floats follow there, the three minima first.
  const auto* box = reinterpret_cast<const uint8_t*>(this) + m_boxOffset.get();
  for (int i = 0; i < 3; ++i) {
    min[i] = corelib::LoadBE<float>(box + 4 * i);
    max[i] = corelib::LoadBE<float>(box + 12 + 4 * i);
  }
}

const char* Model::GetGeometryName(uint32_t index) const {
  const LinkedPtr<const char>* names = m_partNames.get();
  return names && index < GetGeometryCount() ? names[index].get() : nullptr;
}

const char* Model::GetTextureName(uint32_t index) const {
  ModelShape_iterator it = FirstModelShape();
  // Records vary in size, so the index is reached by stepping over those before it.
  for (uint32_t i = 0; i < index && !it.AtEnd(); ++i) ++it;
  return it.AtEnd() ? nullptr : (*it).name;
}

uint16_t Model::GetPartMask(int32_t part) const {
  // The mask is the low half of the part's big-endian word: for part 2 it is read at byte 4 + 8 +
  // 2 = 14. The index is not checked here; DrawPrimitives stays below m_numParts.
  return corelib::LoadBE<uint16_t>(m_partTable.get() + 4 + 4 * uint32_t(part) + 2);
}

void Model::Patch(Variation* patches) {
  if (!patches) return;
  // Count and pair table are read before the first write. A pair with a null address is skipped,
  // and a count of zero or less writes nothing.
  const int32_t count = patches->m_count;
  Variation::Pair* pairs = patches->GetPairs();
  for (int32_t i = 0; i < count; ++i)
    if (be<uint32_t>* target = pairs[i].address.get()) *target = pairs[i].value.get();
}

void Model::DrawPrimitives(unsigned int selector) {
  be<uint32_t>* list = m_primitives.get();
  if (!list) return;
  const auto prim = [](be<uint32_t> word) { return reinterpret_cast<GeoPrim*>(uintptr_t(word.get())); };
  // After the first word come groups, each a count followed by that many primitive pointers. Two
  // parts with 2 and 1 primitives read as: first word, 2, a, b, 1, c.
  be<uint32_t>* at = list + 1;
  // Without parts there is a single group and no mask, so the selector has no effect.
  if (m_numParts == 0) {
    const uint32_t n = *at++;
    for (uint32_t i = 0; i < n; ++i) CallRenderFunction(prim(at[i]));
    return;
  }
  for (int32_t part = 0; part < m_numParts; ++part) {
    const uint32_t n = *at++;
    // The range test comes first because it guards the shift; a selector of kNumSelectors or more
    // draws no part. Selector 1 draws a part whose mask has bit 1 set, such as 2 or 3.
    const bool drawn = selector < kNumSelectors && (GetPartMask(part) >> selector) & 1;
    for (uint32_t i = 0; drawn && i < n; ++i) CallRenderFunction(prim(at[i]));
    // Must also run for a part that is not drawn, or the next count would be read from the middle
    // of this group.
    at += n;
  }
}

void Model::Draw(const MATRIX4& model, unsigned int selector) {
  // Both early returns leave out the children too, and they leave m_lastDrawFrame as it was, so
  // CheckIfSafeToDelete does not count such a call as a draw.
  if (m_drawEnable.get() == 0) return;
  if (SphereCulled(*this, model)) return;
  m_lastDrawFrame = RenderContext::gCurrentFrameNumber;
  std::memcpy(QelGLInternal::gGlobalModelMatrix, model.m, sizeof model.m);
  // Uses the global view matrix as it stands, so the view has to be set up before any model is
  // drawn.
  PSMTX44Concat(model.m, QelGLInternal::gGlobalViewMatrix, QelGLInternal::gGlobalModelViewMatrix);
  // Patching must come before the variation index is published and before any primitive reads its
  // data, since a patch may rewrite that index.
  if (m_variation) Patch(m_variation.get());
  QelGLInternal::CurrentVariation = m_variationIndex;
  if (RenderContextExtension::GetDebugTokenEnable()) RenderContextExtension::SendDebugToken();
  ResetLastDrawn();
  DrawPrimitives(selector);
  RunCleanUp();

  // The model's own primitives are finished by now, which matters because each child that draws
  // overwrites the global matrices and the variation index. Children are drawn with selector 0
  // whatever selector the parent got. This first list uses the parent's matrix unchanged.
  for (Model* child = m_childrenParentMatrix.get(); child; child = child->m_nextSibling.get()) child->Draw(model, 0);
  // These children are placed by their stored matrix alone; the parent's matrix plays no part.
  for (Model* child = m_childrenOwnMatrix.get(); child; child = child->m_nextSibling.get()) {
    MATRIX4 own;
    LoadMatrix(child->m_matrix, own);
    child->Draw(own, 0);
  }
  // These children combine their stored matrix with the parent's, so they move along with it. The
  // result becomes the model matrix for their own children in turn.
  for (Model* child = m_childrenCombined.get(); child; child = child->m_nextSibling.get()) {
    MATRIX4 own;
    LoadMatrix(child->m_matrix, own);
    Transform combined(own);
    combined.PrependMatrix(&model);
    child->Draw(combined, 0);
  }
}

void Model::Optimize() {
  be<uint32_t>* list = m_primitives.get();
  // Only a list whose first word is zero is walked; any other value leaves the primitives alone.
  if (!list || list[0].get() != 0) return;
  be<uint32_t>* at = list + 1;
  const int32_t groups = m_numParts == 0 ? 1 : m_numParts;
  for (int32_t part = 0; part < groups; ++part) {
    const uint32_t n = *at++;
    for (uint32_t i = 0; i < n; ++i) GeoPrim::Optimize(int(i));
    at += n;
  }
}

void Model::CheckIfSafeToDelete() {
  // Waits if the model was drawn in this frame or the one before: at frame 100, a last draw at 99
  // waits and one at 98 does not.
  if (RenderContext::gCurrentFrameNumber - m_lastDrawFrame.get() <= 1) RenderContextExtension::WaitForDrawsToComplete();
}

// ---- dynamic models

namespace {
constexpr const char* kPrimsLabel = "Dynamic Model Geoprim list";
constexpr const char* kDrawersLabel = "Dynamic Model Draw Array list";

template <class T>
T* AllocateArray(int32_t n, const char* label) {
  // The memory comes back uninitialised and may be null, so the caller has to test it and fill
  // every element.
  return static_cast<T*>(QelGLInternal::QelGLMalloc(uint32_t(n) * uint32_t(sizeof(T)), label));
}
template <class T>
void FreeArray(T* array, int32_t n) {
  // The size is passed again on freeing, so n must be the count the array was allocated with, not
  // the number of entries in use.
  if (array) QelGLInternal::QelGLFree(array, uint32_t(n) * uint32_t(sizeof(T)));
}
}  // namespace

DynamicModel::DynamicModel() {
  Transform identity;
  identity.BuildIdentity();
  m_matrix = identity;
}

DynamicModel::~DynamicModel() {
  // Frees the two pointer arrays only; the primitives they point at are left untouched.
  FreeArray(m_prims, m_capacity);
  FreeArray(m_drawers, m_capacity);
}

int DynamicModel::AddGeoPrim(GeoPrim* prim) {
  if (m_count == m_capacity) {
    // Capacity goes 16, 32, 64 and so on, which keeps the copying cheap per added primitive.
    const int32_t capacity = m_capacity < 16 ? 16 : m_capacity * 2;
    GeoPrim** prims = AllocateArray<GeoPrim*>(capacity, kPrimsLabel);
    DrawArray** drawers = AllocateArray<DrawArray*>(capacity, kDrawersLabel);
    // Both arrays are obtained before either old one is released, so a failed allocation returns
    // -1 with the model unchanged and still drawable.
    if (!prims || !drawers) {
      FreeArray(prims, capacity);
      FreeArray(drawers, capacity);
      return -1;
    }
    // Fills the whole new capacity: old entries are carried over and the rest set to null, so a
    // new primitive's drawer slot starts out null.
    for (int32_t i = 0; i < capacity; ++i) {
      prims[i] = i < m_count ? m_prims[i] : nullptr;
      drawers[i] = i < m_count ? m_drawers[i] : nullptr;
    }
    FreeArray(m_prims, m_capacity);
    FreeArray(m_drawers, m_capacity);
    m_prims = prims;
    m_drawers = drawers;
    m_capacity = capacity;
  }
  m_prims[m_count] = prim;
  // Returns the index of the added primitive, which is the count before the increment.
  return m_count++;
}

void DynamicModel::Draw() {
  std::memcpy(QelGLInternal::gGlobalModelMatrix, m_matrix.m, sizeof m_matrix.m);
  // Unlike Model::Draw, this also sets the combined model-view-projection global, so both the view
  // and the view-projection globals must be current.
  PSMTX44Concat(m_matrix.m, QelGLInternal::gGlobalViewProjectionMatrix,
                QelGLInternal::gGlobalModelViewProjectionMatrix);
  PSMTX44Concat(m_matrix.m, QelGLInternal::gGlobalViewMatrix, QelGLInternal::gGlobalModelViewMatrix);
  // A dynamic model has no variations; without this the index of the last drawn Model would remain
  // in force.
  QelGLInternal::CurrentVariation = 0;
  if (RenderContextExtension::GetDebugTokenEnable()) RenderContextExtension::SendDebugToken();
  ResetLastDrawn();
  for (int32_t i = 0; i < m_count; ++i) CallRenderFunction(m_prims[i]);
  RunCleanUp();
}

}  // namespace QelGL

namespace QelGLInternal {

bool ModelImage::Holds(const void* p, size_t n) const {
  const auto* b = static_cast<const uint8_t*>(p);
  const auto inside = [&](const uint8_t* block, size_t size) {
    // Compares n with the room left instead of adding it to the pointer, so a huge n cannot wrap
    // around. In a 100-byte block at offset 96, n = 4 fits and n = 8 does not. A range must lie in
    // one block, and an empty range may sit exactly at its end.
    return block && b >= block && size_t(b - block) <= size && n <= size - size_t(b - block);
  };
  return inside(first, firstSize) || inside(second, secondSize);
}

size_t ModelImage::BytesFrom(const void* p) const {
  const auto* b = static_cast<const uint8_t*>(p);
  // Here the end itself is outside, so a result of 0 plainly means "not in the image".
  if (first && b >= first && size_t(b - first) < firstSize) return firstSize - size_t(b - first);
  if (second && b >= second && size_t(b - second) < secondSize) return secondSize - size_t(b - second);
  return 0;
}

namespace {

using QelGL::GeoPrim;
using QelGL::Model;

// Compares addresses and never reads through `method`, so it can be asked about any pointer found
// in a file.
bool IsRegisteredMethod(const QelGL::RenderMethod* method) {
  for (const QelGL::RenderMethod* m = gpRenderMethodList; m; m = m->GetNext())
    if (m == method) return true;
  return false;
}

bool HoldsString(const ModelImage& image, const char* s) {
  const size_t room = image.BytesFrom(s);
  // The terminator must be found within the block: strnlen returning `room` means the string runs
  // to the block's end without one. A null pointer or one outside the image has no room and fails.
  return room && strnlen(s, room) < room;
}

template <class T>
T* At(uint32_t word) {
  return reinterpret_cast<T*>(uintptr_t(word));
}

// Walks a linked model the way drawing does, but tests every range before reading it. The checks
// return null for success or the reason for the first failure. Their order matters, because later
// ones read words that earlier ones have established.
class ModelChecker {
 public:
  explicit ModelChecker(const ModelImage& image) : m_image(image) {}

  const char* Check(const Model& m) {
    // Comes before everything else, since the other checks read fields of the record.
    if (!m_image.Holds(&m, sizeof(Model))) return "the record lies outside the file";
    if (const char* why = CheckVariables(m)) return why;
    if (const char* why = CheckPrimitives(m)) return why;
    if (const char* why = CheckModelShapes(m)) return why;
    if (const char* why = CheckVariation(m)) return why;
    return CheckChildren(m);
  }

 private:
  const char* CheckVariables(const Model& m) {
    const uint32_t n = m.m_numVariables;
    if (n == 0) return nullptr;
    const Model::Variable* table = m.m_variables.get();
    if (!table || !m_image.Holds(table, size_t(n) * sizeof(Model::Variable)))
      return "the variable table lies outside the file";
    for (uint32_t i = 0; i < n; ++i)
      if (!HoldsString(m_image, table[i].GetName())) return "a variable name lies outside the file";
    return nullptr;
  }

  const char* CheckPrimitive(const GeoPrim* prim) {
    if (!m_image.Holds(prim, sizeof(GeoPrim))) return "a primitive lies outside the file";
    const QelGL::RenderMethod* method = prim->m_renderMethod.get();
    // The method must be known as registered before its field count is used, and that count sets
    // how large the primitive's image has to be.
    if (!IsRegisteredMethod(method)) return "a primitive names no registered render method";
    if (!m_image.Holds(prim, GeoPrim::ImageSize(method->GetNumFields())))
      return "a primitive's field table lies outside the file";
    if (const uint8_t* pcode = prim->m_pcode.get()) {
      const size_t room = m_image.BytesFrom(pcode);
      // Starts from a copy of the general limits and narrows it to this method's fields. The
      // callback captures nothing and gets the image through `context`, so display lists are
      // tested against the same two blocks. A primitive without pcode passes.
      PCodeLimits limits = kAnyPCode;
      limits.numFields = method->GetNumFields();
      limits.displayListFits = [](uint32_t address, uint32_t size, const void* image) {
        return static_cast<const ModelImage*>(image)->Holds(At<const uint8_t>(address), size);
      };
      limits.context = &m_image;
      if (!room || !CheckPCode(pcode, room, limits))
        return "a primitive's pcode or display list is broken or leaves the file";
    }
    return nullptr;
  }

  // The world reads each part's box and name: both must lie inside the file.
  const char* CheckGeometries(const Model& m, uint32_t parts) {
    for (uint32_t i = 0; i < parts; ++i) {
      const Model::Geometry* g = m.GetGeometry(i);
      // Twenty-four bytes are the six floats GetBox reads. Reading m_boxOffset relies on
      // CheckPrimitives having tested the part table already.
      if (!m_image.Holds(reinterpret_cast<const uint8_t*>(g) + g->m_boxOffset.get(), 24))
        return "a part's box lies outside the file";
    }
    const QelGL::LinkedPtr<const char>* names = m.m_partNames.get();
    if (!names || !parts) return nullptr;
    if (!m_image.Holds(names, 4 * size_t(parts))) return "the part-name table lies outside the file";
    // A null part name is allowed, as GetGeometryName just passes the null on.
    for (uint32_t i = 0; i < parts; ++i)
      if (names[i].get() && !HoldsString(m_image, names[i].get())) return "a part name lies outside the file";
    return nullptr;
  }

  const char* CheckPrimitives(const Model& m) {
    // Negative counts are refused here, so the unsigned conversion below keeps the value.
    if (m.m_numParts < 0 || m.m_numParts > 0xFFFF) return "the part count is out of range";
    const uint32_t parts = uint32_t(int32_t(m.m_numParts));
    if (parts && !m_image.Holds(m.m_partTable.get(), 4 + 4 * size_t(parts)))
      return "the part table lies outside the file";
    if (const char* why = CheckGeometries(m, parts)) return why;
    const be<uint32_t>* list = m.m_primitives.get();
    if (!list) return nullptr;
    if (!m_image.Holds(list, 8)) return "the primitive list lies outside the file";
    const be<uint32_t>* at = list + 1;
    // Steps through the groups exactly as DrawPrimitives does, with one group when there are no
    // parts. Each count is tested before it is read, and its pointers before they are followed.
    for (uint32_t group = 0; group < (parts ? parts : 1); ++group) {
      if (!m_image.Holds(at, 4)) return "the primitive list lies outside the file";
      const uint32_t n = *at++;
      if (!m_image.Holds(at, size_t(n) * 4)) return "the primitive list lies outside the file";
      for (uint32_t i = 0; i < n; ++i)
        if (const char* why = CheckPrimitive(At<GeoPrim>(at[i].get()))) return why;
      at += n;
    }
    return nullptr;
  }

  const char* CheckModelShapes(const Model& m) {
    const uint8_t* record = m.m_modelShapes.get();
    if (!record) return nullptr;
    const int32_t variation = m.m_variationIndex;
    // Bounds the product below: at 0xFFFF, the largest index, a copy ends 65535 * 96 + 88 =
    // 6291448 bytes after the first texture.
    if (variation < 0 || variation > 0xFFFF) return "the variation index is out of range";
    while (true) {
      // Eight bytes are required even of the closing record, whose zero name word is the only
      // normal way out of this loop.
      if (!m_image.Holds(record, 8)) return "a model-shape record lies outside the file";
      const uint32_t nameWord = corelib::LoadBE<uint32_t>(record);
      if (nameWord == 0) return nullptr;
      if (!HoldsString(m_image, At<const char>(nameWord))) return "a model-shape name lies outside the file";
      const uint32_t n = corelib::LoadBE<uint32_t>(record + 4);
      if (n > 0xFFFF) return "a model-shape count is out of range";
      const size_t size = 8 + 4 * size_t(n) + ((size_t(n) + 7) / 8 + 2 + 3) / 4 * 4;
      if (!m_image.Holds(record, size)) return "a model-shape record lies outside the file";
      const uint8_t* bitField = record + 8 + 4 * n;
      // The count is stored twice, before the pointers and before the bits, and both must agree.
      if (corelib::LoadBE<uint16_t>(bitField) != n) return "a model-shape bit set does not match its count";
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t tar = corelib::LoadBE<uint32_t>(record + 8 + 4 * i);
        const bool perVariation = (bitField[2 + i / 8] >> (i % 8)) & 1;
        // Copies lie 96 bytes apart and take 88 bytes each, so variation 2 needs 2 * 96 + 88 = 280
        // bytes from the first one.
        if (tar && perVariation && !m_image.Holds(At<uint8_t>(tar), size_t(variation) * 96 + 88))
          return "a texture's variation copy lies outside the file";
      }
      record += size;
    }
  }

  const char* CheckVariation(const Model& m) {
    QelGL::Variation* patches = m.m_variation.get();
    if (!patches) return nullptr;
    if (!m_image.Holds(patches, 4)) return "the variation patches lie outside the file";
    const int32_t n = patches->m_count;
    // Patch does nothing for such a count, so there is nothing to check.
    if (n <= 0) return nullptr;
    if (!m_image.Holds(patches, 4 + size_t(n) * 8)) return "the variation patches lie outside the file";
    const auto* record = reinterpret_cast<const uint8_t*>(&m);
    for (int32_t i = 0; i < n; ++i) {
      const QelGL::Variation::Pair& pair = patches->GetPairs()[i];
      const auto* target = reinterpret_cast<const uint8_t*>(pair.address.get());
      // A patch may write only into the record of the model that carries it, all four bytes
      // included.
      if (target < record || target + 4 > record + sizeof(Model)) return "a variation patch writes outside its model";
      const size_t offset = size_t(target - record);
      // The words a draw follows were checked as they are: a patch must not change them.
      if (offset < 12 || (offset >= 156 && offset < 192) || offset == 196 || (offset >= 204 && offset < 212))
        return "a variation patch writes a word the model's lists hang on";
      // Offset 192 holds the variation index. Patch writes it before the draw, so the new value
      // gets the same test the stored one had.
      if (offset == 192 && !VariationCopiesInside(m, int32_t(pair.value.get())))
        return "a texture's variation copy lies outside the file";
    }
    return nullptr;
  }

  // True when every per-variation texture copy of `variation` lies inside the file (the lists
  // themselves are checked already).
  bool VariationCopiesInside(const Model& m, int32_t variation) const {
    // An index out of range is acceptable only when the model has no texture records to apply it
    // to.
    if (variation < 0 || variation > 0xFFFF) return !m.m_modelShapes;
    // Relies on CheckModelShapes having run first: counts and the closing zero word are taken as
    // they are.
    for (const uint8_t* record = m.m_modelShapes.get(); record && corelib::LoadBE<uint32_t>(record) != 0;) {
      const uint32_t n = corelib::LoadBE<uint32_t>(record + 4);
      const uint8_t* bits = record + 8 + 4 * n + 2;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t tar = corelib::LoadBE<uint32_t>(record + 8 + 4 * i);
        if (tar && ((bits[i / 8] >> (i % 8)) & 1) && !m_image.Holds(At<uint8_t>(tar), size_t(variation) * 96 + 88))
          return false;
      }
      record += 8 + 4 * size_t(n) + ((size_t(n) + 7) / 8 + 2 + 3) / 4 * 4;
    }
    return true;
  }

  // Every model reached through the child lists is checked once; meeting one again is a cycle
  // (or a model shared by two lists, which the sibling links cannot express either).
  const char* CheckChildren(const Model& m) {
    // Added before the lists are walked, so a child list that leads back to this model or an
    // ancestor is caught.
    m_seen.push_back(&m);
    for (const QelGL::LinkedPtr<Model>* list :
         {&m.m_childrenParentMatrix, &m.m_childrenOwnMatrix, &m.m_childrenCombined}) {
      for (const Model* child = list->get(); child; child = child->m_nextSibling.get()) {
        for (const Model* seen : m_seen)
          if (seen == child) return "the child lists loop";
        // Check tests the child's record before the loop reads its sibling link. It also descends
        // into the child's own lists, with m_seen shared by the whole walk.
        if (const char* why = Check(*child)) return why;
      }
    }
    return nullptr;
  }

  const ModelImage& m_image;
  std::vector<const Model*> m_seen;
};

}  // namespace

bool CheckModel(const QelGL::Model& model, const ModelImage& image, const char*& why) {
  ModelChecker checker(image);
  // `why` is null on success; otherwise it points at a string literal the caller need not free.
  why = checker.Check(model);
  return why == nullptr;
}

void ModelConstructor(void* record, QelGL::DynamicLoader* loader, const char* name) {
  auto* model = static_cast<Model*>(record);
  ModelImage image;
  if (loader) loader->GetImage(image.first, image.firstSize, image.second, image.secondSize);
  const char* why = nullptr;
  if (!CheckModel(*model, image, why)) {
    QelGL::PrintMessage(0, "Model %s is not drawn: %s\n", name ? name : "", why);
    // The record may itself be what lies outside the file, so it is written only if the image
    // holds it. With the flag at 0, Model::Draw returns at once.
    if (image.Holds(model, sizeof(Model))) model->m_drawEnable = 0;
    return;
  }
  // Dates the last draw five frames back, so a model deleted before it was ever drawn does not
  // make CheckIfSafeToDelete wait.
  model->m_lastDrawFrame = QelGL::RenderContext::gCurrentFrameNumber - 5;
  // Must follow the check, since it walks the primitive list by the stored counts.
  model->Optimize();
}

// Frees nothing itself; it only holds the caller until recent draws are complete.
void ModelDestructor(void* record) { static_cast<Model*>(record)->CheckIfSafeToDelete(); }

}  // namespace QelGLInternal
