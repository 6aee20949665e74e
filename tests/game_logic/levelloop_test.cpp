// The level loop: front end -> mission -> failed, restarted in place -> won -> back to the front
// end, with the life-cycle calls in order; and the multiplayer round clock in every round.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "character/animationbank.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "corelib/mem.h"
#include "display/camera.h"
#include "fixture.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/gameloop_host.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/levelload.h"
#include "game_logic/multiplayerlevelender.h"
#include "game_logic/multiplayerspawnmanager.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/ammocountstore.h"
#include "heapwatch.h"
#include "loader/qrvloader.h"
#include "object/soldierobject.h"
#include "physics/physkitbase.h"
#include "platform/os/persistent.h"
#include "player/playersquad.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "userinterface/pausemenu.h"
#include "writers/animbank.h"
#include "writers/resourcestream.h"

namespace {

using Steps = std::vector<std::string>;

const char* const kLifeCycle[] = {"GameLoop_InitLevel",
                                  "LUAInit",
                                  "Gameloop_Startup",
                                  "Gameloop_PreloadLevel",
                                  "Gameloop_LoadLevel",
                                  "Gameloop_Level_Prologue",
                                  "Play",
                                  "Gameloop_Restart",
                                  "EndLevel",
                                  "Gameloop_Shutdown",
                                  "LUAShutdown"};

GameFlow& Flow() { return Game::s_Game.GetGameFlow(); }
const char* Current() { return Game::s_Game.GetLevelInfo().GetCurrentLevel()->m_name; }

Steps s_levels;  // the level each pass started in
int s_passes = 0;
// Each mission pass: the scene's avatars, and whether the view hangs under the player.
std::vector<std::pair<int, bool>> s_missionViews;
// The player the mission's view serves, at each pass.
std::vector<int> s_missionViewers;

// The profile's casualty list at each mission end: the names listed, a squad member's marked "+".
std::vector<std::vector<std::string>> s_casualties;

std::vector<std::string> CasualtyList() {
  const auto* list = reinterpret_cast<const SGameplayStats*>(g_GameSettings.GetProfile()->m_careerStats);
  std::vector<std::string> names;
  for (const NPCID& entry : list->m_entries) {
    if (uint32_t(entry.m_first) == 0) break;
    names.push_back(std::to_string(uint32_t(entry.m_first)) + (uint32_t(entry.m_squadMember) ? "+" : ""));
  }
  return names;
}

// Plays the part of the UI and the level's triggers, two frames into each level pass.
bool FrontEndMissionFailWin() {
  if (g_logicalFrameNum < 2) return false;
  const std::string level = Current();
  ++s_passes;
  if (level == "1_99" && s_levels.size() > 1) return true;  // back in the front end: stop
  if (level == "1_1") {
    const CCamera* camera = CScene::GetCamera(0);
    s_missionViews.emplace_back(CScene::GetNumAvatars(), camera && camera->m_pParent == CScene::GetAvatarNode(0));
    s_missionViewers.push_back(camera ? camera->m_playerIndex : -2);
  }
  if (level == "1_99") {
    g_GameSettings.m_nextLevelId = LevelId("1_1");
    Flow().m_changeLevel = 1;
    return false;
  }
  // A soldier named in each pass; the last one is still in the squad at the end.
  GameplayStatManager::GetNameManager()->AddNewNPCID(0x100 + s_passes, 0x70);
  if (s_passes != 3) {
    Flow().SetLevelFinished(true);
    s_casualties.push_back(CasualtyList());
    return false;
  }
  g_GameSettings.SetMissionSuccess(true);  // pass 2 failed
  // The soldier named last leads the player's squad at the end; the one before has left it.
  Gps* squad = GpsManager::CreateSquad(0x5c0ad, nullptr);
  SoldierAI brains[2];
  CSoldierObject soldiers[2] = {CSoldierObject(nullptr), CSoldierObject(nullptr)};
  for (int i = 0; i < 2; ++i) {
    soldiers[i].InitNameAndRank();
    brains[i].m_pGameObject = &soldiers[i];
    soldiers[i].m_pAI = &brains[i];
  }
  brains[1].JoinSquad(0x5c0ad);
  PlayerSquad::Instance().AttachPlayerToSquad(squad);
  Flow().SetLevelFinished(true);
  s_casualties.push_back(CasualtyList());
  PlayerSquad::Instance().DetachPlayerFromSquad(squad);
  return false;
}

using LevelLoop = GameFixture;

// The mounted gun's stored count is cleared in the third fix-up phase of every load and in every
// restart: each pass starts playing with none, whatever the last one left.
std::vector<int32_t> s_mmgAtPlay;
bool FillTheMountedGunThenPlay() {
  AmmoCountStore::s_nMmg = 30;
  return FrontEndMissionFailWin();
}

TEST_F(LevelLoop, TheMountedGunCountIsClearedByEveryLoadAndRestart) {
  GameMain_Startup();
  ASSERT_NE(Game::s_Game.GetLevelInfo().AddLevel("1_1", Level::SINGLEPLAYER), nullptr);
  s_levels.clear();
  s_passes = 0;
  s_missionViews.clear();
  s_missionViewers.clear();
  s_casualties.clear();
  s_mmgAtPlay.clear();
  AmmoCountStore::s_nMmg = 30;
  GameLoop_SetStepObserver([](const char* step) {
    const std::string s = step;
    if (s == "Gameloop_LoadLevel_Fixup_Phase03" || s == "Gameloop_LoadLevel_Fixup_Phase04" || s == "Gameloop_Restart" ||
        s == "AmmoCountStore::Reset")
      s_steps.push_back(s);
    if (s == "Play") s_mmgAtPlay.push_back(AmmoCountStore::s_nMmg);
    if (s == "Gameloop_Startup") s_levels.push_back(Current());
  });
  s_steps.clear();
  GameLoop_SetFrameHook(FillTheMountedGunThenPlay);
  GameLoop_Run();
  GameLoop_SetStepObserver(nullptr);
  EXPECT_GT(g_iCurrentProgressSection, 0) << "the loads went through their progress sections";
  Gameloop_Shutdown();
  EXPECT_EQ(g_iCurrentProgressSection, 0) << "the next load's progress starts from its first section";
  EXPECT_EQ(g_fSectionCompletePercent, 0.0f);

  const Steps load = {"Gameloop_LoadLevel_Fixup_Phase03", "AmmoCountStore::Reset", "Gameloop_LoadLevel_Fixup_Phase04"};
  Steps expected = load;                                                           // front end
  expected.insert(expected.end(), load.begin(), load.end());                       // mission
  expected.insert(expected.end(), {"Gameloop_Restart", "AmmoCountStore::Reset"});  // failed: in place
  expected.insert(expected.end(), load.begin(), load.end());                       // front end
  EXPECT_EQ(s_steps, expected);
  EXPECT_EQ(s_mmgAtPlay, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST_F(LevelLoop, FrontEndMissionRestartWinNextLevel) {
  GameMain_Startup();
  ASSERT_NE(Game::s_Game.GetLevelInfo().AddLevel("1_1", Level::SINGLEPLAYER), nullptr);
  s_levels.clear();
  s_passes = 0;
  s_missionViews.clear();
  s_missionViewers.clear();
  s_casualties.clear();
  GameLoop_SetStepObserver([](const char* step) {
    const std::string s = step;
    for (const char* l : kLifeCycle) {
      if (s == l) s_steps.push_back(s);
    }
    if (s == "Gameloop_Startup") s_levels.push_back(Current());
  });
  s_steps.clear();
  GameLoop_SetFrameHook(FrontEndMissionFailWin);
  GameLoop_Run();
  GameLoop_SetStepObserver(nullptr);
  Gameloop_Shutdown();  // the host stopped inside the level

  const Steps level = {
      "GameLoop_InitLevel",      "LUAInit", "Gameloop_Startup", "Gameloop_PreloadLevel", "Gameloop_LoadLevel",
      "Gameloop_Level_Prologue", "Play"};
  const Steps end = {"EndLevel", "Gameloop_Shutdown", "LUAShutdown"};
  Steps expected = level;                                         // front end
  expected.insert(expected.end(), end.begin(), end.end());        // -> mission
  expected.insert(expected.end(), level.begin(), level.end());    //
  expected.insert(expected.end(), {"Gameloop_Restart", "Play"});  // failed: in place
  expected.insert(expected.end(), end.begin(), end.end());        // won
  expected.insert(expected.end(), level.begin(), level.end());    // -> front end
  EXPECT_EQ(s_steps, expected);
  EXPECT_EQ(s_levels, (Steps{"1_99", "1_1", "1_99"}));
  // The restart puts the player and its view back.
  const std::vector<std::pair<int, bool>> views = {{1, true}, {1, true}};
  EXPECT_EQ(s_missionViews, views);
  // Both are player 0's view, so what is drawn only for that player (its arms and weapon) shows.
  EXPECT_EQ(s_missionViewers, (std::vector<int>{0, 0}));
  // Each end of the mission, lost or won, listed its casualties in the profile.
  const std::vector<std::vector<std::string>> casualties = {{"258"}, {"258", "259+"}};
  EXPECT_EQ(s_casualties, casualties);
  // A level end saves: the block is valid for the next program, and the loader object says so.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY), QRV_GAMEDATA_VALID);
  EXPECT_EQ(QrvLoader::Instance()->m_gameDataValid, 1u);
  EXPECT_EQ(g_GameSettings.GetCurrentLevelId(), LevelId("1_99"));
  EXPECT_TRUE(Flow().m_inShell);
}

// Each round of a multiplayer level: the clock's warning state at the round's first frame and
// when the clock ran out.
std::vector<std::pair<int, int>> s_rounds;
int s_roundStartState = -1;

// Round time as ticks.
float LevelTicks(float seconds) { return seconds * 59.94f; }

// Between the clock's warning marks (61, 31, 11 and 6 seconds left) and after the last one a
// round only counts down: the clock skips each quiet stretch to a second before the next mark
// (or before its end), so every mark and the end are still reached by counting down.
void SkipTheQuietClock() {
  static const float kSecondsBeforeMark[] = {62.0f, 32.0f, 12.0f, 7.0f, 1.0f};
  const int state = GameLoop_GetClockWarningState();
  if (state < 0 || state > 4 || g_mpTimeLimit <= 0.0f) return;
  g_mpTimeLimit = std::min(g_mpTimeLimit, LevelTicks(kSecondsBeforeMark[state]));
}

bool PlayRounds() {
  // The round description closes at once.
  if (g_PauseScreen.m_pauseType == 0x20) g_PauseScreen.UnpauseGame(0x20, 0);
  if (g_logicalFrameNum == 1) s_roundStartState = GameLoop_GetClockWarningState();
  if (g_logicalFrameNum > 1) SkipTheQuietClock();
  // A round of two minutes lasts well under 10,000 frames. A round whose end never comes (a
  // level that did not load plays the front end instead) stops the loop and fails the test
  // rather than playing for ever.
  if (g_logicalFrameNum > 10000) return true;
  // The clock ran out: the round end has started (and zeroed the clock on its first step).
  if (!MultiPlayerLevelEnder::IsRunning()) return false;
  s_rounds.emplace_back(s_roundStartState, GameLoop_GetClockWarningState());
  if (s_rounds.size() == 2) return true;
  g_GameSettings.SetMissionSuccess(true);
  Flow().SetLevelFinished(true);
  return false;
}

TEST_F(LevelLoop, EveryMultiplayerRoundGetsItsClockWarnings) {
  GameMain_Startup();
  Level* map = Game::s_Game.GetLevelInfo().AddLevel("2_1", Level::MULTIPLAYER);
  ASSERT_NE(map, nullptr);
  Game::s_Game.GetLevelInfo().SelectLevel(map->m_id);
  g_GameSettings.SetMultiplayer(true);
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 2);
  g_GameSettings.SetByte(SETTINGS_TIMELIMIT, 2);  // minutes: no warning yet on the first frame
  s_rounds.clear();
  GameLoop_SetFrameHook(PlayRounds);
  GameLoop_Run();
  Gameloop_Shutdown();
  g_GameSettings.SetMultiplayer(false);
  ASSERT_EQ(s_rounds.size(), 2u);
  EXPECT_EQ(s_rounds[0], std::make_pair(0, 4));
  EXPECT_EQ(s_rounds[1], std::make_pair(0, 4));
}

// A multiplayer level whose round is replayed in place: what each round's first frames and its
// end showed of the players, the spawn manager and the round end.
struct ReplayedRound {
  int avatars = 0;
  int firstViewport = -1;  // the first camera's viewport at the round's start
  bool managerInScene = false;
  bool waveCame = false;  // the dead player came back with the manager's wave
  bool roundEnded = false;
  int endViewport = -1;  // the first camera's viewport once the round end ran
};
std::vector<ReplayedRound> s_replayed;

bool ReplayRound() {
  if (g_PauseScreen.m_pauseType == 0x20) g_PauseScreen.UnpauseGame(0x20, 0);
  if (g_logicalFrameNum == 1 || s_replayed.empty()) s_replayed.emplace_back();
  ReplayedRound& round = s_replayed.back();
  MultiPlayerSpawnManager* mgr = MultiPlayerSpawnManager::GetInstance();
  IAvatarContext* second = CScene::GetAvatar(1);
  if (g_logicalFrameNum == 1 && mgr && second) {
    round.avatars = CScene::GetNumAvatars();
    round.firstViewport = CScene::GetCamera(0) ? CScene::GetCamera(0)->m_viewportIndex : -1;
    round.managerInScene = CScene::IsNodeInScene(*mgr);
    // One life each and a wave every second; the second player falls at once.
    mgr->Initialize(true, 1.0f, 1, -1, -1);
    mgr->OnPlayerDied(second);
  }
  if (g_logicalFrameNum == 60 && mgr && second) round.waveCame = !mgr->WillRespawn(second);
  // Nothing more is looked at before the round's end: the clock skips to a second before it.
  if (g_logicalFrameNum > 60 && g_mpTimeLimit > LevelTicks(1.0f)) g_mpTimeLimit = LevelTicks(1.0f);
  // A round of one minute lasts well under 5,000 frames: a round whose end never comes stops the
  // loop here.
  if (g_logicalFrameNum > 5000) return true;
  if (!MultiPlayerLevelEnder::IsRunning()) return false;
  // The clock ran out and the round end took its first step: cut it short with a replay.
  round.roundEnded = true;
  round.endViewport = CScene::GetCamera(0) ? CScene::GetCamera(0)->m_viewportIndex : -1;
  if (s_replayed.size() == 2) return true;
  g_PauseScreen.m_replayRound = 1;
  g_GameSettings.SetMissionSuccess(true);
  Flow().SetLevelFinished(true);
  return false;
}

TEST_F(LevelLoop, ARoundReplayedInPlaceHasItsPlayersSpawnManagerAndRoundEnd) {
  GameMain_Startup();
  Level* map = Game::s_Game.GetLevelInfo().AddLevel("2_1", Level::MULTIPLAYER);
  ASSERT_NE(map, nullptr);
  Game::s_Game.GetLevelInfo().SelectLevel(map->m_id);
  g_GameSettings.SetMultiplayer(true);
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 2);
  g_GameSettings.SetByte(SETTINGS_TIMELIMIT, 1);
  s_replayed.clear();
  s_steps.clear();
  GameLoop_SetFrameHook(ReplayRound);
  GameLoop_Run();
  Gameloop_Shutdown();
  g_GameSettings.SetMultiplayer(false);

  // Loaded once; the second round is the same level restarted in place.
  EXPECT_EQ(std::count(s_steps.begin(), s_steps.end(), "Gameloop_LoadLevel"), 1);
  EXPECT_EQ(std::count(s_steps.begin(), s_steps.end(), "Gameloop_Restart"), 1);
  ASSERT_EQ(s_replayed.size(), 2u);
  for (size_t i = 0; i < s_replayed.size(); ++i) {
    SCOPED_TRACE(i);
    const ReplayedRound& r = s_replayed[i];
    EXPECT_EQ(r.avatars, 2);
    EXPECT_EQ(r.firstViewport, 1);  // the upper half
    EXPECT_TRUE(r.managerInScene);
    EXPECT_TRUE(r.waveCame);
    EXPECT_TRUE(r.roundEnded);
    EXPECT_EQ(r.endViewport, 0);  // the round end shows one full-screen view
  }
}

TEST(LevelEndMemoryCheck, ReportsDropsOfMoreThan1024Bytes) {
  struct Case {
    int totalDrop, largestDrop;
    MemoryCheck result;
  };
  const Case cases[] = {
      {0, 0, MemoryCheck::Fine},          {1024, 1024, MemoryCheck::Fine},     {1025, 0, MemoryCheck::Leaking},
      {1025, 5000, MemoryCheck::Leaking}, {0, 1025, MemoryCheck::Fragmenting}, {-4096, 1025, MemoryCheck::Fragmenting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalDrop);
    EXPECT_EQ(GameLoop_CheckMemory(100000, 50000, 100000 - c.totalDrop, 50000 - c.largestDrop), c.result);
  }
}

// Whether the level's physics world existed as each step began, and on the level's first frame.
std::vector<std::pair<std::string, bool>> s_worldAtStep;
bool s_worldInLevel = false;

bool StopInTheLevel() {
  s_worldInLevel = Physics::g_phkWorld != nullptr;
  return true;
}

TEST_F(LevelLoop, TheLevelLoadCreatesThePhysicsWorldAndTheShutdownReleasesIt) {
  GameMain_Startup();
  ASSERT_NE(Game::s_Game.GetLevelInfo().AddLevel("1_1", Level::SINGLEPLAYER), nullptr);
  s_worldAtStep.clear();
  GameLoop_SetStepObserver([](const char* step) {
    const std::string s = step;
    if (s == "Gameloop_LoadLevel" || s == "Gameloop_Level_Prologue")
      s_worldAtStep.emplace_back(s, Physics::g_phkWorld != nullptr);
  });
  GameLoop_SetFrameHook(StopInTheLevel);
  GameLoop_Run();
  GameLoop_SetStepObserver(nullptr);
  Gameloop_Shutdown();
  const std::vector<std::pair<std::string, bool>> expected = {{"Gameloop_LoadLevel", false},
                                                              {"Gameloop_Level_Prologue", true}};
  EXPECT_EQ(s_worldAtStep, expected);
  EXPECT_TRUE(s_worldInLevel);
  EXPECT_EQ(Physics::g_phkWorld, nullptr);
}

// The animation fix-up restores the bank the level data names; a level without one has none.
int s_bankAnimations = -1;

bool RecordTheBank() {
  const Dornal::Character::AnimationBank* bank = Dornal::Character::AnimationBank::g_pBank;
  s_bankAnimations = bank ? int(bank->GetCount()) : 0;
  if (bank && !bank->Find(Qel::CRC32::CalcString("walk"))) s_bankAnimations = -2;
  return true;
}

// Plays the first level to its first frame and answers what the level's bank held there.
int AnimationsInTheLevelsBank() {
  GameMain_Startup();
  if (!Game::s_Game.GetLevelInfo().AddLevel("1_1", Level::SINGLEPLAYER)) return -3;
  s_bankAnimations = -1;
  GameLoop_SetFrameHook(RecordTheBank);
  GameLoop_Run();
  Gameloop_Shutdown();
  return s_bankAnimations;
}

TEST_F(LevelLoop, TheLevelDataNamesTheLevelsAnimationBank) {
  tools::AnimationDesc walk;
  walk.crc = Qel::CRC32::CalcString("walk");
  walk.duration = 1.0f;
  walk.frames = {0, 30};
  walk.joints.push_back({Qel::CRC32::CalcString("root"), {{0, 0, 0, 1}, {0, 0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}}});
  tools::AnimationDesc idle = walk;
  idle.crc = Qel::CRC32::CalcString("idle");
  const std::vector<uint8_t> bank = tools::WriteAnimationBank({walk, idle});
  const std::vector<uint8_t> stream = tools::WriteResourceStream({
      // Any type no handler claims: the default handler keeps it as an asset.
      {0x9999, Qel::CRC32::CalcString("AnimationBankType"), {tools::AssetField(0, bank)}},
      {1, Qel::CRC32::CalcString("LevelSpecificDataType"), {tools::CRCField(0x5A162E87, 0x9999)}},  // "AnimationBank"
  });
  for (const char* level : {"1_99", "1_1"}) {
    ASSERT_TRUE(m_disc.Write(std::string("data/1/") + level + "/level_a.str", stream));
  }
  EXPECT_EQ(AnimationsInTheLevelsBank(), 2);
  EXPECT_EQ(Dornal::Character::AnimationBank::g_pBank, nullptr);  // gone with the level
}

TEST_F(LevelLoop, ALevelWithoutAnimationBankHasNone) { EXPECT_EQ(AnimationsInTheLevelsBank(), 0); }

// Every level, and a start of the program with its end, give the console heap back: a process
// that starts the game many times (this one does, once a test) must not run out of it. A block
// freed and made again is no loss, wherever the heap places it; and the game's own leak check
// finds nothing between one start and the next.
void PlayTheFirstLevelToItsFirstFrame() {
  GameLoop_SetFrameHook([] { return true; });
  GameLoop_Run();
  Gameloop_Shutdown();
}

TEST_F(LevelLoop, EveryLevelAndEveryStartGiveTheConsoleHeapBack) {
  // The first round takes what the process keeps for good: the node pools of lists that live as
  // long as the program.
  GameMain_Startup();
  PlayTheFirstLevelToItsFirstFrame();
  EndTheProgram();
  const int startTotal = MEM_totalunused(0);
  const int startLargest = MEM_largestunused(0);
  {
    HeapWatch watch;
    GameMain_Startup();
    PlayTheFirstLevelToItsFirstFrame();
    EndTheProgram();
    EXPECT_EQ(watch.HeldBytes(), 0) << watch.Held();
  }
  EXPECT_EQ(GameLoop_CheckMemory(startTotal, startLargest, MEM_totalunused(0), MEM_largestunused(0)),
            MemoryCheck::Fine);

  GameMain_Startup();
  PlayTheFirstLevelToItsFirstFrame();  // a device's first level makes its symbol table
  HeapWatch watch;
  for (int level = 0; level < 2; ++level) PlayTheFirstLevelToItsFirstFrame();
  EXPECT_EQ(watch.HeldBytes(), 0) << watch.Held();
}

}  // namespace
