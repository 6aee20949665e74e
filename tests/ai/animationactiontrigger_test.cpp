// Animation action triggers of a level written with the property block writer and loaded as the
// game loads one: which soldiers they match, whom they remember as soldiers enter, leave and die,
// and whom they animate on activation, at once, or on each "Play".
#include "ai/animationactiontrigger_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/aiaction.h"
#include "ai/icspoint.h"
#include "ai_script/bsobject.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "nav_fixture.h"
#include "pointlevel_fixture.h"
#include "testing/resourcestream.h"
#include "writers/propertyblock.h"
#include "writers/runtimerigs.h"

namespace {

namespace rr = AI::RuntimeRig;
using AAT = AnimationActionTrigger;

// Keys the rig definition by the same text that Load writes as the trigger's animation property,
// "AatSalute"; the two must stay alike for the trigger to find it.
uint32_t AatCrc(const char* text) { return Qel::CRC32::CalcString(text); }

// The package of the only rig defined here. The trigger reports it as its animation id, and each
// PlayAnimation it queues carries it.
constexpr uint32_t kAatPackage = 0x77;
// The match cases pair it with 600, a group that no soldier here belongs to.
constexpr uint32_t kAatSoldierGroup = 601;

// A computer soldier with a brain, and the tracker its area events carry.
struct AatNpc {
  // grouping: the trigger object of the soldier's level object, which names its groups; null: none.
  AatNpc(unsigned squad, int team, TriggerObject* grouping) {
    // Body and brain are tied together by hand. The script object is linked only when a grouping
    // is given, which is how a soldier of no group is made.
    brain.Init(body, squad, 2);
    brain.m_team = team;
    if (grouping) {
      body.m_script.m_pTrigger = grouping;
      brain.m_pScriptObject = &body.m_script;
    }
    body.m_pAI = &brain;
    tracker.Set(&body, ProximityTracker::MSG_SOLDIER_OR_VEHICLE);
  }
  // Counts what is queued, not what has been played. The tests never update these brains, so the
  // counts add up: two rounds of "Play" give 2.
  int Animations() const {
    int n = 0;
    for (int i = 0; i < brain.Actions()->GetNumActions(); ++i)
      if (brain.Actions()->GetAction(i)->GetType() == PlayAnimation::kType) ++n;
    return n;
  }
  // Members are destroyed in reverse order, so the body outlives the brain and the tracker that
  // were set up with its address.
  aitest::TestSoldier body;
  SoldierAI brain;
  ProximityTracker tracker;
};

// By default the trigger matches by groups with an empty list, which admits everyone, starts
// inactive and plays as soon as it is activated.
struct AatOptions {
  int team = AAT::kMatchByGroups;
  std::vector<uint32_t> groups;
  int playLimit = 5;
  bool waitForPlay = false;
  bool startActive = false;
};

// Record 0 is the trigger; record 1 the level object of a soldier in group kAatSoldierGroup.
class AnimationActionTriggerTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(1)));
    Velmora::ResourceManager::Initialize();
    rr::RigManager::InitClass();
    tools::RigDefinitionDesc salute{AatCrc("AatSalute"), rr::kRigTypeFixedFire, kAatPackage, 0.5f, 0, 0, false, {}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({tools::RigDefinitionResource(salute)})));
    rr::RigManager::Startup();
    BrainTest::SetUp();
  }
  // The soldiers go before the level because a grouped one points at the trigger object of record
  // 1. Some tests have already unloaded the level, so unloading twice must be harmless.
  void TearDown() override {
    m_npcs.clear();
    m_level.Unload();
    BrainTest::TearDown();
    rr::RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  // The order of the records matters: Object() reads index 0 and Npc() takes its grouping from
  // index 1. Enter and exit are on and the action part is off, so a test can tell if the flags get
  // mixed up on their way to the animation.
  void Load(const AatOptions& o) {
    tools::PropertyBlockWriter w;
    tools::PropFieldRecord trigger("AatArea", "AnimationActionTrigger");
    trigger.At(0.0f, 0.0f, 0.0f)
        .Int(AAT::kPropTeam, o.team)
        .String(AAT::kPropAnimation, "AatSalute")
        .Int(AAT::kPropPlayLimit, o.playLimit)
        .Float(AAT::kPropHoldTime, 2.5f)
        .Bool(AAT::kPropWaitForPlay, o.waitForPlay)
        .Bool(AAT::kPropStartActive, o.startActive)
        .Bool(AAT::kPropPlayEnter, true)
        .Bool(AAT::kPropPlayAction, false)
        .Bool(AAT::kPropPlayExit, true)
        .List(AAT::kPropGroups, o.groups);
    w.AddFieldRecord(trigger);
    tools::PropFieldRecord soldier("AatSoldierMark", "AatSoldierMark");
    soldier.List(AAT::kPropSoldierGroups, {kAatSoldierGroup});
    w.AddFieldRecord(soldier);
    ASSERT_TRUE(m_level.Load(w));
    Send(rr::ICSEvent::kInit);
  }
  static BSObject* Object() { return pointtest::PointLevel::Object(0); }
  // The reference is good only while the level is loaded; a test that loads again has to ask
  // again.
  AAT& Trigger() const { return *pointtest::StateMachineOf<AAT>(Object()); }
  std::string State() const { return Trigger().GetStateName(); }
  static void Send(uint32_t id, void* data = nullptr) { BSObjectTriggerEvent(Object(), int(id), data, nullptr); }
  // A grouped soldier needs Load to have run, since its grouping comes from the level. The
  // reference stays valid as more soldiers are added, until m_npcs is cleared.
  AatNpc& Npc(int team = SoldierAI::kAllied, bool grouped = false) {
    m_npcs.push_back(std::make_unique<AatNpc>(kSquadId, team, grouped ? GetTrigger(1) : nullptr));
    return *m_npcs.back();
  }
  // Area events carry the tracker, while a death message carries the soldier itself. Die casts to
  // CSoldierObject before the pointer becomes void*, because a void* can't be adjusted to a base
  // class afterwards.
  static void Enter(AatNpc& npc) { Send(AAT::kEventNpcEnter, &npc.tracker); }
  static void Leave(AatNpc& npc) { Send(AAT::kEventNpcExit, &npc.tracker); }
  // As a dying soldier's message carries it.
  static void Die(AatNpc& npc) { Send(AAT::kMessageIDied, static_cast<CSoldierObject*>(&npc.body)); }
  // How many of the soldiers, in order of entry, have that many animations queued.
  std::vector<int> AnimationsOfAll() const {
    // Includes soldiers the trigger does not remember, so a place in this list need not be a slot
    // in the trigger.
    std::vector<int> out;
    for (const auto& npc : m_npcs) out.push_back(npc->Animations());
    return out;
  }

  pointtest::PointLevel m_level;
  // Held by pointer because each AatNpc stores addresses of its own members, which would break if
  // the vector moved it while growing.
  std::vector<std::unique_ptr<AatNpc>> m_npcs;
};

