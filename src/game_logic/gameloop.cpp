/*
 * Runs the game level after level: pick a level, start its systems, load it, play it frame by
 * frame, choose the next one and tear the old one down. GameLoop_Run is the outer cycle and
 * PlayLevel the inner one, which can rewind a failed or replayed level through Gameloop_Restart
 * instead of loading it again. The flags in GameFlow end the frame loop, and the settings object
 * carries the mission result, save point and next level id between the steps. After the shutdown
 * the free memory is compared with its starting values.
 */
#include "game_logic/gameloop.h"

#include <algorithm>
#include <string>

#include "ai/globalai.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsutil.h"
#include "ai_script/playerstart.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/scriptedgag.h"
#include "anim/control/gamelua.h"
#include "anim/control/ragdollcontrolinfo.h"
#include "anim/locomotionbank.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "character/animation.h"
#include "character/skeleton.h"
#include "compartment/compartment.h"
#include "compartment/worldobject.h"
#include "corelib/mem.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/light.h"
#include "display/projector.h"
#include "display/screenqelgl.h"
#include "game_logic/bonusobjectivemanager_local.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop_local.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/levelfileloader_local.h"
#include "game_logic/levelload.h"
#include "game_logic/mapcycle.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerlevelender.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "game_logic/multiplayerspawnmanager.h"
#include "game_logic/slowqrv.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/ammocountstore.h"
#include "gamescripts/bombsitefactory.h"
#include "gfx/billboardmanager.h"
#include "gfx/decalmanager.h"
#include "gfx/fader.h"
#include "gfx/font.h"
#include "gfx/glare.h"
#include "gfx/motionblur.h"
#include "gfx/postfiltermanager.h"
#include "gfx/psmanager.h"
#include "gfx/sharedtextures.h"
#include "gfx/sprite.h"
#include "gfx/stripmanager.h"
#include "gfx/weathermanager.h"
#include "gfxlib/qelglloader.h"
#include "input/inputmanager.h"
#include "loader/qrvloader.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/streammanager.h"
#include "object/animobjectfactoryprivate.h"
#include "object/characterobject.h"
#include "object/headlip.h"
#include "object/lodmanager.h"
#include "object/meshactormanager.h"
#include "object/staticobjectfactory.h"
#include "object/vehicle.h"
#include "object/vehiclefactory.h"
#include "physics/characterdefinition.h"
#include "physics/physkitbase.h"
#include "physics/staticobjectdefinition.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerobjectives.h"
#include "player/playersquad.h"
#include "player/playerweaponobject.h"
#include "savegame/loadsavemgr.h"
#include "savegame/memorycard.h"
#include "scene/cameraattachnode.h"
#include "scene/destructorqueue.h"
#include "scene/motiondata.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "scene/simnodefactory.h"
#include "scene/skybox.h"
#include "shell/staticscreen.h"
#include "smart_object/smartobjectmanager.h"
#include "smart_object/smartobjectregistry.h"
#include "sound/asyncsoundbankman.h"
#include "sound/gamesound.h"
#include "sound/soundbanks.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/gc/discdrive.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "system/vmheap.h"
#include "userinterface/fontmanager.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/overheadmap.h"
#include "userinterface/pausemenu.h"
#include "userinterface/pausetransitionobject.h"
#include "userinterface/subtitlehandler.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uimanager.h"
#include "weapons/bulletfactory.h"
#include "weapons/projectilebullet.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

// Owned here: Gameloop_PreloadLevel creates it, and Gameloop_Shutdown deletes it and clears the
// pointer. An in-place restart keeps the same object.
CWorldObject* g_pWorld = nullptr;

