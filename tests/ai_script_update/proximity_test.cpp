// Proximity triggers: objects moving through the prop tree send exactly the enter and leave
// events of the trigger volumes they cross, by their message type, within the 64 tracked
// entries of a leaf; small movements are not tested again until a reset; the volume shapes.

#include <cmath>

#include "ai_script/proximitytracker.h"
#include "scriptlevel.h"

namespace scriptupd_test {
namespace {

constexpr uint16_t kEverywhere = 0xc000;

struct Expected {
  uint32_t id;
  const char* object;
  float x;
};

struct CrossingCase {
  const char* name;
  std::vector<uint16_t> first, second;  // the two leaves' trigger entries
  std::vector<Expected> events;
};

// A sphere of radius 3 at the origin ("s0") and one far away ("s1").
std::vector<uint8_t> Sensors() {
  tools::PropertyBlockWriter w;
  AddClasses(w);
  w.AddRecord(Record("s0", "Sensor", Volume(0, 3.0f)));
  w.AddRecord(Record("s1", "Sensor", Volume(0, 1.0f), 0, 9, 0));
  return w.Build();
}

class Proximity : public ScriptLevel {
 protected:
  void Track(ProximityTracker::MessageType type = ProximityTracker::MSG_OTHER) {
    m_tracker.Set(&m_node, type);
    RegisterProximityTracker(&m_tracker);
    g_watched = &m_node;
  }
  // Moves the node along X in steps of 0.5, one update each.
  void Walk(float from, float to) {
    for (float x = from; x <= to + 0.001f; x += 0.5f) {
      m_node.MoveTo(x);
      BSUtilUpdate(1.0f);
    }
  }

