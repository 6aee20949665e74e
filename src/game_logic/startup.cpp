/*
 * Brings the program up from its entry to the level loop. GameMain_Startup drives it: InitCORE
 * installs the hooks, then sets up the core library, the screen, the game object and its data, and
 * last runs the table of class initialisers; after that come the memory figures, the cheats and
 * the start picture. The loader's m_gameDataValid splits the path: at 1 the program resumes its
 * level and cheats, otherwise it shows the picture. The order is part of the design, because later
 * steps use the screen, settings and registries that earlier ones set up.
 */
#include "game_logic/startup.h"

#include <cmath>

#include "ai/globalai.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "anim/control/ragdollcontrolinfo.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "compartment/compartment.h"
#include "corelib/asyncfile.h"
#include "corelib/cpu.h"
#include "corelib/filesys.h"
#include "corelib/math_fun.h"
#include "corelib/mem.h"
#include "corelib/pad.h"
#include "corelib/random.h"
#include "corelib/synctask.h"
#include "corelib/thread.h"
#include "corelib/timer.h"
#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/globalcolormodifier.h"
#include "display/light.h"
#include "display/projector.h"
#include "display/screenqelgl.h"
#include "game_logic/camerahooks.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop_host.h"
#include "game_logic/gameloop_local.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/gamexml_local.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "gamescripts/gamevariables.h"
#include "gamescripts/scriptclass.h"
#include "gfx/backbuffercopy.h"
#include "gfx/billboardmanager.h"
#include "gfx/decalmanager.h"
#include "gfx/envmap.h"
#include "gfx/fader.h"
#include "gfx/fog.h"
#include "gfx/font.h"
#include "gfx/glare.h"
#include "gfx/particlesystemvolume.h"
#include "gfx/postfiltermanager.h"
#include "gfx/psmanager.h"
#include "gfx/refraction.h"
#include "gfx/sharedtextures.h"
#include "gfx/sprite.h"
#include "gfx/stripmanager.h"
#include "gfx/weathermanager.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/qelgl.h"
#include "input/inputmanager.h"
#include "loader/qrvloader.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/streammanager.h"
#include "object/animobject.h"
#include "object/animobjectfactory.h"
#include "object/characterobject.h"
#include "object/lodmanager.h"
#include "object/meshactormanager.h"
#include "object/staticobjectfactory.h"
#include "object/vehiclefactory.h"
#include "physics/characterdefinition.h"
#include "physics/physkitbase.h"
#include "physics/staticobjectdefinition.h"
#include "platform/os/os.h"
#include "player/playerarms.h"
#include "player/playersquad.h"
#include "player/playerstate.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/motiondata.h"
#include "scene/rigidrendernode.h"
#include "scene/skybox.h"
#include "scene/spriterendernode.h"
#include "shell/movieplayer.h"
#include "shell/staticscreen.h"
#include "smart_object/smartobjectmanager.h"
#include "smart_object/smartobjectregistry.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/gc/discdrive.h"
#include "system/registry.h"
#include "userinterface/fontmanager.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"

// Both figures stay 0 until the first pass through GameMain_Startup has finished InitCORE; later
// passes leave them alone.
int g_startTotalFree = 0;
int g_startLargestFree = 0;

namespace {

// Must reach QelGL before CScreen::Init, which is why InitVANT passes it on.
constexpr int kSymbolPoolDefaultSize = 512;
// Set after the first measurement, so that a second start-up does not move the baseline.
bool s_freeRecorded = false;

// Saves the thread's allocation label and sets another until the end of the scope.
class AllocId {
 public:
  // Scopes nest: InitObjectClasses runs inside InitCORE's scope, and its end puts the "InitCORE"
  // label back.
  explicit AllocId(const char* label) : m_saved(ZNK_getallocid()) { ZNK_setallocid(label); }
  ~AllocId() { ZNK_setallocid(m_saved); }

