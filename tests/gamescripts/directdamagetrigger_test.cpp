// The direct damage trigger over players that record the damage they are handed: the tick and
// its amount, one damage pass per frame across overlapping triggers, the three volume shapes,
// damage groups and the group rule of "Activate" and "Deactivate".
#include "gamescripts/directdamagetrigger_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/bsmessage.h"
#include "game_logic/frameloop.h"
#include "gamerecords/loophooks.h"
#include "gamescripts/scriptids.h"
#include "player/player.h"
#include "scene/scene.h"
#include "scriptlevel.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

// kDdtGroup is the group the trigger itself belongs to and is messaged through. kDdtHurtGroup is
// used on the other side, to name which players a trigger may hurt.
constexpr uint32_t kDdtGroup = 420;
constexpr uint32_t kDdtHurtGroup = 421;

// A player that keeps the damage events it is handed.
class DdtPlayer : public PlayerSP {
 public:
  explicit DdtPlayer(float x = 0.0f, float y = 0.0f, float z = 0.0f) { StandAt(x, y, z); }
  void StandAt(float x, float y, float z) {
    CMatrix m;
    m.BuildTrans(CVector3(x, y, z));
    SetTMLocalToWorld(m);
  }
  // The id is checked before the cast, as other events can arrive here too. A damage event is
  // copied into the list and not passed to the base class, so the player's own damage handling
  // does not run.
  void HandleEventOrMessage(IEvent& event) override {
    if (event.GetUID() == DamageEvent::kEventId) hits.push_back(static_cast<DamageEvent&>(event));
  }
  std::vector<DamageEvent> hits;
};

// In the cases below, type 0 is a sphere, 1 a cylinder and 2 a box. The defaults give a sphere of
// radius 2, enough to hold a player standing 1 away from its centre.
struct DdtShape {
  int type = 0;
  float radius = 2.0f, top = 0.0f, bottom = 0.0f, sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;
};

// Writes the fields of every shape whatever the type, so the trigger has to pick the ones that
// apply. An empty damageGroups leaves the key out, which means no restriction on who is hurt.
tools::PropFieldRecord DdtRecord(const char* name, const DdtShape& s, float perSecond = 20.0f,
                                 std::vector<uint32_t> damageGroups = {}, bool startActive = true) {
  tools::PropFieldRecord r(name, "DirectDamageTrigger");
  r.List(ScriptKey::kGroup, {kDdtGroup})
      .Float(DirectDamageTrigger::kDamagePerSecondKey, perSecond)
      .Bool(ScriptKey::kStartActive, startActive)
      .Int(ScriptKey::kVolumeType, s.type)
      .Float(ScriptKey::kRadius, s.radius)
      .Float(ScriptKey::kTop, s.top)
      .Float(ScriptKey::kBottom, s.bottom)
      .Float(ScriptKey::kSizeX, s.sizeX)
      .Float(ScriptKey::kSizeY, s.sizeY)
      .Float(ScriptKey::kSizeZ, s.sizeZ);
  if (!damageGroups.empty()) r.List(DirectDamageTrigger::kDamageGroupsKey, std::move(damageGroups));
  return r;
}

class DdtFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    // The rule of one damage pass per frame needs state shared between triggers. It is reset along
    // with the frame number, so a test starting again at frame 1 does not inherit an earlier
    // test's passes.
    DirectDamageTrigger::ResetFrameCount();
    // The frame number and the loop hooks are global; both are saved here and put back in
    // TearDown.
    m_savedFrame = g_logicalFrameNum;
    m_savedLoopHooks = GetGameLoopHooks();
    InstallGameLoopHooks();
    g_logicalFrameNum = 1;
  }
  void TearDown() override {
    m_level.reset();
    CScene::Reset();
    g_logicalFrameNum = m_savedFrame;
    SetGameLoopHooks(m_savedLoopHooks);
  }
  void Load(std::vector<tools::PropFieldRecord> records) {
    tools::PropertyBlockWriter w;
    for (auto& r : records) w.AddFieldRecord(r);
    m_level.reset();
    m_level = std::make_unique<ScriptLevel>(w);
    ASSERT_TRUE(m_level->Loaded());
  }
  // Null when record i made some other class, such as the Counter objects in the group test.
  DirectDamageTrigger* Trigger(int i) const { return dynamic_cast<DirectDamageTrigger*>(m_level->Behaviour(i)); }
  // Frame by frame: the counter moves on before the timers run, as in the game's frame.
  static void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      ++g_logicalFrameNum;
      ESM::Timer::UpdateTimers(1.0f);
    }
  }
  // Goes through the normal group delivery rather than straight to one object, because the
  // trigger's answer depends on the group a message was sent to. Group 0 stands for no named
  // group.
  static void MessageTo(uint32_t id, int group) {
    BSSendMessageToGroup(id, group, nullptr, nullptr, nullptr, nullptr);
  }

  std::unique_ptr<ScriptLevel> m_level;
  int32_t m_savedFrame = 0;
  SGameLoopHooks m_savedLoopHooks;
};

