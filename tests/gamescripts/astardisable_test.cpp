// The A* blocker over a written navigation network (a row of four 10 x 10 areas along x) and a
// host physics world: the areas its volume closes, re-applied after every network reset, and no
// probe volume left behind.
#include "gamescripts/astardisable_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "platform/physkit/hkworld.h"
#include "scriptlevel.h"
#include "smart_object/smartobjectmanager.h"
#include "tests/ai/nav_fixture.h"
#include "tests/physics/testworld.h"

namespace gamescripts_test {
namespace blocker {
namespace {

using namespace ScriptEvent;
using navtest::Area;

struct AsdShape {
  int type = AStarDisable::kBox;
  float x = 15, y = 5, z = 0;
  float radius = 0, top = 0, bottom = 0;
  float sizeX = 1, sizeY = 1, sizeZ = 1;
  bool startActive = true;
  bool turned = false;  // placement turned a quarter about z
};

tools::PropFieldRecord AsdRecord(const char* name, const AsdShape& s) {
  tools::PropFieldRecord r(name, "AStarBlocker");
  if (s.turned) r.Axes({0, 1, 0, -1, 0, 0, 0, 0, 1});
  r.At(s.x, s.y, s.z)
      .Bool(ScriptKey::kStartActive, s.startActive)
      .Int(ScriptKey::kVolumeType, s.type)
      .Float(ScriptKey::kRadius, s.radius)
      .Float(ScriptKey::kTop, s.top)
      .Float(ScriptKey::kBottom, s.bottom)
      .Float(ScriptKey::kSizeX, s.sizeX)
      .Float(ScriptKey::kSizeY, s.sizeY)
      .Float(ScriptKey::kSizeZ, s.sizeZ);
  return r;
}

class AStarBlocker : public ::testing::Test {
 protected:
  void SetUp() override {
    GameScripts_ReferenceClasses();
    m_physics = std::make_unique<PhysicsTestWorld>();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(4)));
  }
  void TearDown() override {
    AI::Pathfinding::PathfinderManager::Shutdown();
    m_physics.reset();
  }

  // One character per area: x closed, . open.
  static std::string Closed() {
    std::string out;
    for (int i = 0; i < 4; ++i) out += Area(i)->IsEnabled() ? '.' : 'x';
    return out;
  }
  // The level-load refresh that makes start-active blockers apply themselves.
  static void Refresh() { SmartObject::Manager::UpdateInstances(); }

  std::unique_ptr<PhysicsTestWorld> m_physics;
};

// The level data names the class by a name whose CRC-32 is the fixed key.
tools::PropertyBlockWriter AsdLevel(std::initializer_list<AsdShape> shapes) {
  tools::PropertyBlockWriter w;
  int i = 0;
  for (const AsdShape& s : shapes) w.AddFieldRecord(AsdRecord(i++ == 0 ? "A" : "B", s));
  return w;
}

TEST_F(AStarBlocker, ReleasingOneOfTwoOverlappingBlockersKeepsTheOverlapClosed) {
  AsdShape box{.x = 15, .sizeX = 3};                                     // x 12..18: area 1
  AsdShape sphere{.type = AStarDisable::kSphere, .x = 19, .radius = 4};  // x 15..23: areas 1, 2
  tools::PropertyBlockWriter w = AsdLevel({box, sphere});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  ASSERT_NE(level.Behaviour(0), nullptr);
  EXPECT_EQ(Closed(), "....");  // nothing until the network is refreshed
  const int phantoms = m_physics->World()->getNumPhantoms();
  Refresh();
  EXPECT_EQ(Closed(), ".xx.");
  EXPECT_EQ(m_physics->World()->getNumPhantoms(), phantoms);

  level.Trigger(1, kDeactivate);
  EXPECT_EQ(Closed(), ".x..");
  EXPECT_STREQ(level.Behaviour(1)->GetStateName(), "Inactive");
  level.Trigger(1, kDeactivate);  // already inactive
  EXPECT_EQ(Closed(), ".x..");
  level.Trigger(1, kActivate);
  EXPECT_EQ(Closed(), ".xx.");
  level.Trigger(0, kStop);  // the sphere still covers the overlap
  EXPECT_EQ(Closed(), ".xx.");
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Inactive");
  EXPECT_EQ(m_physics->World()->getNumPhantoms(), phantoms);
}

TEST_F(AStarBlocker, ActivateToAnActiveBlockerDoesNothing) {
  AsdShape inactive{.x = 35, .startActive = false};
  tools::PropertyBlockWriter w = AsdLevel({inactive});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  level.Trigger(0, kActivate);
  EXPECT_EQ(Closed(), "...x");
  AI::Pathfinding::PathfinderManager::ResetAreaPathNodes();
  level.Trigger(0, kActivate);  // no row: it does not apply again
  EXPECT_EQ(Closed(), "....");
}

TEST_F(AStarBlocker, VolumesCloseTheAreasUnderTheirWorldBoxes) {
  struct Case {
    const char* what;
    AsdShape shape;
    const char* closed;
  };
  // The areas lie at height 0; areas count as overlapped within 2 units of height.
  const Case cases[] = {
      {"a turned box keeps its world axes", {.x = 15, .sizeX = 6, .turned = true}, "xxx."},
      {"capsule -1..3 reaching down to 1.75", {.type = 1, .z = 2.75f, .radius = 0.5f, .top = 3, .bottom = -1}, ".x.."},
      {"capsule -1..3 ending at 2.25", {.type = 1, .z = 3.25f, .radius = 0.5f, .top = 3, .bottom = -1}, "...."},
      {"capsule -1..3 reaching up to -1.75", {.type = 1, .z = -4.75f, .radius = 0.5f, .top = 3, .bottom = -1}, ".x.."},
      {"capsule -1..3 ending at -2.25", {.type = 1, .z = -5.25f, .radius = 0.5f, .top = 3, .bottom = -1}, "...."},
      {"an unknown volume type", {.type = 3, .sizeX = 20}, "...."},
  };
  for (const Case& c : cases) {
    AI::Pathfinding::PathfinderManager::ResetAreaPathNodes();
    tools::PropertyBlockWriter w = AsdLevel({c.shape});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    Refresh();
    EXPECT_EQ(Closed(), c.closed) << c.what;
    EXPECT_EQ(m_physics->World()->getNumPhantoms(), 0) << c.what;
  }
}

TEST_F(AStarBlocker, WithoutAPhysicsWorldApplyingClosesNothing) {
  m_physics.reset();
  tools::PropertyBlockWriter w = AsdLevel({AsdShape{.sizeX = 20}});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Refresh();
  EXPECT_EQ(Closed(), "....");
}

}  // namespace
}  // namespace blocker
}  // namespace gamescripts_test
