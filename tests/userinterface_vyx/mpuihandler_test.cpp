// The multiplayer screens' commands and requests, sent through the command bridge, over the
// settings of a fresh persistent block and map-cycle tables read by the multiplayer UI XML handler.
#include "userinterface/vyx/mpuihandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "game_logic/mapcycle.h"
#include "game_logic/mpscoring.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "loading/xml/gameparser.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "settingscheck.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/tempdisc.h"
#include "uimovie/vyx.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace {

using settings_check::Command;
using settings_check::Request;

namespace fs = std::filesystem;
using GameSettings::MapCycle;

// Each list holds a different count or shape, so an answer taken from the wrong table shows up in
// the replies. The Demolish objective has Count 0 and therefore no level. The same text serves
// twice: it is parsed straight from memory by ReadTables and written to a disc file by the test of
// Initialize.
const char kDocument[] =
    "<MultiPlayerUI>"
    " <TOWS Count=\"2\">"
    "  <TOWSCycle Description=\"East\" Image=\"Push east\" File=\"data/shared/mctow1.xml\"/>"
    "  <TOWSCycle Description=\"Coast\" Image=\"Hold the coast\" File=\"data/shared/mctow2.xml\"/>"
    " </TOWS>"
    " <AxisAllies Count=\"1\"><AxisAlliesCycle Description=\"Medley\" Image=\"All maps\" File=\"aa1.xml\"/>"
    " </AxisAllies>"
    " <LightEncounters Count=\"1\"><LightEncountersCycle Description=\"Raid\" Image=\"Small\" File=\"le1.xml\"/>"
    " </LightEncounters>"
    " <AxisAlliesCustomObjectives Count=\"2\">"
    "  <AxisAlliesObjective Description=\"Capture\" Image=\"cap\" Variation=\"4\" Count=\"2\">"
    "   <AxisAlliesLevel Value=\"2_52\"/><AxisAlliesLevel Value=\"2_54\"/>"
    "  </AxisAlliesObjective>"
    "  <AxisAlliesObjective Description=\"Demolish\" Image=\"dem\" Variation=\"3\" Count=\"0\"/>"
    " </AxisAlliesCustomObjectives>"
    " <LightEncountersCustomObjectives Count=\"1\">"
    "  <LightEncountersObjective Description=\"Hill\" Image=\"hill\" Variation=\"12\" Count=\"1\">"
    "   <LightEncountersLevel Value=\"2_60\"/>"
    "  </LightEncountersObjective>"
    " </LightEncountersCustomObjectives>"
    "</MultiPlayerUI>";

// Gives each test a mapped persistent block, zeroed settings, a started handler and the tables of
// kDocument. Tests that need the handler to load from a disc shut it down first and start it again
// themselves.
class MPUIHandlerTest : public ::testing::Test {
 protected:
  // The block is mapped before ResetSettings writes to the settings. The tables are read last,
  // after the XML callbacks, the registry and the handler are up. A failed ASSERT here is fatal,
  // so GoogleTest skips the test body.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    ResetSettings();
    gVyxFuncs = VyxUserFunctions();
    gVyxFuncs.memAlloc = vyxaux_test::SlotAlloc;
    gVyxFuncs.memFree = vyxaux_test::SlotFree;
    InstallXmlGameCallbacks();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    CMPUIHandler::Initialize();
    ReadTables();
  }
  // Goes in the reverse order of SetUp: the handler stops while the memory callbacks and the
  // persistent block are still in place.
  void TearDown() override {
    CMPUIHandler::Shutdown();
    gVyxFuncs = VyxUserFunctions();
    OSHostUnmapPersistent();
  }

  // Clearing the core block is not enough, because the game flow, the objective type, the drawn
  // flag and the handler's statics are separate objects that keep their values between tests. The
  // command table also calls this before each case, so no case sees the changes of the one before.
  static void ResetSettings() {
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    Game::s_Game.GetGameFlow() = GameFlow();
    g_GameSettings.m_mpObjectiveType = 0;
    g_GameSettings.m_roundDrawn = 0;
    // Game type and objective start at 1 and the tour at 0, which are the values the GetGameType,
    // GetObjective and GetTOW requests must report back.
    CMPUIHandler::m_iGameType = 1;
    CMPUIHandler::m_iObjective = 1;
    CMPUIHandler::m_iTOW = 0;
    CMPUIHandler::m_bIsMPShell = false;
    CMPUIHandler::m_bAreMiniProfilesDirty = false;
    CMPUIHandler::m_bShowFinalStatsOnly = false;
  }
  static void ReadTables() {
    Xml::MultiPlayerUIHandler::GetInstance();
    // The length leaves out the terminating zero that sizeof counts in a character array.
    Xml::BufferReader(kDocument, int(sizeof kDocument - 1), 1);
  }
  // Three players on pads 0, 2 and 3, screens 0-2, profiles 4, 5 and 6, teams 0, 1, 0.
  static void ThreePlayers() {
    // Player index, pad and profile differ on purpose: player 1 has pad 2 and profile 5. A command
    // that confuses one index with another then changes the wrong bytes. Pad 1 stays free, so
    // looking it up must find nobody.
    for (int p = 0; p < 3; ++p) {
      SPlayerSlot& slot = Core().m_slots[p];
      slot.m_pad = uint8_t(p == 0 ? 0 : p + 1);
      slot.m_screen = uint8_t(p);
      slot.m_profile = uint8_t(4 + p);
      slot.m_team = uint8_t(p & 1);
      slot.m_class = p;
      // Read as unsigned this is 3551695640, the number GetPlayerSkin must print. It is above the
      // largest signed 32-bit value, so a signed print would come out negative.
      slot.m_skin = 0xd3b29318;
    }
    Core().m_numPlayers = 3;
    const char* names[] = {"Ann", "Ben", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal"};
    // All eight profiles get names although only 4, 5 and 6 are in use, since the profile list and
    // the name requests also cover profiles that no player holds.
    for (int i = 0; i < 8; ++i) std::strcpy(Profile().m_mpProfiles[i].m_name, names[i]);
  }

  static SCoreGameSettings& Core() { return *g_GameSettings.Core(); }
  static SPlayerProfile& Profile() { return Core().m_profile; }
  // Views the bytes of the map cycle stored inside a settings block. Taking the block as a
  // parameter lets an expected change work on the copy, where MapCycle::Get() offers no such
  // choice.
  static MapCycle& Cycle(SCoreGameSettings& core) { return *reinterpret_cast<MapCycle*>(core.m_mapCycle); }
};

