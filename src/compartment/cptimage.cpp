// Reading the compartment image and the collision data in place.
#include "compartment/cptimage.h"

#include "corelib/bytereader.h"
#include "corelib/memimage.h"
#include "corelib/sysprint.h"

namespace {

RegisterSerializable<PartitionNode> s_registerPartition;
RegisterSerializable<BranchNode> s_registerBranch;
RegisterSerializable<LeafNode> s_registerLeaf;

// Deeper trees than this are refused: the walk recurses once per level.
constexpr int kMaxTreeDepth = 128;
int s_treeDepth = 0;

constexpr uint32_t kShapeBlobAlignment = 128;

uint32_t RoundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Patches a table pointer whose entries are `entrySize` bytes after a 32-bit count and checks
// that the whole table lies in the block.
template <class T>
T* PatchCountedTable(Serialize::In& in, Ptr32<T>& member, uint32_t entrySize) {
  const bool fresh = in.serialize_ptr(member, 4);
  if (!in.Ok() || !member) return nullptr;
  const uint32_t count = corelib::LoadBE<uint32_t>(reinterpret_cast<const uint8_t*>(member.get()));
  if (count > in.Size() / entrySize || !in.Contains(member.get(), 4 + size_t(count) * entrySize)) {
    in.Fail("a table runs past the block's end");
    return nullptr;
  }
  if (fresh) in.start(member.get(), 4 + count * entrySize);
  return member.get();
}

// Records reached through a table of pointers: each must lie whole in the block.
void PatchRecords(Serialize::In& in, CptRecordTable& table, uint32_t recordSize) {
  for (uint32_t i = 0; i < table.m_count && in.Ok(); ++i) {
    if (in.serialize_ptr(table.At(i), recordSize)) in.start(table.At(i).get(), recordSize);
  }
}

void PatchInstances(Serialize::In& in, CPTHeader& h) {
  CptRecordTable* table = PatchCountedTable(in, h.m_instances, 4);
  if (!table) return;
  // Taken once: patching a record's blob table may write over this table when they overlap.
  const uint32_t count = table->m_count;
  PatchRecords(in, *table, kInstanceDefSize);
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    uint8_t* def = table->At(i).get();
    if (!def) continue;
    if (!in.Contains(def, 8)) {
      in.Fail("an instance definition lies outside the block");
      return;
    }
    // A blob table pointer and a matrix count, the matrices after them.
    auto* blobs = reinterpret_cast<Ptr32<BLOB_table>*>(def);
    const uint32_t matrices = corelib::LoadBE<uint32_t>(def + 4);
    if (matrices > in.Size() / 64 || !in.Contains(def, 8 + size_t(matrices) * 64)) {
      in.Fail("an instance definition's matrices run past the block's end");
      return;
    }
    if (PatchCountedTable(in, *blobs, sizeof(BLOB_table::Entry))) in << *blobs->get();
  }
}

void PatchPrimer(Serialize::In& in, Ptr32<CptPrimerTable>& member) {
  const bool fresh = in.serialize_ptr(member, sizeof(CptPrimerTable));
  if (!in.Ok() || !member) return;
  const uint32_t count = member->m_count;
  if (count > in.Size() / 20 || !in.Contains(member.get(), 12 + size_t(count) * 20)) {
    in.Fail("a primer table runs past the block's end");
    return;
  }
  if (fresh) in.start(member.get(), 12 + count * 20);
}

// The second look at an image, once every offset in it is a pointer. A table that overlaps
// another can have a count checked while it still held a small number and then turned into a
// pointer by the relocation of the other table's slot; after the last relocation nothing in the
// block changes, so counts and ranges checked here are the ones every walk of the image meets.
class RelocatedImageCheck {
 public:
  explicit RelocatedImageCheck(const Serialize::In& in)
      : m_in(in), m_visitsLeft(in.Size() / uint32_t(sizeof(PartitionNode)) + 1) {}

  bool Image(const CPTHeader& h) {
    if (!Inside(h.m_shapeBlob.get(), RoundUp64(h.m_shapeBlobSize, kShapeBlobAlignment))) return false;
    for (const Ptr32<BLOB_table>* table : {&h.m_animShapes, &h.m_namedShapes, &h.m_texAnims, &h.m_models}) {
      if (!BlobTable(table->get())) return false;
    }
    return Records(h.m_materialAnims.get(), kMaterialAnimSize) && Instances(h.m_instances.get()) &&
           Primer(h.m_primer[0].get()) && Primer(h.m_primer[1].get()) && Node(h.m_tree.get(), 0);
  }

 private:
  static uint64_t RoundUp64(uint32_t v, uint32_t a) { return (uint64_t(v) + a - 1) / a * a; }

  // Null, or [p, p + length) in the block.
  bool Inside(const void* p, uint64_t length) const { return !p || m_in.Contains(p, size_t(length)); }