namespace {

constexpr float kTicksPerMinute = 3596.4f;           // 60 seconds at 59.94 ticks each
constexpr uint32_t kLevelStartMessage = 0x25e5f251;  // "LevelStart"
constexpr int kLeakTolerance = 1024;
constexpr int kBannerSize = 128;
constexpr int kPads = 4;
constexpr float kPlayerNear = 0.4f;
constexpr float kPlayerFar = 200.0f;
constexpr float kPlayerHalfFov = 0.6108653f;  // 35 degrees

GameFlow& Flow() { return Game::s_Game.GetGameFlow(); }
LevelInfo& Levels() { return Game::s_Game.GetLevelInfo(); }
bool Multiplayer() { return g_GameSettings.IsMultiplayer(); }

// Pads back to rest: no rumble, vibration allowed, a fresh read.
void ResetPads() {
  g_inputMgr.Reset();
  for (int pad = 0; pad < kPads; ++pad) {
    g_inputMgr.SetBlockVibrations(false, pad);
    for (int motor = 0; motor < 2; ++motor) g_inputMgr.SetFeedback(pad, 0, motor, 0.0f, 1.0f);
  }
  g_inputMgr.Update(1.0f);
}

// The fade to the loading text and the restart without reloading.
void RestartInPlace() {
  CFader::FadeOut(CFader::BLACK, 0, true, 0, CFader::MODE_NORMAL);
  g_screen.SetClear(true);
  g_StaticScreen.DrawLoadingText();
  Gameloop_Restart();
  // Without this, PlayLevel's next pass would skip its frame loop at once. Passing false returns
  // early in GameFlow, so no results are recorded.
  Flow().SetLevelFinished(false);
}

// The scene's reset emptied its avatar and camera counts but left their entries: each player
// slot's avatar and camera go back into the scene, and the avatar to a start of its team.
void RestartMultiplayers() {
  const int players = std::min(g_GameSettings.GetNumPlayers(), kPads);
  for (int i = 0; i < players; ++i) {
    Player* player = CScene::GetAvatarPlayer(i);
    CCamera* camera = CScene::GetCamera(i);
    // A skipped slot leaves no gap in the scene: player indices follow the slot, camera indices
    // the number of cameras added so far. If slot 0 is skipped, slot 1 keeps player index 1 but
    // gets camera index 0.
    if (!player || !camera) continue;
    const int team = GetPlayerSpawnPointId(player);
    player->Reset(1, team);
    player->SetPlayerIndex(i);
    player->SetCameraIndex(CScene::GetNumCameras());
    camera->m_playerIndex = static_cast<signed char>(i);
    camera->m_viewportIndex = g_GameSettings.Core()->m_slots[i].m_viewport;
    CScene::AddAvatar(player);
    CScene::AddCamera(camera);
    g_inputMgr.SetBlockVibrations(false, i);
    RestartPlayer(*player, static_cast<unsigned char>(team), true);
  }
  // A lone player sees the full screen. Two players keep their slots' halves, which also takes
  // back the full screen a round end gave the first camera.
  if (players == 1) {
    if (CCamera* camera = CScene::GetCamera(0)) camera->m_viewportIndex = 0;
  }
}

// The single player back at the current save point, seen through its camera on the full screen
// as the level's set-up made it.
void RestartSinglePlayer() {
  Player* player = CScene::GetAvatarPlayer(0);
  CCamera* camera = CScene::GetCamera(0);
  if (!player || !camera) return;
  player->Reset(1, static_cast<int>(g_GameSettings.GetCurrentSavePointID()));
  player->SetPlayerIndex(0);
  player->SetCameraIndex(CScene::GetNumCameras());
  camera->Initialize(0);
  camera->m_viewportIndex = 0;
  camera->m_playerIndex = 0;
  player->SetCamera(camera);
  // The scene's reset took the camera from under the player: it hangs there again.
  CMatrix atPlayer;
  camera->Attach(*player, InheritFromParent::POSITION_AND_ORIENTATION, atPlayer.GetSlot(0));
  camera->m_near = kPlayerNear;
  camera->m_far = kPlayerFar;
  camera->CalculateAndSetPerspective(kPlayerHalfFov);
  CScene::AddAvatar(player);
  CScene::AddCamera(camera);
}

// Campaign records of a won single-player mission.
void StoreCampaignResults() {
  const Level* level = Levels().GetCurrentLevel();
  // The shell, a lost mission, a missing level and a multiplayer level leave the campaign records
  // untouched. The null test must come before m_type is read.
  if (Flow().m_inShell || !g_GameSettings.GetMissionSuccess() || !level || level->m_type == Level::MULTIPLAYER) return;
  int campaign = -1;
  int mission = -1;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
  g_GameSettings.AccumulateFinishedLevelData(campaign, mission);
  // The run is accumulated before it is compared. Only a better one reaches the overall totals,
  // cheats and medals; the new-record word is written either way, so an old 1 does not survive.
  if (g_GameSettings.BeatPreviousPerformanceForMission()) {
    g_GameSettings.AddLevelPerformanceDataToOverallPerformanceData();
    g_GameSettings.SetCheatsUnlocked();
    g_GameSettings.AwardCampaignMedals();
    g_GameSettings.SetWord(SETTINGS_NEWRECORD, 1);
  } else {
    g_GameSettings.SetWord(SETTINGS_NEWRECORD, 0);
  }
}

// Plays the level until it ends; restarts it in place after a failure or a round replay.
// False when the host asked to stop.
bool PlayLevel() {
  bool firstPass = true;
  for (;;) {
    GameLoop_Step("Play");
    CFader::Reset();
    CFader::FadeIn(CFader::BLACK, 30, true, 0, CFader::MODE_NORMAL);
    if (Multiplayer()) {
      // The setting is in minutes and the clock in ticks: 10 gives 35,964. A setting of 0 gives 0,
      // which means no limit. It is loaded on each pass, so a replayed round gets its full time.
      g_mpTimeLimit = g_GameSettings.Byte(SETTINGS_TIMELIMIT) * kTicksPerMinute;
      SCoreGameSettings::ResetStats();
      // Every round gets its clock warnings.
      GameLoop_ResetClockWarnings();
    }
    // Taken only on the first pass, before any play. Gameloop_Restart calls RestoreSaveData, so a
    // retry starts from the state at level entry and not from the one a failed try left.
    if (firstPass) g_GameSettings.StoreSaveData(false);
    ResetPads();
    PlayDemoMovie_Reset();
    Flow().m_inLevel = 1;
    ClearTimer();
    SoundSetVolumes(g_GameSettings.Float(SETTINGS_PROFILE + PROFILE_EFFECTSVOLUME),
                    g_GameSettings.Float(SETTINGS_PROFILE + PROFILE_MUSICVOLUME));
    while (!Flow().m_levelFinished && !Flow().m_changeLevel) {
      Gameloop_Update(&g_StaticScreen);
      // A hook that returns true leaves at once, past the steps below; GameLoop_Run then returns
      // without calling EndLevel.
      if (g_gameLoopFrameHook && g_gameLoopFrameHook()) return false;
    }
    // Split-screen play may leave g_viewport on one player's part; what is drawn from here on gets
    // the whole screen again.
    g_globalViewport =
        CViewport(0, 0, static_cast<float>(CScreen::m_sWidth), static_cast<float>(CScreen::m_sHeight), 0);
    g_viewport = &g_globalViewport;
    if (CDrawContext* ortho = g_screen.GetOrthographicDrawContext()) ortho->SetViewport(*g_viewport);
    Flow().m_inLevel = 0;
    ResetPads();
    SlowQRV_Stop();
    MotionBlur::StopFrameBlur();
    firstPass = false;
    // A lost level is tried again without reloading. A requested level change wins over the retry,
    // so leaving a mission that is not won falls through to the code below.
    if (!g_GameSettings.GetMissionSuccess() && !Flow().m_changeLevel) {
      RestartInPlace();
      g_GameSettings.ResetStats();
      // Drops a delayed level end still counting, which would otherwise run on into the new try.
      Flow().ResetGameFlow();
      continue;
    }
    // Reached after a success and also after a level change without one, so an abandoned run adds
    // to the overall values too.
    g_GameSettings.AddStatsToOverallValue();
    if (!Multiplayer()) {
      GameplayStatManager stats = GetLevelStatsRecordSP();
      BonusObjectiveManager::EvaluateBonusObjectives(&stats);
    }
    bool replay = false;
    // The replay request is used up here, so the next round end is judged afresh. Setting replay
    // sends the loop round again, with the finished flag cleared by RestartInPlace.
    if (Multiplayer() && g_PauseScreen.m_replayRound) {
      g_PauseScreen.m_replayRound = 0;
      RestartInPlace();
      g_bMPEndLevel = 0;
      replay = true;
    }
    StoreCampaignResults();
    if (!replay) return true;
  }
}

// Decides where the game goes after this level. A multiplayer game outside the shell follows the
// map cycle and only stores the id, since GameLoop_InitLevel selects the cycle's level by name;
// without a cycle nothing is changed or saved. Other cases select the stored next level directly,
// or the shell after a win.
void SelectNextLevel() {
  const bool outsideShell = !Flow().m_inShell;
  if (Multiplayer() && outsideShell) {
    if (!g_GameSettings.UseMapCycle()) return;
    g_GameSettings.m_nextLevelId = GameSettings::MapCycle::Get().CallNextLevel();
    g_GameSettings.SaveData();
    return;
  }
  // The shell is exempt from the rule below: a success flag still set there would otherwise send
  // it back to itself instead of to the requested level.
  uint32_t next = g_GameSettings.m_nextLevelId;
  // A won mission returns to the shell.
  if (g_GameSettings.GetCurrentLevelId() != LEVEL_SHELL_ID && g_GameSettings.GetMissionSuccess()) next = LEVEL_SHELL_ID;
  Levels().SelectLevel(next);
  g_GameSettings.SaveData();
}

// The banner is read and dropped: a drive problem now is shown and waited out before the
// level is released.
void ReadBanner() {
  DVDFileInfo file{};
  if (!DVDOpen("opening.bnr", &file)) {
    OSReport("GameLoop: opening.bnr cannot be opened\n");
    return;
  }
  // DVD reads need a 32-byte aligned buffer and a length that is a multiple of 32; 128 bytes are
  // four such blocks.
  alignas(32) static uint8_t banner[kBannerSize];
  DVDSafeRead(&file, banner, kBannerSize, 0);
  DVDClose(&file);
}

// Before the request for the other disc: what the level loop looked for and did not find.
void ReportLevelNotOnDisc(const Level* level) {
  if (!level) {
    SysPrintError("GameLoop: no level to load: data/game.xml names none that can be selected\n");
    return;
  }
  std::string path = level->GetDataPath() ? level->GetDataPath() : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  SysPrintError("GameLoop: level %s is not on this disc: no %s/asyncstr.rez\n", level->m_name ? level->m_name : "?",
                path.c_str());
}

void CheckMemory() {
  const int total = MEM_totalunused(0);
  const int largest = MEM_largestunused(0);
  switch (GameLoop_CheckMemory(g_startTotalFree, g_startLargestFree, total, largest)) {
    case MemoryCheck::Leaking:
      OSReport("Leaking Memory: start Total Free = %d bytes,\ncurrent Total Free = %d bytes.\n", g_startTotalFree,
               total);
      break;
    case MemoryCheck::Fragmenting:
      OSReport("Fragmenting Memory: start Largest Free = %d bytes,\ncurrent Largest Free = %d bytes.\n",
               g_startLargestFree, largest);
      break;
    case MemoryCheck::Fine:
      break;
  }
  VirtualMemory& vm = VirtualMemory::GetSingleton();
  // Class 0 skips the check. No tolerance applies here: a single byte is reported, and a negative
  // difference means more is free than at creation.
  if (const uint32_t vmClass = vm.GetMemClass()) {
    const int difference = static_cast<int>(vm.GetFreeAtCreation()) - MEM_totalunused(vmClass);
    if (difference != 0) OSReport("Leaking Memory in VM: %d bytes.\n", difference);
    vm.FlushAll();
  }
}

void EndLevel() {
  GameLoop_Step("EndLevel");
  SelectNextLevel();
  ReadBanner();
  Gameloop_Shutdown();
  // Marks the game data as valid for later passes: GameLoop_InitLevel then keeps the running map
  // cycle and does not load it again, and GameLoop_Run goes through the memory card's reboot
  // start-up.
  QrvLoader::Instance()->m_gameDataValid = 1;
  // Comes after SelectNextLevel, which still reads the mission result and next level id. A
  // multiplayer game skips it and so carries its settings over to the next map.
  if (!Multiplayer()) g_GameSettings.Init();
  Flow().m_changeLevel = 0;
  GameLoop_Step("LUAShutdown");
  LUAShutdown();
  // Last, so that memory held by the level or by Lua is given back before the free bytes are
  // counted and does not look like a leak.
  CheckMemory();
}

}  // namespace

