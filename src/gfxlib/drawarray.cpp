// The array drawer: one primitive in a dynamic model of its own, its fields pointed into the
// caller's arrays batch by batch, each batch drawn as a model of its own so that state and
// volatile data go out again.
#include "gfxlib/drawarray.h"

#include <cstring>

#include "corelib/memimage.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/model.h"
#include "gfxlib/services.h"
#include "platform/os/os.h"

namespace QelGL {

uint8_t* gpDisplayList = nullptr;
uint32_t gDisplayListSize = 0;
// One record serves every drawer. SetUpBatch rewrites it for each batch, so its contents hold only
// for the batch being drawn.
uint32_t DrawArray::Elem_This[4];

namespace {

// Marks an index list cache that holds no list yet; the constructor writes it as four 0xFF bytes.
constexpr uint32_t kEmptyCache = 0xFFFFFFFFu;
constexpr int kUserVarAlignment = 4;

struct Overlap {
  int32_t type;
  int32_t overlap;
};
// Types absent from this table give -1, which makes SetPrimitiveType refuse them.
constexpr Overlap kOverlaps[] = {
    {GX_QUADS, 0}, {GX_TRIANGLES, 0}, {GX_LINES, 0}, {GX_POINTS, 0}, {PT_SPRITE, 0}, {GX_TRIANGLESTRIP, 2},
};

uint32_t FirstWord(const uint8_t* cache) {
  uint32_t word;
  std::memcpy(&word, cache, sizeof word);
  return word;
}

}  // namespace

int32_t PrimitiveOverlap(int32_t type) {
  for (const Overlap& o : kOverlaps)
    if (o.type == type) return o.overlap;
  return -1;
}

// The cache is optional: if its allocation fails the drawer still works, and DrawBatches simply
// lends nothing.
DrawArray::DrawArray() : m_model(new DynamicModel) {
  m_indexListCache = static_cast<uint8_t*>(QelGLInternal::QelGLMalloc(kIndexListCacheSize, "DrawArray Index List"));
  if (!m_indexListCache) return;
  std::memset(m_indexListCache, 0, kIndexListCacheSize);
  std::memset(m_indexListCache, 0xFF, sizeof(uint32_t));
}

DrawArray::~DrawArray() {
  if (mUserVarData) QelGLInternal::QelGLFree(mUserVarData, uint32_t(m_numFields) * sizeof(UserVar));
  delete m_model;
  if (m_indexListCache) QelGLInternal::QelGLFree(m_indexListCache, kIndexListCacheSize);
}

void* DrawArray::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), "QelGL::DrawArray");
}

void DrawArray::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

// The variable table is allocated before the primitive joins the model, and members are set only
// once both have succeeded, so a failed call leaves the drawer unset and can be repeated.
bool DrawArray::SetGeoPrim(GeoPrim* prim) {
  if (m_prim) {
    PrintMessage(0, "DrawArray::SetGeoPrim: the drawer has its primitive already\n");
    return false;
  }
  if (!prim || !prim->m_renderMethod || !m_model) return false;
  const auto fields = static_cast<int32_t>(prim->m_renderMethod->GetNumFields());
  auto* vars = static_cast<UserVar*>(QelGLInternal::QelGLMalloc(uint32_t(fields) * sizeof(UserVar), "mUserVarData"));
  if (!vars && fields > 0) return false;
  if (m_model->AddGeoPrim(prim) < 0) {
    if (vars) QelGLInternal::QelGLFree(vars, uint32_t(fields) * sizeof(UserVar));
    return false;
  }
  // Stride 0 makes SetUpBatch pass over a field until SetVar binds it to a stepped array.
  for (int32_t i = 0; i < fields; ++i) vars[i] = {nullptr, 0, -1};
  mUserVarData = vars;
  m_numFields = fields;
  m_prim = prim;
  return true;
}

bool DrawArray::SetPrimitiveType(PrimitiveType type) {
  const int32_t overlap = PrimitiveOverlap(type);
  if (overlap < 0) return false;
  m_primitiveType = uint32_t(type);
  m_overlap = overlap;
  // Consecutive batches start this far apart. Strips step by 65,533 vertices, so the last two of
  // one batch come again as the first two of the next.
  m_batchStep = kBatchMaximum - overlap;
  m_batchMaximum = kBatchMaximum;
  return true;
}

