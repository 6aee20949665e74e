#pragma once
// A level whose scripting is started from the level data: a property block and a prop tree
// written by the tools, and "Sensor" level objects whose state machine logs every event.

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "../ai_script/fixture.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/lsmcontextbase.h"
#include "ai_script/propertyblock.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/leveldata.h"
#include "scene/scenenode.h"
#include "statemachine/esmtimer.h"
#include "writers/propertyblock.h"

namespace scriptupd_test {

struct Heard {
  std::string object;
  uint32_t id;
  const void* data;
  BSObject* other;
  float x;  // the tracked node's x when the event came (0 without one)
};
extern std::vector<Heard> g_heard;
extern const SceneNode* g_watched;  // whose x is logged
extern int g_sensorsMade;

// Event ids.
inline constexpr uint32_t kEnterOther = 82, kLeaveOther = 83, kAlarm = 0x28;

// The first field words of a trigger volume: shape, radius, upper and lower height, half-sizes.
inline std::vector<uint32_t> Volume(uint32_t shape, float radius, float upper = 0, float lower = 0, float h0 = 0,
                                    float h1 = 0, float h2 = 0) {
  return {shape,
          std::bit_cast<uint32_t>(radius),
          std::bit_cast<uint32_t>(upper),
          std::bit_cast<uint32_t>(lower),
          std::bit_cast<uint32_t>(h0),
          std::bit_cast<uint32_t>(h1),
          std::bit_cast<uint32_t>(h2)};
}

inline tools::PropRecordDef Record(const std::string& name, const std::string& cls, std::vector<uint32_t> words,
                                   float x = 0, float y = 0, float z = 0) {
  tools::PropRecordDef r{name, cls};
  r.words = std::move(words);
  r.placement[9] = x, r.placement[10] = y, r.placement[11] = z;
  return r;
}

// The classes every test level declares.
inline void AddClasses(tools::PropertyBlockWriter& w) {
  w.AddClass({"Sensor", "", {}});
  w.AddClass({"Prop", "", {}});
}

// Root split on X at 0: the first leaf covers x <= 0, the second x > 0 (both within +-10).
inline std::vector<uint8_t> TwoLeafTree(std::vector<uint16_t> first, std::vector<uint16_t> second) {
  auto root = tools::PropTreeItem::Node(0.0f, 0, tools::PropTreeItem::Leaf(first, {-10, 0, -10, 10, -10, 10}),
                                        tools::PropTreeItem::Leaf(second, {0, 10, -10, 10, -10, 10}));
  return tools::BuildPropTree(*root);
}

// A scene node with a behaviour object of its own.
class TrackedNode : public SceneNode {
 public:
  BSObject* GetScriptObject() const override { return m_script; }
  bool DontFirePropTriggers() const override { return m_dontFire; }
  void MoveTo(float x, float y = 0, float z = 0) {
    m_TMLocalToWorld.m[3][0] = x, m_TMLocalToWorld.m[3][1] = y, m_TMLocalToWorld.m[3][2] = z;
  }
  float X() const { return m_TMLocalToWorld.m[3][0]; }

  BSObject* m_script = nullptr;
  bool m_dontFire = false;
};

class ScriptLevel : public ::testing::Test {
 protected:
  // Hands the blocks to the level data and starts the level's scripting.
  void Start(const std::vector<uint8_t>& properties, const std::vector<uint8_t>& tree) {
    m_properties = std::make_unique<ArenaBlock>(properties);
    m_tree = std::make_unique<ArenaBlock>(tree);
    Level::InitClass();
    Level::LevelSpecificData* data = Level::GetLevelData();
    ASSERT_NE(data, nullptr);
    data->m_propertyBlock = {m_properties->data(), uint32_t(m_properties->size())};
    data->m_propBspTree = {m_tree->data(), uint32_t(m_tree->size())};
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  }
  void TearDown() override {
    BSUtilShutdownScriptingSystem();
    ResetProximityManagement();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    if (Level::LevelSpecificData* data = Level::GetLevelData())
      data->m_propertyBlock = data->m_propBspTree = AssetRef{};
    g_heard.clear();
    g_watched = nullptr;
    g_sensorsMade = 0;
  }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const Heard& h : g_heard) ids.push_back(h.id);
    return ids;
  }

  std::unique_ptr<ArenaBlock> m_properties, m_tree;
};

}  // namespace scriptupd_test