TEST_F(AnimationActionTriggerTest, MatchesByGroupsWhereNoListMatchesEveryoneOrByTeam) {
  // One shared group is enough: {600, 601} admits a soldier of 601, while {600} alone does not. In
  // mode 1 only the team counts, so the last row fails for an Axis soldier even though its group
  // is listed.
  const struct {
    int mode;
    std::vector<uint32_t> groups;
    int team;
    bool grouped;
    bool matches;
  } cases[] = {
      {AAT::kMatchByGroups, {}, SoldierAI::kAxis, false, true},
      {AAT::kMatchByGroups, {600}, SoldierAI::kAllied, false, false},
      {AAT::kMatchByGroups, {600}, SoldierAI::kAllied, true, false},
      {AAT::kMatchByGroups, {600, kAatSoldierGroup}, SoldierAI::kAxis, true, true},
      {1, {}, SoldierAI::kAllied, false, true},
      {1, {}, SoldierAI::kAxis, false, false},
      {1, {kAatSoldierGroup}, SoldierAI::kAxis, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " team " << c.team << " grouped " << c.grouped);
    AatOptions o;
    o.team = c.mode;
    o.groups = c.groups;
    Load(o);
    EXPECT_EQ(Trigger().GetMatchMode(), c.mode);
    AatNpc& npc = Npc(c.team, c.grouped);
    EXPECT_EQ(Trigger().DoesNpcMatchTrigger(&npc.body), c.matches);
    // Entering must agree with the direct question: a soldier that does not match takes no slot.
    Enter(npc);
    EXPECT_EQ(Trigger().GetNpcCount(), c.matches ? 1 : 0);
    m_npcs.clear();
    m_level.Unload();
  }
  Load({});
  EXPECT_FALSE(Trigger().DoesNpcMatchTrigger(nullptr));
}