// One row of the command table. The function in after edits a copy of the block taken before the
// command runs, and NoChange stands for a command that must be ignored.
struct MPCommandCase {
  const char* name;
  const char* arguments;
  settings_check::Change after;
};

using settings_check::NoChange;

// Each command runs over three players; the whole block must then equal a copy changed by hand,
// and a command with an index outside its range must leave it byte for byte as it was.
TEST_F(MPUIHandlerTest, CommandsChangeTheSettingsAndOutOfRangeIndexesChangeNothing) {
  // Arguments mix two ways of counting. Player and profile indexes start at 0, but teams and
  // classes start at 1: SetPlayerClass "0,3" stores class 2. The controller commands take a player
  // and write to that player's profile, so player 1 changes profile 5, while SetPlayerName takes
  // the profile index itself. A name of 16 letters keeps its first 11.
  const MPCommandCase cases[] = {
      {"VYX_FSCOMMAND_AddPlayer", "5,3",
       [](SCoreGameSettings& c) {
         c.m_slots[3].m_pad = 5;
         c.m_slots[3].m_screen = 3;
         // Without a third argument the profile becomes 8, one past the last valid index 7, which
         // means no profile.
         c.m_slots[3].m_profile = 8;
         // The new player lands in slot 3, and an odd slot gives team 1. Class and skin are not
         // listed, so the block comparison also requires that joining leaves them alone.
         c.m_slots[3].m_team = 1;
         c.m_numPlayers = 4;
       }},
      {"VYX_FSCOMMAND_AddPlayer", "5,3,2",
       [](SCoreGameSettings& c) {
         c.m_slots[3].m_pad = 5;
         c.m_slots[3].m_screen = 3;
         // A third argument within 0 to 7 is taken as the profile. It need not be the next free
         // one.
         c.m_slots[3].m_profile = 2;
         c.m_slots[3].m_team = 1;
         c.m_numPlayers = 4;
       }},
      // A profile index outside the eight profiles joins the player without one.
      {"VYX_FSCOMMAND_AddPlayer", "5,3,200",
       [](SCoreGameSettings& c) {
         c.m_slots[3].m_pad = 5;
         c.m_slots[3].m_screen = 3;
         c.m_slots[3].m_profile = 8;
         c.m_slots[3].m_team = 1;
         c.m_numPlayers = 4;
       }},
      // Removing player 0 of three moves player 2's pad, screen and profile into slot 0.
      {"VYX_FSCOMMAND_RemovePlayer", "0",
       [](SCoreGameSettings& c) {
         // Only these three fields move. Slot 0 keeps its own class 0 although player 2 had class
         // 2, and the old bytes of slot 2 stay where they are, beyond the lowered count.
         c.m_slots[0].m_pad = 3;
         c.m_slots[0].m_screen = 2;
         c.m_slots[0].m_profile = 6;
         c.m_numPlayers = 2;
       }},
      {"VYX_FSCOMMAND_RemovePlayer", "2", [](SCoreGameSettings& c) { c.m_numPlayers = 2; }},
      {"VYX_FSCOMMAND_RemovePlayer", "3", NoChange},
      {"VYX_FSCOMMAND_RemovePlayer", "-1", NoChange},
      {"VYX_FSCOMMAND_RemoveAllPlayers", "", [](SCoreGameSettings& c) { c.m_numPlayers = 0; }},
      {"VYX_FSCOMMAND_SetPlayerProfile", "1,3", [](SCoreGameSettings& c) { c.m_slots[1].m_profile = 3; }},
      {"VYX_FSCOMMAND_SetPlayerProfile", "4,3", NoChange},
      {"VYX_FSCOMMAND_SetPlayerProfile", "1,9", NoChange},
      {"VYX_FSCOMMAND_SetPlayerName", "2,Zed",
       [](SCoreGameSettings& c) { std::strcpy(c.m_profile.m_mpProfiles[2].m_name, "Zed"); }},
      {"VYX_FSCOMMAND_SetPlayerName", "0,ABCDEFGHIJKLMNOP",
       [](SCoreGameSettings& c) { std::strcpy(c.m_profile.m_mpProfiles[0].m_name, "ABCDEFGHIJK"); }},
      {"VYX_FSCOMMAND_SetPlayerName", "8,Zed", NoChange},
      {"VYX_FSCOMMAND_SetPlayerName", "-3,Zed", NoChange},
      {"VYX_FSCOMMAND_SetPlayerCtrlConfig", "1,2",
       [](SCoreGameSettings& c) { c.m_profile.m_mpProfiles[5].m_controllerConfig = 2; }},
      {"VYX_FSCOMMAND_SetPlayerCtrlConfig", "7,2", NoChange},
      {"VYX_FSCOMMAND_SetPlayerCtrlOptions", "0,1,1,50,70",
       [](SCoreGameSettings& c) {
         // Player 0 uses profile 4, so the options land there and not in profile 0.
         SControllerOptions& o = c.m_profile.m_mpProfiles[4].m_options;
         o.m_invertLook = 1;
         o.m_vibration = 1;
         // The percentages are written as the same float product the settings should hold, because
         // the comparison is by bytes and a value that differs in the last bit would fail.
         o.m_sensitivity = 50 * 0.01f;
         o.m_sensitivity2 = 70 * 0.01f;
       }},
      {"VYX_FSCOMMAND_SetPlayerCtrlOptions", "-1,1,1,50,70", NoChange},
      {"VYX_FSCOMMAND_SetPlayerTeam", "1,1", [](SCoreGameSettings& c) { c.m_slots[1].m_team = 0; }},
      {"VYX_FSCOMMAND_SetPlayerTeam", "9,1", NoChange},
      {"VYX_FSCOMMAND_SetPlayerClass", "0,3", [](SCoreGameSettings& c) { c.m_slots[0].m_class = 2; }},
      {"VYX_FSCOMMAND_SetPlayerClass", "4,3", NoChange},
      {"VYX_FSCOMMAND_SetPlayerSkin", "1,3", [](SCoreGameSettings& c) { c.m_slots[1].m_skin = 0x34d37203u; }},
      {"VYX_FSCOMMAND_SetPlayerSkin", "0,9", [](SCoreGameSettings& c) { c.m_slots[0].m_skin = 0x61829b73u; }},
      {"VYX_FSCOMMAND_SetPlayerSkin", "6,1", NoChange},
      {"VYX_FSCOMMAND_SetTeamBasedGame", "1",
       [](SCoreGameSettings& c) { c.m_gameFlags = SCoreGameSettings::kTeamGame; }},
      {"VYX_FSCOMMAND_SetTeamBasedGame", "2", NoChange},
      {"VYX_FSCOMMAND_SetFriendlyFire", "1", NoChange},
      {"VYX_FSCOMMAND_SetFriendlyFire", "3", [](SCoreGameSettings& c) { c.m_gameFlags = 0x80000000u; }},
      {"VYX_FSCOMMAND_SetFriendlyFire", "2", [](SCoreGameSettings& c) { c.m_gameFlags = 0xc0000000u; }},
      {"VYX_FSCOMMAND_SetMaxTime", "4", [](SCoreGameSettings& c) { c.m_timeLimit = 20; }},
      {"VYX_FSCOMMAND_SetMaxTime", "10", [](SCoreGameSettings& c) { c.m_timeLimit = 90; }},
      {"VYX_FSCOMMAND_SetMaxTime", "0", NoChange},
      {"VYX_FSCOMMAND_SetMaxTime", "11", NoChange},
      {"VYX_FSCOMMAND_SetMaxRespawns", "3", [](SCoreGameSettings& c) { c.m_fragLimit = 15; }},
      {"VYX_FSCOMMAND_SetMaxRespawns", "-2", NoChange},
      {"VYX_FSCOMMAND_SetMaxRespawns", "60", NoChange},
      {"VYX_FSCOMMAND_SetCustomLevel", "9,3,2,10", NoChange},
      {"VYX_FSCOMMAND_SetCustomLevel", "1,17,2,10", NoChange},
      {"VYX_FSCOMMAND_SetGameType", "7", NoChange},
      {"VYX_FSCOMMAND_SetObjective", "40", NoChange},
      {"VYX_FSCOMMAND_SetTOW", "40", NoChange},
      {"VYX_FSCOMMAND_LockMPControllers", "", [](SCoreGameSettings& c) { c.m_gameFlags = 0x400000; }},
      {"VYX_FSCOMMAND_FinalStatsProceed", "", NoChange},
      {"VYX_FSCOMMAND_MPstartLevel", "",
       [](SCoreGameSettings& c) {
         // Starting a level clears the totals and cycle records seeded below, but the rounds
         // played keep their seeded 2, since the comparison covers the whole block.
         c.m_gameFlags = SCoreGameSettings::kMultiplayer;
         c.m_teamTotals[0] = 0;
         c.m_cycleRecords[2][1] = 0;
       }},
      {"VYX_FSCOMMAND_RestartMapCycle", "",
       [](SCoreGameSettings& c) {
         // The map cycle's own restart is applied to the copy, so this row checks that the command
         // performs that restart and also clears the totals and records.
         Cycle(c).RestartInGame();
         c.m_teamTotals[0] = 0;
         c.m_cycleRecords[2][1] = 0;
       }},
  };
  for (const MPCommandCase& test : cases) {
    SCOPED_TRACE(std::string(test.name) + "(" + test.arguments + ")");
    ResetSettings();
    ThreePlayers();
    // A clearing command would be invisible on a zeroed block. These non-zero seeds make it show,
    // and also reveal any other command that clears them by mistake.
    Core().m_teamTotals[0] = 7;
    Core().m_cycleRecords[2][1] = 9;
    Cycle(Core()).m_roundsPlayed = 2;
    // The expectation must be built before the command runs, because it starts from the block as
    // it is at that moment.
    const std::vector<uint8_t> expected = settings_check::Expect(test.after);
    Command(test.name, test.arguments);
    settings_check::CheckBlock(expected);
  }
}