// A leak is tested first, so a run that both leaks and fragments reports only the leak. With
// 100,000 bytes free at the start and 98,000 now, 2,000 are gone and the result is Leaking. With
// the total unchanged but the largest block down from 60,000 to 50,000 it is Fragmenting. A loss
// of exactly 1,024 is still Fine, and so is a gain, whose difference is negative.
MemoryCheck GameLoop_CheckMemory(int startTotal, int startLargest, int total, int largest) {
  if (startTotal - total > kLeakTolerance) return MemoryCheck::Leaking;
  if (startLargest - largest > kLeakTolerance) return MemoryCheck::Fragmenting;
  return MemoryCheck::Fine;
}

// Settles which level comes next and in which mode, before the level's systems start. With a map
// cycle it either leaves for the shell or enters the cycle's current map by name; without one the
// level already selected stands. The level's type then sets the shell flag, the player count and
// the HUD.
void GameLoop_InitLevel() {
  GameLoop_Step("GameLoop_InitLevel");
  const bool mapCycle = g_GameSettings.UseMapCycle();
  if (QrvLoader::Instance()->m_gameDataValid != 1 && mapCycle)
    GameSettings::MapCycle::Get().LoadCycleWithCurrentSettings();
  if (mapCycle) {
    if (GameSettings::MapCycle::Get().ReturnToShell() || GameSettings::MapCycle::Get().IsFinished()) {
      // Cleared on the way out, or the next pass with a map cycle would end in the shell again.
      GameSettings::MapCycle::Get().ClearFinished();
      g_GameSettings.SetMultiplayer(false);
      if (Level* shell = Levels().AddLevel("1_99", Level::SHELL)) Levels().SelectLevel(shell->m_id);
      CUIManager::m_pUIManager->SetGameStateInGame(CUIManager::kMPCreateGame);
    } else if (const char* name = GameSettings::MapCycle::Get().GetCurrentLevelName()) {
      if (Level* level = Levels().AddLevel(name, Level::MULTIPLAYER)) Levels().SelectLevel(level->m_id);
      const uint32_t variation = static_cast<uint32_t>(GameSettings::MapCycle::Get().GetCurrentMapVariation());
      const uint32_t flags = g_GameSettings.GetLevelFlags() & ~LEVELFLAG_MAPVARIATION;
      // The old variation bits were masked out above. The shift binds tighter than the &, so the
      // new value is moved to its field first and then cut to it, and an oversized variation
      // cannot spill into the other flags.
      g_GameSettings.SetLevelFlags(flags | (variation << LEVELFLAG_MAPVARIATION_SHIFT & LEVELFLAG_MAPVARIATION));
      CMPUIHandler::m_bRoundDescriptionShown = false;
      CMPUIHandler::m_bRoundDescriptionDone = false;
    }
  }
  const Level* level = Levels().GetCurrentLevel();
  if (!level) return;
  if (level->m_type == Level::SHELL) {
    Flow().m_inShell = 1;
    g_bDrawHUD = 0;
  } else {
    Flow().m_inShell = 0;
    if (!Multiplayer()) g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 1);
    g_bDrawHUD = 1;
  }
}