  // Null, or a 32-bit count at `at + countAt` and that many entries from `at + entriesAt`.
  bool Counted(const void* at, uint32_t countAt, uint32_t entriesAt, uint32_t entrySize) const {
    if (!at) return true;
    if (!m_in.Contains(at, size_t(countAt) + 4)) return false;
    const uint32_t count = corelib::LoadBE<uint32_t>(static_cast<const uint8_t*>(at) + countAt);
    return m_in.Contains(at, entriesAt + uint64_t(count) * entrySize);
  }

  bool BlobTable(BLOB_table* table) const {
    if (!Counted(table, 0, 4, sizeof(BLOB_table::Entry))) return false;
    for (uint32_t i = 0; table && i < table->count; ++i) {
      if (!Inside(table->At(i).data.get(), RoundUp64(table->At(i).size, 128))) return false;
    }
    return true;
  }

  bool Records(CptRecordTable* table, uint32_t recordSize) const {
    if (!Counted(table, 0, 4, 4)) return false;
    for (uint32_t i = 0; table && i < table->m_count; ++i) {
      if (!Inside(table->At(i).get(), recordSize)) return false;
    }
    return true;
  }

  bool Instances(CptRecordTable* table) const {
    if (!Records(table, kInstanceDefSize)) return false;
    for (uint32_t i = 0; table && i < table->m_count; ++i) {
      uint8_t* def = table->At(i).get();
      if (def && (!Counted(def, 4, 8, 64) || !BlobTable(reinterpret_cast<Ptr32<BLOB_table>*>(def)->get())))
        return false;
    }
    return true;
  }

  bool Primer(const CptPrimerTable* primer) const {
    return Inside(primer, sizeof(CptPrimerTable)) && Counted(primer, 4, 12, 20);
  }

  bool GeomList(CptGeomList* list) const {
    if (!Counted(list, 0, 4, sizeof(CptGeomEntry))) return false;
    for (uint32_t i = 0; list && i < list->m_count; ++i) {
      // Bound at load: anything but null here is a word some other table wrote.
      if (list->At(i).m_lightSlot || list->At(i).m_selector) return false;
    }
    return true;
  }

  // The tree reached each node once when it was read; a budget of one visit per node the block
  // can hold ends a walk that a later relocation turned into a cycle.
  bool Node(Serializable* node, int depth) {
    if (!node) return true;
    if (m_visitsLeft-- == 0 || depth > kMaxTreeDepth || !m_in.Contains(node, sizeof(Serializable))) return false;
    if (BranchNode* b = CPT_AsBranch(node)) {
      return m_in.Contains(b, sizeof(BranchNode)) && b->m_type == PartitionNode::TYPE_BRANCH &&
             Node(b->m_child[0].get(), depth + 1) && Node(b->m_child[1].get(), depth + 1);
    }
    LeafNode* leaf = CPT_AsLeaf(node);
    if (!leaf || !m_in.Contains(leaf, sizeof(LeafNode)) || leaf->m_type != PartitionNode::TYPE_LEAF) return false;
    CptLeafLists* lists = leaf->m_lists.get();
    if (!Counted(lists, 0, 4, 4)) return false;
    for (uint32_t m = 0; lists && m < lists->m_numModels; ++m) {
      if (!GeomList(lists->At(m).get())) return false;
    }
    return true;
  }

  const Serialize::In& m_in;
  uint32_t m_visitsLeft;
};

}  // namespace

void BranchNode::Serialize(Serialize::In& in) {
  if (m_type != TYPE_BRANCH || ++s_treeDepth > kMaxTreeDepth) {
    in.Fail(m_type != TYPE_BRANCH ? "a branch node of another type" : "the partition tree is too deep");
    --s_treeDepth;
    return;
  }
  for (auto& child : m_child) {
    // A tree reaches each node once: a child already read would make a cycle or a shared node.
    const uint32_t offset = corelib::LoadBE<uint32_t>(child.bytes);
    if (offset != 0 && offset < in.Size() && in.serialized(in.Block() + offset)) {
      in.Fail("a tree node is reached twice");
      break;
    }
    in << child;
  }
  for (auto& child : m_child) {
    if (in.Ok() && child && (!in.Contains(child.get(), sizeof(Serializable)) || !CPT_AsNode(child.get())))
      in.Fail("a tree child is no node");
  }
  --s_treeDepth;
}

void LeafNode::Serialize(Serialize::In& in) {
  if (m_type != TYPE_LEAF) {
    in.Fail("a leaf node of another type");
    return;
  }
  CptLeafLists* lists = PatchCountedTable(in, m_lists, 4);
  const uint32_t models = lists ? uint32_t(lists->m_numModels) : 0;
  for (uint32_t m = 0; m < models && in.Ok(); ++m) {
    Ptr32<CptGeomList>& list = lists->At(m);
    const bool fresh = in.serialize_ptr(list, 4);
    if (!in.Ok() || !list) continue;
    const uint32_t count = list->m_count;
    if (count > in.Size() / sizeof(CptGeomEntry) ||
        !in.Contains(list.get(), 4 + size_t(count) * sizeof(CptGeomEntry))) {
      in.Fail("a geometry list runs past the block's end");
      return;
    }
    if (!fresh) continue;
    in.start(list.get(), 4 + count * uint32_t(sizeof(CptGeomEntry)));
    // The light slot and selector are bound at load; stored words are not offsets.
    for (uint32_t i = 0; i < count; ++i) {
      list->At(i).m_lightSlot.setRaw(0);
      list->At(i).m_selector.setRaw(0);
    }
  }
}