TEST_F(AnimationActionTriggerTest, ActivationAnimatesTheFirstPlayLimitSlotsWithTheTriggersAnimation) {
  Load({});
  EXPECT_EQ(State(), "Inactive");
  EXPECT_EQ(Trigger().GetAnimationId(), kAatPackage);
  EXPECT_EQ(Trigger().GetPlayLimit(), 5);
  // One more than the play limit of 5. They fill slots 0 to 5, so activation reaches slots 0 to 4
  // and leaves out the sixth soldier.
  for (int i = 0; i < 6; ++i) Enter(Npc());
  EXPECT_EQ(Trigger().GetNpcCount(), 6);
  EXPECT_EQ(AnimationsOfAll(), std::vector<int>(6, 0)) << "nothing plays while inactive";

  Send(rr::ICSEvent::kActivate);
  EXPECT_EQ(State(), "Active");
  EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(Trigger().GetNpcCount(), 6) << "playing forgets nobody";
  const auto* play = dynamic_cast<const PlayAnimation*>(m_npcs[0]->brain.Actions()->GetAction(0));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->m_animation, kAatPackage);
  // Exact comparison is fine, since 2.5 has an exact binary form.
  EXPECT_EQ(play->m_holdTime, 2.5f);
  EXPECT_EQ(play->m_playEnter, 1);
  EXPECT_EQ(play->m_playAction, 0);
  EXPECT_EQ(play->m_playExit, 1);

  // Entering while active (and not waiting for "Play") plays at once and is not remembered.
  AatNpc& late = Npc();
  Enter(late);
  EXPECT_EQ(late.Animations(), 1);
  EXPECT_EQ(Trigger().GetNpcCount(), 6);
  // The five within the limit go from 1 to 2 and the sixth stays at 0. The late one stays at 1,
  // because it holds no slot for "Play" to reach.
  Send(rr::ICSEvent::kPlay);
  EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{2, 2, 2, 2, 2, 0, 1}));

  // Deactivated, it remembers again and keeps whom it had.
  Send(rr::ICSEvent::kDeactivate);
  EXPECT_EQ(State(), "Inactive");
  Enter(late);
  EXPECT_EQ(Trigger().GetNpcCount(), 7);
}

TEST_F(AnimationActionTriggerTest, WaitingForPlayAnimatesEveryRememberedSoldierOnEachPlayOnly) {
  AatOptions o;
  o.waitForPlay = true;
  o.startActive = true;
  Load(o);
  EXPECT_EQ(State(), "Active") << "started active";
  Enter(Npc());
  Enter(Npc());
  EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{0, 0})) << "remembered, not played, while active";
  EXPECT_EQ(Trigger().GetNpcCount(), 2);
  // The second round shows that playing does not use up a slot: the same two soldiers are animated
  // again, from 1 to 2.
  for (int play = 1; play <= 2; ++play) {
    Send(rr::ICSEvent::kPlay);
    EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{play, play}));
  }
  // Activation plays nothing when waiting for "Play".
  Send(rr::ICSEvent::kDeactivate);
  // The counts stay at 2 although both soldiers are still remembered, so only "Play" can animate
  // them.
  Send(rr::ICSEvent::kActivate);
  EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{2, 2}));
  // "Play" is not heard while inactive.
  Send(rr::ICSEvent::kDeactivate);
  Send(rr::ICSEvent::kPlay);
  EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{2, 2}));
}

