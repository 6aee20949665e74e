#include "game_logic/levelload.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "ai/globalai.h"
#include "ai/runtimerig.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/playerstart.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "anim/rtrmotiongraph.h"
#include "character/animationbank.h"
#include "compartment/worldobject.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/projector.h"
#include "display/screen.h"
#include "display/screenqelgl.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/gameloop_host.h"
#include "game_logic/gameloop_local.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/levelfileloader_local.h"
#include "game_logic/mputilities.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gamescripts/ammocountstore.h"
#include "gfx/billboardmanager.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/decalmanager.h"
#include "gfx/fog.h"
#include "gfx/font.h"
#include "gfx/glare.h"
#include "gfx/grain.h"
#include "gfx/postfiltermanager.h"
#include "gfx/psmanager.h"
#include "gfx/shadowmanager.h"
#include "gfx/sprite.h"
#include "gfx/stripmanager.h"
#include "gfx/weathermanager.h"
#include "gfxlib/qelglloader.h"
#include "input/inputmanager.h"
#include "input/playercontroller.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/animobjectfactoryprivate.h"
#include "object/characterobject.h"
#include "object/lodmanager.h"
#include "object/meshactormanager.h"
#include "object/staticobjectfactory.h"
#include "object/vehicle.h"
#include "object/vehiclefactory.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "savegame/loadsavemgr.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "scene/simnodefactory.h"
#include "scene/skybox.h"
#include "shell/movieplayer.h"
#include "shell/staticscreen.h"
#include "smart_object/smartobjectmanager.h"
#include "sound/soundbanks.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "userinterface/fontmanager.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"
#include "userinterface/subtitlehandler.h"
#include "userinterface/vyx/uimanager.h"
#include "weapons/bulletfactory.h"
#include "weapons/weaponfactory.h"

GameLoopLoad g_GameLoop;
QelGL::GouraudVertex g_mpVPHorizGapVertices[4];
QelGL::GouraudVertex g_mpVPVertGapVertices[4];
int32_t g_iCurrentProgressSection = 0;
float g_fSectionCompletePercent = 0.0f;

namespace {

constexpr uint32_t kLevelStartMessage = 0x25e5f251;  // "LevelStart"
constexpr uint32_t kPlayersCreatedMessage = 0x43e125ff;
constexpr float kPlayerNear = 0.4f;
constexpr float kPlayerFar = 200.0f;
constexpr float kPlayerHalfFov = 0.6108653f;  // 35 degrees
constexpr float kLevelNear = 0.05f;
constexpr float kPercent = 0.01f;
constexpr uint16_t kHudOption = 0x0800;  // of the profile's option bits
constexpr int kStreamPriority = 100;
constexpr float kSectionWeight = 0.0625f;  // 16 sections fill the bar
constexpr float kCreepTicks = 120.0f;
constexpr float kCreepStep = 0.1f;
constexpr int kJobPriority = -3;
// The input events that stop a skippable movie (Start and A in the built-in key maps).
constexpr int kSkipMovieStart = 137;
constexpr int kSkipMovieA = 144;

float s_creepTicks = 0.0f;
// Both threads report progress; the bookkeeping is one unit.
std::mutex s_progressLock;

// The foreground step's resource stream.
FILEHANDLE s_streamFile = nullptr;
Velmora::ResourceManager::StreamInstance* s_stream = nullptr;
int32_t s_streamSize = 0;

using RM = Velmora::ResourceManager;

Level* CurrentLevel() { return Game::s_Game.GetLevelInfo().GetCurrentLevel(); }
bool Multiplayer() { return g_GameSettings.IsMultiplayer(); }

int32_t LoadState() { return g_GameLoop.m_loadState.load(std::memory_order_acquire); }

void SetLoadState(int32_t state) {
  SysPrintMsg("LoadLevel: load state %d\n", state);
  g_GameLoop.m_loadState.store(state, std::memory_order_release);
}

// Runs the phase at the position (on the thread its flag names), then moves the position on:
// the other thread sees the position change only after the phase has returned.
void RunFixup(int32_t position) {
  const FixupCallback& entry = g_FixupCallbacks[position];
  SysPrintMsg("LoadLevel: fix-up phase %d \"%s\"\n", position, entry.m_name ? entry.m_name : "");
  Gameloop_UpdateProgress(nullptr, -1.0f);
  const char* allocId = ZNK_getallocid();
  if (entry.m_name) {
    Gameloop_UpdateProgress(entry.m_name, -1.0f);
    ZNK_setallocid(entry.m_name);
  }
  if (entry.m_function) entry.m_function();
  ZNK_setallocid(allocId);
  g_GameLoop.m_fixupPos.store(position + 1, std::memory_order_release);
}

// --- The fix-up phases. The services of these phases that have no per-level start of their
// own yet are set up by their class initialisers at start-up.

void Gameloop_LoadLevel_Fixup_Phase02() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase02");
  System::Registry::Manager::Startup();
  CDecalManager::Init();
  CSprite::Startup();
  CFont::Startup();
  Loading::ResourceManager::DefaultType::Startup();
  GameLoop_Call("RTRMotionGraph::Init", RTRMotionGraph::Init);
  g_PauseScreen.Init();
}

