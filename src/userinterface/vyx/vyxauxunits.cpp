// Rendering units and bitmaps: the movie's UI models linked from its ".o" member and found by
// their decimal names, its shapes from the ".gsh" member, texture binding and drawing under the
// runtime's matrix and colour transform.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "corelib/byteorder.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/model.h"
#include "gfxlib/shape.h"
#include "platform/os/os.h"
#include "uimovie/vyxrenderingcontext.h"
#include "userinterface/vyx/vyxaux_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"

namespace {

// Must stay a power of two, because the rounding in VyxAuxLoadGeometry masks with this value minus
// one.
constexpr uint32_t kGeometryAlignment = 128;
// Models are collected for texture binding in a table indexed by their decimal names.
constexpr int kBindTableSize = 512;
// Sixteen floats of four bytes, the span the matrix load and store below touch.
constexpr size_t kMatrixBytes = 64;

// The linker may report its file in two pieces; both go into the image so that range checks cover
// either.
QelGLInternal::ModelImage ImageOf(const QelGL::DynamicLoader& linker) {
  QelGLInternal::ModelImage image;
  linker.GetImage(image.first, image.firstSize, image.second, image.secondSize);
  return image;
}

// The model at a symbol's address when it and what it names lie in its file; else null.
QelGL::Model* CheckedModel(const QelGL::DynamicLoader& linker, const QelGL::DynamicLoader::Symbol& symbol) {
  auto* model = static_cast<QelGL::Model*>(symbol.address);
  const QelGLInternal::ModelImage image = ImageOf(linker);
  const char* why = "it lies outside its file";
  // The range test comes first, because CheckModel reads the model and must not be given an
  // address outside the file. The default reason covers a null or outside address.
  if (model && image.Holds(model, sizeof(QelGL::Model)) && QelGLInternal::CheckModel(*model, image, why)) return model;
  SysPrintMsg("VyxAux: rendering unit \"%s\" is not used: %s\n", symbol.name ? symbol.name : "", why);
  return nullptr;
}

// Calls `visit(model, value)` for every usable model with a decimal name.
template <class Visit>
void ForEachUnit(const QelGL::DynamicLoader& linker, Visit visit) {
  int index = 0;
  QelGL::DynamicLoader::Symbol symbol{};
  while (linker.GetNextSymbol(QelGL::DynamicLoader::ModelType, index, symbol)) {
    const int value = VyxAuxDecimalName(symbol.name, INT_MAX);
    // Symbols whose names do not start with a digit, or whose number is too large for an int, are
    // passed over without a message.
    if (value < 0) continue;
    if (QelGL::Model* model = CheckedModel(linker, symbol)) {
      // The visitor returns true to go on and false to stop the walk.
      if (!visit(model, value)) return;
    }
  }
}

// Stored matrices are big-endian; reading element by element gives right values on a host of
// either byte order and needs no alignment.
void LoadMatrixBE(const uint8_t* stored, float (&m)[4][4]) {
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = corelib::LoadBE<float>(stored + 4 * i);
}
void StoreMatrixBE(uint8_t* stored, const float (&m)[4][4]) {
  for (int i = 0; i < 16; ++i) corelib::StoreBE<float>(stored + 4 * i, m[i / 4][i % 4]);
}

// Every modifiable variable of exactly this name whose data lies in the model's file.
template <class Visit>
void ForEachVariable(const QelGL::Model& model, const QelGLInternal::ModelImage& image, const char* name,
                     size_t dataBytes, Visit visit) {
  const QelGL::Model::VariableTable variables = model.GetVariables();
  const auto end = variables.find_end(name);
  for (auto it = variables.find_first(name); it != end && it != variables.end(); ++it) {
    // The name is compared again in full, and variables that are not modifiable are left alone,
    // since visitors write through the pointer they get.
    if (std::strcmp(it->GetName(), name) != 0 || !it->IsModifiable()) continue;
    if (!image.Holds(it->GetData(), dataBytes)) {
      SysPrintMsg("VyxAux: variable \"%s\" lies outside its file\n", name);
      continue;
    }
    visit(static_cast<uint8_t*>(it->GetData()));
  }
}

}  // namespace

// Reads leading digits and stops at the first other character: "12" and "12_a" both give 12, and
// "007" gives 7. No leading digit, or a value above the limit, gives -1.
int VyxAuxDecimalName(const char* name, int limit) {
  if (!name || *name < '0' || *name > '9') return -1;
  int64_t value = 0;
  for (const char* p = name; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Tested after each digit, so the 64-bit value stays near the int limit and cannot overflow
    // however long the name is.
    if (value > limit) return -1;
  }
  return int(value);
}

