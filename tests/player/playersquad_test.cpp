// The player's squad: membership, the nearest member, the player's orders turned into squad
// commands with a squad mate's voice call, and the recall of a squad left 20 m behind.
#include "player/playersquad.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/squadbehaviors.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "scene/scene.h"
#include "testing/ledsquad.h"
#include "testing/testplayer.h"
#include "tests/ai/voicecall_ear.h"

namespace {

// The tests drive the global PlayerSquad and judge it by two traces: the command held by the
// squad's behaviour and the voice calls caught by the ear. Members first join the fixture's squad
// through Add, and that squad becomes the player's own only with m_squad.Lead(). PlaceSquad then
// sets the squad's position separately from where the soldiers stand. Since PlayerSquad and the
// scene are shared between tests, SetUp resets the first and TearDown the second.
struct PsqMember {
  explicit PsqMember(const CVector3& at) {
    soldier.m_TMLocalToWorld.GetSlot(0);
    soldier.m_TMLocalToWorld.SetPos(at);
    soldier.m_voiceType = aitest::VoiceCallEar::VoiceType(8);
  }
  SoldierAI brain;
  CSoldierObject soldier{nullptr};
};

class PlayerSquadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ear.Start();
    PlayerSquad::Reset();
    m_player.m_TMLocalToWorld.GetSlot(0);
    CScene::AddAvatar(&m_player);
  }
  // The scene was given a pointer to m_player, a member of this fixture, so it is reset before the
  // fixture is destroyed.
  void TearDown() override {
    m_ear.Stop();
    CScene::Reset();
    m_members.clear();
  }
  // The squad mates' calls the sound side was given since the last look.
  static std::vector<aitest::HeardCall> Calls() {
    // Reading also empties the record, so a second look sees only newer calls. A test can call
    // this and drop the result to forget earlier ones.
    auto heard = aitest::VoiceCallEar::Heard();
    aitest::VoiceCallEar::Quiet();
    return heard;
  }
  PsqMember& Add(const CVector3& at) {
    // Each member has its own heap allocation, so references to its soldier and brain stay valid
    // when the vector grows.
    m_members.push_back(std::make_unique<PsqMember>(at));
    m_squad.Add(m_members.back()->soldier, m_members.back()->brain);
    return *m_members.back();
  }
  // A cast to a reference throws std::bad_cast if the behaviour is of another type, so a test
  // stops there instead of using a null pointer.
  SquadBhv& Behaviour() { return dynamic_cast<SquadBhv&>(*m_squad.Squad()->GetBehavior()); }
  void PlaceSquad(const CVector3& at) { Behaviour().GetSquadPosition().SetPosition(at); }
  static PlayerSquad& Squad() { return PlayerSquad::Instance(); }

  aitest::VoiceCallEar m_ear;
  tools::LedSquad m_squad;
  tools::TestPlayer m_player;
  std::vector<std::unique_ptr<PsqMember>> m_members;
};

TEST_F(PlayerSquadTest, WithoutASquadNothingIsSentOrCounted) {
  Add(CVector3(1.0f, 0.0f, 0.0f));
  Squad().SendSquadCommand(PlayerSquad::kCommandMoveTo, PlayerSquad::kSpeak, CVector3(5.0f, 5.0f, 0.0f));
  // Lead() was not called, so even 20 s, twice the recall interval, brings no call.
  Squad().Update(20.0f, &m_player);
  EXPECT_EQ(Squad().GetNumSoldiersInSquad(), 0);
  EXPECT_EQ(Squad()[0], nullptr);
  EXPECT_EQ(Squad().GetClosestSquadMemberToPosition(CVector3(0.0f, 0.0f, 0.0f)), nullptr);
  EXPECT_FALSE(Squad().IsCombatSquadControlEnabled());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Behaviour().GetCurrentCommand(), 1) << "the squad's first command";
}

TEST_F(PlayerSquadTest, OrdersBecomeSquadCommandsSpokenByTheMateNearestTheSquad) {
  // The farther mate joins first, so picking simply the first member would give the wrong speaker.
  PsqMember& far = Add(CVector3(9.0f, 0.0f, 0.0f));
  PsqMember& near = Add(CVector3(2.0f, 0.0f, 0.0f));
  m_squad.Lead();
  PlaceSquad(CVector3(0.0f, 0.0f, 0.0f));
  const CVector3 destination(7.0f, 8.0f, 0.0f);
  const struct {
    PlayerSquad::SquadCommand order;
    int32_t command;  // 0: nothing sent
    bool passesDestination;
    int32_t voiceCall;
  } cases[] = {{PlayerSquad::kCommandPlayerOrder, 9, false, 35},
               {PlayerSquad::kCommandMoveTo, 10, true, 34},
               {PlayerSquad::kCommandComeBack, 8, false, 36},
               {PlayerSquad::SquadCommand(6), 0, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.order));
    // Every case starts from command 1 at (-1, -1, -1), so nothing left by the previous case can
    // satisfy the checks. An order that sends nothing must leave command 1 in place.
    Behaviour().HandlePlayerSquadCommand(1, CVector3(-1.0f, -1.0f, -1.0f));
    Squad().SendSquadCommand(c.order, PlayerSquad::kSpeak, destination);
    EXPECT_EQ(Behaviour().GetCurrentCommand(), c.command ? c.command : 1);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), c.command ? 1u : 0u);
    if (c.command) {
      // With the destination passed, x is 7; otherwise it is 0, which also differs from the -1 set
      // above.
      EXPECT_EQ(Behaviour().GetOrderedPosition().x, c.passesDestination ? 7.0f : 0.0f);
      EXPECT_EQ(calls[0].call, c.voiceCall);
      EXPECT_EQ(calls[0].speaker, &near.soldier);
    }
    Squad().SendSquadCommand(c.order, PlayerSquad::PlayAIDState(2), destination);
    EXPECT_TRUE(Calls().empty()) << "only state 1 speaks";
  }
  // The soldiers stay put and only the squad's position moves: the mate at x = 9 is now 0 m from
  // it and the one at x = 2 is 7 m away, so the speaker changes.
  PlaceSquad(CVector3(9.0f, 0.0f, 0.0f));
  Squad().SendSquadCommand(PlayerSquad::kCommandComeBack, PlayerSquad::kSpeak, destination);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].speaker, &far.soldier);
}