// The level's physics world: Z is up; the broad phase covers 2,500 units each way.
void CreateLevelPhysicsWorld() { CreatePhysKitWorld(Physics::LevelWorldCinfo()); }

void Gameloop_LoadLevel_Fixup_Phase03() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase03");
  CreateLevelPhysicsWorld();
  // The object definitions read from the stream are sorted and their pools made.
  GameLoop_Call("AnimObjectFactoryPrivate::Init", AnimObjectFactoryPrivate::Init);
  GameLoop_Call("StaticObjectFactory::Init", StaticObjectFactory::Init);
  GameLoop_Call("CVehicle::Reset", CVehicle::Reset);
  GameLoop_Call("AmmoCountStore::Reset", AmmoCountStore::Reset);
  GameLoop_Call("VehicleFactory::Startup", VehicleFactory::Startup);
  GameLoop_Call("LODManager::Init", LODManager::Init);
  GameLoop_Call("MeshActor::Manager::PostInit", MeshActor::Manager::PostInit);
  // The level data sizes the render-node pools before any object takes a node.
  RenderNodeFactory::Init();
  Dornal::QelGLLoader::ReleaseDynamicLoaders();
  CSimNodeFactory::RegisterAssets();
  SmartObject::Manager::Init();
  GameplayStatManager::Startup();
  // The level data sizes the pool the vehicles' tyre and track marks share.
  CStripManager::GetSingleton().Init();
  // Before the placed objects are made: their property handlers file the light definitions and
  // place billboards.
  CAnimLightManager::Init();
  CBillboardManager::Init();
}

void Gameloop_LoadLevel_Fixup_Phase04() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase04");
  GameLoop_Call("CPSManager::Startup", CPSManager::Startup);
  WeatherManager::Startup();
  GameLoop_Call("CCharacterObject::Startup", CCharacterObject::Startup);
  CProjector::FixupData();
  CGlare::Init();
  CDecalManager::GetSingleton();
  CPostFilterManager::Init();
  CPostFilterManager::AddPostFilter(CBloomFilter::GetSingleton(), CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(CBlurFilter::GetSingleton(), CPostFilterManager::BEFORE_WEAPON);
  CPostFilterManager::AddPostFilter(CGrain::GetSingleton(), CPostFilterManager::AFTER_WEAPON);
  CShadowManager::GetSingleton();
}

void Gameloop_LoadLevel_Fixup_Phase05() { GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase05"); }

void Gameloop_LoadLevel_Fixup_Phase08() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase08");
  CScene::SetSkyBox(CSkyBox::CreateInstance(&g_screen));
}

// Every static mesh of the level is fixed up by now: the relocation tables are not needed again.
void Gameloop_LoadLevel_Fixup_Phase09() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase09");
  CStaticMesh::UnloadRelocationFile();
}

// The level's animation bank, restored in place where its level data left it; a level without
// one, or whose bank is refused, plays no animation by name.
void Gameloop_LoadLevel_Fixup_Animation() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Animation");
  const Level::LevelSpecificData* data = Level::GetLevelData();
  const AssetRef bank = data ? data->m_animationBank : AssetRef{};
  Dornal::Character::AnimationBank::g_pBank =
      bank.data ? Dornal::Character::AnimationBank::Load(bank.data, bank.size) : nullptr;
  if (const Dornal::Character::AnimationBank* loaded = Dornal::Character::AnimationBank::g_pBank)
    SysPrintMsg("LoadLevel: %u animations in the level's bank\n", loaded->GetCount());
}

