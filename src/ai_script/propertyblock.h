#pragma once
// The level property block (placed objects, class formats, strings, irradiance volumes, path
// tables), the prop tree block (a space-partition tree over the trigger volumes) and the
// optional path-network block. They belong to the level data and are converted in place once
// per loaded level: offsets become 32-bit pointers (Ptr32); every other field keeps its stored
// byte order (the property block little-endian, the prop tree big-endian) and is read through
// le<>/be<>. Both blocks must lie below 4 GiB (the allocation API's arena).

#include <cstdint>

#include "ai_script/flexprop.h"
#include "corelib/math_vector.h"
#include "corelib/memimage.h"

struct BPDIrradianceNode;

// An irradiance volume: baked nodes over the ground plane, searched through a 2-D tree.
struct BPDIrradianceVolume {
  // Consecutive nodes, resolved when the stored count is non-zero. A volume the loader leaves
  // out keeps its resolved pointer with its count set to 0: read nodes only below m_numNodes.
  Ptr32<BPDIrradianceNode> m_nodes;
  le<uint16_t> m_numNodes;
  le<uint16_t> m_rootNode;     // the tree's root, an index into m_nodes
  le<uint32_t> m_priority;     // larger wins
  le<float> m_transitionTime;  // seconds of the cross-fade when this volume comes on top
};
static_assert(sizeof(BPDIrradianceVolume) == 16);

// A point on the ground plane (x, y).
struct PropVec2 {
  le<float> x, y;
};
static_assert(sizeof(PropVec2) == 8);

struct BPDIrradianceNode {
  static constexpr int kNumHarmonics = 27;  // nine (r, g, b) triples

  PropVec2 m_pos;
  le<float> m_harmonics[kNumHarmonics];
  le<float> m_shadowDir[3];
  uint8_t m_shadowColor[4];    // r, g, b, a
  Ptr32<uint8_t> m_triangles;  // triples of node indices into the volume's nodes; resolved when non-zero
  le<uint32_t> m_numTriangles;
  le<uint32_t> m_reserved140;
  // Tree children: below this node's split and at or above it (resolved when non-zero). The
  // split is on x at the root, then on y, x, ... by depth.
  Ptr32<BPDIrradianceNode> m_kdLess;
  Ptr32<BPDIrradianceNode> m_kdGreater;
  uint8_t m_reserved152[8];
};
static_assert(sizeof(BPDIrradianceNode) == 160);

struct BPDHeader {
  le<uint32_t> version;  // 13: the path network is imported
  le<uint32_t> value4, value8, value12;
  Ptr32<void> polyPaths;
  le<int32_t> numPolyPaths;
  le<uint32_t> pathFindingNodes;  // offset, never resolved
  le<int32_t> numPathFindingNodes;
  Ptr32<Ptr32<void>> textures;  // resolved only when numTextures is non-zero
  le<int32_t> numTextures;
  Ptr32<void> rawPropertyData;
  le<uint32_t> value44, value48, value52;
  Ptr32<BPDIrradianceVolume> lightVolumes;
  le<int32_t> numLightVolumes;
  Ptr32<FlexPropClassFormat> classFormats;
  le<int32_t> numClassFormats;
  Ptr32<FlexPropFormat> properties;
  le<int32_t> numProperties;
  le<uint32_t> value80;
  Ptr32<uint8_t> stringTable;
  le<uint32_t> pathFindingAreas;  // offsets left to the path-network import
  le<int32_t> numPathFindingAreas;
  le<uint32_t> areaVertices;
  le<int32_t> numAreaVertices;
  le<uint32_t> pathFindingTree;
  le<int32_t> numPathFindingTree;
};
static_assert(sizeof(BPDHeader) == 112);

// The property block's strings: a count N, N offsets from the area start, the texts.
class StringTable {
 public:
  // Resolves the area's offsets in place (the area must have passed the block check).
  static StringTable* Create(void* area);
  virtual ~StringTable() = default;
  // Null for index 0 and for an index outside the table.
  virtual const char* LookupString(int index) const;
  int GetCount() const;

 private:
  explicit StringTable(uint8_t* area) : m_area(area) {}
  uint8_t* m_area;
};

extern StringTable* g_pStringTable;

// Prop tree (big-endian).
struct _PropBSPNode {
  be<float> split;
  Ptr32<void> children[2];  // a _PropBSPNode or a _PropBSPLeaf, by the flags below
  uint8_t childIsLeaf[2];
  uint8_t axis;  // 0 = X, 2 = Z, any other value = Y
  uint8_t spare;
};
static_assert(sizeof(_PropBSPNode) == 16);

struct _PropBSPLeaf {
  // A trigger entry's low 14 bits index a property record; both top bits set means the
  // trigger contains every point.
  static constexpr uint16_t kIndexMask = 0x3fff;
  static constexpr uint16_t kEverywhere = 0xc000;

  be<uint32_t> numTriggers;
  be<uint16_t> numList44, numList48, numPathInfo;
  be<uint16_t> spare;
  be<float> bounds[6];  // min X, max X, min Y, max Y, min Z, max Z
  Ptr32<void> pathInfo;
  Ptr32<be<uint16_t>> triggers;
  Ptr32<be<uint16_t>> list44;
  Ptr32<be<uint16_t>> list48;
  Ptr32<void> list52;

  uint16_t GetTrigger(uint32_t i) const { return triggers.get()[i]; }
  static bool CoversEverything(uint16_t entry) { return (entry & kEverywhere) == kEverywhere; }
};
static_assert(sizeof(_PropBSPLeaf) == 56);

inline constexpr uint32_t kPropTreeRootOffset = 36;

extern BPDHeader* g_pBPDHeader;
extern void* g_pAStarHeader;
extern void* g_pRawPropertyData;
extern BPDIrradianceVolume* g_pLightVolumes;
extern uint16_t g_uNumLightVolumes;
extern void* g_pPBSPHeader;
extern _PropBSPNode* g_pPBSPHead;

// Loads the prop tree and then the property block (with the path network, when the level has
// one) from the current level data. False when either is missing or refused.
bool LoadPropertyAndPBSPData(bool restart);
// Records the tree and converts it unless restarting. False (nothing converted, no tree) for a
// block that fails its whole-block check (every offset, count and length inside the block),
// which runs before anything is converted and prints the fault.
bool LoadPropBSPTree(void* block, int size, bool restart);
// Converts and loads the property block unless restarting (a restart keeps what the first load
// made), then makes the level's trigger objects. False for a block that fails its check:
// nothing is converted, the database stays empty and no trigger object is made.
bool LoadPropertyBPD(void* block, int size, void* pathBlock, int pathSize, bool restart);
// Deletes the string table, unloads classes and records, forgets the blocks and shuts down the
// trigger objects.
void FreePropertyMemory();

// The leaf of the prop tree that holds the point, or null without a tree. A point on a
// node's split value goes to the first child.
const _PropBSPLeaf* PropBSPFindLeaf(const CVector3& point);