// Unlocking hands the slots the ports of the attached pads in device order, as many slots as
// there are pads, and clears only the pads-locked flag.
TEST_F(MPUIHandlerTest, UnlockingThePadsGivesTheSlotsThePortsOfTheDevices) {
  // The pad state is global to the process, so it is put back to its start before the script is
  // loaded.
  PADHostReset();
  PAD_restore();
  PAD_init();
  // Each retrace steps the host's scripted pads by one frame. The previous callback is kept so the
  // end of the test can put it back.
  const VIRetraceCallback previous = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
  ASSERT_TRUE(PADHostLoadInputText("0 3 none\n", nullptr));
  // In each pass the retrace advances the pads first and the input manager polls them afterwards,
  // so that by the unlock command its devices hold ports 0 and 3.
  for (int frame = 0; frame < 2; ++frame) {
    VIWaitForRetrace();
    g_inputMgr.Update(1.0f);
  }
  ThreePlayers();
  // The starting pads 2, 0 and 1 differ from the ports expected in the first two slots, so both
  // must really be written. The third has no device left and must keep its 1.
  Core().m_slots[0].m_pad = 2;
  Core().m_slots[1].m_pad = 0;
  Core().m_slots[2].m_pad = 1;
  // The team flag is set beside the lock flag to show that unlocking does not wipe the whole word.
  Core().m_gameFlags = SCoreGameSettings::kClearedByReset | SCoreGameSettings::kTeamGame;
  Command("VYX_FSCOMMAND_UnlockMPControllers", "");
  EXPECT_EQ(uint32_t(Core().m_gameFlags), SCoreGameSettings::kTeamGame);
  EXPECT_EQ(int(Core().m_slots[0].m_pad), 0);
  EXPECT_EQ(int(Core().m_slots[1].m_pad), 3);
  EXPECT_EQ(int(Core().m_slots[2].m_pad), 1) << "no third pad: the slot keeps its own";

  // The callback, the pads and the device ports lie outside what TearDown resets, so they are
  // undone here. Device 0 is left with its port, and the loop clears those from 1 up.
  VISetPreRetraceCallback(previous);
  PAD_restore();
  PADHostReset();
  for (int device = 1; device < CInputManager::kNumPads; ++device)
    g_inputMgr.SetController(device, CInputManager::kNoPort);
}

// Covers both ends of the player count: removing at 0 must not go below it, and adding at 4 must
// not go past the last slot.
TEST_F(MPUIHandlerTest, PlayersJoinOnAlternateTeamsAndTheCountNeverWraps) {
  Command("VYX_FSCOMMAND_RemovePlayer", "0");
  EXPECT_EQ(Core().m_numPlayers, 0) << "removing with no player keeps the count at 0";
  for (const char* pad : {"0,0", "1,1", "2,2", "3,3"}) Command("VYX_FSCOMMAND_AddPlayer", pad);
  // The shell flag turns on when players join and must be off again once the last of them has been
  // removed.
  EXPECT_TRUE(CMPUIHandler::m_bIsMPShell);
  const int teams[] = {0, 1, 0, 1};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Core().m_slots[p].m_team, teams[p]) << p;
  Command("VYX_FSCOMMAND_AddPlayer", "4,4");
  EXPECT_EQ(Core().m_numPlayers, 4) << "a fifth player finds no slot";
  // Removing index 0 four times empties the list, because each removal fills slot 0 from the last
  // player.
  for (int i = 0; i < 4; ++i) Command("VYX_FSCOMMAND_RemovePlayer", "0");
  EXPECT_EQ(Core().m_numPlayers, 0);
  EXPECT_FALSE(CMPUIHandler::m_bIsMPShell);
}