void Gameloop_Startup() {
  GameLoop_Step("Gameloop_Startup");
  InitPhysKitBase();
  System::AssetTable::Startup();
  GameLoop_Call("Dornal::Character::Skeleton::Startup", Dornal::Character::Skeleton::Startup);
  GameLoop_Call("HeadLip::InitClass", HeadLip::InitClass);
  // GameLoop_InitLevel has settled the mode by now and may have switched multiplayer off for the
  // shell, in which case the round managers are not set up.
  if (Multiplayer()) {
    MPUtilities::InitClass();
    MultiPlayerObjectivesMgr::InitClass();
    MultiPlayerSpawnManager::InitClass();
    MultiPlayerLevelEnder::InitClass();
  }
  // A frame lasts at least two retraces.
  CScreen::m_VblanksToWait = 2;
}

void Gameloop_PreloadLevel() {
  GameLoop_Step("Gameloop_PreloadLevel");
  g_pWorld = new CWorldObject;
}

void Gameloop_Level_Prologue() {
  GameLoop_Step("Gameloop_Level_Prologue");
  OverheadMap::Startup();
  g_PauseScreen.m_pauseAllowed = 1;
}

// Blocks until the bank being loaded has left the loading state, with no time-out. The loop keeps
// the sound system serviced with a time step of 0 and yields so that other threads get to run.
void WaitForAudioAsyncBankToLoad() {
  while (g_AsyncSoundBankMan.GetState() == AsyncSoundBankMan::STATE_LOADING) {
    UpdateVANT();
    SoundSync(0.0f);
    THREAD_yieldticks(0);
  }
}

