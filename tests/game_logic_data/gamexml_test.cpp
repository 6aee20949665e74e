// "data/game.xml" into the level table and campaign grid, and level selection.
#include "game_logic/gamexml_local.h"

#include "corelib/crc32.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "loading/xml/gameparser.h"
#include "system/stringtable.h"

namespace gamedata_test {
namespace {

using GameXml = DataTest;

// Level ids are hashes of the level's name, so expectations can be written by name. The
// CampaignName alias is checked with CalcString instead.
uint32_t Id(const char* name) { return Qel::CRC32::CalcIString(name); }

// The tests rely on these details: four named levels against NumLevels 6, level types in differing
// case, objectives switched on and off, indices that start at 1, a <Level> without NAME and a
// nested <Game>.
const char kGameXml[] = R"(<Game NumLevels="6" StartLevel="1_99">
  <Level NAME="1_99"><LevelType VALUE="shell"/></Level>
  <Level NAME="3_2">
    <LevelType VALUE="SinglePlayer"/><MapSize VALUE="medium"/><CampaignIndex VALUE="1"/><MissionIndex VALUE="2"/>
    <NumObjectives VALUE="5"/><NextLevel VALUE="3_3"/><DisplayName VALUE="Bridge at dawn"/>
    <CampaignName ALIAS="CAMPAIGN_3"/><IntroMovie VALUE="movies/intro32.vp6"/>
    <Objective3 VALUE="1"/><Objective12 VALUE="1"/><Objective4 VALUE="0"/>
  </Level>
  <Level NAME="3_3"><LevelType VALUE="singleplayer"/><CampaignIndex VALUE="1"/><MissionIndex VALUE="3"/></Level>
  <Level NAME="5_1">
    <LevelType VALUE="multiplayer"/><MPAsyncFile VALUE="mp1.abk"/><MPAudioPath VALUE="data\mp\audio"/>
    <CampaignIndex VALUE="6"/><MissionIndex VALUE="0"/>
  </Level>
  <Level><MapSize VALUE="large"/></Level>
  <Game NumLevels="1"/>
</Game>
)";

TEST_F(GameXml, FillsTheLevelTableAndCampaignGrid) {
  Write("data/game.xml", kGameXml);
  ASSERT_TRUE(GameXml_Read("data/game.xml"));
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  // The second <Game> is ignored: the table keeps its six entries.
  EXPECT_EQ(levels.GetCapacity(), 6u);
  // The <Level> without NAME takes no slot. This has to be an ASSERT, since the loop below
  // dereferences the first four entries.
  ASSERT_EQ(levels.GetCount(), 4u);
  const char* const names[] = {"1_99", "3_2", "3_3", "5_1"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(levels.GetLevelNameByIndex(i), names[i]);
    EXPECT_EQ(levels.GetLevelByIndex(i)->GetID(), Id(names[i]));
  }
  // Index 4 is within the capacity of 6 but past the count of 4, so lookups are bounded by the
  // count.
  EXPECT_EQ(levels.GetLevelNameByIndex(4), nullptr);
  // The end of <Game> selected the start level.
  ASSERT_NE(levels.GetCurrentLevel(), nullptr);
  EXPECT_EQ(levels.GetCurrentLevel()->GetID(), LEVEL_SHELL_ID);
  EXPECT_EQ(levels.GetCurrentLevel()->GetType(), Level::SHELL);

  const Level* mission = levels.GetLevelByName(Id("3_2"));
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(mission->GetType(), Level::SINGLEPLAYER);
  EXPECT_EQ(mission->m_mapSize, Level::MAPSIZE_MEDIUM);
  // The numbers agree with the name "3_2", not with the index elements: CampaignIndex is 1 here,
  // yet the campaign number is 3.
  EXPECT_EQ(mission->m_campaignNumber, 3);
  EXPECT_EQ(mission->m_missionNumber, 2);
  // The file counts from 1 and the level stores from 0, so CampaignIndex 1 becomes 0 and
  // MissionIndex 2 becomes 1.
  EXPECT_EQ(mission->m_campaignIndex, 0);
  EXPECT_EQ(mission->m_missionIndex, 1);
  EXPECT_EQ(mission->m_objectiveCount, 5);
  // Objective N sets bit N: 3 gives 0x8 and 12 gives 0x1000, together 0x1008. Objective4 has VALUE
  // 0 and leaves its bit clear.
  EXPECT_EQ(mission->m_flags, 0x1008u);
  EXPECT_EQ(mission->m_nextLevel, Id("3_3"));
  // No element in the file gives this folder; it matches the level's name, with campaign 3 as the
  // parent folder.
  EXPECT_STREQ(mission->GetDataPath(), "data\\3\\3_2");
  EXPECT_STREQ(mission->GetDisplayName(), "Bridge at dawn");
  EXPECT_STREQ(mission->m_movies.GetIntroMovieName(), "movies/intro32.vp6");
  EXPECT_EQ(mission->m_campaignName, Qel::CRC32::CalcString("CAMPAIGN_3"));
  const Level* map = levels.GetLevelByName(Id("5_1"));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetType(), Level::MULTIPLAYER);
  EXPECT_STREQ(map->GetMPAsyncFile(), "mp1.abk");
  EXPECT_STREQ(map->GetMPAudioPath(), "data\\mp\\audio");
  // Indices outside the grid (6, and 0 which would be -1) are not taken.
  EXPECT_EQ(map->m_campaignIndex, -1);
  EXPECT_EQ(map->m_missionIndex, -1);
  // The unnamed <Level>'s child filled nothing.
  for (uint32_t i = 0; i < levels.GetCount(); ++i)
    EXPECT_NE(levels.GetLevelByIndex(i)->m_mapSize, Level::MAPSIZE_SMALL);