using DirectDamageTest = DdtFixture;

TEST_F(DirectDamageTest, TwentyPerSecondDealsFiveEveryFifteenFramesAsAnExplosion) {
  DdtPlayer player(1.0f, 0.0f, 0.0f);
  CScene::AddAvatar(&player);
  Load({DdtRecord("Fire", {}).At(0.0f, 0.0f, 0.0f)});
  ASSERT_NE(Trigger(0), nullptr);
  // 20 damage per second split over four ticks gives 5 per tick.
  EXPECT_FLOAT_EQ(Trigger(0)->GetDamagePerTick(), 5.0f);
  // The 14 frames and the 1 that follows add up to the 15 of a tick, so the first hit must fall
  // exactly on the last of them.
  RunFrames(14);
  EXPECT_TRUE(player.hits.empty());
  RunFrames(1);
  ASSERT_EQ(player.hits.size(), 1u);
  // Makes 60 frames in total, with ticks at 15, 30, 45 and 60.
  RunFrames(45);
  ASSERT_EQ(player.hits.size(), 4u) << "four ticks a second";
  const DamageEvent& hit = player.hits[0];
  EXPECT_FLOAT_EQ(hit.GetDamage(), 5.0f);
  EXPECT_EQ(hit.GetKind(), DamageEvent::kExplosion);
  EXPECT_EQ(hit.GetSource(), nullptr);
  // The scene was given a pointer to a player on this function's stack, so it must let go of him
  // before the test returns; TearDown would be too late.
  CScene::Reset();
}

TEST_F(DirectDamageTest, TwoOverlappingTriggersNeverBothHurtInOneFrame) {
  DdtPlayer player;
  CScene::AddAvatar(&player);
  // A deals 5 per tick and B deals 10. Both start together, so both timers first run out in frame
  // 15 and compete for it.
  Load({DdtRecord("A", {}, 20.0f), DdtRecord("B", {}, 40.0f)});
  std::vector<int> framesOfHits;
  size_t seen = 0;
  for (int frame = 1; frame <= 120; ++frame) {
    RunFrames(1);
    // Hits are compared after each single frame, so a gain of two means that both triggers passed
    // in that frame.
    if (player.hits.size() > seen + 1) ADD_FAILURE() << "two passes in frame " << frame;
    if (player.hits.size() > seen) framesOfHits.push_back(frame);
    seen = player.hits.size();
  }
  // Both keep dealing: the one that lost the frame takes its turn 1 to 5 frames later.
  float total = 0.0f;
  for (const DamageEvent& hit : player.hits) total += hit.GetDamage();
  // One trigger alone manages 120 / 15 = 8 ticks. At least 12 hits therefore means that both got
  // their turns.
  EXPECT_GE(player.hits.size(), 12u);
  // 8 ticks of 5 are the 40 that A alone would deal.
  EXPECT_GT(total, 8.0f * 5.0f);
  ASSERT_GE(framesOfHits.size(), 2u);
  EXPECT_EQ(framesOfHits[0], 15);
  // The loser retries shortly after instead of waiting for its next full tick at frame 30, so the
  // second hit falls in frames 16 to 20.
  EXPECT_GE(framesOfHits[1], 16);
  EXPECT_LE(framesOfHits[1], 20);
  CScene::Reset();
}