// Rewinds the level without reloading it. First the classes are reset, not shut down, and the
// settings go back to the stored save data. Then scripts, players, compartments and triggers are
// set up again. Last come the waits for sound and compartments, the zeroed counters and the start
// message. The caller clears the finished flag.
void Gameloop_Restart() {
  GameLoop_Step("Gameloop_Restart");
  const char* allocId = ZNK_getallocid();
  ZNK_setallocid("Gameloop_Restart");
  g_LoopState = LOOPSTATE_RESTART;
  // The queue is reset again between the steps below, so that what one step leaves in it is dealt
  // with before a later step resets things it may still use.
  CDestructorQueue::Reset();
  g_PauseScreen.UnpauseGame(1, 0);
  g_LoopState = LOOPSTATE_RESTART;
  System::Registry::Manager::Reset();
  CLight::ResetClass();
  CAnimLightManager::Reset();
  CBillboardManager::Reset();
  SmartObject::Registry::Reset();
  // The round's managers are nodes of the scene that live for the whole level: a round end cut
  // short leaves first, and the spawn manager goes back in once the scene is empty.
  if (Multiplayer()) MultiPlayerLevelEnder::Reset();
  CScene::Reset();
  if (Multiplayer()) MultiPlayerSpawnManager::Reset();
  GameLoop_Call("VehicleFactory::Reset", VehicleFactory::Reset);
  GameLoop_Call("CVehicle::Reset", CVehicle::Reset);
  GameLoop_Call("AmmoCountStore::Reset", AmmoCountStore::Reset);
  PlayerWeaponObject::Restart();
  PlayerObjectives::Reset();
  CDestructorQueue::Reset();
  CGlare::Reset();
  g_GameSettings.RestoreSaveData();
  CCompartment::GlobalReset();
  CDestructorQueue::Reset();
  g_screen.Wait();
  g_screen.Wait();
  if (g_pWorld) g_pWorld->ReleaseCompartmentsSync(3);
  CCompartment::ReleaseSharedRenderNode();
  AnimObjectFactoryPrivate::Reset();
  CDestructorQueue::Reset();
  GameLoop_Call("MeshActor::Manager::Reset", MeshActor::Manager::Reset);
  CDestructorQueue::Reset();
  GameLoop_Call("StaticObjectFactory::Reset", StaticObjectFactory::Reset);
  CDestructorQueue::Reset();
  CSimNodeFactory::Reset();
  CDestructorQueue::Reset();
  SmartObject::Manager::Reset();
  CDestructorQueue::Reset();
  GameLoop_Call("CCharacterObject::ResetCharObj", CCharacterObject::ResetCharObj);
  WeatherManager::Reset();
  CPSManager::Reset();
  CDestructorQueue::Reset();
  GameLoop_Call("CBulletFactory::Reset", [] { g_BulletFactory.Reset(); });
  GameLoop_Call("CWeaponFactory::Reset", CWeaponFactory::Reset);
  CDecalManager::Reset();
  RenderNodeFactory::Reset();
  CPostFilterManager::Reset();
  CDestructorQueue::Reset();
  CSprite::Reset();
  CFont::Reset();
  MotionData::Reset();
  Loading::ResourceManager::DefaultType::Reset();
  System::AssetTable::Reset();
  PlayerSquad::Reset();
  GameLoop_Call("LODManager::Reset", LODManager::Reset);
  g_LoopState = LOOPSTATE_RECREATE;
  AI::GlobalAI::Reset();
  CScriptedGag::UnregisterAllGagActions();
  if (!BSUtilInitScriptingSystem(true)) {
    // Without scripting memory the level cannot restart in place: leave it for the front end.
    SysPrintError("Gameloop_Restart: ERROR: the scripting system could not start\n");
    Gameloop_ReturnToFrontEnd();
  }
  ResetProximityManagement();
  if (Multiplayer()) {
    RestartMultiplayers();
    g_bBeginMPEndGameFadeOut = 1;
    g_MPShowScoreTimer = 1.0f;
  } else {
    RestartSinglePlayer();
  }
  // Runs after either branch: the scene's reset had emptied the avatar count, so only avatars
  // added back by then are found here.
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    if (Player* player = CScene::GetAvatarPlayer(i)) player->Init_GameStart();
  }
  Gameloop_AcquireCompartments(true);
  BSUtilSetScriptingSystemState(2);
  Gameloop_StartTriggers();
  SmartObject::Manager::UpdateInstances();
  LoadLevelSettings();
  CScene::SetWorld(g_pWorld);
  SoundQuickRestart();
  SubtitleHandler::RestartSubtitles();
  // The waits come before the volume is raised and the start message is sent, so that play does
  // not begin on banks or compartments still loading.
  WaitForAudioAsyncBankToLoad();
  WaitForCompartmentsToLoad();
  if (!Multiplayer()) {
    LoadAsyncSoundBank(1);
    WaitForAudioAsyncBankToLoad();
  }
  SoundSetMasterVolume(127);
  g_GameSettings.RestoreSerializedData();
  // Zeroed before the message below, so that scripts it starts see the level at time 0.
  g_logicalFrameNum = 0;
  g_GameTicks = 0.0f;
  BSSendMessageToGroup(kLevelStartMessage, 0, nullptr, nullptr, nullptr, nullptr);
  ZNK_setallocid(allocId);
}