// Three kinds of answer are told apart: a found value, an empty value for an index out of range,
// and -1 when a search by pad or screen finds no player. Most replies repeat the request's name
// without its argument, while the game options answer under names of their own, such as
// mpGameType.
TEST_F(MPUIHandlerTest, PlayerRequests) {
  ThreePlayers();
  // The friendly-fire field holds 2 here and the request must report 3.
  Core().m_gameFlags = SCoreGameSettings::kTeamGame | (2u << SCoreGameSettings::kFriendlyFireShift);
  Core().m_timeLimit = 20;
  // Profile 5 belongs to player 1, but the controller requests below pass 5 itself: unlike the
  // matching commands, they are indexed by profile and not by player.
  Profile().m_mpProfiles[5].m_controllerConfig = 3;
  Profile().m_mpProfiles[5].m_options.m_invertLook = 1;
  // Sensitivities are stored as fractions and reported as percentages, so 0.3 and 0.55 must come
  // back as 30 and 55.
  Profile().m_mpProfiles[5].m_options.m_sensitivity = 0.3f;
  Profile().m_mpProfiles[5].m_options.m_sensitivity2 = 0.55f;
  const std::pair<const char*, const char*> cases[] = {
      {"VYX_LOADVAR_GetNumPlayers", "VYX_LOADVAR_GetNumPlayers=3"},
      {"VYX_LOADVAR_GetPlayerCtrlID:2", "VYX_LOADVAR_GetPlayerCtrlID=3"},
      {"VYX_LOADVAR_GetPlayerCtrlID:7", "VYX_LOADVAR_GetPlayerCtrlID="},
      {"VYX_LOADVAR_GetPlayerScreenID:1", "VYX_LOADVAR_GetPlayerScreenID=1"},
      {"VYX_LOADVAR_GetPlayerIDFromCtrlID:3", "VYX_LOADVAR_GetPlayerIDFromCtrlID=2"},
      {"VYX_LOADVAR_GetPlayerIDFromCtrlID:1", "VYX_LOADVAR_GetPlayerIDFromCtrlID=-1"},
      {"VYX_LOADVAR_GetPlayerIDFromScreenID:2", "VYX_LOADVAR_GetPlayerIDFromScreenID=2"},
      {"VYX_LOADVAR_GetPlayerIDFromScreenID:9", "VYX_LOADVAR_GetPlayerIDFromScreenID=-1"},
      {"VYX_LOADVAR_GetPauseCtrlID", "VYX_LOADVAR_GetPauseCtrlID=0"},
      {"VYX_LOADVAR_GetPlayerProfile:1", "VYX_LOADVAR_GetPlayerProfile=5"},
      {"VYX_LOADVAR_GetMiniProfileList", "VYX_LOADVAR_GetMiniProfileList=Ann,Ben,Cy,Dee,Eve,Fay,Gus,Hal"},
      {"VYX_LOADVAR_IsMiniProfileAvailable:5", "VYX_LOADVAR_IsMiniProfileAvailable=0"},
      {"VYX_LOADVAR_IsMiniProfileAvailable:7", "VYX_LOADVAR_IsMiniProfileAvailable=1"},
      {"VYX_LOADVAR_IsMiniProfileAvailable:8", "VYX_LOADVAR_IsMiniProfileAvailable="},
      {"VYX_LOADVAR_AreMiniProfilesDirty", "VYX_LOADVAR_AreMiniProfilesDirty=0"},
      {"VYX_LOADVAR_GetPlayerName:7", "VYX_LOADVAR_GetPlayerName=Hal"},
      {"VYX_LOADVAR_GetPlayerName:-1", "VYX_LOADVAR_GetPlayerName="},
      {"VYX_LOADVAR_GetCtrlConfigs", "VYX_LOADVAR_GetCtrlConfigs="},
      {"VYX_LOADVAR_GetPlayerCtrlConfig:5", "VYX_LOADVAR_GetPlayerCtrlConfig=3"},
      {"VYX_LOADVAR_GetPlayerCtrlOptions:5", "VYX_LOADVAR_GetPlayerCtrlOptions=1,0,30,55"},
      {"VYX_LOADVAR_GetPlayerTeam:1", "VYX_LOADVAR_GetPlayerTeam=2"},
      {"VYX_LOADVAR_GetPlayerClass:2", "VYX_LOADVAR_GetPlayerClass=3"},
      {"VYX_LOADVAR_GetClassList", "VYX_LOADVAR_GetClassList=$MP_Infantry,$MP_Sniper,$MP_HeavyWeapons,$MP_Rifleman"},
      {"VYX_LOADVAR_GetSkinList:1",
       "VYX_LOADVAR_GetSkinList=$MP_SkinNameRussianInfantry,$MP_SkinNameAmericanInfantry,"
       "$MP_SkinNameBritishCommando,$MP_SkinNameFrenchManon"},
      {"VYX_LOADVAR_GetSkinList:2",
       "VYX_LOADVAR_GetSkinList=$MP_SkinNameKriegsMarine,$MP_SkinNameGermanOfficer,$MP_SkinNameGermanInfantry,"
       "$MP_SkinNameGermanFemale"},
      {"VYX_LOADVAR_GetPlayerSkin:0", "VYX_LOADVAR_GetPlayerSkin=3551695640"},
      {"VYX_LOADVAR_GetGameType", "mpGameType=1"},
      {"VYX_LOADVAR_GetTOW", "mpTOW=0"},
      {"VYX_LOADVAR_GetObjective", "mpObjective=1"},
      {"VYX_LOADVAR_GetIsTeamBasedGame", "mpIsTeamBasedGame=1"},
      {"VYX_LOADVAR_GetFriendlyFire", "mpFriendlyFire=3"},
      // 20 minutes is not among the listed choices.
      {"VYX_LOADVAR_GetMaxTime", "mpMaxTime=4"},
      {"VYX_LOADVAR_GetMaxRespawns", "mpMaxRespawns=1"},
  };
  for (const auto& [url, reply] : cases) EXPECT_EQ(Request(url), reply) << url;
  // The replies are positions in the lists of choices and not the limits themselves: 45 minutes is
  // choice 7 and a limit of 15 is choice 3, the same choice that SetMaxRespawns turns into 15.
  Core().m_timeLimit = 45;
  Core().m_fragLimit = 15;
  EXPECT_EQ(Request("VYX_LOADVAR_GetMaxTime"), "mpMaxTime=7");
  EXPECT_EQ(Request("VYX_LOADVAR_GetMaxRespawns"), "mpMaxRespawns=3");
}

