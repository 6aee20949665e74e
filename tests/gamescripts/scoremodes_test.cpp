// Deathmatch and team deathmatch with recording stand-ins: the round ends once at the limit,
// team 1 first, and never without a limit.
#include <gtest/gtest.h>

#include <string>

#include "gamerecords/gamesettings.h"
#include "gamescripts/objectivedeathmatch_local.h"
#include "gamescripts/objectiveface2face_local.h"
#include "mpavatarfake.h"
#include "scene/scene.h"

namespace gamescripts_test::objectives {
namespace {

// Sets up four players and adds the avatars to the scene by address. They are members of the
// fixture, so they stay alive for the whole test body.
class ScoreModes : public ObjectiveTest {
 protected:
  void SetUp() override {
    ObjectiveTest::SetUp();
    g_GameSettings.Core()->m_numPlayers = 4;
    for (MpAvatar& a : avatars) CScene::AddAvatar(&a);
  }
  MpAvatar avatars[4] = {{0, 1}, {1, 2}, {2, 1}, {3, 2}};
};

TEST_F(ScoreModes, DeathmatchEndsOnceWhenAPlayerReachesTheLimit) {
  Rec().teamGame = false;
  g_GameSettings.m_scoreLimit = 5;
  Load({Placed("DM", "ObjectiveDeathmatch")});
  auto* dm = Objective<ObjectiveDeathmatch>();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(g_GameSettings.m_mpObjectiveType, 1u);
  Rec().playerScores[2] = 4;
  // One point short of the limit, three updates in a row must not end the round.
  Run(3, 1.0f);
  EXPECT_TRUE(Rec().roundEnds.empty());
  Rec().playerScores[2] = 5;
  Run(1, 1.0f);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  // A deathmatch round is credited to the player who reached the limit, here index 2, and to no
  // team.
  EXPECT_EQ(Rec().roundEnds[0].focusPlayer, 2);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_NONE);
  EXPECT_FLOAT_EQ(Rec().roundEnds[0].duration, 299.7f);
  // Another player now passes the limit with a higher score. The round is already over, so this
  // must neither report a second end nor change the winner.
  Rec().playerScores[3] = 9;
  Run(5, 1.0f);
  EXPECT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_TRUE(dm->IsRoundOver());
}

TEST_F(ScoreModes, TeamDeathmatchGivesTeamOneTheRoundWhenBothReachTheLimit) {
  g_GameSettings.m_scoreLimit = 3;
  Load({Placed("TDM", "ObjectiveTeamDeathmatch")});
  ASSERT_NE(Objective<ObjectiveTeamDeathmatch>(), nullptr);
  EXPECT_EQ(g_GameSettings.m_mpObjectiveType, 2u);
  // Both teams have reached the limit of 3 and team 2 even leads by 4 to 3. Team 1 still wins,
  // because the order of the check decides and not the higher score.
  Rec().teamScores[0] = 3;
  Rec().teamScores[1] = 4;
  Run(2, 1.0f);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_1);
  // A team win has no single player to show, which is reported as -1.
  EXPECT_EQ(Rec().roundEnds[0].focusPlayer, -1);
}

// Without a limit every score would be "at least the limit"; the round must then end by time.
TEST_F(ScoreModes, TheLimitDecidesWhetherAScoreEndsTheRound) {
  // A limit of -1 means no limit, while 0 is a real limit that a score of 0 already meets, so the
  // round ends at once. The last three rows step across a limit of 5: 4 is below it, 5 reaches it,
  // 6 is past it.
  struct Case {
    int limit;
    int score;
    bool ends;
  } cases[] = {{-1, 0, false}, {-1, 50, false}, {0, 0, true}, {5, 4, false}, {5, 5, true}, {5, 6, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsAtDeathmatchLimit(c.score, c.limit), c.ends) << c.limit << " " << c.score;
    for (const char* mode : {"ObjectiveDeathmatch", "ObjectiveTeamDeathmatch"}) {
      // Each combination needs a fresh record, set up before the scores go in; a round end left
      // from the previous one would spoil the count.
      InstallRecordingServices();
      Rec().teamGame = std::string(mode) == "ObjectiveTeamDeathmatch";
      g_GameSettings.m_scoreLimit = c.limit;
      // Both modes get the same score in one go: the player score serves deathmatch and the team
      // score team deathmatch. The second team's slot is used, so team 2 alone can end a round as
      // well.
      Rec().playerScores[0] = Rec().teamScores[1] = c.score;
      Load({Placed("Mode", mode)});
      Run(2, 1.0f);
      EXPECT_EQ(Rec().roundEnds.size(), c.ends ? 1u : 0u) << mode << " limit " << c.limit << " score " << c.score;
      Unload();
    }
  }
}

TEST_F(ScoreModes, EachModeAnnouncesItsObjectiveTypeAndBombSiteModesNeverEndTheRoundThemselves) {
  const std::pair<const char*, unsigned> modes[] = {
      {"ObjectiveDeathmatch", 1}, {"ObjectiveTeamDeathmatch", 2}, {"ObjectiveFace2Face", 3}, {"ObjectiveBES", 12}};
  // With a limit of 0, a mode that looked at scores would end its round at once, which makes the
  // empty list below meaningful for the other modes.
  g_GameSettings.m_scoreLimit = 0;
  for (auto [mode, type] : modes) {
    // Cleared before each load, so the type read afterwards comes from this mode and not from the
    // one before.
    g_GameSettings.SetMPLevelObjectiveType(0);
    Load({Placed("Mode", mode)});
    EXPECT_EQ(g_GameSettings.m_mpObjectiveType, type) << mode;
    // Types 1 and 2 are the score modes, which do end the round at this limit, so only the others
    // are run.
    if (type > 2) {
      Run(3, 1.0f);
      EXPECT_TRUE(Rec().roundEnds.empty()) << mode;
    }
    Unload();
  }
  // The mode has been unloaded by now, and its static instance pointer must not be left pointing
  // at the destroyed object.
  EXPECT_EQ(ObjectiveFace2Face::m_pInstance, nullptr);
}

}  // namespace
}  // namespace gamescripts_test::objectives