  TrackedNode m_node;
  ProximityTracker m_tracker;
};

class Crossing : public Proximity, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(Crossing, SendsOneEventPerChange) {
  Start(Sensors(), TwoLeafTree(GetParam().first, GetParam().second));
  Track();
  Walk(-8, 8);
  std::vector<Heard> heard;  // the sensors' own alarms left out
  for (const Heard& h : g_heard)
    if (h.id != kAlarm) heard.push_back(h);
  ASSERT_EQ(heard.size(), GetParam().events.size());
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].id, GetParam().events[i].id) << i;
    EXPECT_EQ(heard[i].object, GetParam().events[i].object) << i;
    EXPECT_FLOAT_EQ(heard[i].x, GetParam().events[i].x) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TwoLeaves, Crossing,
    ::testing::Values(
        // Inside the shared trigger across the leaf boundary: no event at the crossing.
        CrossingCase{"SharedTrigger", {0}, {0}, {{kEnterOther, "s0", -3}, {kLeaveOther, "s0", 3.5f}}},
        // The second leaf does not list it: leaving the leaf leaves the trigger.
        CrossingCase{"FirstLeafOnly", {0}, {}, {{kEnterOther, "s0", -3}, {kLeaveOther, "s0", 0.5f}}},
        CrossingCase{"SecondLeafOnly", {}, {0}, {{kEnterOther, "s0", 0.5f}, {kLeaveOther, "s0", 3.5f}}},
        // A trigger that holds every point: entered with its leaf, left with it.
        CrossingCase{"Everywhere",
                     {uint16_t(kEverywhere | 1)},
                     {0},
                     {{kEnterOther, "s1", -8},
                      {kEnterOther, "s0", 0.5f},
                      {kLeaveOther, "s1", 0.5f},
                      {kLeaveOther, "s0", 3.5f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Proximity, EventIdsFollowTheMessageTypeWithTrackerAndOwnObject) {
  Start(Sensors(), TwoLeafTree({0}, {0}));
  BSObject own;
  m_node.m_script = &own;
  const struct {
    int type;
    std::vector<uint32_t> ids;
  } cases[] = {{0, {69, 70}}, {1, {71, 72}}, {2, {82, 83}}, {7, {}}};
  for (const auto& c : cases) {
    g_heard.clear();
    Track(ProximityTracker::MessageType(c.type));
    m_node.MoveTo(-8);
    BSUtilUpdate(1);
    m_node.MoveTo(0);
    BSUtilUpdate(1);
    m_node.MoveTo(8);
    BSUtilUpdate(1);
    EXPECT_EQ(Ids(), c.ids) << "type " << c.type;
    for (const Heard& h : g_heard) {
      EXPECT_EQ(h.data, &m_tracker);
      EXPECT_EQ(h.other, &own);
    }
  }
}

TEST_F(Proximity, SmallMovesAreNotTestedUntilReset) {
  Start(Sensors(), TwoLeafTree({0}, {0}));
  Track();
  m_node.MoveTo(-3.2f);
  BSUtilUpdate(1);  // never tested: tested now, outside
  m_node.MoveTo(-2.93f);
  BSUtilUpdate(1);
  m_node.MoveTo(-2.91f);  // 0.29 from the last test: inside, but not tested
  BSUtilUpdate(1);
  EXPECT_TRUE(g_heard.empty());
  m_tracker.Reset();
  BSUtilUpdate(1);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{kEnterOther});
  // 0.29 a frame: tested every second frame, from where it was last tested.
  g_heard.clear();
  float x = -2.91f;
  int tests = 0;
  for (int i = 0; i < 6; ++i) {
    x -= 0.29f;
    m_node.MoveTo(x);
    BSUtilUpdate(1);
    if (!g_heard.empty() && tests == 0) tests = i + 1;
  }
  // Outside from the first step on (-3.2), but first tested on the second (-3.49).
  EXPECT_EQ(tests, 2);
}

TEST_F(Proximity, NoEventsWhileTheNodeSaysSo) {
  Start(Sensors(), TwoLeafTree({0}, {0}));
  Track();
  m_node.m_dontFire = true;
  Walk(-8, 8);
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(Proximity, ForcedTestKeepsTheLastTestedPosition) {
  Start(Sensors(), TwoLeafTree({0}, {0}));
  Track();
  m_node.MoveTo(-5);
  BSUtilUpdate(1);
  m_node.MoveTo(-4.8f);
  BSUtilUpdate(1);  // not tested
  m_node.MoveTo(-2.9f);
  ForceUpdateProximityTriggerStatus(&m_tracker);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{kEnterOther});
  // The update still measures from -5, so it tests again: no new change, no event.
  BSUtilUpdate(1);
  EXPECT_EQ(g_heard.size(), 1u);
}

TEST_F(Proximity, DestroyedNodeDropsItsTracker) {
  Start(Sensors(), TwoLeafTree({0}, {0}));
  auto* node = new TrackedNode;
  m_tracker.Set(node, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&m_tracker);
  node->MoveTo(0);
  BSUtilUpdate(1);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{kEnterOther});
  delete node;
  EXPECT_EQ(m_tracker.GetNode(), nullptr);
  BSUtilUpdate(1);  // asks for its removal
  BSUtilUpdate(1);  // removed
  EXPECT_EQ(g_heard.size(), 1u);
}

// A tracker registered again before its pending removal ran stays registered (an object made
// where a destroyed one lay).
TEST_F(Proximity, RegisteringAgainCancelsAPendingRemoval) {
  Start(Sensors(), TwoLeafTree({0}, {0}));
  Track();
  UnRegisterProximityTracker(&m_tracker);
  RegisterProximityTracker(&m_tracker);
  m_node.MoveTo(0);
  BSUtilUpdate(1);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{kEnterOther});
}

TEST_F(Proximity, OnlyTheFirst64EntriesOfALeafAreTracked) {
  tools::PropertyBlockWriter w;
  AddClasses(w);
  std::vector<uint16_t> entries;
  for (int i = 0; i < 66; ++i) {
    w.AddRecord(Record(std::string("e").append(std::to_string(i)), "Sensor", Volume(0, 1.0f), 0, 50, 0));
    entries.push_back(uint16_t(kEverywhere | i));
  }
  Start(w.Build(), TwoLeafTree(entries, {}));
  Track();
  m_node.MoveTo(-5);
  BSUtilUpdate(1);
  ASSERT_EQ(g_heard.size(), 64u);
  EXPECT_EQ(g_heard.back().object, "e63");
  m_node.MoveTo(5);
  BSUtilUpdate(1);
  EXPECT_EQ(g_heard.size(), 128u);
  for (size_t i = 64; i < g_heard.size(); ++i) EXPECT_EQ(g_heard[i].id, kLeaveOther);
}

struct ShapeCase {
  std::vector<uint32_t> volume;
  float x, y, z;
  bool inside;
};

TEST(TriggerVolumes, SphereCylinderAndOrientedBox) {
  const float c = std::sqrt(0.5f);
  const ShapeCase cases[] = {
      {Volume(0, 2), 2, 0, 0, true},                                      // sphere: on the surface
      {Volume(0, 2), 1.5f, 1.5f, 0, false},                               // |d| = 2.12
      {Volume(1, 2, 3, -1), 2, 0, 3, true},                               // cylinder: on the rim, at the top
      {Volume(1, 2, 3, -1), 0, 0, -1.1f, false},                          // below
      {Volume(1, 2, 3, -1), 1.5f, 1.5f, 0, false},                        // outside the radius
      {Volume(2, 0, 0, 0, 1, -2, 0.5f), 1, 2, 0.5f, false},               // box turned 45 degrees: corner
      {Volume(2, 0, 0, 0, 1, -2, 0.5f), 0.7f * c, 0.7f * c, 0.5f, true},  // 0.7 along the first row
      {Volume(2, 0, 0, 0, 1, -2, 0.5f), -1.5f * c, 1.5f * c, 0, true},    // 1.5 along the second
      {Volume(2, 0, 0, 0, 1, -2, 0.5f), 0, 0, 0.6f, false},
  };
  for (const ShapeCase& s : cases) {
    tools::PropertyBlockWriter w;
    AddClasses(w);
    tools::PropRecordDef r = Record("v", "Sensor", s.volume, 10, 20, 30);
    r.placement = {c, c, 0, -c, c, 0, 0, 0, 1, 10, 20, 30};
    w.AddRecord(r);
    ArenaBlock block(w.Build());
    ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
    FlexProp prop;
    FlexPropDatabase::GetPropertyByIndex(0, prop);
    EXPECT_EQ(IsPointInFlexTrigger(CVector3(10 + s.x, 20 + s.y, 30 + s.z), prop), s.inside)
        << "shape " << s.volume[0] << " at " << s.x << "," << s.y << "," << s.z;
    EXPECT_EQ(IsPointInTrigger(*GetTrigger(0), CVector3(10 + s.x, 20 + s.y, 30 + s.z)), s.inside);
    BSFreeAllBSObject();
    FreePropertyMemory();
  }
}

// Records too short for the shape's words read them as 0; a null handle is never inside.
TEST(TriggerVolumes, MissingWordsReadAsZero) {
  tools::PropertyBlockWriter w;
  AddClasses(w);
  w.AddRecord(Record("short", "Prop", {1}));  // a cylinder without radius or heights
  ArenaBlock block(w.Build());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  FlexProp prop;
  FlexPropDatabase::GetPropertyByIndex(0, prop);
  EXPECT_TRUE(IsPointInFlexTrigger(CVector3(0, 0, 0), prop));
  EXPECT_FALSE(IsPointInFlexTrigger(CVector3(0, 0, 0.1f), prop));
  EXPECT_FALSE(IsPointInFlexTrigger(CVector3(0, 0, 0), FlexProp()));
  FreePropertyMemory();
}

}  // namespace
}  // namespace scriptupd_test
