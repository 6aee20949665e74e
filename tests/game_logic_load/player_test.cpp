// The player phase: the single player made at the spawn point of spawn index 0 meant for its
// player index, seen through a 35-degree camera on the full screen; one multiplayer avatar per
// slot with the shared display when there is more than one; and the level's starts read from
// a written property block.
#include "player/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "display/camera.h"
#include "game_logic/levelload.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "userinterface/headsupdisplay.h"
#include "writers/propertyblock.h"

namespace load_test {
namespace {

constexpr int32_t kSpawnIndexKey = 0x3912017a;
constexpr int32_t kPlayerIndexKey = 0x11d3633a;
constexpr int kPlayerPhase = 8;

struct Start {
  float x;
  uint32_t spawnIndex;
  uint32_t playerIndex;
  float heading = 0.0f;  // turned about Z, as a placed node is
};

// A copy of a written block in the labelled allocation API, as the level data holds it.
class Block {
 public:
  explicit Block(const std::vector<uint8_t>& bytes) : m_size(uint32_t(bytes.size())) {
    m_data = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    if (m_data) std::memcpy(m_data, bytes.data(), bytes.size());
  }
  ~Block() { ZNK_free(m_data); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  AssetRef Ref() const { return {m_data, m_size}; }

 private:
  uint8_t* m_data;
  uint32_t m_size;
};

class PlayerCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    g_GameSettings.Core()->m_wideScreen = 0;
    Level::InitClass();
  }
  void TearDown() override {
    CScene::Shutdown();
    CHeadsUpDisplay::ShutdownClass();
    BSUtilShutdownScriptingSystem();
    ResetProximityManagement();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    if (Level::LevelSpecificData* data = Level::GetLevelData())
      data->m_propertyBlock = data->m_propBspTree = AssetRef{};
    g_GameSettings.SetMultiplayer(false);
    OSHostUnmapPersistent();
  }
  // The level's objects: a prop, then the player starts along X, started as the AI phase does.
  void Level(const std::vector<Start>& starts) {
    tools::PropertyBlockWriter w;
    w.AddClass({"Prop", "", {}});
    w.AddClass({"Player", "", {{kSpawnIndexKey, 0, 0}, {kPlayerIndexKey, 0, 4}}});
    tools::PropRecordDef prop{"prop", "Prop"};
    w.AddRecord(prop);
    for (size_t i = 0; i < starts.size(); ++i) {
      tools::PropRecordDef r{"start" + std::to_string(i), "Player"};
      r.words = {starts[i].spawnIndex, starts[i].playerIndex};
      CMatrix turned;
      turned.BuildRotZ(starts[i].heading);
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) r.placement[size_t(row * 3 + column)] = turned.m[row][column];
      r.placement[9] = starts[i].x;
      w.AddRecord(r);
    }
    auto root = tools::PropTreeItem::Node(0.0f, 0, tools::PropTreeItem::Leaf({}, {-100, 0, -100, 100, -100, 100}),
                                          tools::PropTreeItem::Leaf({}, {0, 100, -100, 100, -100, 100}));
    m_properties = std::make_unique<Block>(w.Build());
    m_tree = std::make_unique<Block>(tools::BuildPropTree(*root));
    Level::LevelSpecificData* data = Level::GetLevelData();
    ASSERT_NE(data, nullptr);
    data->m_propertyBlock = m_properties->Ref();
    data->m_propBspTree = m_tree->Ref();
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  }
  static float X(const SceneNode& node) { return node.GetTMLocalToWorld().m[3][0]; }

  std::unique_ptr<Block> m_properties, m_tree;
};

// The heading read from a turned start is the one the avatar's turn rebuilds its matrix from.
TEST_F(PlayerCreation, TheAvatarFacesTheWayItsStartFaces) {
  Level({{5, 0, 0, 1.0f}});
  g_FixupCallbacks[kPlayerPhase].m_function();
  Player* player = CScene::GetAvatarPlayer(0);
  ASSERT_NE(player, nullptr);
  EXPECT_NEAR(player->GetYaw(), 1.0f, 1e-5f);
  const CMatrix placed = player->GetTMLocalToWorld();
  CMatrix rebuilt;
  rebuilt.BuildRotZ(player->GetYaw());
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) EXPECT_NEAR(rebuilt.m[row][column], placed.m[row][column], 1e-5f);
}