// The dirty flag must follow a difference in content and not the mere arrival of a command. The
// flag starts false and is not cleared between the steps, so the two harmless commands have to
// come first.
TEST_F(MPUIHandlerTest, DirtyMiniProfilesFollowRealChanges) {
  ThreePlayers();
  Command("VYX_FSCOMMAND_SetPlayerName", "4,Eve");
  EXPECT_FALSE(CMPUIHandler::m_bAreMiniProfilesDirty) << "the same name";
  // The argument 0.5 is a percentage and becomes 0.005. The profile holds 0, so the difference
  // stays below the 0.01 tolerance.
  Command("VYX_FSCOMMAND_SetPlayerCtrlOptions", "0,0,0,0.5,0");
  EXPECT_FALSE(CMPUIHandler::m_bAreMiniProfilesDirty) << "a sensitivity change within 0.01";
  Command("VYX_FSCOMMAND_SetPlayerName", "4,Eva");
  EXPECT_TRUE(CMPUIHandler::m_bAreMiniProfilesDirty);
  EXPECT_EQ(Request("VYX_LOADVAR_AreMiniProfilesDirty"), "VYX_LOADVAR_AreMiniProfilesDirty=1");

  // Texts are found by the CRC of their name. The number at its end is the profile index counted
  // from 0, so this text belongs to profile 1.
  System::StringTable::AddCopy(int32_t(Qel::CRC32::CalcString("MP_Player_Name_1")), "A very long player name",
                               System::StringTable::GAME_GLOBAL_TABLE);
  CMPUIHandler::InitMiniProfileNames(Profile());
  // The name is cut after 11 characters, the same limit SetPlayerName keeps.
  EXPECT_STREQ(Profile().m_mpProfiles[1].m_name, "A very long");
  EXPECT_STREQ(Profile().m_mpProfiles[2].m_name, "Cy") << "no text keeps the name";
  // The global string table outlives the test, so the added text is taken out again.
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

TEST_F(MPUIHandlerTest, TableRequestsReadTheCyclesAndCustomObjectives) {
  // Tours count from 1, so 2 selects the Coast entry. Its Description attribute appears in the
  // list, and its Image attribute is the text returned as the description.
  CMPUIHandler::m_iTOW = 2;
  const std::pair<const char*, const char*> cases[] = {
      {"VYX_LOADVAR_GetTOWs", "MP_TOWs=East,Coast"},
      {"VYX_LOADVAR_GetTOWDescription", "mpTOWDescription=Hold the coast"},
      {"VYX_LOADVAR_GetObjectivesList", "mpObjectivesList=Raid"},
      {"VYX_LOADVAR_GetObjectiveDescription", "mpObjectiveDescription=All maps"},
      {"VYX_LOADVAR_GetCustomObjectivesList", "mpCustomObjectivesList=$MP_PleaseSelect,Hill"},
      {"VYX_LOADVAR_GetMapsForCustomObjectiveList:1", "mpMapsForCustomObjective=$MP_Please_Select_Objective"},
      {"VYX_LOADVAR_GetMapsForCustomObjectiveList:2", "mpMapsForCustomObjective=$MP_Level_2_60_Name $MP_Small"},
      {"VYX_LOADVAR_GetMapsForCustomObjectiveList:3", "mpMapsForCustomObjective="},
      {"VYX_LOADVAR_GetObjectiveSpinnerObjectiveID:1", "VYX_LOADVAR_GetObjectiveSpinnerObjectiveID=1"},
      {"VYX_LOADVAR_GetObjectiveSpinnerObjectiveID:2", "VYX_LOADVAR_GetObjectiveSpinnerObjectiveID=14"},
      {"VYX_LOADVAR_GetObjectiveSpinnerObjectiveID:9", "VYX_LOADVAR_GetObjectiveSpinnerObjectiveID="},
      {"VYX_LOADVAR_GetMapSpinnerMapID:0:1", "VYX_LOADVAR_GetMapSpinnerMapID=1"},
      {"VYX_LOADVAR_GetMapSpinnerMapID:2:1", "VYX_LOADVAR_GetMapSpinnerMapID=11"},
      {"VYX_LOADVAR_GetMapSpinnerMapID:2:17", "VYX_LOADVAR_GetMapSpinnerMapID="},
      {"VYX_LOADVAR_GetIsObjectiveSupportingScoreToWin:2", "VYX_LOADVAR_GetIsObjectiveSupportingScoreToWin=1"},
      {"VYX_LOADVAR_GetObjectiveDefaultScoreToWin:2", "VYX_LOADVAR_GetObjectiveDefaultScoreToWin=10"},
      {"VYX_LOADVAR_GetObjectiveDefaultScoreToWin", "VYX_LOADVAR_GetObjectiveDefaultScoreToWin="},
  };
  for (const auto& [url, reply] : cases) EXPECT_EQ(Request(url), reply) << url;

  // Game type 2 reads the Axis-and-Allies tables.
  CMPUIHandler::m_iGameType = 2;
  const std::pair<const char*, const char*> axisAllies[] = {
      {"VYX_LOADVAR_GetObjectivesList", "mpObjectivesList=Medley"},
      {"VYX_LOADVAR_GetCustomObjectivesList", "mpCustomObjectivesList=$MP_PleaseSelect,Capture,Demolish"},
      {"VYX_LOADVAR_GetMapsForCustomObjectiveList:2",
       "mpMapsForCustomObjective=$MP_Level_2_52_Name $MP_Small,$MP_Level_2_54_Name $MP_Large"},
      {"VYX_LOADVAR_GetObjectiveSpinnerObjectiveID:3", "VYX_LOADVAR_GetObjectiveSpinnerObjectiveID=5"},
      {"VYX_LOADVAR_GetMapSpinnerMapID:2:2", "VYX_LOADVAR_GetMapSpinnerMapID=5"},
      {"VYX_LOADVAR_GetIsObjectiveSupportingScoreToWin:3", "VYX_LOADVAR_GetIsObjectiveSupportingScoreToWin=0"},
      {"VYX_LOADVAR_GetObjectiveDefaultScoreToWin:2", "VYX_LOADVAR_GetObjectiveDefaultScoreToWin=20"},
  };
  for (const auto& [url, reply] : axisAllies) EXPECT_EQ(Request(url), reply) << url;
  // One level name has a placeholder label and another has none; the second must give an empty
  // string and not a null pointer.
  EXPECT_STREQ(CMPUIHandler::LevelSizeLabel("2_65"), "NOT_USED");
  EXPECT_STREQ(CMPUIHandler::LevelSizeLabel("2_67"), "");
}

TEST_F(MPUIHandlerTest, PreloadBuildsTheMapCycleOfTheGameType) {
  MapCycle& cycle = MapCycle::Get();
  // Writes the cycle as name/variation/limit with a space after each entry, so one string
  // comparison checks the count, the order and the contents together.
  auto names = [&] {
    std::string out;
    for (int i = 0; i < cycle.m_numEntries; ++i)
      out += std::string(cycle.m_entries[i].m_name) + "/" + std::to_string(cycle.m_entries[i].m_variation) + "/" +
             std::to_string(int32_t(cycle.m_entries[i].m_limit)) + " ";
    return out;
  };
  // Game type 1 builds a cycle of one entry from the stored death-match level, with variation 12
  // and the given limit 25.
  Command("VYX_FSCOMMAND_SetDeathMatchLevel", "2_55,25");
  Command("VYX_FSCOMMAND_PreloadLevel", "");
  EXPECT_EQ(names(), "2_55/12/25 ");
  EXPECT_TRUE(Core().m_gameFlags & SCoreGameSettings::kUseMapCycle);

  // Custom light encounters: team games, deathmatch kinds become team deathmatch.
  Command("VYX_FSCOMMAND_SetGameType", "6");
  Command("VYX_FSCOMMAND_SetCustomLevel", "1,1,2,30");
  Command("VYX_FSCOMMAND_SetCustomLevel", "2,5,2,10");  // an empty map slot of the objective
  Command("VYX_FSCOMMAND_SetCustomLevel", "3,1,9,10");  // no such objective
  Command("VYX_FSCOMMAND_PreloadLevel", "");
  EXPECT_EQ(names(), "2_60/11/30 ");
  EXPECT_TRUE(Core().m_gameFlags & SCoreGameSettings::kTeamGame);

  Command("VYX_FSCOMMAND_SetGameType", "5");
  // Map 2 of Capture is 2_54. Its variation 4 is not a death-match kind and passes through
  // unchanged.
  Command("VYX_FSCOMMAND_SetCustomLevel", "1,2,2,15");
  Command("VYX_FSCOMMAND_SetCustomLevel", "2,1,1,0");  // the please-select line empties choice 2
  Command("VYX_FSCOMMAND_PreloadLevel", "");
  EXPECT_EQ(names(), "2_54/4/15 ");

  // A cycle the tables do not hold loads nothing.
  Command("VYX_FSCOMMAND_SetGameType", "2");
  // The document has a single Axis-and-Allies cycle, so objective 5 lies outside the table. The
  // expected empty string also shows that the entries of the preload before it are gone.
  Command("VYX_FSCOMMAND_SetObjective", "5");
  Command("VYX_FSCOMMAND_PreloadLevel", "");
  EXPECT_EQ(names(), "");

  // A long death-match name is cut to its 63 characters.
  const std::string longName(100, 'x');
  Command("VYX_FSCOMMAND_SetDeathMatchLevel", (longName + ",1").c_str());
  EXPECT_EQ(std::string(CMPUIHandler::m_deathMatch.m_name), longName.substr(0, 63));
}

TEST_F(MPUIHandlerTest, TourOfWarAndRoundRequestsReadTheMapCycle) {
  MapCycle& cycle = MapCycle::Get();
  cycle.Clear();
  const char* maps[] = {"2_51", "2_52", "2_53", "2_54", "2_55", "2_56", "2_57", "2_58", "2_59"};
  // Links the nine levels into a ring. From entry 4 the fourth argument leads to 6 and the fifth
  // to 5, and the remainder by 9 wraps the last entries back to the start.
  for (int i = 0; i < 9; ++i)
    cycle.AddTOWLevel(uint8_t(i), maps[i], uint8_t(i), uint8_t((i + 2) % 9), uint8_t((i + 1) % 9));
  cycle.m_current = 4;
  cycle.m_roundsPlayed = 3;
  // Image IDs are one above the entry index: ID 9 goes with 2_59, which is entry 8. With no
  // winning team the transition is 0, and three rounds played make the current one the fourth.
  const std::pair<const char*, const char*> cases[] = {
      {"VYX_LOADVAR_GetTowMapsImageIDs", "VYX_LOADVAR_GetTowMapsImageIDs=9,5,1,6,8"},
      {"VYX_LOADVAR_GetTowMapsImageNames",
       "VYX_LOADVAR_GetTowMapsImageNames=$MP_Level_2_59_Name,$MP_Level_2_55_Name,$MP_Level_2_51_Name,"
       "$MP_Level_2_56_Name,$MP_Level_2_58_Name"},
      {"VYX_LOADVAR_GetTowNextTransitionID", "VYX_LOADVAR_GetTowNextTransitionID=0"},
      {"VYX_LOADVAR_GetTowRoundsCounter", "VYX_LOADVAR_GetTowRoundsCounter=Round 4 of 7"},
      {"VYX_LOADVAR_GetWinningTeam", "VYX_LOADVAR_GetWinningTeam=0"},
      {"VYX_LOADVAR_GetRoundDescription",
       "VYX_LOADVAR_GetRoundDescription=$MP_Level_2_55_Name,$MP_Objective_4_Name,$MP_Objective_4_Description"},
  };
  for (const auto& [url, reply] : cases) EXPECT_EQ(Request(url), reply) << url;
  // A win by team 2 follows the link to entry 6. The counter moves from 4 to 5 as well, since the
  // round just won now counts as played.
  Core().m_saveData.m_flags = 2u << SSaveData::kWinningTeamShift;
  EXPECT_EQ(Request("VYX_LOADVAR_GetTowNextTransitionID"), "VYX_LOADVAR_GetTowNextTransitionID=6");
  EXPECT_EQ(Request("VYX_LOADVAR_GetTowRoundsCounter"), "VYX_LOADVAR_GetTowRoundsCounter=Round 5 of 7");
  // A win by team 1 follows the other link, to entry 5.
  Core().m_saveData.m_flags = 1u << SSaveData::kWinningTeamShift;
  EXPECT_EQ(Request("VYX_LOADVAR_GetTowNextTransitionID"), "VYX_LOADVAR_GetTowNextTransitionID=5");
}

TEST_F(MPUIHandlerTest, StatisticsSortByKeyThenKillsAndKeepSlotOrderOnTies) {
  ThreePlayers();
  // Points 5, 9, 5; kills 2, 1, 2: players 0 and 2 tie in both.
  const int points[] = {5, 9, 5}, kills[] = {2, 1, 2};
  for (int p = 0; p < 3; ++p) {
    Core().m_roundRecords[p][MPScoring::POINTS] = points[p];
    Core().m_roundRecords[p][MPScoring::KILLS] = kills[p];
    // The cycle records rank the players differently from the round records, so a request that
    // reads the wrong set gives a visibly different list.
    Core().m_cycleRecords[p][MPScoring::POINTS] = 10 - p;
    Core().m_cycleRecords[p][MPScoring::KILLS] = p;
  }
  // Each player takes four fields: side, name, sort key and kills. The dashes stand for no side
  // outside team games. Eve and Gus tie at 5 and 2 and keep their slot order.
  EXPECT_EQ(Request("VYX_LOADVAR_GetStats"), "VYX_LOADVAR_GetStats=-----,Fay,9,1,-----,Eve,5,2,-----,Gus,5,2");
  // The winner is a player index and not a place in the list: Fay is player 1.
  EXPECT_EQ(CMPUIHandler::m_iWinner, 1);
  EXPECT_EQ(Request("VYX_LOADVAR_GetWinner"), "VYX_LOADVAR_GetWinner=Fay $MP_Wins");

  // Equal keys: kills decide, except in objective types 1 and 2.
  Core().m_roundRecords[2][MPScoring::KILLS] = 4;
  EXPECT_EQ(Request("VYX_LOADVAR_GetStats"), "VYX_LOADVAR_GetStats=-----,Fay,9,1,-----,Gus,5,4,-----,Eve,5,2");
  // With this type Gus no longer passes Eve in spite of 4 kills against 2, so the tie falls back
  // to slot order. The type stays set for the checks that follow.
  g_GameSettings.m_mpObjectiveType = 2;
  EXPECT_EQ(Request("VYX_LOADVAR_GetStats"), "VYX_LOADVAR_GetStats=-----,Fay,9,1,-----,Eve,5,2,-----,Gus,5,4");

  // NoChange told apart: slot order, and the sort reports no change.
  for (int p = 0; p < 3; ++p) Core().m_roundRecords[p][MPScoring::POINTS] = 1;
  EXPECT_EQ(Request("VYX_LOADVAR_GetStats"), "VYX_LOADVAR_GetStats=-----,Eve,1,2,-----,Fay,1,1,-----,Gus,1,4");
  EXPECT_FALSE(CMPUIHandler::m_bStatsSortingChangedData);

  // Team games rank by the side's score.
  Core().m_gameFlags = SCoreGameSettings::kTeamGame;
  // Team 0 is shown as Allies and team 1 as Axis. The key column now holds the side's score, so
  // Fay shows 8 although her own points are 1.
  Core().m_teamScores[0] = 3;
  Core().m_teamScores[1] = 8;
  EXPECT_EQ(Request("VYX_LOADVAR_GetStats"), "VYX_LOADVAR_GetStats=$Axis,Fay,8,1,$Allies,Eve,3,2,$Allies,Gus,3,4");
  Core().m_saveData.m_flags = 2u << SSaveData::kWinningTeamShift;
  EXPECT_EQ(Request("VYX_LOADVAR_GetWinner"), "VYX_LOADVAR_GetWinner=$MP_Axis_Wins");
  // A drawn round takes precedence over the winning team still stored in the flags.
  g_GameSettings.m_roundDrawn = 1;
  EXPECT_EQ(Request("VYX_LOADVAR_GetWinner"), "VYX_LOADVAR_GetWinner=$MP_Tied");

  // The match: over the cycle records, and no winner shown while the cycle has more maps.
  Core().m_gameFlags = 0;
  // Two entries with no round played mean the match goes on, so the winner must be empty after the
  // final statistics, even with the drawn flag still set.
  MapCycle::Get().m_numEntries = 2;
  EXPECT_EQ(Request("VYX_LOADVAR_GetFinalStats"),
            "VYX_LOADVAR_GetFinalStats=-----,Eve,10,0,-----,Fay,9,1,-----,Gus,8,2");
  EXPECT_EQ(Request("VYX_LOADVAR_GetWinner"), "VYX_LOADVAR_GetWinner=");
}

TEST_F(MPUIHandlerTest, ProceedingFromTheStatisticsEndsTheLevelOrShowsTheMatch) {
  MapCycle& cycle = MapCycle::Get();
  cycle.m_numEntries = 3;
  cycle.m_roundsPlayed = 1;
  Command("VYX_FSCOMMAND_StatsProceed", "");
  EXPECT_TRUE(Game::s_Game.GetGameFlow().m_levelFinished) << "two rounds left: the level ends";

  // A new game flow drops the finished flag set above; otherwise the next check would pass without
  // the request doing anything.
  Game::s_Game.GetGameFlow() = GameFlow();
  // With the only round already played, asking for the round statistics must give an empty reply,
  // use up this flag and finish the level in one step.
  CMPUIHandler::m_bShowFinalStatsOnly = true;
  cycle.m_numEntries = 1;
  cycle.m_roundsPlayed = 1;
  EXPECT_EQ(Request("VYX_LOADVAR_GetStats"), "VYX_LOADVAR_GetStats=");
  EXPECT_FALSE(CMPUIHandler::m_bShowFinalStatsOnly);
  EXPECT_TRUE(Game::s_Game.GetGameFlow().m_levelFinished);

  Game::s_Game.GetGameFlow() = GameFlow();
  CMPUIHandler::m_bRoundDescriptionDone = false;
  // The round description's pause lifts only through its own command; another reason stays.
  g_PauseScreen.m_pauseType = 0x20 | 0x40;
  Command("VYX_FSCOMMAND_RoundDescriptionProceed", "");
  EXPECT_TRUE(CMPUIHandler::m_bRoundDescriptionDone);
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0x40u);
  // The pause screen is a global that neither SetUp nor ResetSettings assigns, so the leftover bit
  // is cleared by hand.
  g_PauseScreen.m_pauseType = 0;
  Command("VYX_FSCOMMAND_MPstartLevel", "");
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 1u);
  EXPECT_FALSE(CMPUIHandler::m_bIsMPShell);
}