 private:
  // Only the pointer is kept, so the text behind it must outlive the scope; the labels set in
  // these functions are string literals.
  const char* m_saved;
};

// The pads on which the reset combination is watched: inside a running multiplayer level the
// pads of the player slots, else the pad locked to the single player or, outside a running
// level (and in the shell), every pad.
uint32_t WatchedPads() {
  // A level counts as running only while the shell is not up, so a shell opened over a level
  // watches every pad.
  const GameFlow& flow = Game::s_Game.GetGameFlow();
  const bool running = flow.m_inLevel && !flow.m_inShell;
  // The value 15 stands for every pad; outside a running level it replaces whatever pad the
  // settings have locked.
  uint32_t port = g_GameSettings.Byte(SETTINGS_LOCKEDPAD);
  if (!running) port = 15;
  // With no current level the multiplayer branch is skipped and the locked pad decides.
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  if (running && level && level->m_type == Level::MULTIPLAYER) {
    // One bit per pad: two slots on pads 0 and 2 give 1 | 4 = 5. A slot whose pad number is above
    // 3 adds no bit, and if no slot adds one the result is 0, so no pad is watched.
    uint32_t mask = 0;
    for (int slot = 0; slot < g_GameSettings.GetNumPlayers() && slot < 4; ++slot) {
      const int pad = g_GameSettings.GetSlotPad(slot);
      if (pad <= 3) mask |= 1u << pad;
    }
    return mask;
  }
  // Port 15 becomes the four bits 0 to 3. A single port becomes its own bit, so port 2 gives 4,
  // and any other number above 3 gives 0.
  if (port == 15) return 0xf;
  return port <= 3 ? 1u << port : 0;
}

// The disc-drive check polls the reset handling while it waits out a drive problem.
void PollReset() {
  // Does nothing unless a reset has been requested, so it can be called over and over during a
  // wait. InitVANT hands it to the disc-drive check.
  QrvLoaderGc* loader = QrvLoaderGc::InstanceGc();
  if (loader->IsResetConsoleRequested()) loader->ResetConsole();
}

}  // namespace

// Later initialisers find the registries, pools and handlers of earlier ones.
const ClassInitialiser g_classInitialisers[] = {
    {"PropertyCreationCallbackObject::InitClass", [] { PropertyCreationCallbackObject::InitClass(); }},
    {"Velmora::ResourceManager::Initialize", [] { Velmora::ResourceManager::Initialize(); }},
    {"LODManager::InitClass", [] { LODManager::InitClass(); }},
    {"Dornal::Anim::Pose::TaskFactory::InitClass", [] { Dornal::Anim::Pose::TaskFactory::InitClass(); }},
    {"RTRMotionGraph::InitClass", [] { RTRMotionGraph::InitClass(); }},
    {"Dornal::Anim::Control::RagdollControlInfo::InitClass",
     [] { Dornal::Anim::Control::RagdollControlInfo::InitClass(); }},
    {"GetGlobalCamera", [] { GetGlobalCamera(); }},
    {"CSpriteRenderNode::InitClass", [] { CSpriteRenderNode::InitClass(); }},
    {"CRigidRenderNode::InitClass", [] { CRigidRenderNode::InitClass(); }},
    {"CCharacterObject::InitClass", [] { CCharacterObject::InitClass(); }},
    {"System::AssetTable::InitClass", [] { System::AssetTable::InitClass(); }},
    {"Loading::ResourceManager::DefaultType::InitClass",
     [] {
       // The registrar follows the class's own set-up at once, so it is in place before any later
       // row of the table runs.
       Loading::ResourceManager::DefaultType::InitClass();
       Loading::ResourceManager::DefaultType::SetSharedTextureRegistrar(&SharedTextures::Registrar);
     }},
    {"MotionData::InitClass", [] { MotionData::InitClass(); }},
    {"StreamManager::InitClass", [] { StreamManager::InitClass(); }},
    {"StaticObjectFactory::InitClass", [] { StaticObjectFactory::InitClass(); }},
    {"MeshActor::Manager::InitClass", [] { MeshActor::Manager::InitClass(); }},
    {"SmartObject::Manager::InitClass", [] { SmartObject::Manager::InitClass(); }},
    {"IAnimObjectFactory::InitClass", [] { IAnimObjectFactory::InitClass(); }},
    {"PlayerWeaponObject::InitClass", [] { PlayerWeaponObject::InitClass(); }},
    {"PlayerArms::InitClass", [] { PlayerArms::InitClass(); }},
    {"CProjector::InitClass", [] { CProjector::InitClass(); }},
    {"CWeapon::InitClass", [] { CWeapon::InitClass(); }},
    {"CDecalManager::InitClass", [] { CDecalManager::InitClass(); }},
    {"CStripManager::InitClass", [] { CStripManager::InitClass(); }},
    {"GlobalColorModifier::InitClass", [] { GlobalColorModifier::InitClass(); }},
    {"CDrawContextQelGL::InitClass", [] { CDrawContextQelGL::InitClass(); }},
    {"CCamera::InitClass", [] { CCamera::InitClass(); }},
    {"CCompartment::InitClass", [] { CCompartment::InitClass(&g_screen); }},
    {"Level::InitClass", [] { Level::InitClass(); }},
    {"CStaticMesh::InitClass", [] { CStaticMesh::InitClass(&g_screen); }},
    {"CSprite::InitClass", [] { CSprite::InitClass(&g_screen); }},
    {"CAnimObject::InitClass", [] { CAnimObject::InitClass(&g_screen); }},
    {"CSkyBox::InitClass", [] { CSkyBox::InitClass(); }},
    {"CProjectileBullet::InitClass", [] { CProjectileBullet::InitClass(&g_screen); }},
    {"CThrownBullet::InitClass", [] { CThrownBullet::InitClass(); }},
    {"CPSManager::InitClass", [] { CPSManager::InitClass(&g_screen); }},
    {"CLight::InitClass", [] { CLight::InitClass(); }},
    {"CFog::InitClass", [] { CFog::InitClass(); }},
    {"CBillboardManager::InitClass", [] { CBillboardManager::InitClass(); }},
    {"SmartObject::Registry::InitClass", [] { SmartObject::Registry::InitClass(); }},
    {"CFont::InitClass", [] { CFont::InitClass(&g_screen); }},
    {"CFontManager::InitClass", [] { CFontManager::InitClass(); }},
    {"CRefraction::InitClass", [] { CRefraction::InitClass(); }},
    {"CPostFilterManager::InitClass", [] { CPostFilterManager::InitClass(); }},
    {"BackBufferCopy::InitClass", [] { BackBufferCopy::InitClass(); }},
    {"CEnvmap::InitClass", [] { CEnvmap::InitClass(); }},
    {"CFader::InitClass", [] { CFader::InitClass(); }},
    {"Physics::Character::CollisionDefinition::InitClass",
     [] { Physics::Character::CollisionDefinition::InitClass(); }},
    {"Physics::StaticObject::CollisionDefinition::InitClass",
     [] { Physics::StaticObject::CollisionDefinition::InitClass(); }},
    {"CDestructorQueue::InitClass", [] { CDestructorQueue::InitClass(); }},
    {"CHeadsUpDisplay::InitClass", [] { CHeadsUpDisplay::InitClass(); }},
    {"CGlare::InitClass", [] { CGlare::InitClass(); }},
    {"VehicleFactory::InitClass", [] { VehicleFactory::InitClass(); }},
    {"AI::GlobalAI::InitClass", [] { AI::GlobalAI::InitClass(); }},
    {"GameplayStatManager::InitClass", [] { GameplayStatManager::InitClass(); }},
    {"WeatherManager::InitClass", [] { WeatherManager::InitClass(); }},
    {"PlayerSquad::InitClass", [] { PlayerSquad::InitClass(); }},
};
// Computed from the table, so a new row needs no change here. The extern declaration in the header
// is what makes this const visible to other files.
const int g_numClassInitialisers = sizeof g_classInitialisers / sizeof g_classInitialisers[0];

