// Player starts: found once per level (at most 64), the first start in single player, in
// multiplayer a random one of the three farthest of the team's starts in the map variation,
// and the fallbacks when the team has no usable start or the level has none.

#include "ai_script/playerstart.h"

#include <memory>
#include <set>
#include <vector>

#include "corelib/random.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scriptlevel.h"

namespace scriptupd_test {
namespace {

constexpr int32_t kTeamKey = 0x11d3633a;
constexpr int32_t kVariationKey = 0x642b7628;

class Avatar : public SceneNode, public IAvatarContext {
 public:
  Avatar(int team, float health) : m_team(team), m_health(health) {}
  IAvatarContext* AsAvatarContext() override { return this; }
  int GetTeamEnum() const override { return m_team; }
  float GetHealth() const override { return m_health; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float health) override {
    m_health = health;
    return true;
  }
  SceneNode* GetSceneNode() override { return this; }
  CVector3 Position() const {
    const CMatrix& m = GetTMLocalToWorld();
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  void MoveTo(float x, float y) { m_TMLocalToWorld.m[3][0] = x, m_TMLocalToWorld.m[3][1] = y; }

  int m_team;
  float m_health;
};

struct StartDef {
  float x;
  int team;
  int variation;
};

class PlayerStarts : public ScriptLevel {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
  }
  void TearDown() override {
    CScene::Reset();
    ScriptLevel::TearDown();
    OSHostUnmapPersistent();
  }
  // Starts along X (record index = list index + 1: record 0 is not a start).
  void Level(const std::vector<StartDef>& starts) {
    tools::PropertyBlockWriter w;
    AddClasses(w);
    w.AddClass({"Player", "", {{kTeamKey, 0, 0}, {kVariationKey, 0, 4}}});
    w.AddRecord(Record("prop", "Prop", {}));
    for (size_t i = 0; i < starts.size(); ++i) {
      const StartDef& s = starts[i];
      w.AddRecord(Record("start" + std::to_string(i), "Player", {uint32_t(s.team), uint32_t(s.variation)}, s.x, 0, 0));
    }
    Start(w.Build(), TwoLeafTree({}, {}));
  }
  void Multiplayer(bool teams) {
    g_GameSettings.SetMultiplayer(true);
    auto& flags = g_GameSettings.Core()->m_gameFlags;
    flags = teams ? flags | SCoreGameSettings::kTeamGame : flags & ~SCoreGameSettings::kTeamGame;
  }
  // An avatar of the scene (kept until the scene has let it go).
  Avatar& Join(int team, float health, float x = 0) {
    m_avatars.push_back(std::make_unique<Avatar>(team, health));
    Avatar& a = *m_avatars.back();
    a.MoveTo(x, 0);
    CScene::AddAvatar(&a);
    return a;
  }
  float Placed(IAvatarContext& avatar, int team) {
    RestartPlayer(avatar, uint8_t(team), false);
    return static_cast<Avatar&>(avatar).Position().x;
  }