// Ends the level in two parts: a loop that keeps sound and world running until the volume has
// faded and no bank is loading, then the shutdown of the level's classes. The next pass of
// GameLoop_Run starts its systems again, so something left up here would carry over into the next
// level.
void Gameloop_Shutdown() {
  GameLoop_Step("Gameloop_Shutdown");
  SoundFadeMasterVolume(0, 2000.0f);
  // Pending banks are dropped first; otherwise the loop below could wait for one queued load after
  // another.
  g_AsyncSoundBankMan.ClearAllPendingBanks();
  while (g_AsyncSoundBankMan.GetState() == AsyncSoundBankMan::STATE_LOADING || !SoundFadeMasterVolumeFinished()) {
    UpdateVANT();
    SoundSync(g_frameDel);
    if (g_pWorld) g_pWorld->BeginUpdate(g_frameDel);
    WaitScreen();
  }
  Gameloop_ResetProgress();
  const char* allocId = ZNK_getallocid();
  ZNK_setallocid("Gameloop_Shutdown");
  CUIManager::m_pUIManager->Shutdown();
  g_LoopState = LOOPSTATE_SHUTDOWN;
  WaitScreen();
  WaitScreen();
  g_LoopState = LOOPSTATE_SHUTDOWN;
  GameplayStatManager::Shutdown();
  PlayerSquad::Shutdown();
  GameLoop_Call("Dornal::Anim::Control::RagdollControlInfo::Shutdown",
                Dornal::Anim::Control::RagdollControlInfo::Shutdown);
  StreamManager::Shutdown();
  GameLoop_Call("CWeapon::Shutdown", CWeapon::Shutdown);
  System::Registry::Manager::Shutdown();
  CSimNodeFactory::Shutdown();
  CDestructorQueue::Reset();
  CLight::ResetClass();
  CAnimLightManager::Shutdown();
  CHeadsUpDisplay::ShutdownClass();
  GameLoop_Call("CCharacterObject::Shutdown", CCharacterObject::Shutdown);
  WeatherManager::Shutdown();
  CScene::Shutdown();
  // Comes after CScene::Shutdown, during which the scene still holds the sky box; its pointer is
  // then cleared so that it does not outlive the instance.
  CSkyBox::DestroyInstance();
  CScene::SetSkyBox(nullptr);  // the scene keeps its sky box through its shutdown
  delete g_pWorld;
  g_pWorld = nullptr;
  g_GameSettings.SetMPLevelObjectiveType(0);
  GameLoop_Call("LocomotionBank::Shutdown", LocomotionBank::Shutdown);
  AnimObjectFactoryPrivate::Shutdown();
  GameLoop_Call("LODManager::Shutdown", LODManager::Shutdown);
  GameLoop_Call("VehicleFactory::Shutdown", VehicleFactory::Shutdown);
  GameLoop_Call("CProjectileBullet::DeInitTracerTexture", CProjectileBullet::DeInitTracerTexture);
  GameLoop_Call("CProjectileBullet::ResetHandler", CProjectileBullet::ResetHandler);
  GameLoop_Call("CBulletFactory::Shutdown", [] { g_BulletFactory.Shutdown(); });
  PlayerArms::ShutdownHandler();
  CDestructorQueue::Reset();
  GameLoop_Call("CWeaponFactory::Shutdown", CWeaponFactory::Shutdown);
  SmartObject::Manager::Shutdown();
  GameLoop_Call("StaticObjectFactory::Shutdown", StaticObjectFactory::Shutdown);
  RenderNodeFactory::Shutdown();
  CDecalManager::Shutdown();
  CStripManager::Shutdown();
  CGlare::Shutdown();
  CProjector::Shutdown();
  CPSManager::Reset();
  CPSManager::Shutdown();
  PlayerWeaponObject::Shutdown();
  CBillboardManager::Shutdown();
  Level::Reset();
  g_inputMgr.Unload();
  MeshActor::Manager::Shutdown();  // its actors play the level's gags and show its meshes
  CScriptedGag::ShutdownGagActions();
  CPostFilterManager::Shutdown();
  CStaticMesh::UnRegisterAllTextures();
  SharedTextures::GetSingleton().UnregisterTextures();
  GameLoop_Call("Dornal::Character::Animation::Shutdown", Dornal::Character::Animation::Shutdown);
  GameLoop_Call("Dornal::Character::Skeleton::Shutdown", Dornal::Character::Skeleton::Shutdown);
  GameLoop_Call("Dornal::Anim::Pose::TaskFactory::Shutdown", Dornal::Anim::Pose::TaskFactory::Shutdown);
  GameLoop_Call("RTRMotionGraph::Shutdown", RTRMotionGraph::Shutdown);
  Dornal::QelGLLoader::Shutdown();
  CLoadSaveMgr::Shutdown();
  BSUtilShutdownScriptingSystem();
  AI::GlobalAI::Shutdown();
  ResetProximityManagement();
  g_PauseScreen.Shutdown();
  Sound_CloseLevelStreamsAndObjects();
  Physics::StaticObject::CollisionDefinition::Shutdown();
  Physics::Character::CollisionDefinition::ShutdownClass();
  // The collision definitions go before the physics world, and the physics base waits for
  // ShutdownPhysKitBase near the end. InitPhysKitBase is the first system Gameloop_Startup brings
  // up, so it is among the last taken down.
  ReleasePhysKitWorld();
  MotionData::Shutdown();
  Loading::ResourceManager::DefaultType::Shutdown();
  CFont::Shutdown();
  CSprite::Shutdown();
  PauseTransitionObject::Shutdown();
  SubtitleHandler::ShutdownSubtitles();
  TLT_Shutdown();
  System::StringTable::Shutdown();
  System::AssetTable::Shutdown();
  CDestructorQueue::Reset();
  if (Multiplayer()) {
    MultiPlayerSpawnManager::ShutdownClass();
    MultiPlayerObjectivesMgr::ShutdownClass();
  }
  BombSiteFactory::Shutdown();
  g_screen.DeleteDrawContext(g_pDrawContext);
  g_pDrawContext = nullptr;
  CameraAttachNode::Reset();
  CFontManager::Shutdown();
  CCompartment::Shutdown();
  SoundClose();
  ShutdownPhysKitBase();
  WaitScreen();
  ZNK_setallocid(allocId);
}