// Each name is reported before its initialiser runs, so during a hang or crash the last step
// reported is the one in progress.
void InitObjectClasses() {
  AllocId id("InitObjectClasses");
  for (const ClassInitialiser& c : g_classInitialisers) {
    GameLoop_Step(c.name);
    c.init();
  }
}

// Sets up the core library from the bottom: processor, timer and threads first, then the periodic
// tasks, and only then the services that add tasks or read files.
void InitVANT() {
  AllocId id("InitVANT");
  GameLoop_Step("InitVANT");
  CPU_detect();
  TIMER_init(100);
  THREAD_init();
  SYNCTASK_init();
  // The services are handed over before the check is added as a task, so the check cannot run
  // without its reset poll.
  DiscDriveServices services{};
  services.pollReset = PollReset;
  DiscDriveSetServices(services);
  SYNCTASK_add(CheckDiscDriveSyncTask, -1, 0);
  QelGL::SetSymbolPoolDefaultSize(kSymbolPoolDefaultSize);
  PAD_init();
  // The input manager reads the pads, not the periodic tasks.
  SYNCTASK_del(PAD_update);
  // The allocator pair goes in before FILESYS_init, so memory the file system takes from the start
  // is released by the matching function.
  FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
  FILESYS_init(0, 1500, 0);
  ASYNCFILE_init(8, 0);
  CMoviePlayer::InitClass();
}

