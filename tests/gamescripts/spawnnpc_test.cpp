// The NPC spawner over a level where every soldier request waits in the creation queue (a limit
// of none), so the waiting count is the number of soldiers asked for: the budget and the alive
// limit, waves with their delays, the line of sight to the spawn point, kill and spawn message
// rounds, a soldier sent back, "Deactivate" during a delay and a request the full queue drops.
#include "gamescripts/spawnnpc.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/npcdiedevent.h"
#include "ai_script/bsmessage.h"
#include "ai_script/objectcreation.h"
#include "game_logic/frameloop.h"
#include "gamerecords/loophooks.h"
#include "gamescripts/scriptids.h"
#include "player/player.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "tests/physics/testworld.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

// The spawner's own group and its two message targets are kept apart, so that a recording bus on
// one target group hears neither the other round's messages nor the activations that Message()
// sends.
constexpr uint32_t kSpnGroup = 410;
constexpr uint32_t kSpnKillGroup = 411;
constexpr uint32_t kSpnSpawnGroup = 412;
constexpr uint32_t kSpnKillMessage = 0x5150a001;
constexpr uint32_t kSpnSpawnMessage = 0x5150a002;
// Timers count in frames, so a delay given in seconds in the options is run out by multiples of
// this.
constexpr float kSpnSecond = ESM::Timer::kFramesPerSecond;

// The defaults fix the budget at exactly three, because the minimum equals the maximum, and set no
// delays, so a test names only what it changes. The tests use designated initialisers, which must
// follow declaration order, so moving a field here breaks them.
struct SpnOptions {
  int minCount = 3, maxCount = 3, maxAlive = 2;
  bool startActive = true, waves = false, ignoreVisibility = false;
  float initialDelay = 0.0f, minDelay = 0.0f, maxDelay = 0.0f, respawnDelay = 0.0f;
  bool killMessages = false, repeatKill = false;
  int killCount = 4;
  bool spawnMessages = false, repeatSpawn = false;
  int spawnCount = 1;
  const char* mesh = "chars/Rifleman.msh";
};

class SpnFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    // The loop state and the hooks are global. They are saved before InstallGameLoopHooks() and
    // the assignment below replace them, and TearDown puts them back for the tests that run after
    // this one.
    m_savedLoopState = g_LoopState;
    m_savedLoopHooks = GetGameLoopHooks();
    InstallGameLoopHooks();
    // The state matters to the spawner: a level start under LOOPSTATE_RECREATE spawns even in the
    // player's sight, so the ordinary tests must not start in it.
    g_LoopState = LOOPSTATE_UPDATE;
  }
  void TearDown() override {
    // The level goes first, while the object creators and the scene its scripts work with still
    // exist.
    m_level.reset();
    ShutdownObjectCreators();
    CScene::Reset();
    g_LoopState = m_savedLoopState;
    SetGameLoopHooks(m_savedLoopHooks);
  }

  // Loads the spawner; with `start` the level starts at once.
  void Load(const SpnOptions& o, bool start = true, int soldierLimit = 0) {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(tools::PropFieldRecord("Spawner", "NPCSpawnPoint")
                         .List(ScriptKey::kGroup, {kSpnGroup})
                         .Int(SpawnNpc::kMinSpawnCountKey, o.minCount)
                         .Int(SpawnNpc::kMaxSpawnCountKey, o.maxCount)
                         .Int(SpawnNpc::kMaxAliveKey, o.maxAlive)
                         .Bool(ScriptKey::kStartActive, o.startActive)
                         .Bool(SpawnNpc::kSpawnInWavesKey, o.waves)
                         .Bool(SpawnNpc::kIgnoreVisibilityKey, o.ignoreVisibility)
                         .Float(SpawnNpc::kInitialDelayKey, o.initialDelay)
                         .Float(SpawnNpc::kMinSpawnDelayKey, o.minDelay)
                         .Float(SpawnNpc::kMaxSpawnDelayKey, o.maxDelay)
                         .Float(SpawnNpc::kRespawnDelayKey, o.respawnDelay)
                         .Bool(SpawnNpc::kSendKillMessagesKey, o.killMessages)
                         .Bool(SpawnNpc::kRepeatKillMessagesKey, o.repeatKill)
                         .Int(SpawnNpc::kKillCountKey, o.killCount)
                         .List(SpawnNpc::kOnKillCountKey, {kSpnKillMessage})
                         .List(SpawnNpc::kKillMessageGroupsKey, {kSpnKillGroup})
                         .Bool(SpawnNpc::kSendSpawnMessagesKey, o.spawnMessages)
                         .Bool(SpawnNpc::kRepeatSpawnMessagesKey, o.repeatSpawn)
                         .Int(SpawnNpc::kSpawnCountKey, o.spawnCount)
                         .List(SpawnNpc::kOnSpawnCountKey, {kSpnSpawnMessage})
                         .List(SpawnNpc::kSpawnMessageGroupsKey, {kSpnSpawnGroup})
                         .String("CharacterMesh", o.mesh));
    // Without this reset the assignment below would build the new level while the old one was
    // still alive, and two spawners would share the group.
    m_level.reset();
    m_level = std::make_unique<ScriptLevel>(w);
    ASSERT_TRUE(m_level->Loaded());
    // Initialising the creators also empties the request queue, so Asked() counts from zero after
    // each Load. It has to come before the level start, which may make requests at once.
    ASSERT_TRUE(InitObjectCreators(soldierLimit));
    m_spawner = dynamic_cast<SpawnNpc*>(m_level->Behaviour(0));
    ASSERT_NE(m_spawner, nullptr);
    // A test passes false for `start` when it must act between loading and starting, to change the
    // loop state or to fill the queue.
    if (start) m_level->Trigger(0, kLevelStart);
  }

  // No soldier exists, so the death is made up: the event carries no character, only a health
  // record whose damage kind tells a real death from a soldier sent back. It goes straight to the
  // spawner, not over the message bus.
  void Die(int32_t kind = DamageEvent::kBullet) const {
    AI::Life::Health health;
    health.m_lastDamage.m_kind = kind;
    AI::NpcDiedEvent died(nullptr, &health);
    m_spawner->HandleEventOrMessage(died);
  }
  static void Message(uint32_t id) { BSSendMessageToGroup(id, int(kSpnGroup), nullptr, nullptr, nullptr, nullptr); }
  static void Run(float frames) { ESM::Timer::UpdateTimers(frames); }
  // With a limit of none nothing leaves the queue, so this is a running total that deaths never
  // lower: two asked for, one dead and one replaced reads 3.
  static int Asked() { return GetNumWaitingNpcs(); }
  const char* State() const { return m_spawner->GetStateName(); }

  std::unique_ptr<ScriptLevel> m_level;
  // Points into m_level, so it is good only until the next Load or TearDown.
  SpawnNpc* m_spawner = nullptr;
  int32_t m_savedLoopState = 0;
  SGameLoopHooks m_savedLoopHooks;
};

using SpawnNpcTest = SpnFixture;

TEST_F(SpawnNpcTest, BudgetOfThreeWithTwoAliveRespawnsAfterADeathAndEndsEmpty) {
  Load({.respawnDelay = 1.0f});
  EXPECT_EQ(Asked(), 2) << "two come at once";
  EXPECT_STREQ(State(), "WaitingForKill");
  EXPECT_EQ(m_spawner->GetRemaining(), 1);

  Die();
  EXPECT_STREQ(State(), "WaitingForTimer");
  // The second is run as all but one frame and then the last frame, which pins the moment the
  // timer fires from both sides.
  Run(kSpnSecond - 1.0f);
  EXPECT_EQ(Asked(), 2) << "the respawn delay has not passed";
  Run(1.0f);
  EXPECT_EQ(Asked(), 3);
  EXPECT_EQ(m_spawner->GetRemaining(), 0);
  EXPECT_STREQ(State(), "WaitingForKill");

  // Two of the three are now dead and nothing is left in the budget, so once the delay has run the
  // spawner is Empty, although one soldier still lives.
  Die();
  Run(kSpnSecond);
  EXPECT_STREQ(State(), "Empty");
  Die();
  EXPECT_EQ(m_spawner->GetKilled(), 3) << "kills still count once it is empty";
  EXPECT_EQ(Asked(), 3);
}

TEST_F(SpawnNpcTest, WithoutStartActiveItWaitsReadyForActivate) {
  Load({.startActive = false});
  EXPECT_STREQ(State(), "Ready");
  EXPECT_EQ(Asked(), 0);
  Message(kActivate);
  EXPECT_EQ(Asked(), 2);
}

