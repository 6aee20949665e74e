/*
 * Tests how the multiplayer menu's XML lists are read into tables and handed on. A list element's
 * Count makes the table, the items then fill it in order using the parsed counters, and the
 * finished table belongs to the menu handler. The reader and the handler share the same records,
 * so the handler's tables must outlive the reader and are freed by its own Cleanup. An instance
 * must be acquired before a document is read.
 */
#include <cstring>
#include <string>

#include "game_logic/multiplayeruihandler.h"
#include "game_logic/startup.h"
#include "gtest/gtest.h"
#include "loading/xml/gameparser.h"
#include "userinterface/vyx/mpuihandler.h"

namespace {

using namespace Xml::MultiPlayerUIHandler;

class MPUI : public ::testing::Test {
 protected:
  // Drops a reader and tables left from before, so each test starts with none and the table checks
  // see only its own documents.
  void SetUp() override {
    InstallXmlGameCallbacks();  // the parser's table of element owners
    ReleaseInstance();
    CMPUIHandler::Cleanup();
    ASSERT_NE(AcquireInstance(), nullptr);
  }
  // As the menu handler's shutdown: the reader goes, then the tables it handed over.
  void TearDown() override {
    ReleaseInstance();
    CMPUIHandler::Cleanup();
  }
  static void Read(const std::string& text) { Xml::BufferReader(text.data(), int(text.size()), 1); }
};

// Covers all five lists. The second custom objective has no levels, which shows that the level
// counter restarts with each objective rather than running on from the three before it.
const char kDocument[] =
    "<MultiPlayerUI>"
    " <TOWS Count=\"2\">"
    "  <TOWSCycle Description=\"Eastern front\" Image=\"tow_east\" File=\"data/shared/mctowrus.xml\"/>"
    "  <TOWSCycle Description=\"Coast\" Image=\"tow_coast\" File=\"data/shared/mctowbob.xml\"/>"
    " </TOWS>"
    " <AxisAllies Count=\"1\"><AxisAlliesCycle Description=\"Medley\" Image=\"aa\" File=\"mcmedss.xml\"/></AxisAllies>"
    " <LightEncounters Count=\"1\"><LightEncountersCycle Description=\"One\" Image=\"le\" File=\"mcsrcus.xml\"/>"
    " </LightEncounters>"
    " <AxisAlliesCustomObjectives Count=\"2\">"
    "  <AxisAlliesObjective Description=\"Capture\" Image=\"cap\" Variation=\"4\" Count=\"3\">"
    "   <AxisAlliesLevel Value=\"6_1\"/><AxisAlliesLevel Value=\"6_2\"/><AxisAlliesLevel Value=\"6_3\"/>"
    "  </AxisAlliesObjective>"
    "  <AxisAlliesObjective Description=\"Demolish\" Image=\"dem\" Variation=\"5\" Count=\"0\"/>"
    " </AxisAlliesCustomObjectives>"
    " <LightEncountersCustomObjectives Count=\"1\">"
    "  <LightEncountersObjective Description=\"Hill\" Image=\"hill\" Variation=\"10\" Count=\"1\">"
    "   <LightEncountersLevel Value=\"7_1\"/>"
    "  </LightEncountersObjective>"
    " </LightEncountersCustomObjectives>"
    "</MultiPlayerUI>";

TEST_F(MPUI, ListsAreReadFromTheDocument) {
  Read(kDocument);
  const Instance& ui = *GetInstance();
  ASSERT_EQ(ui.m_towCycles.m_count, 2);
  EXPECT_STREQ(ui.m_towCycles.m_records[1].m_description, "Coast");
  EXPECT_STREQ(ui.m_towCycles.m_records[1].m_image, "tow_coast");
  EXPECT_STREQ(ui.m_towCycles.m_records[0].m_file, "data/shared/mctowrus.xml");
  EXPECT_EQ(m_nbTowCyclesParsed, 2);
  ASSERT_EQ(ui.m_axisAlliesCycles.m_count, 1);
  EXPECT_STREQ(ui.m_axisAlliesCycles.m_records[0].m_file, "mcmedss.xml");
  EXPECT_STREQ(ui.m_lightEncountersCycles.m_records[0].m_description, "One");
  ASSERT_EQ(ui.m_customAxisAllies.m_count, 2);
  const SMPCustomObjectiveRecord& capture = ui.m_customAxisAllies.m_records[0];
  EXPECT_STREQ(capture.m_description, "Capture");
  EXPECT_EQ(capture.m_variation, 4);
  EXPECT_STREQ(capture.m_levels[0], "6_1");
  EXPECT_STREQ(capture.m_levels[2], "6_3");
  // A record has 16 level slots; those past the three in the document read as empty strings, so a
  // reader can stop at the first one.
  for (int i = 3; i < 16; ++i) EXPECT_STREQ(capture.m_levels[i], "") << i;
  EXPECT_EQ(ui.m_customAxisAllies.m_records[1].m_variation, 5);
  EXPECT_EQ(m_nbLevelsAxisAlliesParsed, 0);  // restarted by the second objective
  EXPECT_STREQ(ui.m_customLightEncounters.m_records[0].m_levels[0], "7_1");
  EXPECT_EQ(ui.m_customLightEncounters.m_records[0].m_variation, 10);

  // Every table went to the menu handler with its count.
  EXPECT_EQ(CMPUIHandler::GetTOWCyclesData(), ui.m_towCycles.m_records);
  EXPECT_EQ(CMPUIHandler::m_nbTowCycles, 2u);
  EXPECT_EQ(CMPUIHandler::GetAxisAlliesCyclesData(), ui.m_axisAlliesCycles.m_records);
  EXPECT_EQ(CMPUIHandler::m_nbAxisAlliesCycles, 1u);
  EXPECT_EQ(CMPUIHandler::GetLightEncountersCyclesData(), ui.m_lightEncountersCycles.m_records);
  EXPECT_EQ(CMPUIHandler::m_nbLightEncountersCycles, 1u);
  EXPECT_EQ(CMPUIHandler::GetCustomAxisAlliesData(), ui.m_customAxisAllies.m_records);
  EXPECT_EQ(CMPUIHandler::m_nbCustomAxisAllies, 2u);
  EXPECT_EQ(CMPUIHandler::GetCustomLightEncountersData(), ui.m_customLightEncounters.m_records);
  EXPECT_EQ(CMPUIHandler::m_nbCustomLightEncounters, 1u);
  // The reader going leaves the tables with the handler.
  ReleaseInstance();
  EXPECT_STREQ(CMPUIHandler::GetTOWCyclesData()[1].m_description, "Coast");
}

// A list read again replaces the handler's table (the old one is freed); an empty one leaves it.
TEST_F(MPUI, AListReadAgainReplacesTheHandlersTable) {
  Read(kDocument);
  Read(
      "<MultiPlayerUI><TOWS Count=\"1\"><TOWSCycle Description=\"New\" Image=\"i\" File=\"f\"/></TOWS>"
      "<AxisAllies Count=\"0\"/></MultiPlayerUI>");
  ASSERT_EQ(CMPUIHandler::m_nbTowCycles, 1u);
  EXPECT_STREQ(CMPUIHandler::GetTOWCyclesData()[0].m_description, "New");
  ASSERT_EQ(CMPUIHandler::m_nbAxisAlliesCycles, 1u);
  EXPECT_STREQ(CMPUIHandler::GetAxisAlliesCyclesData()[0].m_file, "mcmedss.xml");
}

// The second root has no TOWS element, so no new table is made. The counter goes back to 0 and the
// item lands in record 0 of the old table, while record 1 keeps "Coast" and the counter ends at 1.
TEST_F(MPUI, ASecondRootResetsTheCountersSoLaterItemsOverwrite) {
  Read(kDocument);
  Read("<MultiPlayerUI><TOWSCycle Description=\"Again\" Image=\"i\" File=\"f\"/></MultiPlayerUI>");
  const Instance& ui = *GetInstance();
  EXPECT_STREQ(ui.m_towCycles.m_records[0].m_description, "Again");
  EXPECT_STREQ(ui.m_towCycles.m_records[1].m_description, "Coast");
  EXPECT_EQ(m_nbTowCyclesParsed, 1);
}

TEST_F(MPUI, TextsAreCutToTheirFieldsAndItemsStopAtCount) {
  // Longer than every text field. Description and image keep 63 characters and the file 31, which
  // leaves room for the closing zero in fields of 64 and 32.
  const std::string longText(100, 'd');
  std::string doc = "<MultiPlayerUI><TOWS Count=\"1\">";
  doc += "<TOWSCycle Description=\"" + longText + "\" Image=\"" + longText + "\" File=\"" + longText + "\"/>";
  // Second item of a list with Count 1: it is skipped, and the parsed counter stays at 1.
  doc += "<TOWSCycle Description=\"extra\" Image=\"x\" File=\"x\"/></TOWS>";
  doc += "<AxisAlliesCustomObjectives Count=\"1\"><AxisAlliesObjective Description=\"o\" Image=\"i\" Variation=\"1\">";
  // The objective gives no Count, yet its levels are stored, up to 16 of the 20. Names are cut to
  // four characters, so "L0_long" becomes "L0_l" and "L15_long" becomes "L15_".
  for (int i = 0; i < 20; ++i) doc += "<AxisAlliesLevel Value=\"L" + std::to_string(i) + "_long\"/>";
  // This objective is past the list's Count. It neither overwrites "o" nor restarts the level
  // counter, which is why that still reads 16 below.
  doc += "</AxisAlliesObjective><AxisAlliesObjective Description=\"beyond\"/></AxisAlliesCustomObjectives>";
  doc += "<LightEncountersLevel Value=\"lost\"/>";  // before any light-encounters objective
  doc += "</MultiPlayerUI>";
  Read(doc);
  const Instance& ui = *GetInstance();
  ASSERT_EQ(ui.m_towCycles.m_count, 1);
  EXPECT_EQ(std::strlen(ui.m_towCycles.m_records[0].m_description), 63u);
  EXPECT_EQ(std::strlen(ui.m_towCycles.m_records[0].m_image), 63u);
  EXPECT_EQ(std::strlen(ui.m_towCycles.m_records[0].m_file), 31u);
  EXPECT_EQ(m_nbTowCyclesParsed, 1);
  const SMPCustomObjectiveRecord& objective = ui.m_customAxisAllies.m_records[0];
  EXPECT_STREQ(objective.m_levels[0], "L0_l");
  EXPECT_STREQ(objective.m_levels[15], "L15_");
  EXPECT_EQ(m_nbLevelsAxisAlliesParsed, 16);
  EXPECT_STREQ(objective.m_description, "o");
  EXPECT_EQ(m_nbAxisAlliesParsed, 1);
  // A level without an objective has no record to go into; it is dropped and creates no list.
  EXPECT_EQ(ui.m_customLightEncounters.m_count, 0);
}

}  // namespace
