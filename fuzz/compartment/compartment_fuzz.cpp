// Compartment images and collision data from arbitrary bytes: an image is refused or its whole
// tree and geometry lists can be walked inside the block; collision data is refused or every
// relocated array lies inside the data. The first input byte picks the format.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compartment/cptimage.h"
#include "system/alloc.h"

namespace {

uint32_t Walk(Serializable* node, int depth) {
  if (!node || depth > 200) return 0;
  if (BranchNode* b = CPT_AsBranch(node))
    return 1 + Walk(b->m_child[0].get(), depth + 1) + Walk(b->m_child[1].get(), depth + 1);
  uint32_t sum = 0;
  if (LeafNode* leaf = CPT_AsLeaf(node)) {
    for (uint32_t m = 0; leaf->m_lists && m < leaf->m_lists->m_numModels; ++m) {
      if (CptGeomList* list = leaf->GetList(m))
        for (uint32_t i = 0; i < list->m_count; ++i) sum += list->At(i).m_geomIndex + list->At(i).m_flags;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // Images hold 32-bit pointers: the block lives in the allocation API's arena, as loaded data does.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size, ZNK_ALLOC_STD));
  if (!block) return 0;
  std::memcpy(block, data + 1, size - 1);
  const uint32_t n = uint32_t(size - 1);
  if (data[0] & 1) {
    if (CPTHeader* image = CPT_ReadInPlace(block, n)) (void)Walk(image->m_tree.get(), 0);
  } else if (n >= sizeof(CdbForPhysKit)) {
    auto* cdb = reinterpret_cast<CdbForPhysKit*>(block);
    if (CDB_Relocate(*cdb, n)) {
      float sum = 0;
      for (int32_t i = 0; i < cdb->m_numVertices; ++i) sum += cdb->m_vertices.get()[i].x;
      for (int32_t i = 0; i < cdb->m_numTriangles; ++i) sum += float(cdb->m_triangles.get()[i].m_surface);
      (void)sum;
    }
  }
  ZNK_free(block);
  return 0;
}