TEST_F(MPUIHandlerTest, TheHandlerOwnsItsTablesAndShutdownFreesThem) {
  // The table comes from the engine's allocator because the handler takes it over and frees it.
  // The test itself never does.
  auto* table = static_cast<UITowCycle*>(ZNK_alloc("test", sizeof(UITowCycle), ZNK_ALLOC_STD));
  CMPUIHandler::SetTOWCyclesData(nullptr, 3);
  // A refused call takes no ownership, so the same pointer can be handed over again below. The
  // count of 2 is that of the table read from kDocument.
  CMPUIHandler::SetTOWCyclesData(table, 0);
  EXPECT_EQ(CMPUIHandler::m_nbTowCycles, 2u) << "a null table or zero count changes nothing";
  CMPUIHandler::SetTOWCyclesData(table, 1);
  EXPECT_EQ(CMPUIHandler::GetTOWCyclesData(), table);
  // Deleting must reset the pointer and the count together, as a count left at 1 would send later
  // requests into freed memory.
  CMPUIHandler::DeleteTOWCyclesData();
  EXPECT_EQ(CMPUIHandler::GetTOWCyclesData(), nullptr);
  EXPECT_EQ(CMPUIHandler::m_nbTowCycles, 0u);
  // Commands and requests are registered under the CRC of their names, and each key must be
  // present exactly once before the shutdown.
  EXPECT_EQ(CVyxManager::ms_VyxFSCommandsMap.count(int(g_uCRC_VYX_FSCOMMAND_SetPlayerProfile)), 1u);
  EXPECT_EQ(CVyxManager::ms_VyxLoadVariablesMap.count(int(g_uCRC_VYX_LOADVAR_GetObjectiveDefaultScoreToWin)), 1u);

  CMPUIHandler::Shutdown();
  EXPECT_EQ(CMPUIHandler::m_pCustomMaps, nullptr);
  EXPECT_EQ(CMPUIHandler::GetCustomAxisAlliesData(), nullptr);
  // After the shutdown nobody answers the request, which shows that the handler's registrations
  // are gone as well as its tables.
  EXPECT_EQ(Request("VYX_LOADVAR_GetNumPlayers"), "(none)");
  // Starts the handler again to pair with the Shutdown that TearDown calls.
  CMPUIHandler::Initialize();
}