int32_t DrawArray::GetFieldIndex(const char* name) const {
  if (!m_prim || !name) return -1;
  const char* const* names = m_prim->m_renderMethod->GetFieldNames();
  for (int32_t i = 0; i < m_numFields && names[i]; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

bool DrawArray::SetParamName(const char* name) {
  m_paramField = GetFieldIndex(name);
  return m_paramField != -1;
}

bool DrawArray::SetVar(const char* name, void* base, int stride, int count) {
  return SetVar(GetFieldIndex(name), base, stride, count);
}

// A misaligned address is only reported and still bound, whereas one the field cannot hold is
// refused and leaves the old binding in place.
bool DrawArray::SetVar(int index, void* base, int stride, int count) {
  if (index < 0 || index >= m_numFields) return false;
  const char* name = m_prim->m_renderMethod->GetFieldNames()[index];
  if (reinterpret_cast<uintptr_t>(base) % kUserVarAlignment != 0)
    PrintMessage(0, "DrawArray: User Var: %s is not aligned to %d-byte boundary!\n", name, kUserVarAlignment);
  if (!Ptr32Fits(base)) {
    PrintMessage(0, "DrawArray: User Var: %s lies above 4 GiB; not bound\n", name);
    return false;
  }
  mUserVarData[index] = {static_cast<uint8_t*>(base), stride, count};
  if (stride == 0) {
    GeoPrim::Field& field = m_prim->GetFields()[index];
    field.data.Set(base);
    field.count.set(1);
  }
  return true;
}

bool DrawArray::SetLocalMatrix(const MATRIX4& matrix) {
  if (!m_model) return false;
  m_model->SetModelMatrix(matrix);
  return true;
}

bool DrawArray::Draw(int n) {
  if (mBuffersWritten || !m_prim) return false;
  DrawBatches(n);
  return true;
}

void DrawArray::DrawBatches(int n) {
  if (!m_prim || n <= 0) {
    m_totalVertices = 0;
    m_batches = 0;
    return;
  }
  m_totalVertices = n;
  // Rounds up the vertices beyond the shared ones. A strip of 65,535 gives 65,532 / 65,533 + 1 = 1
  // batch; 65,536 gives 2, the second holding the 3 vertices from 65,533 on. A strip of one or two
  // vertices makes the dividend negative, but division truncates to 0 and one batch remains.
  m_batches = (n - m_overlap - 1) / m_batchStep + 1;
  // The cache is lent only while empty or when its first byte matches the current primitive type,
  // so a list kept for another type is not reused after SetPrimitiveType.
  if (m_indexListCache &&
      (FirstWord(m_indexListCache) == kEmptyCache || m_indexListCache[0] == uint8_t(m_primitiveType))) {
    gpDisplayList = m_indexListCache;
    gDisplayListSize = kIndexListCacheSize;
  }
  // A batch that cannot be set up is skipped, and the later ones are still tried.
  for (int32_t batch = 0; batch < m_batches; ++batch)
    if (SetUpBatch(batch)) m_model->Draw();
  gpDisplayList = nullptr;
  gDisplayListSize = 0;
}

// A batch whose array addresses leave the 32-bit range is not drawn.
bool DrawArray::SetUpBatch(int32_t batch) {
  const int32_t first = batch * m_batchStep;
  int32_t vertices = m_totalVertices - first;
  if (vertices > m_batchMaximum) vertices = m_batchMaximum;
  Elem_This[0] = uint32_t(vertices);
  GeoPrim::Field* fields = m_prim->GetFields();
  for (int32_t i = 0; i < m_numFields; ++i) {
    const UserVar& var = mUserVarData[i];
    // Fixed fields were written once by SetVar and stay the same for every batch.
    if (var.stride == 0) continue;
    if (!fields[i].data.Set(var.base + ptrdiff_t(first) * var.stride)) {
      PrintMessage(0, "DrawArray: batch %d of a user var lies above 4 GiB; not drawn\n", int(batch));
      return false;
    }
    // A count of -1 follows the batch, so a short last batch gets its own smaller number; a given
    // count is repeated unchanged.
    fields[i].count.set(uint32_t(var.count == -1 ? vertices : var.count));
  }
  // Written after the user variables, so the parameter record wins if SetVar also bound this
  // field.
  if (m_paramField != -1) {
    fields[m_paramField].data.Set(Elem_This);
    fields[m_paramField].count.set(1);
  }
  return true;
}

// Arrays with count -1 are passed over because their length is not recorded. mBuffersWritten is
// not changed here, so Draw goes on refusing until the caller clears it.
void DrawArray::StoreWrittenBuffers() const {
  const int32_t* sizes = m_prim ? m_prim->m_renderMethod->GetFieldSizes() : nullptr;
  for (int32_t i = 0; sizes && i < m_numFields; ++i) {
    const UserVar& var = mUserVarData[i];
    if (var.stride != 0 && var.count > 0 && var.base) DCStoreRange(var.base, uint32_t(sizes[i]) * uint32_t(var.count));
  }
  // The stores come first, so that vertices fetched again after the invalidation are read from
  // updated memory.
  GXInvalidateVtxCache();
  PPCSync();
}

}  // namespace QelGL
