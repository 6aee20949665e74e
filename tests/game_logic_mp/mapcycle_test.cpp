/*
 * Tests the map rotation by reading small XML documents into it and stepping it with
 * CallNextLevel. The parser's level handler writes to the cycle that m_pMapCycle points at, and
 * that cycle lies inside the persistent settings, so the fixture maps the block before it clears
 * and connects the cycle. The tests set the flow type before reading, because limits and links
 * depend on it. A round's winner reaches the cycle through the level flags. A zero from
 * CallNextLevel means either a replay or the end, and IsFinished confirms the end.
 */
#include "game_logic/mapcycle.h"

#include <string>

#include "corelib/crc32.h"
#include "fixture.h"
#include "game_logic/startup.h"
#include "loading/xml/gameparser.h"

using namespace mp_test;
using GameSettings::MapCycle;

namespace {

class Cycle : public MPTest {
 protected:
  void SetUp() override {
    MPTest::SetUp();
    InstallXmlGameCallbacks();  // the parser's table of element owners
    cycle().Clear();
    Xml::MapCycleHandler::AcquireInstance()->m_pMapCycle = &cycle();
  }
  static MapCycle& cycle() { return MapCycle::Get(); }
  static void Read(const std::string& text) { Xml::BufferReader(text.data(), int(text.size()), 1); }
  static uint32_t Id(const char* name) { return Qel::CRC32::CalcString(name); }
  // The old team bits are cleared first: 2 or-ed over a leftover 1 would read as team 3.
  static void SetWinner(int team) {
    g_GameSettings.SetLevelFlags((g_GameSettings.GetLevelFlags() & ~LEVELFLAG_WINNINGTEAM) |
                                 uint32_t(team) << LEVELFLAG_WINNINGTEAM_SHIFT);
  }
};

// Checks raw bytes, since the record has a fixed layout: the id (the CRC of the name) at 8 and the
// limit at 16 are big-endian whatever the host's byte order.
TEST_F(Cycle, LivesAtItsPlaceInThePersistentSettings) {
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&cycle()), g_GameSettings.Core()->m_mapCycle);
  cycle().AddLevel("6_1", 5, 5);
  const uint8_t* bytes = g_GameSettings.Core()->m_mapCycle;
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "6_1");
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 8), Id("6_1"));
  EXPECT_EQ(bytes[12], 5);
  EXPECT_EQ(corelib::LoadBE<int32_t>(bytes + 16), 5);
  EXPECT_EQ(bytes[193], MapCycle::FLOW_SINGLE_ROUND);
  EXPECT_EQ(bytes[194], 255);
  EXPECT_EQ(bytes[195], 1);
  EXPECT_EQ(g_GameSettings.GetMapVariation(), 0);  // the cycle is not in use
}

// In a medley the variation picks the limit: 10 gives 5, 8 gives 10 and 2 gives -1, which is no
// limit.
TEST_F(Cycle, AMedleyPlaysItsMapsInTurnThenEnds) {
  cycle().m_flowType = MapCycle::FLOW_MEDLEY;
  Read(
      "<MapCycle><Level Value=\"6_1\" Variation=\"10\"/><Level Value=\"6_2\" Variation=\"8\"/>"
      "<Level Value=\"6_345\" Variation=\"2\"/></MapCycle>");
  ASSERT_EQ(cycle().m_numEntries, 3);
  EXPECT_EQ(cycle().m_flowType, MapCycle::FLOW_MEDLEY);
  EXPECT_EQ(int32_t(cycle().m_entries[0].m_limit), 5);
  EXPECT_EQ(int32_t(cycle().m_entries[1].m_limit), 10);
  EXPECT_EQ(int32_t(cycle().m_entries[2].m_limit), -1);
  EXPECT_EQ(cycle().m_entries[1].m_nextTeam1, 1);
  EXPECT_EQ(cycle().CallNextLevel(), Id("6_2"));
  // A replay makes the next call return 0 and leaves the index at 1; the call after it moves on to
  // 6_345. Four calls therefore count as three rounds.
  cycle().ReplayCurrentLevel();
  EXPECT_EQ(cycle().CallNextLevel(), 0u);
  EXPECT_EQ(cycle().m_current, 1);
  EXPECT_EQ(cycle().CallNextLevel(), Id("6_345"));
  EXPECT_EQ(cycle().CallNextLevel(), 0u);
  EXPECT_TRUE(cycle().IsFinished());
  EXPECT_EQ(cycle().m_roundsPlayed, 3);
}

