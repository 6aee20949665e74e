// Start-up: the class initialisers once each in their fixed order, and what a fresh boot and a
// returning program with valid game data do differently.
#include "game_logic/startup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ai/globalai.h"
#include "corelib/byteorder.h"
#include "fixture.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/gameloop_host.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "loader/qrvloader.h"
#include "object/lodmanager.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "writers/worldgeoprim.h"

namespace {

// The order the game's classes must be set up in: later ones find the registries, pools and
// handlers of earlier ones.
const char* const kClassOrder[] = {
    "PropertyCreationCallbackObject::InitClass",
    "Velmora::ResourceManager::Initialize",
    "LODManager::InitClass",
    "Dornal::Anim::Pose::TaskFactory::InitClass",
    "RTRMotionGraph::InitClass",
    "Dornal::Anim::Control::RagdollControlInfo::InitClass",
    "GetGlobalCamera",
    "CSpriteRenderNode::InitClass",
    "CRigidRenderNode::InitClass",
    "CCharacterObject::InitClass",
    "System::AssetTable::InitClass",
    "Loading::ResourceManager::DefaultType::InitClass",
    "MotionData::InitClass",
    "StreamManager::InitClass",
    "StaticObjectFactory::InitClass",
    "MeshActor::Manager::InitClass",
    "SmartObject::Manager::InitClass",
    "IAnimObjectFactory::InitClass",
    "PlayerWeaponObject::InitClass",
    "PlayerArms::InitClass",
    "CProjector::InitClass",
    "CWeapon::InitClass",
    "CDecalManager::InitClass",
    "CStripManager::InitClass",
    "GlobalColorModifier::InitClass",
    "CDrawContextQelGL::InitClass",
    "CCamera::InitClass",
    "CCompartment::InitClass",
    "Level::InitClass",
    "CStaticMesh::InitClass",
    "CSprite::InitClass",
    "CAnimObject::InitClass",
    "CSkyBox::InitClass",
    "CProjectileBullet::InitClass",
    "CThrownBullet::InitClass",
    "CPSManager::InitClass",
    "CLight::InitClass",
    "CFog::InitClass",
    "CBillboardManager::InitClass",
    "SmartObject::Registry::InitClass",
    "CFont::InitClass",
    "CFontManager::InitClass",
    "CRefraction::InitClass",
    "CPostFilterManager::InitClass",
    "BackBufferCopy::InitClass",
    "CEnvmap::InitClass",
    "CFader::InitClass",
    "Physics::Character::CollisionDefinition::InitClass",
    "Physics::StaticObject::CollisionDefinition::InitClass",
    "CDestructorQueue::InitClass",
    "CHeadsUpDisplay::InitClass",
    "CGlare::InitClass",
    "VehicleFactory::InitClass",
    "AI::GlobalAI::InitClass",
    "GameplayStatManager::InitClass",
    "WeatherManager::InitClass",
    "PlayerSquad::InitClass",
};

// The start-up steps that are not class initialisers (the start picture is shown for one frame).
const char* const kStartupSteps[] = {
    "InitCORE", "InitVANT", "LevelInfo::SelectLevel", "RestoreCheats", "GcDisplayLoadingScreen", "WaitScreen"};

bool Has(const std::vector<std::string>& steps, const char* step) {
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

using Startup = GameFixture;

TEST_F(Startup, ClassInitialisersRunOnceInTheirOrder) {
  GameMain_Startup();
  std::vector<std::string> classes;
  for (const std::string& s : s_steps) {
    if (std::find(std::begin(kStartupSteps), std::end(kStartupSteps), s) == std::end(kStartupSteps))
      classes.push_back(s);
  }
  const std::vector<std::string> expected(std::begin(kClassOrder), std::end(kClassOrder));
  ASSERT_EQ(expected.size(), 57u);
  EXPECT_EQ(classes, expected);
  // After the core library and before nothing else of the start-up.
  EXPECT_EQ(s_steps.front(), "InitCORE");
  EXPECT_EQ(s_steps[1], "InitVANT");
}

// The scene reaches the game time, the level-of-detail manager, the global AI, the multiplayer
// flag and the avatar bodies' hit locations through the hooks start-up gives it.
TEST_F(Startup, GivesTheSceneEveryHook) {
  CScene::SetHooks(SSceneHooks());
  GameMain_Startup();
  const SSceneHooks& hooks = CScene::GetHooks();
  EXPECT_NE(hooks.m_pfnGameTime, nullptr);
  EXPECT_NE(hooks.m_pfnLODUpdate, nullptr);
  EXPECT_NE(hooks.m_pfnLODDraw, nullptr);
  EXPECT_EQ(hooks.m_pfnGlobalAIUpdate, &AI::GlobalAI::Update);
  ASSERT_NE(hooks.m_pfnIsMultiplayer, nullptr);
  EXPECT_FALSE(hooks.m_pfnIsMultiplayer());
  EXPECT_NE(hooks.m_pfnThrownHitsAvatarBody, nullptr);

  LODManager::Init();
  hooks.m_pfnLODUpdate(1.0f);
  EXPECT_TRUE(LODManager::GetInstance()->IsRunning()) << "the first update makes its full pass";
  LODManager::Shutdown();
  hooks.m_pfnLODUpdate(1.0f);  // no manager outside a level: nothing

  struct StillBullet : CBullet {
    void GetVelocity(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  } bullet;
  CAvatarBody body;
  SceneNode other;
  const CVector3 from(0.0f, 0.0f, 0.0f), to(1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(hooks.m_pfnThrownHitsAvatarBody(bullet, body, from, to)) << "a body without hit boxes is not met";
  EXPECT_TRUE(hooks.m_pfnThrownHitsAvatarBody(bullet, other, from, to));
}

// Nothing in this program names a world member but start-up: the members are linked and
// registered by name only because start-up references them before the device starts.
TEST_F(Startup, TheWorldMembersAreFoundByNameOnceTheDeviceStarts) {
  GameMain_Startup();
  QelGL::Device* const previous = QelGL::Device::Get();
  auto* device = new QelGL::Device();
  device->Init();
  for (const std::string& name : tools::WorldMemberNames()) {
    bool found = false;
    QelGL::DynamicLoader::GetRegisteredVar(name.c_str(), found);
    EXPECT_TRUE(found) << name;
  }
  delete device;
  QelGLInternal::DevicePrivate::gpCurrentDevice = previous;
}

TEST_F(Startup, FreshBootShowsTheStartPictureAndResetsTheSettings) {
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);  // no returning flag
  GameMain_Startup();
  EXPECT_TRUE(Has(s_steps, "GcDisplayLoadingScreen"));
  EXPECT_FALSE(Has(s_steps, "RestoreCheats"));
  EXPECT_FALSE(Has(s_steps, "LevelInfo::SelectLevel"));
  EXPECT_STREQ(GetLoadImageFileName(), "DATA/LOADING/START.GSH");
  EXPECT_EQ(QrvLoader::Instance()->m_gameDataValid, 0u);
  EXPECT_EQ(g_GameSettings.Word(SETTINGS_DIFFICULTY), 0xffffffffu);
  EXPECT_EQ(g_GameSettings.Byte(SETTINGS_LOCKEDPAD), 15);
  // The first level comes from the level table: the front end.
  ASSERT_NE(Game::s_Game.GetLevelInfo().GetCurrentLevel(), nullptr);
  EXPECT_EQ(Game::s_Game.GetLevelInfo().GetCurrentLevel()->m_id, LevelId("1_99"));
}

TEST_F(Startup, ReturningProgramKeepsItsGameData) {
  LeaveValidGameData();
  // Cheat 2 unlocked and active, cheat 5 active but locked; a language chosen.
  g_GameSettings.SetWord(SETTINGS_PROFILE + PROFILE_UNLOCKEDCHEATS, 1u << 2);
  g_GameSettings.SetWord(SETTINGS_PROFILE + PROFILE_ACTIVECHEATS, 1u << 2 | 1u << 5);
  g_GameSettings.SetWord(SETTINGS_LANGUAGE, 4);
  g_GameSettings.SetCurrentLevelId(LevelId("1_99"));
  g_cheats.Reset();
  GameMain_Startup();
  EXPECT_FALSE(Has(s_steps, "GcDisplayLoadingScreen"));
  EXPECT_TRUE(Has(s_steps, "RestoreCheats"));
  // The level the settings name is selected before the settings start up.
  const auto select = std::find(s_steps.begin(), s_steps.end(), "LevelInfo::SelectLevel");
  const auto classes = std::find(s_steps.begin(), s_steps.end(), kClassOrder[0]);
  EXPECT_LT(select, classes);
  EXPECT_EQ(QrvLoader::Instance()->m_gameDataValid, 1u);
  EXPECT_EQ(g_GameSettings.Word(SETTINGS_LANGUAGE), 4u);
  EXPECT_EQ(g_cheats.m_switch[CShippingCheats::NumberedWord(2)], 1u);
  EXPECT_EQ(g_cheats.m_switch[CShippingCheats::NumberedWord(5)], 0u);  // active but locked: stays off
  EXPECT_EQ(g_cheats.m_switch[CShippingCheats::kAmmoActive], 0u) << "a numbered cheat is no named switch";
  // The returning flag is cleared at once.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING), 0u);
}

// --- What the level loop owes the animation, object and weapon modules, in the order they
// rely on: set-up at each level start, the load's fix-up phases (on the job thread), a restart
// in place and the level's shutdown.

using Steps = std::vector<std::string>;

const Steps kLevelStartup = {"LUAInit", "Gameloop_Startup", "Dornal::Character::Skeleton::Startup",
                             "HeadLip::InitClass"};

const Steps kFixups = {"Gameloop_LoadLevel_Fixup_Phase02",
                       "RTRMotionGraph::Init",
                       "Gameloop_LoadLevel_Fixup_Phase03",
                       "AnimObjectFactoryPrivate::Init",  // the animated-object factory's Init
                       "StaticObjectFactory::Init",
                       "CVehicle::Reset",
                       "VehicleFactory::Startup",
                       "LODManager::Init",
                       "MeshActor::Manager::PostInit",
                       "Gameloop_LoadLevel_Fixup_Phase04",
                       "CPSManager::Startup",
                       "CCharacterObject::Startup",
                       "Gameloop_LoadLevel_Fixup_Phase05",
                       "Gameloop_LoadLevel_Fixup_Phase08",
                       "Gameloop_LoadLevel_Fixup_Phase09",
                       "Gameloop_LoadLevel_Fixup_Animation",
                       "Gameloop_LoadLevel_Fixup_Phase06",
                       "CWeaponFactory::Init",
                       "CBulletFactory::Init",
                       "Gameloop_LoadLevel_Fixup_Phase07",
                       "Gameloop_LoadLevel_Fixup_Phase10",
                       "Gameloop_LoadLevel_Fixup_Phase11"};

// The factories are reset after the scene has let go of their objects.
const Steps kRestart = {"Gameloop_Restart",          "VehicleFactory::Reset",      "CVehicle::Reset",
                        "MeshActor::Manager::Reset", "StaticObjectFactory::Reset", "CCharacterObject::ResetCharObj",
                        "CBulletFactory::Reset",     "CWeaponFactory::Reset",      "LODManager::Reset"};

// The bullets' tracer texture goes before their factory; the animation data last, after every
// object that plays it.
const Steps kShutdown = {"Gameloop_Shutdown",
                         "Dornal::Anim::Control::RagdollControlInfo::Shutdown",
                         "CWeapon::Shutdown",
                         "CCharacterObject::Shutdown",
                         "LocomotionBank::Shutdown",
                         "LODManager::Shutdown",
                         "VehicleFactory::Shutdown",
                         "CProjectileBullet::DeInitTracerTexture",
                         "CProjectileBullet::ResetHandler",
                         "CBulletFactory::Shutdown",
                         "CWeaponFactory::Shutdown",
                         "StaticObjectFactory::Shutdown",
                         "Dornal::Character::Animation::Shutdown",
                         "Dornal::Character::Skeleton::Shutdown",
                         "Dornal::Anim::Pose::TaskFactory::Shutdown",
                         "RTRMotionGraph::Shutdown"};

Steps Join(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

int s_missionPasses = 0;

// The front end chooses the mission; the mission fails once (restarted in place), and the run
// stops in the restarted mission.
bool FrontEndThenAFailedMission() {
  if (g_logicalFrameNum < 2) return false;
  GameFlow& flow = Game::s_Game.GetGameFlow();
  if (std::string(Game::s_Game.GetLevelInfo().GetCurrentLevel()->m_name) == "1_99") {
    g_GameSettings.m_nextLevelId = LevelId("1_1");
    flow.m_changeLevel = 1;
    return false;
  }
  if (s_missionPasses++ > 0) return true;
  flow.SetLevelFinished(true);
  return false;
}

TEST_F(Startup, TheLevelLoopCallsTheGameModulesServicesInTheirOrder) {
  GameMain_Startup();
  ASSERT_NE(Game::s_Game.GetLevelInfo().AddLevel("1_1", Level::SINGLEPLAYER), nullptr);
  s_missionPasses = 0;
  s_steps.clear();
  GameLoop_SetFrameHook(FrontEndThenAFailedMission);
  GameLoop_Run();
  Gameloop_Shutdown();  // the host stopped inside the level

  const Steps watched = Join({kLevelStartup, kFixups, kRestart, kShutdown, {"LUAShutdown"}});
  Steps seen;
  for (const std::string& s : s_steps) {
    if (std::find(watched.begin(), watched.end(), s) != watched.end()) seen.push_back(s);
  }
  const Steps expected = Join({kLevelStartup,
                               kFixups,
                               kShutdown,
                               {"LUAShutdown"},  // the front end
                               kLevelStartup,
                               kFixups,
                               kRestart,
                               kShutdown});  // the mission
  EXPECT_EQ(seen, expected);
}

// The level's cheats come from the profile's options: a cheat is on when it is both unlocked
// and active. The game's modules read numbered cheats 1, 2, 3, 4, 7 and 8; the named switches keep
// their locks.
TEST_F(Startup, CheatsTheGameModulesReadComeFromTheOptions) {
  LeaveValidGameData();
  const uint32_t unlocked = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 8;
  const uint32_t active = 1u << 1 | 1u << 3 | 1u << 4 | 1u << 7 | 1u << 8;
  g_GameSettings.SetWord(SETTINGS_PROFILE + PROFILE_UNLOCKEDCHEATS, unlocked);
  g_GameSettings.SetWord(SETTINGS_PROFILE + PROFILE_ACTIVECHEATS, active);
  g_GameSettings.SetCurrentLevelId(LevelId("1_99"));
  g_cheats.Reset();
  GameMain_Startup();
  const struct {
    int cheat;
    uint32_t on;
  } cases[] = {{1, 1}, {2, 0}, {3, 1}, {4, 1}, {7, 0}, {8, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(g_cheats.m_switch[CShippingCheats::NumberedWord(c.cheat)], c.on) << "cheat " << c.cheat;
  EXPECT_EQ(g_cheats.m_switch[CShippingCheats::kGodLocked], 1u);
  EXPECT_EQ(g_cheats.m_switch[CShippingCheats::kAmmoLocked], 1u);
  EXPECT_EQ(g_cheats.m_switch[CShippingCheats::kAmmoActive], 0u);
}

}  // namespace