TEST_F(PlayerSquadTest, MembershipAndTheNearestMember) {
  PsqMember& a = Add(CVector3(3.0f, 0.0f, 0.0f));
  PsqMember& b = Add(CVector3(-3.0f, 0.0f, 0.0f));
  m_squad.Lead();
  ASSERT_EQ(Squad().GetNumSoldiersInSquad(), 2);
  EXPECT_EQ(Squad()[0], &a.soldier);
  // An index equal to the member count gives null.
  EXPECT_EQ(Squad()[2], nullptr);
  EXPECT_TRUE(Squad().IsSoldierInSquad(&b.soldier));
  CSoldierObject stranger(nullptr);
  EXPECT_FALSE(Squad().IsSoldierInSquad(&stranger));
  EXPECT_FALSE(Squad().IsSoldierInSquad(nullptr));
  // Both stand 3 m from the origin, so order of joining decides. From x = -1 the distances are 4 m
  // and 2 m, and the second member wins.
  EXPECT_EQ(Squad().GetClosestSquadMemberToPosition(CVector3(0.0f, 0.0f, 0.0f)), &a.soldier) << "the first of equals";
  EXPECT_EQ(Squad().GetClosestSquadMemberToPosition(CVector3(-1.0f, 0.0f, 0.0f)), &b.soldier);

  EXPECT_TRUE(Squad().IsCombatSquadControlEnabled());
  Squad().SetCombatSquadControl(false);
  EXPECT_FALSE(Squad().IsCombatSquadControlEnabled());
  PlayerSquad::Shutdown();
  EXPECT_EQ(Squad().GetSquad(), nullptr);
  m_squad.Lead();
  EXPECT_TRUE(Squad().IsCombatSquadControlEnabled()) << "enabled again after the reset";
}

TEST_F(PlayerSquadTest, AttachingCallsTheSquadBackSilentlyAndDetachingReleasesIt) {
  PsqMember& a = Add(CVector3(3.0f, 0.0f, 0.0f));
  m_squad.Lead();
  EXPECT_EQ(Behaviour().GetCurrentCommand(), Gps::kCommandComeBack);
  EXPECT_TRUE(Calls().empty());
  // Attaching alone sets this flag: no Update has run yet in this test.
  EXPECT_TRUE(Squad().IsSquadFar());
  EXPECT_EQ(Behaviour().GetRegisteredPlayer(), &m_player);
  // Command 4 is a marker: a repeated recall would replace it with the come-back command.
  Behaviour().HandlePlayerSquadCommand(4, CVector3(0.0f, 0.0f, 0.0f));
  m_squad.Lead();
  EXPECT_EQ(Behaviour().GetCurrentCommand(), 4) << "already its squad: no recall";

  // Both fields start non-zero so that the zeros below prove that detaching clears them.
  a.soldier.m_hudIconWanted = 1;
  a.soldier.m_hudDrawStatus = 1;
  Squad().DetachPlayerFromSquad(m_squad.Squad());
  EXPECT_EQ(a.soldier.m_hudIconWanted, 0);
  EXPECT_EQ(a.soldier.m_hudDrawStatus, 0);
  EXPECT_EQ(Behaviour().GetRegisteredPlayer(), nullptr);
  EXPECT_EQ(Squad().GetSquad(), nullptr);
}

// After the silent call at attachment a squad that stays 20 m away hears the spoken recall once
// the timer reaches 10 s, then every 10 s; one that comes closer is not called.
TEST_F(PlayerSquadTest, ASquadTwentyMetresAwayIsRecalledEveryTenSeconds) {
  Add(CVector3(20.0f, 0.0f, 0.0f));
  m_squad.Lead();
  PlaceSquad(CVector3(20.0f, 0.0f, 0.0f));
  // Drops whatever was heard during attachment, so the counts below cover only the timed recalls.
  Calls();
  Squad().Update(9.5f, &m_player);
  EXPECT_TRUE(Squad().IsSquadFar()) << "exactly 20 m counts as far";
  EXPECT_TRUE(Calls().empty()) << "the timer is below 10 s";
  // 9.5 s and 0.5 s add up to exactly 10 s, which triggers the call and sets the timer back to 0.
  // The next 9.9 s therefore stay silent.
  Squad().Update(0.5f, &m_player);
  const auto recall = Calls();
  ASSERT_EQ(recall.size(), 1u);
  EXPECT_EQ(recall[0].call, 36);
  EXPECT_EQ(Squad().GetRecallTimer(), 0.0f);
  Squad().Update(9.9f, &m_player);
  EXPECT_TRUE(Calls().empty());

  // Just inside the 20 m limit, the squad gets no call although 14.9 s have passed since the last
  // one.
  PlaceSquad(CVector3(19.99f, 0.0f, 0.0f));
  Squad().Update(5.0f, &m_player);
  EXPECT_FALSE(Squad().IsSquadFar());
  EXPECT_TRUE(Calls().empty());
  // Falling behind again calls at once.
  PlaceSquad(CVector3(0.0f, -25.0f, 0.0f));
  Squad().Update(0.1f, &m_player);
  EXPECT_EQ(Calls().size(), 1u);
}

}  // namespace