// Rounds up to a power of two: 100 gives 128, 64 stays 64, and zero or less gives 1. The doubling
// stops at 2^30, before the int could overflow.
int VyxAuxTextureSize(int size) {
  int power = 1;
  while (power < size && power < (1 << 30)) power <<= 1;
  return power;
}

// Links the movie's models from a private aligned copy of the member. The record is filled in only
// when the linker is valid; otherwise all is freed and the movie simply has no units.
void VyxAuxLoadGeometry(VyxAuxLayerInfo* record) {
  uint32_t size = 0;
  const uint8_t* member = VyxAuxQelGLVANT_FindMember(record, ".o", &size);
  if (!member || size == 0 || !gVyxFuncs.memAlloc) return;
  // Keeps the padded size below from wrapping to a small allocation.
  if (size > UINT32_MAX - (kGeometryAlignment + 1)) return;
  auto* block = static_cast<uint8_t*>(gVyxFuncs.memAlloc(size + kGeometryAlignment + 1));
  if (!block) return;
  // Rounds up to the next multiple of 128: 0x1001 becomes 0x1080, while 0x1000 stays. At most 127
  // bytes are skipped, which leaves room for the two bytes past the member.
  const uintptr_t at =
      (reinterpret_cast<uintptr_t>(block) + kGeometryAlignment - 1) & ~uintptr_t(kGeometryAlignment - 1);
  auto* geometry = reinterpret_cast<uint8_t*>(at);
  std::memcpy(geometry, member, size);
  geometry[size + 1] = 0;
  // The graphics hardware reads main memory, so the copy must leave the CPU's data cache first.
  DCFlushRange(geometry, size + 2);
  void* memory = QelGLInternal::QelGLMalloc(sizeof(QelGL::DynamicLoader), "VyxAux::linker");
  auto* linker = memory ? new (memory) QelGL::DynamicLoader(geometry, size, nullptr) : nullptr;
  if (!linker || !linker->IsValid()) {
    SysPrintMsg("VyxAux: the rendering units of movie \"%s\" do not link\n", record->name);
    if (linker) {
      // Built by placement new, so the destructor and the free are separate steps, with the same
      // size as the allocation.
      linker->~DynamicLoader();
      QelGLInternal::QelGLFree(memory, sizeof(QelGL::DynamicLoader));
    }
    if (gVyxFuncs.memFree) gVyxFuncs.memFree(block);
    return;
  }
  record->geometry = geometry;
  // The unrounded address is kept as well, because memFree must get the pointer that memAlloc
  // returned.
  record->geometryAllocation = block;
  record->linker = linker;
}

// The linker goes first, since it was built on the geometry copy. The fields are cleared
// afterwards, so a second call finds nothing to free.
void VyxAuxReleaseGeometry(VyxAuxLayerInfo* record) {
  if (record->linker) {
    record->linker->~DynamicLoader();
    QelGLInternal::QelGLFree(record->linker, sizeof(QelGL::DynamicLoader));
    record->linker = nullptr;
  }
  if (record->geometryAllocation && gVyxFuncs.memFree) gVyxFuncs.memFree(record->geometryAllocation);
  record->geometryAllocation = nullptr;
  record->geometry = nullptr;
}

// Returns the first usable model whose decimal name equals the id. The pointer lies in the movie's
// geometry and dies with it.
void* loadRenderingUnit(void* handle, int id) {
  auto* record = static_cast<VyxAuxLayerInfo*>(handle);
  if (!record || !record->linker || id < 0) return nullptr;
  QelGL::Model* found = nullptr;
  ForEachUnit(*record->linker, [&](QelGL::Model* model, int value) {
    if (value != id) return true;
    found = model;
    return false;
  });
  if (found) record->highestUnitId = std::max(record->highestUnitId, id);
  return found;
}

// Finds a bitmap by its decimal shape name and returns its place inside the movie's archive, with
// no copy made.
void* loadTexture(void* handle, int id) {
  auto* record = static_cast<VyxAuxLayerInfo*>(handle);
  uint32_t size = 0;
  const uint8_t* archive = VyxAuxQelGLVANT_FindMember(record, ".gsh", &size);
  // The shape calls trust the archive's own size word: it must lie inside the member.
  if (!archive || size < 16 || std::memcmp(archive, "SHPG", 4) != 0 || corelib::LoadLE<uint32_t>(archive + 4) > size) {
    if (archive) SysPrintMsg("VyxAux: the bitmaps of movie \"%s\" are refused\n", record->name);
    return nullptr;
  }
  const int count = SHAPE_count(archive);
  for (int i = 0; i < count; ++i) {
    // Room for a four-character shape name and the terminator that the decimal reading needs.
    char name[5] = {};
    SHAPE_name(archive, i, name);
    if (VyxAuxDecimalName(name, INT_MAX) == id) return SHAPE_image(archive, i);
  }
  return nullptr;
}