void Gameloop_LoadLevel_Fixup_Phase06() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase06");
  AI::GlobalAI::Startup();
  GameLoop_Call("CWeaponFactory::Init", CWeaponFactory::Init);
  GameLoop_Call("CBulletFactory::Init", [] { g_BulletFactory.Init(); });
  CScriptedGag::InitGagActions();
  if (!BSUtilInitScriptingSystem(false)) {
    // No scripting memory: the level cannot run its objects, so the load ends as failed.
    SysPrintError("LoadLevel: ERROR: the scripting system could not start\n");
    g_GameLoop.m_failed.store(true, std::memory_order_release);
    return;
  }
  // After the property block has brought the navigation areas the rigs are filed in, and before
  // the objects that copy rig collections start.
  AI::RuntimeRig::RigManager::Startup();
  BSUtilSetScriptingSystemState(2);
  Gameloop_StartTriggers();
  SmartObject::Manager::UpdateInstances();
}

// The single player's avatar, made at its spawn point so that the world streams around it,
// with its pad's controller, and the camera it is seen through on the full screen.
void CreateSinglePlayer() {
  auto* player = new PlayerSP;
  player->SetPlayerIndex(0);
  player->SetCameraIndex(CScene::GetNumCameras());
  player->Init_Create(0);
  player->AddController(new CPlayerController(0));
  auto* camera = new CCamera;
  camera->Initialize(0);
  // The view is player 0's: what is drawn only in its owner's view (the arms, the weapon and
  // their effects) shows in it.
  camera->m_playerIndex = 0;
  camera->m_near = kPlayerNear;
  camera->m_far = kPlayerFar;
  player->SetCamera(camera);
  // The view goes where the player goes, starting at its spawn point.
  CMatrix atPlayer;
  camera->Attach(*player, InheritFromParent::POSITION_AND_ORIENTATION, atPlayer.GetSlot(0));
  camera->CalculateAndSetPerspective(kPlayerHalfFov);
  CScene::AddAvatar(player);
  CScene::AddCamera(camera);
  g_bDrawHUD = (g_GameSettings.GetProfile()->m_optionBits & kHudOption) ? 1 : 0;
}

// One avatar per player slot, set up by the multiplayer round; a lone player's view takes the
// full screen.
void CreateMultiplayers() {
  const int players = g_GameSettings.GetNumPlayers();
  for (int slot = 0; slot < players; ++slot) {
    auto* player = new PlayerMP;
    MPUtilities::InitializeAvatar(player, slot);
    player->SetCameraIndex(CScene::GetNumCameras() - 1);
    // The class chosen in the menus, before the body pair is made for it; the weapons it brings
    // come with the game's start.
    player->SetCurrentMPClass(g_GameSettings.Core()->m_slots[slot & 3].m_class, false);
    // The player's own creation step: its spawn point, collision and the hearing volume that
    // hears bullets fly by.
    player->Init_Create(GetPlayerSpawnPointId(player));
    CScene::AddAvatar(player);
  }
  if (players > 1) {
    CHeadsUpDisplay::InitMPGlobalHUD();
  } else if (players == 1) {
    if (CCamera* camera = CScene::GetCamera(0)) camera->m_viewportIndex = 0;
  }
  BSSendMessageToGroup(kPlayersCreatedMessage, 0, nullptr, nullptr, nullptr, nullptr);
}

void Gameloop_LoadLevel_Fixup_Phase07() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase07");
  // The players of this level play with the cheats the profile has on now.
  g_GameSettings.InitCheatsFromOptions();
  PlayerSquad::Startup();
  WarnWithoutPlayerTuningObject();
  if (Multiplayer()) {
    CreateMultiplayers();
  } else {
    CreateSinglePlayer();
  }
}

void Gameloop_LoadLevel_Fixup_Phase10() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase10");
  LoadLevelSettings();
  Gameloop_AcquireCompartments(false);
  CScene::SetWorld(g_pWorld);
}

void Gameloop_LoadLevel_Fixup_Phase11() {
  GameLoop_Step("Gameloop_LoadLevel_Fixup_Phase11");
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    if (Player* player = CScene::GetAvatarPlayer(i)) player->Init_GameStart();
  }
}

// --- Foreground steps by load state.