TEST_F(AnimationActionTriggerTest, ASoldierThatLeavesOrDiesIsForgotten) {
  Load({});
  AatNpc& leaver = Npc();
  AatNpc& dier = Npc();
  AatNpc& stayer = Npc();
  Enter(leaver);
  Enter(dier);
  Enter(stayer);
  // Slots are emptied in place and not closed up: with slots 0 and 1 gone, the stayer keeps slot
  // 2.
  Leave(leaver);
  Die(dier);
  EXPECT_EQ(Trigger().GetNpcCount(), 1);
  EXPECT_EQ(Trigger().GetNpc(0), nullptr);
  EXPECT_EQ(Trigger().GetNpc(1), nullptr);
  EXPECT_EQ(Trigger().GetNpc(2), &stayer.body);
  Leave(leaver);  // remembered by no slot: nothing
  EXPECT_EQ(Trigger().GetNpcCount(), 1);
  // Empty slots are passed over, so only the stayer is animated.
  Send(rr::ICSEvent::kActivate);
  EXPECT_EQ(AnimationsOfAll(), (std::vector<int>{0, 0, 1}));

  // The first slot holding it empties into the next enterer.
  Enter(leaver);
  EXPECT_EQ(leaver.Animations(), 1) << "active: played at once";
  Send(rr::ICSEvent::kDeactivate);
  // The entry made while active took no slot, so this one, made while inactive, is what fills the
  // free slot 0.
  Enter(leaver);
  EXPECT_EQ(Trigger().GetNpc(0), &leaver.body);
}

TEST_F(AnimationActionTriggerTest, TheThirtyThirdSoldierIsNeitherRememberedNorAnimatedWhileInactive) {
  AatOptions o;
  // With a limit above the number of slots, the slots alone decide how many are animated.
  o.playLimit = 40;  // beyond the slots: all of them
  Load(o);
  // One soldier more than there are slots. The last finds none free and is turned away without
  // pushing anybody out.
  for (int i = 0; i < AAT::kMaxNpcs + 1; ++i) Enter(Npc());
  EXPECT_EQ(Trigger().GetNpcCount(), AAT::kMaxNpcs);
  EXPECT_EQ(AnimationsOfAll(), std::vector<int>(AAT::kMaxNpcs + 1, 0));
  for (int slot = 0; slot < AAT::kMaxNpcs; ++slot) EXPECT_NE(Trigger().GetNpc(slot), &m_npcs.back()->body);
  Send(rr::ICSEvent::kActivate);
  std::vector<int> expected(AAT::kMaxNpcs, 1);
  // The soldier without a slot stays at 0 while every remembered one gets a single animation.
  expected.push_back(0);
  EXPECT_EQ(AnimationsOfAll(), expected);
}

TEST_F(AnimationActionTriggerTest, DisableFromEitherStateStopsEverythingForGood) {
  for (bool active : {false, true}) {
    SCOPED_TRACE(active);
    Load({});
    AatNpc& first = Npc();
    Enter(first);
    if (active) Send(rr::ICSEvent::kActivate);
    // 0 when disabled from inactive and 1 when disabled from active, as activation has just
    // animated the first soldier. Neither may change from here on.
    const int before = first.Animations();
    Send(rr::ICSEvent::kDisable);
    EXPECT_EQ(State(), "Disabled");
    AatNpc& second = Npc();
    Enter(second);
    Leave(first);
    // "Play" is sent both after the attempt to activate and after the attempt to deactivate, so a
    // trigger revived by either would show in the counts.
    for (uint32_t id : {rr::ICSEvent::kActivate, rr::ICSEvent::kPlay, rr::ICSEvent::kDeactivate, rr::ICSEvent::kPlay})
      Send(id);
    EXPECT_EQ(State(), "Disabled");
    EXPECT_EQ(first.Animations(), before);
    EXPECT_EQ(second.Animations(), 0);
    // The first soldier entered while the trigger was inactive, so it holds a slot in both rounds
    // and keeps it.
    EXPECT_EQ(Trigger().GetNpcCount(), 1) << "the leave was not heard either";
    m_npcs.clear();
    m_level.Unload();
  }
}

}  // namespace