// Gives every collected model of the movie the bitmap under its id. The id names the texture
// inside the models and not a unit, so all of them are visited.
void bindTexture(void* handle, int id, void* texture) {
  auto* record = static_cast<VyxAuxLayerInfo*>(handle);
  auto* shape = static_cast<SHAPE*>(texture);
  if (!record || !record->linker || !shape) return;
  // Indexed by unit number, so binding runs in ascending number order, and of two models with one
  // number the later symbol is kept.
  QelGL::Model* models[kBindTableSize] = {};
  ForEachUnit(*record->linker, [&](QelGL::Model* model, int value) {
    if (value >= kBindTableSize) {
      SysPrintMsg("VyxAux: rendering unit %d of movie \"%s\" is past the %d that take bitmaps\n", value, record->name,
                  kBindTableSize);
    } else {
      models[value] = model;
    }
    return true;
  });
  // A 100 by 60 bitmap counts as 128 by 64, so the matrix below scales by 1/128 and 1/64.
  const int width = VyxAuxTextureSize(shape->width.get());
  const int height = VyxAuxTextureSize(shape->height.get());
  const float scale[4][4] = {
      {1.0f / float(width), 0, 0, 0}, {0, 1.0f / float(height), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  char matrixName[48], textureName[16];
  std::snprintf(matrixName, sizeof matrixName, "Matrix::%d::TextureMatrix", id);
  std::snprintf(textureName, sizeof textureName, "%d", id);
  const QelGLInternal::ModelImage image = ImageOf(*record->linker);
  for (QelGL::Model* model : models) {
    if (!model) continue;
    ForEachVariable(*model, image, matrixName, kMatrixBytes, [&](uint8_t* data) {
      float m[4][4], out[4][4];
      LoadMatrixBE(data, m);
      // The product goes to a separate array, then back into the model's data in big-endian form.
      MATRIX4_mult(m, scale, out);
      StoreMatrixBE(data, out);
    });
    model->SetTexture(textureName, shape);
  }
}

// Mask operations go to CommonDraw; a normal draw sets the shared colours first, then draws the
// model under the runtime's vertex matrix.
void drawRenderingUnit(void* unit, VyxMaskRenderOperation op) {
  if (!unit) return;
  if (op != kVyxMaskNone) {
    CommonDraw(unit, 0, op);
    return;
  }
  // The runtime keeps its first component where the shared vector has its last, so 0 moves to the
  // end. That one is also capped at 1, while the others pass unchanged.
  const float modulator[4] = {colourScale[1], colourScale[2], colourScale[3], std::min(colourScale[0], 1.0f)};
  const float translate[4] = {colourTranslate[1], colourTranslate[2], colourTranslate[3], colourTranslate[0]};
  VyxAuxSetSharedColour(modulator, translate);
  MATRIX4 matrix;
  std::memcpy(matrix.m, vertexMatrix, sizeof matrix.m);
  static_cast<QelGL::Model*>(unit)->Draw(matrix, 0);
}

// Sets depth test `method` and depth writes on in every changeable render state of the unit
// that lies in the file of a resident movie.
void VyxAuxSetDepthMethod(void* unit, int method) {
  if (!gLevelInfo || !pCurrentVyxAuxParams) return;
  for (int i = 0; i < pCurrentVyxAuxParams->movieRecords; ++i) {
    const VyxAuxLayerInfo& record = gLevelInfo[i];
    if (!record.inUse || !record.linker) continue;
    const QelGLInternal::ModelImage image = ImageOf(*record.linker);
    // The unit's address decides which movie owns it, since the caller gives no record. At most
    // one file can hold it, so the walk ends after the match.
    if (!image.Holds(unit, sizeof(QelGL::Model))) continue;
    ForEachVariable(*static_cast<QelGL::Model*>(unit), image, "GeoPrimState::State", sizeof(QelGL::GeoPrimState),
                    [&](uint8_t* data) {
                      auto* state = reinterpret_cast<QelGL::GeoPrimState*>(data);
                      state->SetDepthTestMethod(QelGL::DepthTestMethod(method));
                      state->SetZWritesEnable(true);
                    });
    return;
  }
}
