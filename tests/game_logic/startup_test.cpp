// Start-up: the class initialisers once each in their fixed order, and what a fresh boot and a
// returning program with valid game data do differently.
#include "game_logic/startup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "game_logic/gamesettings.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "loader/qrvloader.h"
#include "platform/os/persistent.h"
#include "userinterface/shippingcheats.h"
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

// The start-up steps that are not class initialisers.
const char* const kStartupSteps[] = {"InitCORE", "InitVANT", "LevelInfo::SelectLevel", "RestoreCheats",
                                     "GcDisplayLoadingScreen"};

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
  EXPECT_EQ(g_cheats.m_switch[2], 1u);
  EXPECT_EQ(g_cheats.m_switch[5], 0u);  // active but locked: stays off
  // The returning flag is cleared at once.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING), 0u);
}

}  // namespace