void OpenStream() {
  const Level* level = CurrentLevel();
  char path[512];
  std::snprintf(path, sizeof path, "%s/%s", level && level->GetDataPath() ? level->GetDataPath() : "", "level_a.str");
  s_streamFile = DornalFileSystem::File_Open(path, 1, kStreamPriority);
  s_stream = s_streamFile ? RM::ProcessStream(s_streamFile) : nullptr;
  s_streamSize = 0;
  if (!s_stream) {
    // Nothing would ever be parsed: the load ends here rather than waiting behind the
    // loading screen for good.
    SysPrintError("LoadLevel: ERROR: cannot open the level's resource stream \"%s\"\n", path);
    g_GameLoop.m_failed.store(true, std::memory_order_release);
    SetLoadState(LOADSTATE_DONE);
    return;
  }
  SetLoadState(LOADSTATE_PARSE_STREAM);
}

const char* StreamSection(float ratio) {
  if (ratio > 0.75f) return "ResMgr: Stage01";
  if (ratio > 0.5f) return "ResMgr: Stage02";
  if (ratio > 0.25f) return "ResMgr: Stage03";
  return "ResMgr: Stage04";
}

void ParseStream() {
  if (!s_stream) return;
  if (RM::IsComplete(*s_stream)) {
    // The level goes on with the resources read before the fault, as the console's would.
    if (RM::HasFailed(*s_stream)) SysPrintError("LoadLevel: ERROR: the level's resource stream is malformed\n");
    Gameloop_UpdateProgress("ResMgr: Stage04", 1.0f);
    SetLoadState(LOADSTATE_FIXUP);
    RM::Terminate(*s_stream);
    s_stream = nullptr;
    DornalFileSystem::File_Close(s_streamFile, kStreamPriority);
    s_streamFile = nullptr;
    return;
  }
  RM::ReadStream(*s_stream);
  if (s_streamSize <= 0) {
    s_streamSize = RM::GetBytesRemaining(*s_stream);
    return;
  }
  const float ratio = float(RM::GetBytesRemaining(*s_stream)) / float(s_streamSize);
  Gameloop_UpdateProgress(StreamSection(ratio), 1.0f - ratio);
}

void StepFixups() {
  THREAD_yield(1);
  const int32_t position = g_GameLoop.m_fixupPos.load(std::memory_order_acquire);
  if (position >= NUM_FIXUP_PHASES) {
    SetLoadState(LOADSTATE_COMPARTMENTS);
    return;
  }
  if (!g_FixupCallbacks[position].m_background) RunFixup(position);
  Gameloop_UpdateProgress(nullptr, -1.0f);
}

int DetailCells() { return int(g_pWorld->GetAcquiredDetails().size()); }

void StepCompartments() {
  if (g_pWorld && g_pWorld->GetNumPendingAcquireRequests() > 0) {
    g_pWorld->BeginUpdate(1.0f);
    Gameloop_UpdateProgress("Compartments", -1.0f);
    return;
  }
  const Level* level = CurrentLevel();
  if (g_pWorld && !g_pWorld->GetBaseCompartment() && level && level->GetID() != LEVEL_SHELL_ID) {
    SysPrintError("LoadLevel: ERROR: the level's world has no base compartment\n");
  } else if (g_pWorld) {
    SysPrintMsg("LoadLevel: world with %s base compartment and %d detail cells\n",
                g_pWorld->GetBaseCompartment() ? "its" : "no", DetailCells());
  }
  SetLoadState(LOADSTATE_DONE);
}

constexpr unsigned kGapColour = 0x000000ff;  // opaque black

// One gap quad over the rectangle given as left, top, right, bottom.
void SetGapQuad(QelGL::GouraudVertex* quad, int left, int top, int right, int bottom) {
  quad[0] = {float(left), float(top), 0.0f, kGapColour};
  quad[1] = {float(right), float(top), 0.0f, kGapColour};
  quad[2] = {float(right), float(bottom), 0.0f, kGapColour};
  quad[3] = {float(left), float(bottom), 0.0f, kGapColour};
}

// Fills one viewport from a rectangle given as left, top, right, bottom.
void SetRect(CViewport& viewport, int left, int top, int right, int bottom) {
  viewport.SetRect(float(left), float(top), float(right), float(bottom));
}