// One pass per level, with no exit but a stop from the frame hook. EndLevel has already chosen the
// level that the next GameLoop_InitLevel looks at, so the two must stay at opposite ends of the
// pass.
void GameLoop_Run() {
  for (;;) {
    GameLoop_InitLevel();
    GameLoop_Step("LUAInit");
    LUAInit();
    Gameloop_Startup();
    Gameloop_PreloadLevel();
    g_StaticScreen.m_mode = 0;
    g_StaticScreen.StartLoading();
    g_StaticScreen.DrawScreens();
    g_GameSettings.PerformLevelReset();
    // Requests left from the last level are cleared before loading, so that one made during
    // loading lasts until PlayLevel's loop tests it.
    Flow().m_changeLevel = 0;
    Flow().SetLevelFinished(false);
    Level* level = Levels().GetCurrentLevel();
    GameLoop_NoteLevelLoading(level ? level->m_name : nullptr);
    if (!LevelExistsOnCurrentDisc(level)) {
      ReportLevelNotOnDisc(level);
      SwapDiscs(GCSWAP_WAIT);
    }
    Gameloop_LoadLevel(&g_StaticScreen);
    g_StaticScreen.StopLoading();
    // A load is noted as either failed or entered; with no level selected neither note is made.
    if (level && Gameloop_LoadLevelFailed()) GameLoop_NoteLevelFailed(level->m_name);
    if (level && !Gameloop_LoadLevelFailed()) GameLoop_NoteLevelEntered(level->m_name);
    if (QrvLoader::Instance()->m_gameDataValid == 1) {
      CLoadSaveMgr::GetSingleton();  // makes the save layer
      g_hMemoryCard->OnStartup_RebootVersion();
    }
    // Save point 0 restores nothing. For another one the serialized data is put back after loading
    // and before the first frame.
    if (g_GameSettings.GetCurrentSavePointID() != 0) g_GameSettings.RestoreSerializedData();
    Gameloop_Level_Prologue();
    // Frame counters start with the level.
    g_logicalFrameNum = 0;
    g_GameTicks = 0.0f;
    if (!PlayLevel()) return;
    EndLevel();
  }
}