// The hooks come first because the libraries started below put their questions to the game through
// them.
void InitCORE() {
  InstallBaseHooks();
  InstallSceneHooks();
  InstallGameLoopHooks();
  InstallCameraHooks();
  // InitVANT and InitObjectClasses set labels of their own inside this scope and restore this one
  // on return.
  AllocId id("InitCORE");
  GameLoop_Step("InitCORE");
  // Comes before the reads of m_gameDataValid and of the current level id further down, which
  // depend on what the loader holds.
  QrvLoader::Instance()->Initialize();
  InitVANT();
  FixPhysKitAlloc();
  // The material render methods must be on the list before the device registers it.
  QelGLMaterials::ReferenceAll();
  // Level objects of these classes are made by name only.
  GameVariables_ReferenceCallbacks();
  GameScripts_ReferenceClasses();
  PlayerState_ReferenceClass();
  ParticleSystemVolume_ReferenceClass();
  // The screen has to exist before InitObjectClasses, since many rows of the table pass &g_screen
  // to their class.
  CScreen::Init();
  g_screen.SetCurrent();
  g_screen.SetClearColor(CColor{0, 0, 0, 255});
  g_screen.SetClear(false);
  MathLLAngleInit();
  // The tick count reaches the generator only through GameMain_RandomSeed, which has the last word
  // on the seed.
  MathFunSRandom(GameMain_RandomSeed(OSGetTick()));
  System::Registry::Manager::InitClass();
  // Read before anything below can change it.
  const uint32_t levelId = g_GameSettings.GetCurrentLevelId();
  Game::s_Game.Init(nullptr);
  GameXml_Read("data/game.xml");
  Game::s_Game.GetCampaign().Init();
  // A program that receives valid game data resumes with the level the settings name.
  if (QrvLoader::Instance()->m_gameDataValid == 1) {
    GameLoop_Step("LevelInfo::SelectLevel");
    // Selecting needs the game data read and the campaign set up, so it waits until here and uses
    // the id saved above.
    Game::s_Game.GetLevelInfo().SelectLevel(levelId);
  }
  g_GameSettings.Init();
  g_inputMgr.Init();
  g_inputMgr.SetKeymap(0, g_keymap);
  // WatchedPads asks the game object and the settings, so the loader gets it only after both have
  // been initialised.
  QrvLoaderGc::SetPadWatchQuery(WatchedPads);
  InitObjectClasses();
  // Follows the class set-up, and must be done before GcDisplayLoadingScreen draws through this
  // object.
  g_StaticScreen.Init(CScreen::m_spScreen);
}

// On a fresh boot it returns before reporting a step and leaves the cheats as InitCORE left them.
void RestoreCheats() {
  if (QrvLoader::Instance()->m_gameDataValid != 1) return;
  GameLoop_Step("RestoreCheats");
  g_GameSettings.InitCheatsFromOptions();
}

// The name is copied into static storage on the first call, and later calls return the same
// pointer; the caller must not free it. An empty first character marks the buffer as unfilled.
const char* GetLoadImageFileName() {
  static char s_name[32];
  if (!s_name[0]) {
    const char kName[] = "DATA/LOADING/START.GSH";
    // sizeof counts the terminator, so the 22 characters take 23 of the 32 bytes. A replacement
    // name may have at most 31 characters.
    for (size_t i = 0; i < sizeof kName; ++i) s_name[i] = kName[i];
  }
  return s_name;
}

// The sprite lives only for this call. It needs CSprite's class set-up and g_StaticScreen, so
// InitCORE must have run.
void GcDisplayLoadingScreen() {
  GameLoop_Step("GcDisplayLoadingScreen");
  CSprite* sprite = new CSprite(GetLoadImageFileName(), SPRITE_LOAD_DEFAULT);
  g_StaticScreen.DrawLoadingScreen(sprite, 0);
  delete sprite;
}

// Pad reading is not part of this run, as InitVANT took PAD_update off the list.
void UpdateVANT() { SYNCTASK_run(0); }

void GameMain_Startup() {
  QrvLoaderGc* loader = QrvLoaderGc::InstanceGc();
  loader->ClearReturningFlag();
  InitCORE();
  // Measured after InitCORE, so the permanent set-up is already taken off the figures, and before
  // the cheats and the start picture can allocate anything.
  if (!s_freeRecorded) {
    g_startTotalFree = MEM_totalunused(0);
    g_startLargestFree = MEM_largestunused(0);
    s_freeRecorded = true;
  }
  RestoreCheats();
  // A fresh boot shows the start picture; a program that receives valid game data does not.
  if (loader->m_gameDataValid != 1) GcDisplayLoadingScreen();
}