// A slot's screen position: 0 top-left, 1 top-right, 2 bottom-left, anything else bottom-right.
int SlotQuarter(int slot) {
  const int position = g_GameSettings.Core()->m_slots[slot].m_screen;
  return position >= 0 && position <= 2 ? position : 3;
}

// Each player's views by the screen positions of the player slots. Two players share the
// halves (player 0 the top or left one unless its slot's position is not below slot 1's);
// three or four take the quarters their slots name, and the quarter no one of three takes
// is viewport 11.
void AssignSplitViews() {
  const int players = g_GameSettings.GetNumPlayers();
  if (players == 2) {
    if (g_GameSettings.Core()->m_slots[0].m_screen >= g_GameSettings.Core()->m_slots[1].m_screen) {
      std::swap(g_mpViewports[1], g_mpViewports[2]);
      std::swap(g_mpViewports[3], g_mpViewports[4]);
    }
    return;
  }
  if (players != 3 && players != 4) return;
  // The quarters as the four-player views lie before the assignment.
  CViewport quarters[4];
  for (int q = 0; q < 4; ++q) quarters[q] = g_mpViewports[8 + q];
  bool taken[4] = {};
  const int base = players == 3 ? 5 : 8;
  for (int i = 0; i < players; ++i) {
    const int q = SlotQuarter(i);
    g_mpViewports[base + i] = quarters[q];
    taken[q] = true;
  }
  if (players == 3) {
    for (int q = 0; q < 4; ++q) {
      if (taken[q]) continue;
      g_mpViewports[11] = quarters[q];
      break;
    }
  }
}

}  // namespace

FixupCallback g_FixupCallbacks[NUM_FIXUP_PHASES] = {
    {1, Gameloop_LoadLevel_Fixup_Phase02, "Shell"},   {1, Gameloop_LoadLevel_Fixup_Phase03, "Objects"},
    {1, Gameloop_LoadLevel_Fixup_Phase04, "Effects"}, {1, Gameloop_LoadLevel_Fixup_Phase05, "Weapons"},
    {1, Gameloop_LoadLevel_Fixup_Phase08, "Skybox"},  {1, Gameloop_LoadLevel_Fixup_Phase09, "Unload Relocation"},
    {1, Gameloop_LoadLevel_Fixup_Animation, nullptr}, {1, Gameloop_LoadLevel_Fixup_Phase06, "AI"},
    {1, Gameloop_LoadLevel_Fixup_Phase07, "Player"},  {1, Gameloop_LoadLevel_Fixup_Phase10, "World"},
    {1, Gameloop_LoadLevel_Fixup_Phase11, nullptr},
};

void Gameloop_UpdateProgress(const char* name, float fraction) {
  std::lock_guard<std::mutex> lock(s_progressLock);
  if (name && name != g_GameLoop.m_section) {
    g_GameLoop.m_section = name;
    ++g_iCurrentProgressSection;
    g_fSectionCompletePercent = 0.0f;
  }
  const bool exact = fraction >= 0.0f && fraction <= 1.0f;
  float step = 0.0f;
  if (exact) {
    step = fraction - g_fSectionCompletePercent;
  } else {
    s_creepTicks += g_frameDel;
    if (s_creepTicks > kCreepTicks) {
      s_creepTicks = 0.0f;
      step = kCreepStep;
    }
  }
  if (g_fSectionCompletePercent >= 1.0f) return;
  const float before = g_fSectionCompletePercent;
  if (step >= kCreepStep) {
    g_fSectionCompletePercent = std::min(1.0f, g_fSectionCompletePercent + step);
  } else if (fraction >= 1.0f) {
    g_fSectionCompletePercent = 1.0f;
  }
  if (g_fSectionCompletePercent != before) {
    g_GameLoop.m_progress.store((float(g_iCurrentProgressSection) + g_fSectionCompletePercent) * kSectionWeight,
                                std::memory_order_relaxed);
  }
}

void Gameloop_ResetProgress() {
  std::lock_guard<std::mutex> lock(s_progressLock);
  g_iCurrentProgressSection = 0;
  g_fSectionCompletePercent = 0.0f;
  // Ticks gathered toward a creep step belong to the load they were counted in.
  s_creepTicks = 0.0f;
}

