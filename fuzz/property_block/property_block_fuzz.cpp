// Level property blocks and prop trees from arbitrary bytes: a block is either refused before
// anything is converted, or every record's fields, texts and lists, and every leaf the tree
// reaches, can be read without leaving the block; the animated-light property handlers read
// every record of a block that passed. The first input byte picks the block kind.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai_script/bsobject.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "display/animlightmanager.h"
#include "display/lightvolumemanager.h"
#include "display/screen.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace {

void ReadRecords() {
  for (int i = 0; i < FlexPropDatabase::GetNumProperties(); ++i) {
    FlexProp p;
    FlexPropDatabase::GetPropertyByIndex(i, p);
    (void)p.GetTheClassName();
    for (FlexPropClass cls = p.GetClassInfo(); !cls.IsNull(); cls = cls.GetParent()) {
      const FlexPropClassFormat* format = cls.GetFormat();
      for (int f = 0; f < format->numFields; ++f) {
        int key = format->Fields()[f].key;
        (void)p.GetInt(key);
        if (const char* text = p.GetString(key)) (void)std::strlen(text);
        const FlexPropList* list = p.GetList(key);
        for (int k = 0; k < list->GetCount(); ++k) (void)list->Get(k);
      }
    }
  }
}

// Every record as if it were of either light property class: absent fields read 0.
void FileLightDefinitions() {
  for (int i = 0; i < GetNumTriggers(); ++i) {
    CAnimLightManager::_HandleAnimLightDefProperty(GetTrigger(i));
    CAnimLightManager::_HandleDynamicLightTuningProperty(GetTrigger(i));
  }
  CAnimLightManager::Reset();
}

void WalkTree() {
  const float probes[] = {-1e9f, -1.0f, 0.0f, 0.5f, 1.0f, 1e9f};
  for (float x : probes)
    for (float y : probes)
      if (const _PropBSPLeaf* leaf = PropBSPFindLeaf(CVector3(x, y, 0.0f)))
        for (uint32_t i = 0; i < leaf->numTriggers; ++i) (void)leaf->GetTrigger(i);
}

// The volume's first nodes and far points, some with a reused result.
void ProbeVolume(CLightVolumeManager& manager, const BPDIrradianceVolume& volume) {
  const float probes[] = {-1e9f, -3.0f, 0.0f, 0.25f, 7.0f, 1e9f};
  for (unsigned n = 0; n < volume.m_numNodes && n < 4; ++n) {
    const BPDIrradianceNode& node = volume.m_nodes.get()[n];
    (void)manager.GetVolume(CVector3(node.m_pos.x + 0.1f, node.m_pos.y - 0.2f, 0.0f), true);
  }
  for (float x : probes)
    for (float y : {-2.0f, 0.5f, 1e6f}) (void)manager.GetVolume(CVector3(x, y, 0.0f), x > 0.0f);
  (void)manager.GetShadowColor();
}

// Ticks of a game frame for a stored span of seconds (any float the block holds).
float TicksFor(float seconds) { return seconds * CScreen::m_sTickPerSecond; }

// Every volume of a block that passed, entered alone and with the next one. With two, the
// cross-fade runs half of the top volume's own time, then leaving the next one interrupts it
// with a fade back, which runs a quarter of that volume's time.
void EvaluateVolumes() {
  CLightVolumeManager manager;
  for (unsigned v = 0; g_pLightVolumes && v < g_uNumLightVolumes; ++v) {
    const BPDIrradianceVolume& volume = g_pLightVolumes[v];
    for (unsigned pair = 0; pair < 2; ++pair) {
      manager.Reset();
      manager.AddVolume(v);
      if (pair) manager.AddVolume(v + 1);
      ProbeVolume(manager, volume);
      if (!pair) continue;
      if (const BPDIrradianceVolume* top = manager.GetTopVolume()) {
        manager.Update(TicksFor(0.5f * top->m_transitionTime));
        ProbeVolume(manager, volume);
      }
      manager.RemoveVolume(v + 1);
      if (const BPDIrradianceVolume* top = manager.GetTopVolume()) {
        manager.Update(TicksFor(0.25f * top->m_transitionTime));
        ProbeVolume(manager, volume);
      }
    }
  }
}

}  // namespace

