// What every multiplayer objective shares: the score limit, the end-of-round cameras, the
// zone messages it ignores, the map-variation gate and the announced objective type.
#include "gamescripts/objectivebase.h"

#include <gtest/gtest.h>

#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "game_logic/mpscoring.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/objectiveartilleryflag_local.h"
#include "gamescripts/objectivecatchme_local.h"
#include "gamescripts/objectivectf.h"
#include "gamescripts/objectivestolenflag_local.h"
#include "objectivefakes.h"

namespace gamescripts_test::objectives {
namespace {

// These numbers tie a base to its team: the objective lists them as base groups, and a trigger
// that broadcasts to one of them is that team's base.
constexpr uint32_t kObAlliedBase = 0x2001;
constexpr uint32_t kObAxisBase = 0x2002;
constexpr uint32_t kObActivate = 0x4f1066fb;

using ObjectiveBase = ObjectiveTest;

// One row: the key the level sets and its value in own, the limit from the game settings, and the
// limit that must result.
struct ObLimitCase {
  const char* className;
  uint32_t property;
  int settings;
  int own;
  int expected;
};

// Only -1 hands the decision to the level. A settings limit of 0 is a real value and beats the
// level's 4, just as 7 does.
TEST_F(ObjectiveBase, TheSettingsLimitRulesUnlessItIsMinusOne) {
  const ObLimitCase cases[] = {
      {"ObjectiveCTF", ObjectiveCTF::kCaptureLimit, -1, 4, 4},
      {"ObjectiveCTF", ObjectiveCTF::kCaptureLimit, 0, 4, 0},
      {"ObjectiveCTF", ObjectiveCTF::kCaptureLimit, 7, 4, 7},
      {"ObjectiveCTF", ObjectiveKey::kScoreLimit, -1, 4, 0},  // capture the flag reads only its own key
      {"ObjectiveStolenFlag", ObjectiveKey::kScoreLimit, -1, 5, 5},
      {"ObjectiveCatchMe", ObjectiveKey::kScoreLimit, -1, 6, 6},
      {"ObjectiveCatchMe", ObjectiveKey::kScoreLimit, 2, 6, 2},
  };
  for (const ObLimitCase& c : cases) {
    // Set before the load, so that it is in place whenever the objective reads it.
    g_GameSettings.m_scoreLimit = c.settings;
    // The last round's leaders are forgotten when the objective starts.
    MPScoring::AddMPPlayerPoints({.player = 2, .team = TEAM_1}, 1);
    // Makes player 2 the leader. The assertion after it matters: without a leader beforehand, the
    // -1 expected after loading would prove nothing.
    MPScoring::UpdateMPPlayerPoints({.player = 2, .team = TEAM_1}, 100);
    ASSERT_EQ(MPScoring::GetLeadingPlayer(), 2);
    Load({Placed("Objective", c.className).Int(c.property, c.own)});
    auto* objective = Objective<ObjectiveBaseClass>();
    ASSERT_NE(objective, nullptr) << c.className;
    EXPECT_EQ(objective->GetScoreLimit(), c.expected) << c.className << " settings " << c.settings;
    EXPECT_EQ(objective->GetLeadingPlayer(), -1);
    EXPECT_EQ(objective->GetLeadingTeam(), -1);
    // The next row needs a fresh objective, as both the limit and the cleared leaders belong to
    // its start.
    Unload();
  }
}

TEST_F(ObjectiveBase, CameraKindsZeroToTwoReadTheirPropertiesAndOthersAreMinusOne) {
  Load({Placed("Objective", "ObjectiveCatchMe")
            .Int(ObjectiveKey::kAlliedWinCamera, 3)
            .Int(ObjectiveKey::kAxisWinCamera, 4)
            .Int(ObjectiveKey::kDefaultEndCamera, 5)});
  auto* objective = Objective<ObjectiveBaseClass>();
  ASSERT_NE(objective, nullptr);
  EXPECT_EQ(ObjectiveBaseClass::m_pBaseInstance, objective);
  // Kind 0 is the allied win, 1 the axis win and 2 the default camera. Kind 3 lies just past the
  // range and -1 just below it, and both give -1.
  const int expected[] = {3, 4, 5, -1};
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(objective->GetCamIndex(kind), expected[kind]) << kind;
  EXPECT_EQ(objective->GetCamIndex(-1), -1);
  // The static instance must go with the level, or later code would reach a destroyed objective.
  Unload();
  EXPECT_EQ(ObjectiveBaseClass::m_pBaseInstance, nullptr);
}

// Every kind of unusable "Activate" is ignored: the carrier in his base with his own flag home
// would otherwise capture.
TEST_F(ObjectiveBase, ActivateMessagesThatNameNoPlayerChangeNothing) {
  Load({Placed("CTF", "ObjectiveCTF")
            .Int(ObjectiveCTF::kCaptureLimit, 5)
            .List(ObjectiveCTF::kAlliedBaseGroups, {kObAlliedBase})
            .List(ObjectiveCTF::kAxisBaseGroups, {kObAxisBase}),
        Placed("AlliedBase", "BasicTrigger").List(kBroadcastGroupsKey, {kObAlliedBase})});
  auto* ctf = Objective<ObjectiveCTF>();
  ASSERT_NE(ctf, nullptr);
  LevelStart();
  FakePlayer ally(0, 1, {});
  // The ally now carries the other team's flag, so one valid entry into his base is all that a
  // capture still needs.
  ctf->FlagPickedUp(EPowerupType(10), &ally, nullptr, false);
  // The events below name the real allied base as their source, so the player is the one thing
  // they lack.
  TriggerObject* base = GetTrigger(1);

  // A scene node that is not a player, for the case where the tracker holds something of the wrong
  // kind.
  struct NotAPlayer : SceneNode {
  } crate;
  ProximityTracker crateTracker;
  crateTracker.Set(&crate, ProximityTracker::MSG_OTHER);

  // Three ways to name no player: an event that is no BSMessageEvent, one whose tracker is null,
  // and one whose tracker holds the crate.
  SimpleEvent plain(kObActivate);
  BSMessageEvent noData(kObActivate, 0, base->m_pBSObject, base, nullptr, nullptr);
  BSMessageEvent notPlayer(kObActivate, 0, base->m_pBSObject, base, nullptr, &crateTracker);
  for (IEvent* event : std::initializer_list<IEvent*>{&plain, &noData, &notPlayer}) {
    Behaviour(0)->HandleEventOrMessage(*event);
    EXPECT_EQ(ctf->GetCaptures(TEAM_1), 0);
  }
  // The same activation with the real player scores. This shows that the setup was ready to
  // capture and that the three events before were truly ignored.
  Zone(kObActivate, 1, ally);
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 1);
}

struct ObTypeCase {
  const char* className;
  int type;
};

TEST_F(ObjectiveBase, EachModeAnnouncesItsTypeOnlyInsideTheMapVariation) {
  const ObTypeCase cases[] = {
      {"ObjectiveArtilleryFlag", 5}, {"ObjectiveStolenFlag", 6}, {"ObjectiveCatchMe", 7}, {"ObjectiveCTF", 8}};
  for (const ObTypeCase& c : cases) {
    // Type 2 is none of the four expected types, so an objective that wrongly announces itself is
    // noticed.
    g_GameSettings.SetMPLevelObjectiveType(2);
    tools::PropFieldRecord elsewhere("Objective", c.className);
    // Puts the object into a variation that is not the one loaded. No behaviour may be created for
    // it, so neither the instance nor the type changes.
    elsewhere.Int(kVariationField, 1);
    Load({elsewhere});
    EXPECT_EQ(Behaviour(0), nullptr) << c.className;
    EXPECT_EQ(ObjectiveFlagManager::m_pInstance, nullptr);
    EXPECT_EQ(g_GameSettings.m_mpObjectiveType, 2u) << c.className;
    Unload();

    Load({Placed("Objective", c.className)});
    ASSERT_NE(Behaviour(0), nullptr) << c.className;
    // The cast is needed because the behaviour comes back as a more general type. The registered
    // manager must be this very behaviour.
    EXPECT_EQ(ObjectiveFlagManager::m_pInstance, dynamic_cast<ObjectiveFlagManager*>(Behaviour(0)));
    EXPECT_EQ(g_GameSettings.m_mpObjectiveType, uint32_t(c.type)) << c.className;
    // Unloading clears the instance, which the next case relies on when it expects none for the
    // object outside the variation.
    Unload();
    EXPECT_EQ(ObjectiveFlagManager::m_pInstance, nullptr);
  }
}

}  // namespace
}  // namespace gamescripts_test::objectives
