// Compartment images and collision data from arbitrary bytes: an image is refused or its whole
// tree, geometry lists and tables can be walked inside the block; collision data is refused or
// every relocated array lies inside the data. The first input byte picks the format (odd: an
// image).
//
// QRV_FUZZ_WRITE_SEEDS=DIR writes written images (a tree over leaves with geometry lists for
// two models, with and without the other tables) and collision data into DIR.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compartment/cptimage.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/compartment.h"

namespace {

volatile uint32_t g_sink;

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

// Touches the first and last byte of every blob a table lists.
uint32_t WalkBlobs(BLOB_table* table) {
  uint32_t sum = 0;
  for (uint32_t i = 0; table && i < table->count; ++i) {
    const uint8_t* data = table->At(i).data.get();
    if (data && table->At(i).size) sum += data[0] + data[table->At(i).size - 1];
  }
  return sum;
}

uint32_t WalkImage(CPTHeader& h) {
  uint32_t sum = Walk(h.m_tree.get(), 0);
  for (BLOB_table* t : {h.m_animShapes.get(), h.m_namedShapes.get(), h.m_texAnims.get(), h.m_models.get()})
    sum += WalkBlobs(t);
  for (CptRecordTable* t : {h.m_materialAnims.get(), h.m_instances.get()}) {
    for (uint32_t i = 0; t && i < t->m_count; ++i) {
      if (uint8_t* record = t->At(i).get()) sum += record[0];
    }
  }
  if (CptRecordTable* t = h.m_instances.get()) {
    for (uint32_t i = 0; i < t->m_count; ++i) {
      if (uint8_t* def = t->At(i).get()) sum += WalkBlobs(reinterpret_cast<Ptr32<BLOB_table>*>(def)->get());
    }
  }
  for (CptPrimerTable* p : {h.m_primer[0].get(), h.m_primer[1].get()}) {
    if (p && p->m_count) sum += reinterpret_cast<const uint8_t*>(p)[12 + 20 * p->m_count - 1];
  }
  return sum;
}

tools::CptImageDesc SeedImage(bool allTables) {
  tools::CptImageDesc desc;
  desc.branchClassId = HashClassName("BranchNode");
  desc.leafClassId = HashClassName("LeafNode");
  tools::CptNodeDesc root;
  root.leaf = false;
  root.children = {1, 2};
  tools::CptNodeDesc a;
  a.lists = {{{3, 1}, {4, 2}}};
  tools::CptNodeDesc b;
  b.lists = {{{7, 0}}, {{0, 2}, {1, 0}, {2, 1}}};
  desc.nodes = {root, a, b};
  if (allTables) {
    desc.modelBlobs = {std::vector<uint8_t>(40, 0x11), std::vector<uint8_t>(130, 0x22)};
    desc.materialAnims = {{0, 1, 2, 3}};
    desc.instances = {{{std::vector<uint8_t>(20, 0x33)}, 2}};
    tools::CptPrimerDesc primer0, primer1;
    primer0.pairs = {{0, 1}, {4, 2}};
    primer0.end = 8;
    primer1.pairs = {{1, 1}};
    primer1.end = 3;
    desc.primers = {primer0, primer1};
  }
  return desc;
}

void WriteSeed(const char* dir, const char* name, uint8_t format, const std::vector<uint8_t>& bytes) {
  std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
  out.put(char(format));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QRV_FUZZ_WRITE_SEEDS");
  if (!dir) return 0;
  WriteSeed(dir, "image_tree", 1, tools::WriteCompartmentImage(SeedImage(false)));
  WriteSeed(dir, "image_all_tables", 1, tools::WriteCompartmentImage(SeedImage(true)));
  tools::CdbDesc cdb;
  cdb.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  cdb.triangles = {{{0, 1, 2}, 7}, {{0, 2, 3}, 9}};
  cdb.materialIndices = {0, 1};
  cdb.materials = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  cdb.mopp = {1, 2, 3, 4};
  WriteSeed(dir, "collision", 0, tools::WriteCollisionData(cdb));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // Images hold 32-bit pointers: the block lives in the allocation API's arena, as loaded data does.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size, ZNK_ALLOC_STD));
  if (!block) return 0;
  std::memcpy(block, data + 1, size - 1);
  const uint32_t n = uint32_t(size - 1);
  if (data[0] & 1) {
    if (CPTHeader* image = CPT_ReadInPlace(block, n)) {
      fuzzseeds::PassedFirstCheck();
      g_sink = WalkImage(*image);
    }
  } else if (n >= sizeof(CdbForPhysKit)) {
    auto* cdb = reinterpret_cast<CdbForPhysKit*>(block);
    if (CDB_Relocate(*cdb, n)) {
      fuzzseeds::PassedFirstCheck();
      float sum = 0;
      for (int32_t i = 0; i < cdb->m_numVertices; ++i) sum += cdb->m_vertices.get()[i].x;
      for (int32_t i = 0; i < cdb->m_numTriangles; ++i) sum += float(cdb->m_triangles.get()[i].m_surface);
      // The sum's bits: converting an arbitrary float to an integer is undefined.
      uint32_t bits;
      std::memcpy(&bits, &sum, sizeof bits);
      g_sink = bits;
    }
  }
  ZNK_free(block);
  return 0;
}