// Seeds: a block with a class chain, typed fields, texts and a list (byte 0 even), and a prop
// tree of three leaves (byte 0 odd).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const int32_t team = 0x11d3633a, radius = 0x3cd06b6c, script = 0x58f42855, groups = int32_t(0xac016bc1);
  tools::PropertyBlockWriter w;
  w.AddClass({"Base", "", {{team, 1, 0}, {radius, 1, 4}, {script, 2, 8}, {groups, 6, 12}}});
  w.AddClass({"Spawner", "Base", {{team, 1, 16}}});
  tools::PropRecordDef spawn{"Spawn1", "Spawner"};
  spawn.words = {1, 0x40200000, w.String("BasicTrigger"), 0, 2};
  spawn.lists = {{3, {0x4f1066fb, 77}}};
  w.AddRecord(spawn);
  w.AddRecord(tools::PropRecordDef{"Plain", "Base", {}, {5, 0, 0, 0xffffffffu}});
  fuzzseeds::Write(folder, "block", fuzzseeds::Prefixed({0}, w.Build()));
  // The two light classes: a definition with a colour count out of range, and a tuning whose
  // name is a text.
  const int32_t type = 0x2cecf817, count = 0x6782babd, name = int32_t(0xfe11d138), lerp = int32_t(0x9344cfeb);
  tools::PropertyBlockWriter lights;
  lights.AddClass({"AnimLightDef", "", {{type, 1, 0}, {radius, 1, 4}, {count, 1, 8}}});
  lights.AddClass({"DynamicLightTuning", "", {{name, 2, 0}, {radius, 1, 4}, {lerp, 1, 8}}});
  lights.AddRecord(tools::PropRecordDef{"lamp", "AnimLightDef", {}, {3, 0x40800000, 9}});
  lights.AddRecord(tools::PropRecordDef{"tune", "DynamicLightTuning", {}, {lights.String("muzzle"), 0x40c00000, 0}});
  fuzzseeds::Write(folder, "lights", fuzzseeds::Prefixed({0}, lights.Build()));
  // Irradiance volumes: a triangle searched through its tree, a segment, one node.
  tools::PropertyBlockWriter lit;
  tools::IrradianceVolumeDef triangle, segment, single;
  triangle.nodes.resize(3);
  triangle.nodes[1].x = triangle.nodes[2].y = 1.0f;
  triangle.nodes[0].children[1] = 1;
  triangle.nodes[1].children[1] = 2;
  for (auto& node : triangle.nodes) node.triangles = {0, 1, 2}, node.harmonics.fill(0.5f);
  segment.nodes.resize(2);
  segment.nodes[1].x = 4.0f;
  segment.priority = 2;
  // Entering the segment over the triangle fades over half a second, and back over one.
  triangle.transitionTime = 1.0f;
  segment.transitionTime = 0.5f;
  single.nodes.resize(1);
  for (auto* v : {&triangle, &segment, &single}) lit.AddIrradianceVolume(*v);
  fuzzseeds::Write(folder, "volumes", fuzzseeds::Prefixed({0}, lit.Build()));
  using tools::PropTreeItem;
  auto tree = PropTreeItem::Node(
      5.0f, 0, PropTreeItem::Leaf({1, 3}),
      PropTreeItem::Node(0.0f, 1, PropTreeItem::Leaf({uint16_t(0xc000 | 2)}), PropTreeItem::Leaf({})));
  fuzzseeds::Write(folder, "tree", fuzzseeds::Prefixed({1}, tools::BuildPropTree(*tree)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // Converted slots are 32-bit: the block lives in the allocation API's arena, as level data does.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size - 1 + 1, ZNK_ALLOC_STD));
  if (!block) return 0;
  std::memcpy(block, data + 1, size - 1);
  if (data[0] & 1) {
    if (LoadPropBSPTree(block, int(size - 1), false)) {
      fuzzseeds::PassedFirstCheck();
      WalkTree();
    }
  } else if (LoadPropertyBPD(block, int(size - 1), nullptr, 0, false)) {
    fuzzseeds::PassedFirstCheck();
    ReadRecords();
    FileLightDefinitions();
    EvaluateVolumes();
  }
  BSFreeAllBSObject();
  FreePropertyMemory();
  ZNK_free(block);
  return 0;
}