TEST_F(MPUIHandlerTest, InitializeReadsTheMultiplayerUIFileOfTheDisc) {
  // SetUp has already started the handler and filled its tables from memory. Without this shutdown
  // the counts below could come from there and not from the disc.
  CMPUIHandler::Shutdown();
  tools::TempDisc disc;
  ASSERT_TRUE(disc.Make("mpuihandler_test"));
  ASSERT_TRUE(disc.Write("data/shared/ui/fe/mp_fe.xml", kDocument));
  // The drive and its worker are made ready and the file system is started before the disc is
  // mounted. Initialize comes after the mount because it opens the file.
  DVDHostSetDriveState(DVD_STATE_END);
  DVDHostPauseWorker(false);
  vyxaux_test::StartFileSystem();
  ASSERT_TRUE(disc.Mount());
  CMPUIHandler::Initialize();
  EXPECT_EQ(CMPUIHandler::m_nbTowCycles, 2u);
  EXPECT_EQ(CMPUIHandler::m_nbCustomLightEncounters, 1u);
  // A custom map slot that nobody has chosen holds the score -1, which cannot be mistaken for a
  // real limit of 0.
  EXPECT_EQ(CMPUIHandler::m_pCustomMaps[4].m_scoreToWin, -1);
  disc.Remove();
}