// The id is taken from the shortened name, so a lookup by the full eight characters would not
// match.
TEST_F(Cycle, ASixCharacterNameEndsAtTheZeroByteAtSix) {
  cycle().AddLevel("abcdefgh", 0, -1);
  EXPECT_STREQ(cycle().GetCurrentLevelName(), "abcdef");
  EXPECT_EQ(uint32_t(cycle().m_entries[0].m_id), Id("abcdef"));
}

TEST_F(Cycle, ASingleRoundEndsAtOnce) {
  cycle().m_flowType = MapCycle::FLOW_SINGLE_ROUND;
  Read("<MapCycle><Level Value=\"6_1\" Variation=\"4\"/></MapCycle>");
  EXPECT_EQ(cycle().m_flowType, MapCycle::FLOW_SINGLE_ROUND);
  EXPECT_EQ(int32_t(cycle().m_entries[0].m_limit), -1);  // a single round has no limit
  EXPECT_EQ(cycle().CallNextLevel(), 0u);
  EXPECT_TRUE(cycle().IsFinished());
}

// NextIDAxis is stored as team 2's link and NextIDAllies as team 1's. From A0, a team 1 win
// follows link 2 to A2; team 2 wins then lead to A0, on to A1, and to the end at 255.
TEST_F(Cycle, TugOfWarFollowsTheWinnerAndEndsOnLink255OrAfterSixRounds) {
  cycle().m_flowType = MapCycle::FLOW_TUG_OF_WAR;
  Read(
      "<MapCycle>"
      "<Level ID=\"0\" Value=\"A0\" Variation=\"1\" NextIDAxis=\"1\" NextIDAllies=\"2\"/>"
      "<Level ID=\"1\" Value=\"A1\" Variation=\"1\" NextIDAxis=\"255\" NextIDAllies=\"0\"/>"
      "<Level ID=\"2\" Value=\"A2\" Variation=\"1\" NextIDAxis=\"0\" NextIDAllies=\"0\"/>"
      "</MapCycle>");
  ASSERT_EQ(cycle().m_numEntries, 3);
  EXPECT_EQ(cycle().m_entries[0].m_nextTeam2, 1);
  EXPECT_EQ(cycle().m_entries[0].m_nextTeam1, 2);
  SetWinner(1);
  EXPECT_EQ(cycle().CallNextLevel(), Id("A2"));
  SetWinner(2);
  EXPECT_EQ(cycle().CallNextLevel(), Id("A0"));
  EXPECT_EQ(cycle().CallNextLevel(), Id("A1"));
  EXPECT_EQ(cycle().CallNextLevel(), 0u);  // team 2 wins on A1: link 255
  EXPECT_TRUE(cycle().IsFinished());

  cycle().Restart();
  // With no winner the cycle still moves. Team 2's links cannot be the ones followed here, as they
  // would end at A1 on the second call.
  SetWinner(0);
  for (int round = 0; round < 6; ++round) EXPECT_NE(cycle().CallNextLevel(), 0u) << round;
  EXPECT_EQ(cycle().CallNextLevel(), 0u);  // more than five rounds played
}