TEST_F(PlayerCreation, TheSinglePlayerStartsAtItsSpawnPoint) {
  struct Case {
    const char* name;
    std::vector<Start> starts;
    float x;  // where the player stands after the phase
  } const cases[] = {
      {"its player index first", {{5, 1, 0}, {7, 0, 1}, {9, 0, 0}}, 9},
      {"else the first of spawn index 0", {{5, 1, 0}, {7, 0, 2}, {8, 0, 3}}, 7},
      {"none: where it was made", {{5, 1, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Level(c.starts);
    g_FixupCallbacks[kPlayerPhase].m_function();
    ASSERT_EQ(CScene::GetNumAvatars(), 1);
    Player* player = CScene::GetAvatarPlayer(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->AsPlayerSP(), nullptr);
    EXPECT_FLOAT_EQ(X(*player), c.x);
    EXPECT_EQ(player->GetCollisionId(), EClsnId(2));
    EXPECT_EQ(player->GetCameraIndex(), 0);
    const CHearingVolume& volume = *player->GetHearingVolume();
    EXPECT_EQ(volume.GetOwner(), player);
    EXPECT_EQ(volume.GetCollisionId(), EClsnId(8));
    EXPECT_EQ(volume.GetCallback(), &PlayBulletWhizBys);
    ASSERT_NE(volume.GetPhantom(), nullptr);
    const auto* sphere = dynamic_cast<const hkSphereShape*>(volume.GetPhantom()->getCollidable()->getShape());
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->getRadius(), 3.0f);
    player->BeginUpdate(1.0f);  // the volume follows the player
    EXPECT_FLOAT_EQ(X(volume), c.x);
    CCamera* camera = CScene::GetCamera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetHUD()->GetViewIndex(), 0);
    EXPECT_EQ(camera->GetParent(), player);  // the view starts where the player stands
    EXPECT_FLOAT_EQ(X(*camera), c.x);
    EXPECT_NEAR(camera->m_extentX, 0.70021f, 1e-4f);  // tan 35 degrees at 4:3
    EXPECT_NEAR(camera->m_extentY, 0.52516f, 1e-4f);
    TearDown();
    SetUp();
  }
}

// The reset cheat record has two words on (the locks); the level's players get only the numbered
// cheats the profile has unlocked and switched on (1 and 3: unlimited ammunition, bullets stopped
// short), and the locks stay.
TEST_F(PlayerCreation, PlayersStartWithOnlyTheCheatsTheProfileHasOn) {
  struct Case {
    const char* name;
    uint32_t unlocked;
    uint32_t active;
    uint32_t word1;
    uint32_t word3;
  } const cases[] = {
      {"fresh profile", 0, 0, 0, 0},
      {"unlocked, switched off", 0xa, 0, 0, 0},
      {"unlocked, switched on", 0xa, 0xa, 1, 1},
      {"switched on, only one unlocked", 0x2, 0xa, 1, 0},
  };
  const CShippingCheats saved = g_cheats;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cheats.Reset();
    g_GameSettings.GetProfile()->m_unlockedCheats = c.unlocked;
    g_GameSettings.GetProfile()->m_activeCheats = c.active;
    Level({{0, 0, 0}});
    g_FixupCallbacks[kPlayerPhase].m_function();
    EXPECT_EQ(g_cheats.m_switch[CShippingCheats::NumberedWord(1)], c.word1);
    EXPECT_EQ(g_cheats.m_switch[CShippingCheats::NumberedWord(3)], c.word3);
    for (int n = 4; n <= 11; ++n) EXPECT_EQ(g_cheats.m_switch[CShippingCheats::NumberedWord(n)], 0u) << n;
    EXPECT_EQ(g_cheats.m_switch[CShippingCheats::kGodLocked], 1u);
    EXPECT_EQ(g_cheats.m_switch[CShippingCheats::kAmmoLocked], 1u);
    TearDown();
    SetUp();
  }
  g_cheats = saved;
}

// A restart from a save point puts the player back at the spawn point of that index.
TEST_F(PlayerCreation, ResetToASavePointsSpawnPoint) {
  Level({{5, 0, 0}, {11, 2, 0}});
  g_FixupCallbacks[kPlayerPhase].m_function();
  Player* player = CScene::GetAvatarPlayer(0);
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(X(*player), 5);
  player->Reset(1, 2);
  EXPECT_FLOAT_EQ(X(*player), 11);
  player->Reset(0, 0);  // any other mode: back to the start state without a placement
  EXPECT_FLOAT_EQ(X(*player), 0);
}

TEST_F(PlayerCreation, MultiplayerAvatarsAndTheSharedDisplay) {
  for (int players : {1, 2, 4}) {
    SCOPED_TRACE(players);
    g_GameSettings.SetMultiplayer(true);
    g_GameSettings.Core()->m_numPlayers = uint8_t(players);
    g_FixupCallbacks[kPlayerPhase].m_function();
    ASSERT_EQ(CScene::GetNumAvatars(), players);
    for (int i = 0; i < players; ++i) {
      Player* player = CScene::GetAvatarPlayer(i);
      ASSERT_NE(player, nullptr);
      EXPECT_NE(player->AsPlayerMP(), nullptr);
      EXPECT_EQ(player->GetPlayerIndex(), i);
    }
    EXPECT_EQ(CHeadsUpDisplay::ms_pMPGlobalHUD != nullptr, players > 1);
    if (players == 1) {
      EXPECT_EQ(CScene::GetCamera(0)->m_viewportIndex, 0);
    }
    g_GameSettings.Core()->m_numPlayers = 0;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace load_test