// The sample disc's own file: every list it announces arrives whole in the handler's tables.
TEST_F(MPUIHandlerTest, TheSampleDiscsMultiplayerListsFillEveryTable) {
  CMPUIHandler::Shutdown();
  tools::TempDisc disc;
  ASSERT_TRUE(disc.Make("mpuihandler_sample"));
  // copy_file does not create missing folders, so the path is made first.
  fs::create_directories(disc.Root() / "data/shared/ui/fe");
  fs::copy_file(SAMPLE_DISC_SOURCES "/disc/data/shared/ui/fe/mp_fe.xml", disc.Root() / "data/shared/ui/fe/mp_fe.xml");
  DVDHostSetDriveState(DVD_STATE_END);
  DVDHostPauseWorker(false);
  vyxaux_test::StartFileSystem();
  ASSERT_TRUE(disc.Mount());
  CMPUIHandler::Initialize();

  // Ties each cycle table to the count the handler reports and the count the sample file is known
  // to hold.
  struct Cycles {
    const char* what;
    const SMPCycleRecord* table;
    unsigned count, expected;
  };
  const Cycles cycles[] = {
      {"tours of war", CMPUIHandler::GetTOWCyclesData(), CMPUIHandler::m_nbTowCycles, 3},
      {"axis and allies", CMPUIHandler::GetAxisAlliesCyclesData(), CMPUIHandler::m_nbAxisAlliesCycles, 2},
      {"light encounters", CMPUIHandler::GetLightEncountersCyclesData(), CMPUIHandler::m_nbLightEncountersCycles, 1},
  };
  for (const Cycles& c : cycles) {
    // The count and the pointer are checked with ASSERT because the loop below reads through them;
    // a mismatch ends the test before any bad access.
    ASSERT_EQ(c.count, c.expected) << c.what;
    ASSERT_NE(c.table, nullptr) << c.what;
    for (unsigned i = 0; i < c.count; ++i) {
      EXPECT_NE(c.table[i].m_description[0], '\0') << c.what << " " << i;
      EXPECT_NE(c.table[i].m_image[0], '\0') << c.what << " " << i;
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the file name begins with this prefix.
      EXPECT_EQ(std::string(c.table[i].m_file).rfind("data/shared/mc", 0), 0u) << c.what << " " << i;
    }
  }
  // The custom objectives use a different record type from the cycles, so they need a row type of
  // their own. Both lists must hold exactly one objective, and the variation tells them apart.
  struct Customs {
    const char* what;
    const SMPCustomObjectiveRecord* table;
    unsigned count;
    int variation;
  };
  const Customs customs[] = {
      {"axis and allies objectives", CMPUIHandler::GetCustomAxisAlliesData(), CMPUIHandler::m_nbCustomAxisAllies, 4},
      {"light encounter objectives", CMPUIHandler::GetCustomLightEncountersData(),
       CMPUIHandler::m_nbCustomLightEncounters, 10},
  };
  for (const Customs& c : customs) {
    ASSERT_EQ(c.count, 1u) << c.what;
    ASSERT_NE(c.table, nullptr) << c.what;
    EXPECT_EQ(c.table[0].m_variation, c.variation) << c.what;
    EXPECT_STREQ(c.table[0].m_levels[0], "5_1") << c.what;
  }
  disc.Remove();
}

}  // namespace
