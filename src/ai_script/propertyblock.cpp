/*
 * Converts a level's prop tree and property block in place and publishes the results through the
 * globals below. Each loader first has the block checked into a plan of pointer patches and
 * applies the plan only if the check passes, so a refused block stays unchanged. LoadPropertyBPD
 * then loads classes and records, imports the path network, and makes the trigger objects last.
 */
#include "ai_script/propertyblock.h"

#include <new>

#include "ai/pathfindermanager.h"
#include "ai_script/propertyblock_local.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"

BPDHeader* g_pBPDHeader = nullptr;
// Stays null when the version is not 13 or the path tables come from the property block itself.
void* g_pAStarHeader = nullptr;
void* g_pRawPropertyData = nullptr;
BPDIrradianceVolume* g_pLightVolumes = nullptr;
uint16_t g_uNumLightVolumes = 0;
void* g_pPBSPHeader = nullptr;
_PropBSPNode* g_pPBSPHead = nullptr;
StringTable* g_pStringTable = nullptr;

namespace {

// Version of the property block that carries the path network.
constexpr uint32_t kPathNetworkVersion = 13;

// Converted slots are 32-bit: the whole block must lie below 4 GiB.
bool BlockAddressable(const void* block, int size) {
  if (!block || size <= 0) return false;
  // Testing the last byte covers the whole block, since no byte of it has a higher address.
  return Ptr32Fits(static_cast<const uint8_t*>(block) + size - 1);
}

void ForgetPropertyBlock();

}  // namespace

// String table

StringTable* StringTable::Create(void* area) { return new (std::nothrow) StringTable(static_cast<uint8_t*>(area)); }

int StringTable::GetCount() const { return m_area ? corelib::LoadLE<int32_t>(m_area) : 0; }

// The slots follow the four-byte count, so index 3 reads the slot at byte 16 of the area.
// ApplyPlan must have run, because the slot is read as a pointer.
const char* StringTable::LookupString(int index) const {
  if (index <= 0 || index >= GetCount()) return nullptr;
  return reinterpret_cast<const Ptr32<const char>*>(m_area + 4)[index].get();
}

// Prop tree

bool LoadPropBSPTree(void* block, int size, bool restart) {
  // The slots already hold pointers; a second conversion would take them for offsets.
  if (restart) return g_pPBSPHead != nullptr;
  g_pPBSPHeader = nullptr;
  g_pPBSPHead = nullptr;
  if (!BlockAddressable(block, size)) {
    SysPrintMsg("prop tree: no block\n");
    return false;
  }
  propblock::Plan plan;
  auto* bytes = static_cast<uint8_t*>(block);
  if (!propblock::CheckPropTree({bytes, size_t(size)}, plan)) return false;
  propblock::ApplyPlan(bytes, plan);
  g_pPBSPHeader = block;
  // The root slot is one of the plan's patches, so it can be read as a pointer only after
  // ApplyPlan.
  g_pPBSPHead = reinterpret_cast<Ptr32<_PropBSPNode>*>(bytes + kPropTreeRootOffset)->get();
  return true;
}

// Goes down one child per node until the flag beside the chosen child marks a leaf. With split 10
// on axis 0, x = 10 takes child 0 and x = 10.5 takes child 1.
const _PropBSPLeaf* PropBSPFindLeaf(const CVector3& point) {
  const _PropBSPNode* node = g_pPBSPHead;
  while (node) {
    float v = node->axis == 0 ? point.x : node->axis == 2 ? point.z : point.y;
    int k = v > node->split ? 1 : 0;
    if (node->childIsLeaf[k]) return static_cast<const _PropBSPLeaf*>(node->children[k].get());
    node = static_cast<const _PropBSPNode*>(node->children[k].get());
  }
  return nullptr;
}

// Property block

bool LoadPropertyBPD(void* block, int size, void* pathBlock, int pathSize, bool restart) {
  if (restart) {
    // The block stays converted and the records loaded across a restart; only the trigger
    // objects are made again.
    InitializeTriggers();
    return g_pBPDHeader != nullptr;
  }
  // Comes before the checks, so a refused block also leaves nothing published from the previous
  // one.
  ForgetPropertyBlock();
  if (!BlockAddressable(block, size)) {
    SysPrintMsg("property block: no block\n");
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(block);
  propblock::Plan plan;
  if (!propblock::CheckPropertyBlock({bytes, size_t(size)}, plan)) return false;
  propblock::ApplyPlan(bytes, plan);

  auto* header = reinterpret_cast<BPDHeader*>(bytes);
  // An area offset of 0 means the block has no strings, and g_pStringTable stays null.
  if (plan.stringArea) {
    g_pStringTable = StringTable::Create(bytes + plan.stringArea);
    if (!g_pStringTable) SysPrintMsg("property block: no memory for the string table\n");
  }
  FlexPropDatabase::LoadClasses(header->classFormats.get(), header->numClassFormats);
  if (!FlexPropDatabase::LoadProperties(bytes, header->properties.get(), header->numProperties)) {
    ForgetPropertyBlock();
    return false;
  }
  // Set only once the records are loaded, so after a failed load a restart returns false.
  g_pBPDHeader = header;

  if (header->version == kPathNetworkVersion) {
    // The AI's path network imports its tables from the path-network block when the level
    // has one, else from this block's own header.
    g_pAStarHeader = (pathBlock && pathSize > 0) ? pathBlock : nullptr;
    if (g_pAStarHeader) {
      AI::Pathfinding::PathfinderManager::ImportAreaPathNodeNetwork(pathBlock, uint32_t(pathSize));
    } else {
      AI::Pathfinding::NavigationTables tables;
      // These header fields are still offsets, not pointers, so the block's base and size are
      // passed along with them.
      tables.areas = header->pathFindingAreas;
      tables.numAreas = header->numPathFindingAreas;
      tables.vertices = header->areaVertices;
      tables.numVertices = header->numAreaVertices;
      tables.bsps = header->pathFindingTree;
      tables.numBsps = header->numPathFindingTree;
      AI::Pathfinding::PathfinderManager::ImportAreaPathNodeNetwork(bytes, uint32_t(size), tables);
    }
  }
  g_pLightVolumes = header->lightVolumes.get();
  // A count without a table names no volume.
  g_uNumLightVolumes = g_pLightVolumes ? uint16_t(uint32_t(header->numLightVolumes)) : 0;
  g_pRawPropertyData = header->rawPropertyData.get();
  InitializeTriggers();
  return true;
}

void FreePropertyMemory() {
  ForgetPropertyBlock();
  ShutdownAllTriggers();
  g_pPBSPHeader = nullptr;
  g_pPBSPHead = nullptr;
}

namespace {

// Leaves the prop tree globals alone: the tree is loaded before the property block, whose loader
// calls this first.
void ForgetPropertyBlock() {
  // Frees only the table object; the texts lie in the block, which belongs to the level data.
  delete g_pStringTable;
  g_pStringTable = nullptr;
  FlexPropDatabase::UnloadClasses();
  FlexPropDatabase::UnloadProperties();
  g_pBPDHeader = nullptr;
  g_pAStarHeader = nullptr;
  g_pRawPropertyData = nullptr;
  g_pLightVolumes = nullptr;
  g_uNumLightVolumes = 0;
}

}  // namespace