CptGeomList* LeafNode::GetList(uint32_t model) const {
  if (!m_lists || model >= m_lists->m_numModels) return nullptr;
  return m_lists->At(model).get();
}

BranchNode* CPT_AsBranch(Serializable* node) { return node ? node->As<BranchNode>() : nullptr; }
LeafNode* CPT_AsLeaf(Serializable* node) { return node ? node->As<LeafNode>() : nullptr; }

PartitionNode* CPT_AsNode(Serializable* node) {
  if (BranchNode* b = CPT_AsBranch(node)) return b;
  return CPT_AsLeaf(node);
}

PartitionNode* CPT_Root(const CPTHeader& image) { return CPT_AsNode(image.m_tree.get()); }

CPTHeader* CPT_ReadInPlace(void* buffer, uint32_t size) {
  if (!buffer || size < sizeof(CPTHeader) || !Ptr32Fits(static_cast<uint8_t*>(buffer) + size)) {
    SysPrintMsg("CCompartment: image of %u bytes refused\n", unsigned(size));
    return nullptr;
  }
  auto* h = static_cast<CPTHeader*>(buffer);
  const uint32_t total = h->m_totalSize;
  if (total < sizeof(CPTHeader) || total > size) {
    SysPrintMsg("CCompartment: image size %u outside its buffer of %u bytes\n", unsigned(total), unsigned(size));
    return nullptr;
  }
  Serialize::In in(buffer, total);
  in.start(h, sizeof(CPTHeader));
  in << Serialize::Blob{h->m_shapeBlob, RoundUp(h->m_shapeBlobSize, kShapeBlobAlignment), kShapeBlobAlignment};
  for (Ptr32<BLOB_table>* table : {&h->m_animShapes, &h->m_namedShapes, &h->m_texAnims, &h->m_models}) {
    if (PatchCountedTable(in, *table, sizeof(BLOB_table::Entry))) in << *table->get();
  }
  if (CptRecordTable* anims = PatchCountedTable(in, h->m_materialAnims, 4)) PatchRecords(in, *anims, kMaterialAnimSize);
  PatchInstances(in, *h);
  PatchPrimer(in, h->m_primer[0]);
  PatchPrimer(in, h->m_primer[1]);
  s_treeDepth = 0;
  if (in.Ok()) in << h->m_tree;
  if (in.Ok() && h->m_tree && (!in.Contains(h->m_tree.get(), sizeof(Serializable)) || !CPT_Root(*h)))
    in.Fail("the tree's root is no node");
  if (in.Ok() && !RelocatedImageCheck(in).Image(*h)) in.Fail("a count or range is wrong once relocated");
  if (!in.Ok()) {
    SysPrintMsg("CCompartment: image refused\n");
    return nullptr;
  }
  return h;
}

namespace {

// True when the array that a stored offset names, `length` bytes long, lies in the data. A
// non-empty array at offset 0 would overlap the header (and relocate to null): refused.
bool FieldInside(const Ptr32<uint8_t>& field, uint32_t size, uint64_t length) {
  const uint32_t offset = corelib::LoadBE<uint32_t>(field.bytes);
  return length == 0 || (offset != 0 && length <= size && corelib::RangeInside(size, offset, size_t(length)));
}

}  // namespace

bool CDB_Relocate(CdbForPhysKit& d, uint32_t size) {
  auto* base = reinterpret_cast<uint8_t*>(&d);
  if (size < sizeof(CdbForPhysKit) || !Ptr32Fits(base + size)) return false;
  const int32_t vertices = d.m_numVertices, triangles = d.m_numTriangles, materials = d.m_numMaterials;
  if (vertices < 0 || triangles < 0 || materials < 0) {
    SysPrintMsg("CdbForPhysKit: negative count\n");
    return false;
  }
  struct Field {
    Ptr32<uint8_t>* slot;
    uint64_t length;
  };
  const Field fields[] = {
      {reinterpret_cast<Ptr32<uint8_t>*>(&d.m_vertices), uint64_t(vertices) * sizeof(CDBVector)},
      {reinterpret_cast<Ptr32<uint8_t>*>(&d.m_triangles), uint64_t(triangles) * sizeof(CDBTriForPhysKit)},
      {&d.m_materialIndices, materials > 0 ? uint64_t(triangles) * 4 : 0},
      {&d.m_materials, uint64_t(materials) * 16},
      {&d.m_mopp, uint64_t(d.m_moppSize)},
  };
  for (const Field& f : fields) {
    if (!FieldInside(*f.slot, size, f.length)) {
      SysPrintMsg("CdbForPhysKit: an array runs past the data's end\n");
      return false;
    }
  }
  for (const Field& f : fields) {
    if (f.length == 0) f.slot->setRaw(0);  // an empty array points nowhere
    offsetPtr(*f.slot, base, size);
  }
  return true;
}