  std::vector<std::unique_ptr<Avatar>> m_avatars;
};

TEST_F(PlayerStarts, FoundOnceAndForgottenWithTheTriggers) {
  std::vector<StartDef> many(70, {0, 1, 0});
  Level(many);
  FindPlayerStarts();
  EXPECT_EQ(g_numPlayerStarts, 64);
  EXPECT_EQ(g_playerStartIndices[0], 1);
  EXPECT_EQ(g_playerStartIndices[63], 64);
  FindPlayerStarts();
  EXPECT_EQ(g_numPlayerStarts, 64);
  ShutdownAllTriggers();
  EXPECT_EQ(g_numPlayerStarts, 0);
}

TEST_F(PlayerStarts, SinglePlayerUsesTheFirstStart) {
  Level({{10, 2, 5}, {20, 1, 0}});
  Avatar player(1, 100);
  EXPECT_FLOAT_EQ(Placed(player, 1), 10);
}

// Five usable starts at 10..50, the other living avatar at 0: the draw is among 30, 40, 50.
TEST_F(PlayerStarts, MultiplayerDrawsAmongTheThreeFarthest) {
  Level({{10, 1, 0}, {20, 1, 0}, {30, 1, 0}, {40, 1, 0}, {50, 1, 0}, {60, 2, 0}, {70, 1, 1}});
  Multiplayer(true);
  Avatar& self = Join(1, 100, 5);
  Join(2, 100, 0);
  Join(2, 0, 100);  // not living: not counted
  std::set<float> seen;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    MathFunSRandom(seed);
    seen.insert(Placed(self, 1));
  }
  EXPECT_EQ(seen, (std::set<float>{30, 40, 50}));
}

// The draw comes from the program's seeded generator: a seed replays the same starts, another
// seed gives others.
TEST_F(PlayerStarts, ASeedReplaysItsChoices) {
  Level({{10, 1, 0}, {20, 1, 0}, {30, 1, 0}, {40, 1, 0}, {50, 1, 0}});
  Multiplayer(true);
  Avatar& self = Join(1, 100, 5);
  Join(2, 100, 0);
  auto choices = [&](uint32_t seed) {
    MathFunSRandom(seed);
    std::vector<float> placed;
    for (int i = 0; i < 8; ++i) placed.push_back(Placed(self, 1));
    return placed;
  };
  const std::vector<float> first = choices(7);
  EXPECT_EQ(choices(7), first);
  EXPECT_NE(choices(8), first);
}

TEST_F(PlayerStarts, OtherVariationsServeOnlyTeamThree) {
  Level({{10, 3, 1}, {20, 3, 0}, {30, 1, 1}});
  Multiplayer(true);
  Avatar& self = Join(1, 100, 5);
  Join(2, 100, 0);
  // Team 3 takes both of its starts whatever their variation; the farthest three are both.
  std::set<float> seen;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    MathFunSRandom(seed);
    seen.insert(Placed(self, 3));
  }
  EXPECT_EQ(seen, (std::set<float>{10, 20}));
  // Team 1's only start is of variation 1, not the current 0: no usable start, the first.
  EXPECT_FLOAT_EQ(Placed(self, 1), 10);
}

TEST_F(PlayerStarts, WithoutOtherLivingAvatarsTheTeamsLastStart) {
  Level({{10, 1, 0}, {20, 2, 0}, {30, 1, 0}, {40, 2, 0}});
  Multiplayer(true);
  Avatar& self = Join(1, 100);
  Join(2, 0);
  EXPECT_FLOAT_EQ(Placed(self, 1), 30);
  EXPECT_FLOAT_EQ(Placed(self, 2), 40);
}

TEST_F(PlayerStarts, NoStartForTheTeamUsesTheFirstStart) {
  Level({{10, 1, 0}, {20, 1, 0}});
  Multiplayer(true);
  Avatar& self = Join(2, 100);
  Join(1, 100, 15);
  EXPECT_FLOAT_EQ(Placed(self, 2), 10);
}

TEST_F(PlayerStarts, NoStartsLeaveTheAvatarWhereItIs) {
  Level({});
  for (bool multiplayer : {false, true}) {
    if (multiplayer) Multiplayer(true);
    Avatar self(1, 100);
    self.MoveTo(-7, 3);
    EXPECT_FLOAT_EQ(Placed(self, 1), -7);
    EXPECT_FLOAT_EQ(self.Position().y, 3);
  }
}

TEST_F(PlayerStarts, SpawnPointIdIsTheTeamInTeamGames) {
  Avatar t1(1, 100), t2(2, 100), none(0, 100), odd(3, 100);
  EXPECT_EQ(GetPlayerSpawnPointId(&t1), 0);  // single player
  Multiplayer(false);
  EXPECT_EQ(GetPlayerSpawnPointId(&t2), 0);  // free-for-all
  Multiplayer(true);
  EXPECT_EQ(GetPlayerSpawnPointId(&t1), 1);
  EXPECT_EQ(GetPlayerSpawnPointId(&t2), 2);
  EXPECT_EQ(GetPlayerSpawnPointId(&none), 0);
  EXPECT_EQ(GetPlayerSpawnPointId(&odd), 0);
  EXPECT_EQ(GetPlayerSpawnPointId(nullptr), 0);
}

}  // namespace
}  // namespace scriptupd_test