void LoadLevelPlayMovie_ForegroundThread() {
  switch (LoadState()) {
    case LOADSTATE_BEGIN_ASYNC:
      TLT_Init();
      TLT_Async_Start();
      SetLoadState(LOADSTATE_ASYNC);
      break;
    case LOADSTATE_ASYNC:
      Gameloop_UpdateProgress(TLT_Async_CurrentFilename(), -1.0f);
      if (TLT_Async_Load() == 0) SetLoadState(LOADSTATE_OPEN_STREAM);
      break;
    case LOADSTATE_OPEN_STREAM:
      OpenStream();
      break;
    case LOADSTATE_PARSE_STREAM:
      ParseStream();
      break;
    case LOADSTATE_FIXUP:
      StepFixups();
      break;
    case LOADSTATE_COMPARTMENTS:
      StepCompartments();
      break;
    case LOADSTATE_DONE:
      break;
    default:
      SetLoadState(LOADSTATE_BEGIN_ASYNC);
      break;
  }
}

void LoadLevelPlayMovie_BackgroundThread(ThreadJob& /*job*/) {
  for (;;) {
    const int32_t state = LoadState();
    if (state == LOADSTATE_DONE) return;
    if (state != LOADSTATE_FIXUP) {
      THREAD_yieldticks(20);
      continue;
    }
    const int32_t position = g_GameLoop.m_fixupPos.load(std::memory_order_acquire);
    if (position < NUM_FIXUP_PHASES && g_FixupCallbacks[position].m_background) RunFixup(position);
    THREAD_yieldticks(1);
  }
}

void Gameloop_WaitLoadLevelDone(CStaticScreen* screen, bool drawScreens, void* /*heap*/, int /*heapSize*/) {
  if (LoadState() != LOADSTATE_DONE && drawScreens) screen->DrawScreens();
  int passes = 0;
  while (LoadState() != LOADSTATE_DONE) {
    UpdateVANT();
    THREAD_yield(0);
    LoadLevelPlayMovie_ForegroundThread();
    if (passes > 5) {
      screen->DrawLoadingProgress(g_GameLoop.m_progress.load(std::memory_order_relaxed));
      passes = 0;
    }
    ++passes;
  }
  screen->ReturnAnyBorrowedMemory();
}

bool Gameloop_LoadLevelFailed() { return g_GameLoop.m_failed.load(std::memory_order_acquire); }

void Gameloop_SetupViewports() {
  const int w = CScreen::m_sWidth;
  const int h = CScreen::m_sHeight;
  g_globalViewport = CViewport(0.0f, 0.0f, float(w), float(h), 0);
  g_viewport = &g_globalViewport;
  // Full, two halves each way, then the four quarters for three players and for four.
  SetRect(g_mpViewports[0], 0, 0, w, h);
  SetRect(g_mpViewports[1], 0, 0, w, h / 2 - 1);
  SetRect(g_mpViewports[2], 0, h / 2 + 1, w, h);
  SetRect(g_mpViewports[3], 0, 0, w / 2 - 1, h);
  SetRect(g_mpViewports[4], w / 2 + 1, 0, w, h);
  for (int base : {5, 8}) {
    SetRect(g_mpViewports[base + 0], 0, 0, w / 2 - 1, h / 2 - 1);
    SetRect(g_mpViewports[base + 1], w / 2 + 1, 0, w, h / 2 - 1);
    SetRect(g_mpViewports[base + 2], 0, h / 2 + 1, w / 2 - 1, h);
  }
  SetRect(g_mpViewports[11], w / 2 + 1, h / 2 + 1, w, h);
  SetGapQuad(g_mpVPHorizGapVertices, 0, h / 2 - 1, w, h / 2 + 1);
  SetGapQuad(g_mpVPVertGapVertices, w / 2 - 1, 0, w / 2 + 1, h);
  AssignSplitViews();
  // The slots keep their numbers whichever rectangle the players' positions gave them.
  for (int slot = 0; slot < CViewport::kNumSlots; ++slot) g_mpViewports[slot].m_index = slot;
}