TEST_F(DirectDamageTest, ShapesHurtOnlyThePlayersInside) {
  struct Case {
    const char* name;
    DdtShape shape;
    CVector3 at;
    bool hurt;
  };
  // Positions are relative to the trigger, and borders count as inside. The second sphere case is
  // 1.5² + 1.5² + 0.5² = 4.75 from the centre, squared, against a limit of 4. Cylinder top and
  // bottom are heights relative to the trigger, here -1 to 2. Box sizes reach that far to both
  // sides, so y = -2 is inside and 2.5 is not. An unknown type hurts nobody, even at its centre.
  const Case cases[] = {
      {"sphere edge", {.type = 0, .radius = 2.0f}, {0.0f, 2.0f, 0.0f}, true},
      {"beyond the sphere", {.type = 0, .radius = 2.0f}, {1.5f, 1.5f, 0.5f}, false},
      {"cylinder, 1 below", {.type = 1, .radius = 1.0f, .top = 2.0f, .bottom = -1.0f}, {0.0f, 0.0f, -1.0f}, true},
      {"cylinder, 2 above", {.type = 1, .radius = 1.0f, .top = 2.0f, .bottom = -1.0f}, {0.5f, 0.5f, 2.0f}, true},
      {"cylinder, too low", {.type = 1, .radius = 1.0f, .top = 2.0f, .bottom = -1.0f}, {0.0f, 0.0f, -1.1f}, false},
      {"cylinder, too far out", {.type = 1, .radius = 1.0f, .top = 2.0f, .bottom = -1.0f}, {1.1f, 0.0f, 0.0f}, false},
      {"box corner", {.type = 2, .sizeX = 1.0f, .sizeY = 2.0f, .sizeZ = 3.0f}, {1.0f, -2.0f, 3.0f}, true},
      {"beside the box", {.type = 2, .sizeX = 1.0f, .sizeY = 2.0f, .sizeZ = 3.0f}, {0.0f, 2.5f, 0.0f}, false},
      {"unknown shape", {.type = 3, .radius = 10.0f}, {0.0f, 0.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    // The zone is placed at (10, 0, 5) and the player is moved with it, so a test against the
    // world origin would fail these cases.
    DdtPlayer player(10.0f + c.at.x, c.at.y, 5.0f + c.at.z);
    CScene::AddAvatar(&player);
    Load({DdtRecord("Zone", c.shape).At(10.0f, 0.0f, 5.0f)});
    RunFrames(15);
    EXPECT_EQ(!player.hits.empty(), c.hurt) << c.name;
    // Level and scene are emptied in every round, because the player they know about ends with the
    // loop body.
    m_level.reset();
    CScene::Reset();
  }
}

TEST_F(DirectDamageTest, DamageGroupsSpareThePlayersOutsideThem) {
  DdtPlayer member, stranger, unbound;
  for (DdtPlayer* p : {&member, &stranger, &unbound}) CScene::AddAvatar(p);
  // The two Counter records are there only to carry group lists. The member's list names the hurt
  // group second, so a check of the first entry alone would miss it; the stranger has just group
  // 7.
  Load({DdtRecord("Zone", {}, 20.0f, {kDdtHurtGroup}),
        tools::PropFieldRecord("Member", "Counter").List(ScriptKey::kGroup, {7, kDdtHurtGroup}),
        tools::PropFieldRecord("Stranger", "Counter").List(ScriptKey::kGroup, {7})});
  ASSERT_NE(m_level->Object(1), nullptr);
  // A player has no groups of his own here; he takes part in the group check through the script
  // object he is bound to.
  member.SetScriptObject(m_level->Object(1));
  stranger.SetScriptObject(m_level->Object(2));
  RunFrames(15);
  EXPECT_EQ(member.hits.size(), 1u);
  EXPECT_TRUE(stranger.hits.empty());
  EXPECT_TRUE(unbound.hits.empty()) << "a player without a script object shares no group";
  CScene::Reset();
}

TEST_F(DirectDamageTest, ActivateAndDeactivateCountOnlyWhenSentToANamedGroup) {
  DdtPlayer player;
  CScene::AddAvatar(&player);
  Load({DdtRecord("Zone", {}, 20.0f, {}, false)});
  // Covers two tick lengths, so hits would have appeared if an inactive trigger dealt damage.
  RunFrames(30);
  EXPECT_TRUE(player.hits.empty()) << "an expiry while inactive is ignored";

  MessageTo(kActivate, 0);
  EXPECT_STREQ(Trigger(0)->GetStateName(), "Inactive");
  MessageTo(kActivate, int(kDdtGroup));
  EXPECT_STREQ(Trigger(0)->GetStateName(), "Active");
  // One tick length after activation gives one hit.
  RunFrames(15);
  EXPECT_EQ(player.hits.size(), 1u);

  MessageTo(kDeactivate, 0);
  EXPECT_STREQ(Trigger(0)->GetStateName(), "Active");
  MessageTo(kDeactivate, int(kDdtGroup));
  // Two more tick lengths pass and the count stays at 1, so the deactivation sent to the named
  // group did take effect.
  RunFrames(30);
  EXPECT_EQ(player.hits.size(), 1u);

  MessageTo(kDisablePermanently, int(kDdtGroup));
  // This is sent to the right group and would have worked a moment ago, but a permanently disabled
  // trigger stays in Complete.
  MessageTo(kActivate, int(kDdtGroup));
  EXPECT_STREQ(Trigger(0)->GetStateName(), "Complete");
  CScene::Reset();
}

}  // namespace
}  // namespace gamescripts_test