  Campaign& campaign = Game::s_Game.GetCampaign();
  campaign.Init();
  // Filled cells are what is counted: campaign 0 holds missions 1 and 2 and its cell 0 is empty,
  // so it has 2 missions, not 3.
  EXPECT_EQ(campaign.GetNumCampaigns(), 1);
  EXPECT_EQ(campaign.GetNumMissions(0), 2);
  EXPECT_EQ(campaign.GetLevelID(0, 1), Id("3_2"));
  EXPECT_EQ(campaign.GetLevelID(0, 2), Id("3_3"));
  EXPECT_EQ(campaign.GetLevelID(0, 0), LEVEL_SHELL_ID);  // empty cell
  // A campaign without levels and a negative mission also answer with the shell's id, so that id
  // can mean "no mission here".
  EXPECT_EQ(campaign.GetLevelID(5, 0), LEVEL_SHELL_ID);
  EXPECT_EQ(campaign.GetLevelID(0, -1), LEVEL_SHELL_ID);
  EXPECT_TRUE(campaign.IsLevelInCampaign(Id("3_3")));
  // 5_1 is in the level table, but its indices were refused, so it never reached the grid.
  EXPECT_FALSE(campaign.IsLevelInCampaign(Id("5_1")));
}

TEST_F(GameXml, SelectingALevelGivesItsFolderIdsAndNextLevel) {
  Write("data/game.xml", kGameXml);
  ASSERT_TRUE(GameXml_Read("data/game.xml"));
  Game::s_Game.GetCampaign().Init();
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  const Level* level = levels.SelectLevel(Id("3_2"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(levels.GetCurrentLevel(), level);
  // The shell was current because the end of <Game> selected it; selecting 3_2 moves it to
  // previous.
  EXPECT_EQ(levels.GetPreviousLevel()->GetID(), LEVEL_SHELL_ID);
  EXPECT_EQ(levels.GetNextLevel()->GetID(), Id("3_3"));
  // Selection also copies the current, previous and next ids into the game settings, so the two
  // must stay in step.
  EXPECT_EQ(g_GameSettings.GetCurrentLevelId(), Id("3_2"));
  EXPECT_EQ(g_GameSettings.m_previousLevelId, LEVEL_SHELL_ID);
  EXPECT_EQ(g_GameSettings.m_nextLevelId, Id("3_3"));
  EXPECT_STREQ(level->GetDataPath(), "data\\3\\3_2");
  int c = 0;
  int m = 0;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(c, m);
  // The pair is zero-based, like the stored indices: 3_2 is campaign 0, mission 1.
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m, 1);
  // An unknown id changes nothing.
  EXPECT_EQ(levels.SelectLevel(Id("9_9")), nullptr);
  EXPECT_EQ(levels.GetCurrentLevel(), level);
  // Id 0 selects the first entry.
  EXPECT_EQ(levels.SelectLevel(0)->GetID(), LEVEL_SHELL_ID);
}

TEST_F(GameXml, AddingAKnownLevelOrToAFullTable) {
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  ASSERT_TRUE(levels.Init(2));
  Level* shell = levels.AddLevel("1_99", Level::SHELL);
  // A known name returns the existing entry and uses no second slot, even when the type passed
  // differs.
  EXPECT_EQ(levels.AddLevel("1_99", Level::NONE), shell);
  EXPECT_EQ(levels.GetCount(), 1u);
  EXPECT_NE(levels.AddLevel("2_1", Level::MULTIPLAYER), nullptr);
  // 1_99 and 2_1 fill both slots, so a third name gets null and the count stays at 2.
  EXPECT_EQ(levels.AddLevel("2_2", Level::MULTIPLAYER), nullptr);
  EXPECT_EQ(levels.GetCount(), 2u);
}

TEST_F(GameXml, MissingFileLeavesTheTableEmpty) {
  // No file was written to this test's disc, so the read reports failure and the table stays as
  // SetUp left it.
  EXPECT_FALSE(GameXml_Read("data/game.xml"));
  EXPECT_EQ(Game::s_Game.GetLevelInfo().GetCount(), 0u);
  EXPECT_EQ(Game::s_Game.GetLevelInfo().GetCurrentLevel(), nullptr);
}

TEST_F(GameXml, VersionFile) {
  Write("data/version.xml", "<Game_Version><Major_Version VALUE=\"3\"/><Minor_Version VALUE=\"14\"/></Game_Version>");
  g_GameSettings.m_version.Init();
  // The major version counts thousands: 3 * 1000 + 14 = 3014.
  EXPECT_EQ(g_GameSettings.m_version.GetVersionAsInt(), 3014);
}

}  // namespace
}  // namespace gamedata_test

namespace gamedata_test {
namespace {

// A level count the memory cannot hold leaves no table; the levels that follow find no room.
TEST_F(GameXml, ATableTooLargeForMemoryIsRefused) {
  Write("data/game.xml", R"(<Game NumLevels="2000000000"><Level NAME="1_99"/></Game>)");
  // The read still succeeds when the table is refused, so its result alone does not show that
  // levels were loaded.
  ASSERT_TRUE(GameXml_Read("data/game.xml"));
  EXPECT_EQ(Game::s_Game.GetLevelInfo().GetCount(), 0u);
  EXPECT_EQ(Game::s_Game.GetLevelInfo().GetCurrentLevel(), nullptr);
}

}  // namespace
}  // namespace gamedata_test