// Each player slot's pad and configured key map in a multiplayer game (or when the slots
// were set up for a single player); otherwise the single player on the locked port, if any.
void Gameloop_SetupControllers() {
  SCoreGameSettings* core = g_GameSettings.Core();
  if (Multiplayer() || (core->m_gameFlags & SCoreGameSettings::kClearedByReset)) {
    const int players = std::min(g_GameSettings.GetNumPlayers(), int(CInputManager::kNumPads));
    for (int i = 0; i < players; ++i) {
      g_inputMgr.SetController(i, core->m_slots[i].m_pad);
      g_inputMgr.SetKeymap(i, g_config_keymap[i]);
    }
    return;
  }
  if (core->m_lockedPad != SCoreGameSettings::kNoLockedPad) {
    g_inputMgr.SetSPLockedPort(core->m_lockedPad);
    g_inputMgr.SetKeymap(0, g_keymap);
  }
}

void Gameloop_AcquireCompartments(bool /*restart*/) {
  if (!g_pWorld) return;
  CVector3 position(0.0f, 0.0f, 0.0f);
  if (Multiplayer()) {
    g_pWorld->AcquireCompartmentsAsync(CWorldObject::ACQUIRE_BASE, position);
    return;
  }
  if (const SceneNode* avatar = CScene::GetAvatarNode(0)) {
    const CMatrix& world = avatar->GetTMLocalToWorld();
    position = CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
  }
  g_pWorld->AcquireCompartmentsAsync(
      CWorldObject::ACQUIRE_BASE | CWorldObject::ACQUIRE_CENTRE | CWorldObject::ACQUIRE_RING3, position);
}

void LoadLevelSettings() {
  const Level::LevelSpecificData* data = Level::GetLevelData();
  if (data) {
    // Every view sees as far as the level reaches.
    for (int i = 0; i < CScene::GetNumCameras(); ++i) {
      if (CCamera* camera = CScene::GetCamera(i)) {
        camera->m_near = kLevelNear;
        camera->m_far = data->m_farClip;
        camera->MarkProjectionStale();
      }
    }
  }
  CFog::Disable();
  if (!data) return;
  // All four fogs take the level's: opaque colour, range, and the densities from percentages.
  for (CFog& fog : g_fog) {
    fog.SetColor(CColor{uint8_t(data->m_fogColorR), uint8_t(data->m_fogColorG), uint8_t(data->m_fogColorB), 255});
    fog.SetStart(data->m_fogStart);
    fog.SetEnd(data->m_fogEnd);
    fog.m_nearDensity = data->m_field19 * kPercent;
    fog.m_farDensity = data->m_field20 * kPercent;
  }
  g_screen.SetClearColor(
      CColor{uint8_t(data->m_backgroundR), uint8_t(data->m_backgroundG), uint8_t(data->m_backgroundB), 255});
}

void Gameloop_StartTriggers() {
  TriggerObject* end = GetTriggersEnd();
  for (TriggerObject* t = GetTriggersBegin(); t && t != end; ++t) {
    if (t->GetBSObject() && TriggerObject::IsValidClassName(t->GetScript())) {
      BSObjectTriggerEvent(t->GetBSObject(), 1, nullptr, nullptr);
    }
  }
}

bool MovieCallBack(CMoviePlayer* player) {
  if (!player->IsSkippable()) return true;
  g_inputMgr.Update(1.0f);
  if (g_inputMgr.GetNumDevices() == 0) g_inputMgr.CheckControllers(false);
  for (int device = 0; device < g_inputMgr.GetNumDevices(); ++device) {
    if (g_inputMgr.GetValue(device, kSkipMovieStart, 0, 0) || g_inputMgr.GetValue(device, kSkipMovieA, 0, 0))
      return false;
  }
  return true;
}

// A level that could not be loaded ends at once, and the level loop goes back to the front
// end. The front end itself has nowhere further back to go: it runs with what it has.
void Gameloop_ReturnToFrontEnd() {
  const Level* level = CurrentLevel();
  if (!level || level->GetID() == LEVEL_SHELL_ID) return;
  SysPrintError("LoadLevel: level %s was not loaded; back to the front end\n", level->m_name ? level->m_name : "?");
  g_GameSettings.SetMultiplayer(false);
  g_GameSettings.m_nextLevelId = LEVEL_SHELL_ID;
  Game::s_Game.GetGameFlow().m_changeLevel = 1;
}