// ID 9 and ID 300 have no entry, and link 12 drops the whole of level B0, so entry 0 keeps id 0.
// Link 255 is accepted as the end mark. The count is 1 although the level sits at index 1: with
// IDs it tells how many were stored, not where.
TEST_F(Cycle, IdsAndLinksOutsideTheNineEntriesAreRefused) {
  cycle().m_flowType = MapCycle::FLOW_TUG_OF_WAR;
  Read(
      "<MapCycle>"
      "<Level ID=\"9\" Value=\"B9\" Variation=\"1\" NextIDAxis=\"0\" NextIDAllies=\"0\"/>"
      "<Level ID=\"300\" Value=\"BX\" Variation=\"1\" NextIDAxis=\"0\" NextIDAllies=\"0\"/>"
      "<Level ID=\"0\" Value=\"B0\" Variation=\"1\" NextIDAxis=\"12\" NextIDAllies=\"0\"/>"
      "<Level ID=\"1\" Value=\"B1\" Variation=\"1\" NextIDAxis=\"255\" NextIDAllies=\"1\"/>"
      "</MapCycle>");
  EXPECT_EQ(cycle().m_numEntries, 1);
  EXPECT_EQ(uint32_t(cycle().m_entries[0].m_id), 0u);
  EXPECT_EQ(uint32_t(cycle().m_entries[1].m_id), Id("B1"));
  // A stored current index or link beyond the entries ends the cycle instead of reading past it.
  cycle().m_current = 200;
  EXPECT_EQ(cycle().GetCurrentLevelName(), nullptr);
  EXPECT_EQ(cycle().CallNextLevel(), 0u);
  cycle().Restart();
  cycle().m_current = 1;
  cycle().m_entries[1].m_nextTeam1 = 40;
  SetWinner(1);
  EXPECT_EQ(cycle().CallNextLevel(), 0u);
  EXPECT_TRUE(cycle().IsFinished());
}

// Twelve levels are read and M9 to M11 are dropped. Eight calls walk from index 0 to 8; the ninth
// finds no further map.
TEST_F(Cycle, AMedleyHoldsAtMostNineMaps) {
  cycle().m_flowType = MapCycle::FLOW_MEDLEY;
  std::string doc = "<MapCycle>";
  for (int i = 0; i < 12; ++i) doc += "<Level Value=\"M" + std::to_string(i) + "\" Variation=\"4\"/>";
  Read(doc + "</MapCycle>");
  EXPECT_EQ(cycle().m_numEntries, 9);
  EXPECT_STREQ(cycle().m_entries[8].m_name, "M8");
  for (int i = 1; i < 9; ++i) EXPECT_NE(cycle().CallNextLevel(), 0u);
  EXPECT_EQ(cycle().CallNextLevel(), 0u);  // index 9 is past the cycle
  EXPECT_EQ(g_GameSettings.Core()->m_mapCycle[180], 9);
}

// File types 0 and 255 have no cycle file, so a caller must be ready for null.
TEST_F(Cycle, FilesByFlowAndFileType) {
  EXPECT_STREQ(MapCycle::FileFor(0, 1), "data/shared/mctowbob.xml");
  EXPECT_STREQ(MapCycle::FileFor(1, 3), "data/shared/mcmedss.xml");
  EXPECT_STREQ(MapCycle::FileFor(2, 5), "data/shared/mcsrcus.xml");
  EXPECT_EQ(MapCycle::FileFor(1, 0), nullptr);
  EXPECT_EQ(MapCycle::FileFor(2, 255), nullptr);
}

// The restart uses up one call: the first returns 0 and stays on C0, the second goes to C1.
TEST_F(Cycle, AnInGameRestartPlaysTheLevelAgain) {
  cycle().AddLevel("C0", 0, -1);
  cycle().AddLevel("C1", 0, -1);
  cycle().RestartInGame();
  EXPECT_EQ(cycle().CallNextLevel(), 0u);
  EXPECT_EQ(cycle().CallNextLevel(), Id("C1"));
}

}  // namespace