TEST_F(SpawnNpcTest, WavesOfThreeComeOneByOneAndTheNextWaitsForAllToDie) {
  Load({.minCount = 9, .maxCount = 9, .maxAlive = 3, .waves = true, .minDelay = 1.0f, .maxDelay = 2.0f});
  EXPECT_EQ(Asked(), 1);
  EXPECT_STREQ(State(), "WaitingForTimer");
  Run(kSpnSecond - 1.0f);
  EXPECT_EQ(Asked(), 1) << "no delay is shorter than the minimum";
  // The gap is drawn between one and two seconds. The two runs add up to two seconds and one
  // frame, so the second soldier must have come whatever was drawn.
  Run(kSpnSecond + 2.0f);
  EXPECT_EQ(Asked(), 2);
  Run(2.0f * kSpnSecond + 1.0f);
  EXPECT_EQ(Asked(), 3);
  // The wave is complete at three. Running past the longest delay again lets any timer still going
  // run out before the state is checked.
  Run(2.0f * kSpnSecond + 1.0f);
  EXPECT_STREQ(State(), "WaitingForKill");

  Die();
  Die();
  EXPECT_STREQ(State(), "WaitingForKill") << "one of the wave still lives";
  Die();
  EXPECT_STREQ(State(), "WaitingForTimer");
  Run(1.0f);  // no respawn delay: the timer has fired already
  EXPECT_EQ(Asked(), 4);
}

TEST_F(SpawnNpcTest, InitialDelayHoldsTheFirstSpawn) {
  Load({.initialDelay = 2.0f});
  EXPECT_EQ(Asked(), 0);
  EXPECT_STREQ(State(), "WaitingForTimer");
  Run(2.0f * kSpnSecond);
  EXPECT_EQ(Asked(), 2);
}

TEST_F(SpawnNpcTest, AVisiblePointIsTestedAgainEachSecondAndSpawnsOnceTheViewIsBlocked) {
  PhysicsTestWorld world;
  PlayerSP player;
  CMatrix at;
  at.BuildTrans(CVector3(0.0f, 10.0f, 0.0f));
  player.SetTMLocalToWorld(at);
  CScene::AddAvatar(&player);

  // The options are the defaults, which spawn at once in the tests with no avatar. Here the player
  // at y = 10 sees the point, so the spawner waits.
  Load({});
  EXPECT_STREQ(State(), "WaitingForNonVis");
  Run(kSpnSecond);
  EXPECT_STREQ(State(), "WaitingForNonVis");
  EXPECT_EQ(Asked(), 0);

  // The slab lies at y = 5, between the player and the spawner. Placing it triggers nothing by
  // itself: the view is looked at again only when the current second ends.
  world.AddFixedBox(hkVector4(4.0f, 0.2f, 4.0f), hkVector4(0.0f, 5.0f, 0.0f), 0);
  Run(kSpnSecond - 1.0f);
  EXPECT_EQ(Asked(), 0) << "not before the second is out";
  Run(1.0f);
  EXPECT_EQ(Asked(), 2);
  // The scene holds the address of the local player, which is gone before TearDown runs, so the
  // scene must let go of it here.
  CScene::Reset();
}

TEST_F(SpawnNpcTest, IgnoreVisibilityAndARestartSpawnInSight) {
  PlayerSP player;
  CScene::AddAvatar(&player);
  Load({.ignoreVisibility = true});
  EXPECT_EQ(Asked(), 2);

  Load({}, false);
  // The options are the defaults again, so it is the loop state alone that lets the start spawn in
  // sight.
  g_LoopState = LOOPSTATE_RECREATE;
  m_level->Trigger(0, kLevelStart);
  EXPECT_EQ(Asked(), 2);
  CScene::Reset();
}