namespace {

constexpr int kMovieMemory = 3600000;

// The first mission of the first campaign plays its intro unskippable until it was finished.
bool IntroMayBeSkipped() {
  int campaign = -1;
  int mission = -1;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
  if (campaign != 0 || mission != 0 || g_GameSettings.GetIndexIntoFinishedLevelData(0, 0) == -1) return true;
  const SFinishedLevelData* record = g_GameSettings.GetFinishedLevelDataFromProfile(0, 0);
  if (!record) return true;
  return record->IsCompleted();
}

// Memory lent by the world for the movies; null when the world cannot lend it.
uint8_t* BorrowMovieMemory() {
  if (!g_pWorld) return nullptr;
  BorrowMemToken token = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, kMovieMemory);
  return token.FinalizeMemoryAcquire() ? token.GetBorrowedMem() : nullptr;
}

void Play(CMoviePlayer& player, uint8_t* memory) {
  SysPrintMsg("LoadLevel: movie \"%s\"\n", player.GetMovieFilename());
  player.PlayMovie(memory, kMovieMemory, MovieCallBack);
}

// Both movies play in the one block the world lends; without a first movie nothing is
// borrowed, and without the loan neither plays.
void PlayLevelMovies() {
  const Level* level = CurrentLevel();
  CMoviePlayer player;
  player.SetMovieFilename(level ? level->m_movies.GetIntroMovieName() : nullptr);
  if (!IntroMayBeSkipped()) player.SetSkippable(false);
  if (!player.HasMovie()) return;
  uint8_t* memory = BorrowMovieMemory();
  if (memory) Play(player, memory);
  player.SetMovieFilename(level->m_movies.GetOuttroMovieName());
  player.SetSkippable(true);
  if (memory && player.HasMovie()) Play(player, memory);
  if (g_pWorld) g_pWorld->ReturnBorrowedMemory();
  WaitForCompartmentsToLoad();
  if (g_pWorld) SysPrintMsg("LoadLevel: after the movies the world has %d detail cells\n", DetailCells());
  g_inputMgr.Reset();
}

}  // namespace

void Gameloop_LoadLevelPlayIntroMovie(CStaticScreen* screen) {
  if (Game::s_Game.Add(LoadLevelPlayMovie_BackgroundThread, nullptr, kJobPriority) != 0) {
    // Without the job the fix-up phases would never run and the load would wait for good.
    SysPrintError("LoadLevel: ERROR: the fix-up job cannot be queued\n");
    g_GameLoop.m_failed.store(true, std::memory_order_release);
    SetLoadState(LOADSTATE_DONE);
  }
  // From a save point the level starts without its movies.
  if (g_GameSettings.GetCurrentSavePointID() != 0) {
    Gameloop_WaitLoadLevelDone(screen, true, nullptr, 0);
    return;
  }
  Gameloop_WaitLoadLevelDone(screen, false, nullptr, 0);
  if (!Gameloop_LoadLevelFailed()) PlayLevelMovies();
}

void Gameloop_LoadLevel(CStaticScreen* screen) {
  GameLoop_Step("Gameloop_LoadLevel");
  const char* allocId = ZNK_getallocid();
  ZNK_setallocid("Gameloop_LoadLevel");
  System::StringTable::LoadLexoraStringTables(System::StringTable::LOAD_IF_CHANGED);
  SoundInitMem();
  SoundInit(g_GameSettings.GetSoundModeValue());
  Gameloop_SetupViewports();
  if (!g_pDrawContext) g_pDrawContext = g_screen.NewDrawContext(*GetGlobalCamera(), *g_viewport);
  CFontManager::Init();
  SubtitleHandler::StartupSubtitles();
  CLoadSaveMgr::SetLanguageForMultiLangLOCFiles();
  Gameloop_SetupControllers();
  g_GameLoop.m_fixupPos.store(0, std::memory_order_release);
  g_GameLoop.m_failed.store(false, std::memory_order_release);
  SetLoadState(LOADSTATE_START);
  Gameloop_LoadLevelPlayIntroMovie(screen);
  screen->DrawLoadingProgress(1.0f);
  if (Gameloop_LoadLevelFailed()) {
    Gameloop_ReturnToFrontEnd();
  } else {
    BSSendMessageToGroup(kLevelStartMessage, 0, nullptr, nullptr, nullptr, nullptr);
  }
  g_logicalFrameNum = 0;
  g_GameTicks = 0.0f;
  if (Game::s_Game.GetGameFlow().m_inShell) {
    CUIManager::m_pUIManager->Initialize();
    CUIManager::m_pUIManager->LoadScreen("main");
  }
  ZNK_setallocid(allocId);
}
