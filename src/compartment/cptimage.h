#pragma once
// The compartment image ("Cpt" data) and the collision data (".cdb"), both used where they
// were loaded. The image is an in-place block: its offsets become 32-bit pointers and its tree
// nodes' class ids class records (Serialize::In). The collision data has its own five offsets,
// relocated by adding the buffer's address. Every offset and count is checked against the
// buffer first; a block that fails a check is refused whole.

#include <cstdint>

#include "corelib/memimage.h"
#include "system/serialize.h"

// Oriented box of a tree node: half-extents, three axes, centre.
struct CptBox {
  be<float> m_halfExtents[3];
  be<float> m_axes[3][3];
  be<float> m_centre[3];
};
static_assert(sizeof(CptBox) == 60);

// Flags of a partition node.
enum : uint32_t {
  PARTITION_RECEIVES_PROJECTIONS = 0x2000,
  PARTITION_VISIBLE = 0x800,
  PARTITION_PROJECTOR_0 = 0x8000,  // << k for projector k
};

struct PartitionNode : Serializable {
  enum : uint32_t { TYPE_BRANCH = 0, TYPE_LEAF = 1 };
  be<uint32_t> m_type;
  be<uint32_t> m_flags;
  CptBox m_box;

  static const char* ClassName() { return "PartitionNode"; }
  void Serialize(Serialize::In&) {}
};
static_assert(sizeof(PartitionNode) == 72);

struct BranchNode : PartitionNode {
  Ptr32<Serializable> m_child[2];

  static const char* ClassName() { return "BranchNode"; }
  void Serialize(Serialize::In& in);
};
static_assert(sizeof(BranchNode) == 80);

// One geometry of a leaf for one model.
struct CptGeomEntry {
  enum : uint32_t { RECEIVES_PROJECTIONS = 1, LIT_BY_FOUR = 2 };
  be<uint32_t> m_geomIndex;
  be<uint32_t> m_unused;
  be<uint32_t> m_flags;
  // The model's active-light variable: four 32-bit light indices in the model's stored order,
  // -1 ending the list; filled at load.
  Ptr32<be<int32_t>> m_lightSlot;
  Ptr32<uint16_t> m_selector;  // computation selector; filled at load
};
static_assert(sizeof(CptGeomEntry) == 20);

// A leaf's list for one model: a count, then the entries.
struct CptGeomList {
  be<uint32_t> m_count;
  CptGeomEntry& At(uint32_t i) { return reinterpret_cast<CptGeomEntry*>(reinterpret_cast<uint8_t*>(this) + 4)[i]; }
};

// The leaf's lists: a count of models, then one list pointer per model index.
struct CptLeafLists {
  be<uint32_t> m_numModels;
  Ptr32<CptGeomList>& At(uint32_t i) {
    return reinterpret_cast<Ptr32<CptGeomList>*>(reinterpret_cast<uint8_t*>(this) + 4)[i];
  }
};

struct LeafNode : PartitionNode {
  Ptr32<CptLeafLists> m_lists;

  static const char* ClassName() { return "LeafNode"; }
  void Serialize(Serialize::In& in);
  // The list of that model, or null.
  CptGeomList* GetList(uint32_t model) const;
};
static_assert(sizeof(LeafNode) == 76);

// A count, then pointers to records of a fixed size.
struct CptRecordTable {
  be<uint32_t> m_count;
  Ptr32<uint8_t>& At(uint32_t i) { return reinterpret_cast<Ptr32<uint8_t>*>(reinterpret_cast<uint8_t*>(this) + 4)[i]; }
};

// Primer table of one model: count at 4, end value at 8, pairs from 16.
struct CptPrimerTable {
  be<uint32_t> m_unused0;
  be<uint32_t> m_count;
  be<uint32_t> m_end;
  be<uint32_t> m_unused1;
};

// Offsets 0, 16, 24 ... 80 hold words the game never reads.
struct CPTHeader {
  be<uint32_t> m_unread0;
  be<uint32_t> m_totalSize;
  Ptr32<uint8_t> m_shapeBlob;
  be<uint32_t> m_shapeBlobSize;
  be<uint32_t> m_unread16;
  Ptr32<BLOB_table> m_animShapes;
  be<uint32_t> m_unread24;
  Ptr32<BLOB_table> m_namedShapes;
  be<uint32_t> m_unread32;
  Ptr32<BLOB_table> m_texAnims;
  be<uint32_t> m_unread40;
  Ptr32<BLOB_table> m_models;
  be<uint32_t> m_unread48;
  Ptr32<CptRecordTable> m_instances;
  be<uint32_t> m_unread56;
  Ptr32<CptRecordTable> m_materialAnims;
  be<uint32_t> m_unread64;
  Ptr32<CptPrimerTable> m_primer[2];
  Ptr32<Serializable> m_tree;
  be<uint32_t> m_unread80;
};
static_assert(sizeof(CPTHeader) == 84);

inline constexpr uint32_t kInstanceDefSize = 96;
inline constexpr uint32_t kMaterialAnimSize = 72;

// Reads the image in place over the first `size` bytes of the buffer (which must lie below
// 4 GiB). The header's total size must fit the buffer. Null (debug print) when the image is
// refused; the buffer is then not to be used.
CPTHeader* CPT_ReadInPlace(void* buffer, uint32_t size);

// The tree's root as a node, or null.
PartitionNode* CPT_Root(const CPTHeader& image);
BranchNode* CPT_AsBranch(Serializable* node);
LeafNode* CPT_AsLeaf(Serializable* node);
// A branch or a leaf as a node, else null.
PartitionNode* CPT_AsNode(Serializable* node);

// The ".cdb" collision data.
struct CDBVector {
  be<float> x, y, z;
};
struct CDBTriForPhysKit {
  be<uint16_t> m_index[3];
  be<uint16_t> m_surface;  // surface-type index
};
static_assert(sizeof(CDBTriForPhysKit) == 8);

struct CdbForPhysKit {
  be<uint32_t> m_unread0[2];  // not read by the game
  be<int32_t> m_numVertices;
  Ptr32<CDBVector> m_vertices;
  be<int32_t> m_numTriangles;
  Ptr32<CDBTriForPhysKit> m_triangles;
  Ptr32<uint8_t> m_materialIndices;
  be<int32_t> m_numMaterials;
  Ptr32<uint8_t> m_materials;
  be<uint32_t> m_moppSize;
  Ptr32<uint8_t> m_mopp;
};
static_assert(sizeof(CdbForPhysKit) == 44);

// Relocates the five offsets in place after checking that every array lies inside the
// `size` bytes; false (debug print, data unchanged) when one does not, or a count is negative.
bool CDB_Relocate(CdbForPhysKit& data, uint32_t size);