TEST_F(SpawnNpcTest, KillAndSpawnMessageRounds) {
  struct Case {
    const char* name;
    SpnOptions options;
    int deaths;
    int killMessages;
    int spawnMessages;
  };
  // Nine deaths with a count of 4 reach a full round at the 4th and the 8th, which gives two
  // messages when repeating and one when not. Four spawns with a count of 2 give two messages.
  const Case cases[] = {
      {"once at the fourth kill", {.minCount = 0, .maxCount = 0, .killMessages = true}, 9, 1, 0},
      {"every fourth kill", {.minCount = 0, .maxCount = 0, .killMessages = true, .repeatKill = true}, 9, 2, 0},
      {"a kill count of 0 counts as 1",
       {.minCount = 0, .maxCount = 0, .killMessages = true, .repeatKill = true, .killCount = 0},
       3,
       3,
       0},
      {"every second spawn", {.minCount = 4, .maxCount = 4, .maxAlive = 4, .spawnMessages = true,
                              .repeatSpawn = true, .spawnCount = 2}, 0, 0, 2},
      {"a spawn count of 0 counts as 1, once", {.maxAlive = 3, .spawnMessages = true, .spawnCount = 0}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The buses must listen before Load, because the level start inside it already sends the spawn
    // messages. Being local to the loop, they begin each case empty.
    RecordingBus kills({kSpnKillGroup}), spawns({kSpnSpawnGroup});
    Load(c.options);
    for (int i = 0; i < c.deaths; ++i) Die();
    EXPECT_EQ(int(kills.heard.size()), c.killMessages) << c.name;
    EXPECT_EQ(int(spawns.heard.size()), c.spawnMessages) << c.name;
    for (const Heard& h : kills.heard) EXPECT_EQ(h.id, kSpnKillMessage) << c.name;
    for (const Heard& h : spawns.heard) EXPECT_EQ(h.from, m_level->Object(0)) << c.name;
  }
}

TEST_F(SpawnNpcTest, ASoldierSentBackDeactivatesItAndReturnsToTheBudget) {
  Load({});
  Die(DamageEvent::kSendBackToSpawner);
  EXPECT_STREQ(State(), "Inactive");
  // Before this two were spawned and one was left. The one sent back moves from the first number
  // to the second, giving 1 and 2, and is not a kill.
  EXPECT_EQ(m_spawner->GetSpawned(), 1);
  EXPECT_EQ(m_spawner->GetKilled(), 0);
  EXPECT_EQ(m_spawner->GetRemaining(), 2);
  Message(kActivate);
  EXPECT_EQ(Asked(), 3) << "it makes up the one sent back";
}

TEST_F(SpawnNpcTest, DeactivateDuringADelayCancelsTheTimerUntilActivate) {
  Load({.respawnDelay = 1.0f});
  Die();
  ASSERT_STREQ(State(), "WaitingForTimer");
  Message(kDeactivate);
  EXPECT_STREQ(State(), "Inactive");
  EXPECT_FALSE(m_spawner->GetTimer().IsLinked());
  // Ten times the delay shows that the timer was cancelled and not merely put off. Activate then
  // asks for the replacement at once, without a fresh delay.
  Run(10.0f * kSpnSecond);
  EXPECT_EQ(Asked(), 2);
  Message(kActivate);
  EXPECT_EQ(Asked(), 3);
  Message(kDisablePermanently);
  Message(kActivate);
  EXPECT_STREQ(State(), "Disabled");
}

TEST_F(SpawnNpcTest, AnEmptyModelFieldStopsTheRoundInDoSpawn) {
  Load({.mesh = ""});
  EXPECT_STREQ(State(), "DoSpawn");
  EXPECT_EQ(Asked(), 0);
  EXPECT_EQ(m_spawner->GetRemaining(), 3);
}

TEST_F(SpawnNpcTest, ARequestTheFullQueueDropsIsTakenBackAndTriedAgain) {
  Load({}, false);
  // Filling until a request is refused keeps the test free of the queue's size, which is then read
  // back as `full`.
  while (QueueCreateNPC(m_spawner, 1, "")) {
  }
  const int full = Asked();
  m_level->Trigger(0, kLevelStart);
  EXPECT_EQ(Asked(), full);
  // The refused soldier is not charged: the whole budget of three remains, and a timer is set for
  // another try.
  EXPECT_EQ(m_spawner->GetSpawned(), 0);
  EXPECT_EQ(m_spawner->GetRemaining(), 3);
  EXPECT_STREQ(State(), "WaitingForTimer");

  ASSERT_TRUE(InitObjectCreators(0));  // the queue is empty again
  Run(kSpnSecond);
  EXPECT_EQ(Asked(), 2);
  EXPECT_EQ(m_spawner->GetSpawned(), 2);
}

// With room under the soldier cap but no soldier of the mesh's kind to make, each creation fails at
// once: it uses up its part of the budget without holding an alive slot, so the whole budget is
// tried at once instead of two soldiers that never came waiting for deaths that cannot come.
TEST_F(SpawnNpcTest, CreationsThatFailUseTheBudgetAndHoldNoAliveSlot) {
  // The limit of 4 is above the budget of 3, so the cap never makes a request wait.
  Load({}, true, 4);
  EXPECT_EQ(Asked(), 0) << "nothing waits in the queue";
  EXPECT_EQ(m_spawner->GetSpawned(), 0);
  EXPECT_EQ(m_spawner->GetAlive(), 0);
  EXPECT_EQ(m_spawner->GetRemaining(), 0);
}

}  // namespace
}  // namespace gamescripts_test
