// Projectile generators over written weapon and bullet definitions with the real bullet factory:
// bursts and pauses on the script timers, one-shot firing, the choice among targets, special
// shots, lost shots and the shortest shot interval; and the aim points they choose among.
#include "gamescripts/projectilegenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scriptlevel.h"
#include "sound/gamesound.h"
#include "statemachine/esmtimer.h"
#include "tests/weapons/bullet_fixture.h"
#include "tools/testing/records/sound.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/resourcestream.h"

namespace gamescripts_test {
namespace projectiles {
namespace {

using namespace ScriptEvent;
using PG = ProjectileGenerator;
using Handler = ResourceManager::EnemyWeaponHandler;

// Ties the two halves of the level together: the generator lists this group as its target group,
// and the aim points carry it as their own.
constexpr uint32_t kPgTargets = 0x7a7a;

// Builds a weapon record keyed by the CRC of its bare name. The bullet is stored as a CRC too, so
// nothing here checks that it exists, and a weapon may name a bullet that has no record. The fire
// delay is in hundredths of a second: 10 gives 0.1 s, which is 5.994 frames at 59.94 frames a
// second.
tools::StreamResource PgWeapon(const char* name, int fireDelay, const char* bullet) {
  return tools::StreamResource{
      Crc(name),
      Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
      {tools::IntField(Handler::kFieldFireDelay, fireDelay), tools::FloatField(Handler::kFieldMuzzleSpeed, 50.0f),
       tools::CRCField(Handler::kFieldProjectileBullet, Crc(bullet)), tools::IntField(Handler::kFieldGunSoundType, 2)}};
}

// Burst and pause limits are in seconds. Each test names just the fields it changes; the defaults
// give a generator that is active from the start, with no burst or pause limits, no special shots
// and no sound.
struct PgOptions {
  const char* weapon = "Gun";  // 10 hundredths: a shot every 5.994 frames
  float burstMin = 0, burstMax = 0, pauseMin = 0, pauseMax = 0;
  float special = 0;
  bool oneShot = false, startActive = true, randomChoice = false, aimAtGroups = false, sounds = false;
};

class PgTest : public BulletTest {
 protected:
  // The base fixture is set up first here and torn down last in TearDown, so the timers and the
  // weapon class live entirely within its lifetime.
  void SetUp() override {
    BulletTest::SetUp();
    GameScripts_ReferenceClasses();
    ESM::Timer::Init();
    CWeapon::InitClass();
    // Two of the weapons are deliberate edge cases: "Snap" has no fire delay, and "Dud" names a
    // bullet that this stream does not define.
    ReadResourceStream(tools::WriteResourceStream({
        ProjectileDef("Rifle", {tools::FloatField(CProjectileBullet::kFieldLifetime, 100.0f)}),
        PgWeapon("Gun", 10, "Rifle"),
        PgWeapon("Snap", 0, "Rifle"),
        PgWeapon("Dud", 10, "NoSuchBullet"),
    }));
    g_BulletFactory.Init();
  }
  void TearDown() override {
    ESM::Timer::Shutdown();
    CWeapon::Shutdown();
    BulletTest::TearDown();
  }

  // Record 0 the generator at (0, 0, 1) facing +y; records 1 to 3 aim points of the target group.
  static tools::PropertyBlockWriter Level(const PgOptions& o, std::vector<CVector3> targets = {}) {
    tools::PropertyBlockWriter w;
    // The weapon is given as a path, such as "weapons/Gun.wpn", while its record is keyed by the
    // CRC of "Gun". The file stem and the record name must therefore agree, or the generator stays
    // uninitialized, as with the weapon "Unknown" below.
    w.AddFieldRecord(tools::PropFieldRecord("Gun", "ProjGenerator")
                         .At(0, 0, 1)
                         .String(PG::kWeaponFile, std::string("weapons/") + o.weapon + ".wpn")
                         .Float(PG::kBurstMin, o.burstMin)
                         .Float(PG::kBurstMax, o.burstMax)
                         .Float(PG::kPauseMin, o.pauseMin)
                         .Float(PG::kPauseMax, o.pauseMax)
                         .Float(PG::kSpecialShotPercent, o.special)
                         .Float(PG::kConeAngle, 90.0f)
                         .Bool(ScriptKey::kOneShot, o.oneShot)
                         .Bool(ScriptKey::kStartActive, o.startActive)
                         .Bool(PG::kRandomTarget, o.randomChoice)
                         .Bool(PG::kAimAtGroups, o.aimAtGroups)
                         .Bool(PG::kSoundsOn, o.sounds)
                         .List(PG::kTargetGroup, {kPgTargets}));
    // The aim points are added after the generator, so targets[i] becomes level object i + 1.
    for (size_t i = 0; i < targets.size(); ++i)
      w.AddFieldRecord(tools::PropFieldRecord("Aim" + std::to_string(i), "ProjTarget")
                           .At(targets[i].x, targets[i].y, targets[i].z)
                           .Bool(ScriptKey::kStartActive, true)
                           .List(ScriptKey::kGroup, {kPgTargets}));
    return w;
  }

  // The cast is unchecked: it relies on record 0 being the generator, which Level guarantees.
  static PG& Generator(const ScriptLevel& level) { return *static_cast<PG*>(level.Behaviour(0)); }
  // Advances the timers by n separate steps of one frame instead of one step of n, so that shots,
  // burst ends and pauses fall due in their own frames, as they would in play.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) ESM::Timer::UpdateTimers(1.0f);
  }
  // The level-start event, as the level sends it to every object.
  static void Start(const ScriptLevel& level) { level.Trigger(0, kLevelStart); }
};

// With both pause limits at 0 there is nothing to wait for, so the end of the burst must not stop
// the gun. It fires on, and the burst timer is dropped instead of being started again.
TEST_F(PgTest, WithoutPauseTheFirstBurstsEndKeepsItFiring) {
  tools::PropertyBlockWriter w = Level({.burstMin = 2, .burstMax = 2});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Start(level);
  PG& gun = Generator(level);
  ASSERT_TRUE(gun.IsInitialized());
  Frames(2);  // start delay, then the first shot
  EXPECT_STREQ(gun.GetStateName(), "Active");
  EXPECT_EQ(gun.GetNumShots(), 1);
  // This makes 121 frames in all. One of them is the start delay, so the burst has run for 120
  // frames, just past the 2 s × 59.94 = 119.88 it lasts.
  Frames(119);  // past 119.88 frames of burst
  EXPECT_TRUE(gun.IsFiring());
  EXPECT_FALSE(gun.GetBurstTimer().IsLinked());  // no further burst events
  const int shots = gun.GetNumShots();
  Frames(60);
  // 60 frames hold 60 / 5.994, about 10 shots; asking for 9 leaves room for where the window
  // starts between two shots.
  EXPECT_GE(gun.GetNumShots(), shots + 9);
  // The shots and the bullets made are counted separately. They agree here because the bullet of
  // "Gun" is defined; the "Dud" case below shows them apart.
  EXPECT_EQ(gun.GetNumProjectiles(), gun.GetNumShots());
}

TEST_F(PgTest, APauseStopsFiringForBetweenItsLimits) {
  // The pause length is drawn at random between its limits, so a fixed seed keeps the run
  // repeatable.
  MathFunSRandom(7);
  tools::PropertyBlockWriter w = Level({.burstMin = 1, .burstMax = 1, .pauseMin = 1, .pauseMax = 3});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Start(level);
  PG& gun = Generator(level);
  // The single frame is the start delay; the 60 after it carry the generator just beyond its burst
  // and into the first pause.
  Frames(1 + 60);  // the burst of 59.94 frames is over
  for (int burst = 0; burst < 4; ++burst) {
    ASSERT_FALSE(gun.IsFiring()) << burst;
    const int shots = gun.GetNumShots();
    int paused = 0;
    // The cap of 400 frames lies far above the longest pause, so a generator that never resumes
    // fails the check below instead of hanging the test.
    while (!gun.IsFiring() && paused < 400) {
      Frames(1);
      ++paused;
    }
    // Pauses of 1 to 3 s last 59.94 to 179.82 frames. The bounds are about a frame wider on each
    // side, since the count is in whole frames and may begin slightly after the pause did.
    EXPECT_GE(paused, 59) << burst;
    EXPECT_LE(paused, 181) << burst;
    EXPECT_EQ(gun.GetNumShots(), shots) << "no shot while paused";
    // Runs through the next burst of 59.94 frames and stops about one frame into the pause after
    // it. A pause lasts at least 59.94 frames, so the next round is sure to start while the gun is
    // silent.
    Frames(61);
  }
}

// The burst's gun loop plays while it fires; the pause stops it and plays the end variant. (The
// single shots have no alias here: streamed rows never end without audio frames, and ten of them
// would fill the schedule's stream slots.)
TEST_F(PgTest, TheGunLoopPlaysThroughABurstAndItsEndVariantAtThePause) {
  // Sound has to be switched on, or nothing would be scheduled and the counts below could not tell
  // a playing loop from a missing one.
  g_bDisableSound = 0;
  records::sound::LoadAliasNames({"WpnFire_NPC_Colt_45_LP", "WpnFire_NPC_Colt_45_END"}, records::sound::Rows::Streamed);
  MathFunSRandom(7);
  tools::PropertyBlockWriter w =
      Level({.burstMin = 1, .burstMax = 1, .pauseMin = 1, .pauseMax = 3, .sounds = true});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Start(level);
  PG& gun = Generator(level);
  // One frame for the start delay and one for the first shot, so the burst has only just begun:
  // the loop must be playing and the end variant must not.
  Frames(2);
  ASSERT_TRUE(gun.IsFiring());
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Colt_45_LP"), 1);
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Colt_45_END"), 0);
  // Now 62 frames have passed, beyond the one frame of delay plus 59.94 of burst, and the shortest
  // pause is still far from over.
  Frames(60);
  ASSERT_FALSE(gun.IsFiring());
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Colt_45_LP"), 0) << "the loop stops with the burst";
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Colt_45_END"), 1);
  while (!gun.IsFiring()) Frames(1);
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Colt_45_LP"), 1) << "the next burst loops again";
}

// Because the generator does not start active, the level start alone must not fire it. After its
// single shot it goes back to "Idle", and that is what lets a later Activate fire it again.
TEST_F(PgTest, AOneShotGeneratorFiresOnceForEachActivate) {
  tools::PropertyBlockWriter w = Level({.oneShot = true, .startActive = false});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Start(level);
  PG& gun = Generator(level);
  // Long enough for about five shots at 5.994 frames each, so a count of 0 means that the
  // generator is really waiting.
  Frames(30);
  EXPECT_EQ(gun.GetNumShots(), 0);
  for (int round = 1; round <= 2; ++round) {
    level.Trigger(0, kActivate);
    // The same 30 frames would also show a second shot, if one Activate released more than one.
    Frames(30);
    EXPECT_EQ(gun.GetNumShots(), round);
    EXPECT_STREQ(gun.GetStateName(), "Idle");
  }
}

TEST_F(PgTest, SpecialShotsAndTheShortestIntervalAndLostShots) {
  {
    // A share of 25 percent makes each fourth shot special, since 100 / 25 = 4. The choice follows
    // a fixed count and not a draw, which is why an exact sequence can be expected without a seed.
    tools::PropertyBlockWriter w = Level({.special = 25});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    Start(level);
    PG& gun = Generator(level);
    Frames(1);
    std::vector<int> ids;
    while (ids.size() < 8) {
      const int before = gun.GetNumShots();
      // The generator remembers only the id of its last shot, so the loop advances one frame at a
      // time. With shots 5.994 frames apart, no step can hold two of them and hide the first.
      Frames(1);
      if (gun.GetNumShots() != before) ids.push_back(gun.GetLastCollisionId());
    }
    EXPECT_EQ(ids, (std::vector<int>{4, 4, 4, 255, 4, 4, 4, 255}));
  }
  {
    // A weapon without a shot interval fires once a frame, never more.
    tools::PropertyBlockWriter w = Level({.weapon = "Snap"});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    Start(level);
    // Uses up the start delay, so that the ten frames after it match ten shots exactly.
    Frames(1);
    Frames(10);
    EXPECT_EQ(Generator(level).GetNumShots(), 10);
  }
  {
    // The factory makes nothing for an unknown bullet: each shot is lost, the firing goes on.
    tools::PropertyBlockWriter w = Level({.weapon = "Dud"});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    Start(level);
    Frames(30);
    // About five shots fit into 30 frames at this fire delay. At least 4 shows that the interval
    // keeps running although no bullet is ever made.
    EXPECT_GE(Generator(level).GetNumShots(), 4);
    EXPECT_EQ(Generator(level).GetNumProjectiles(), 0);
  }
  {
    // No weapon record has this name. Unlike "Dud", where the weapon is found and only its bullet
    // is missing, the generator never initializes and so does not even count shots. The level
    // itself still loads.
    tools::PropertyBlockWriter w = Level({.weapon = "Unknown"});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    Start(level);
    Frames(30);
    EXPECT_FALSE(Generator(level).IsInitialized());
    EXPECT_EQ(Generator(level).GetNumShots(), 0);
  }
}

TEST_F(PgTest, ShotsGoToTheChosenGroupTargetOrStraightAheadWithoutOne) {
  // The aim point is level with the generator at (0, 0, 1), so the offset is (10, 10, 0) and its
  // unit vector (0.707, 0.707, 0): 45 degrees off the front axis, clearly different from a shot
  // straight ahead.
  tools::PropertyBlockWriter w = Level({.aimAtGroups = true}, {CVector3(10, 10, 1)});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Start(level);
  PG& gun = Generator(level);
  Frames(2);
  ASSERT_EQ(gun.GetNumShots(), 1);
  EXPECT_EQ(gun.GetCurrentTarget(), level.Object(1));
  const CVector3 d = gun.GetLastShotDirection();
  EXPECT_NEAR(d.x, std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(d.y, std::sqrt(0.5f), 1e-3f);

  level.Trigger(1, kDeactivate);  // the aim point goes out: straight along the front axis
  // Two shot intervals take 11.988 frames, so at least one shot falls after the deactivation and
  // the direction read below is not left over from the old target.
  Frames(12);
  EXPECT_NEAR(gun.GetLastShotDirection().y, 1.0f, 1e-3f);
}

TEST_F(PgTest, AnExplosionObjectGoesOffAtItsPlaceOnEveryActivation) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Blast", "ExplosionObject")
                       .At(3, 4, 5)
                       .Float(ScriptKey::kRadius, 6.0f)
                       .Float(ExplosionObject::kDamage, 70.0f)
                       .Int(ExplosionObject::kShakeType, 2));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  const auto& blast = *static_cast<const ExplosionObject*>(level.Behaviour(0));
  // Start counts as an activation just like Activate, and repeats are not swallowed, so these
  // three events give three explosions.
  level.Trigger(0, kActivate);
  level.Trigger(0, kStart);
  level.Trigger(0, kActivate);
  EXPECT_EQ(blast.GetNumExplosions(), 3);
  // The explosion takes its position from where the object stands and its radius, damage and shake
  // type from the record.
  const CExplosion& e = blast.GetExplosion();
  EXPECT_EQ(e.m_position.x, 3.0f);
  EXPECT_EQ(e.m_position.z, 5.0f);
  EXPECT_EQ(e.m_fBlastRadius, 6.0f);
  EXPECT_EQ(e.m_fDamage, 70.0f);
  EXPECT_EQ(e.m_cameraShakeType, 2);
}

// ---- the chooser over aim points

class PgChoice : public ::testing::Test {
 protected:
  void SetUp() override { GameScripts_ReferenceClasses(); }
  // The search state is static and outlives a test, so it must be reset before each new search.
  // Otherwise the last target and its distance would still compete with the new candidates.
  static void Begin(bool random) {
    ProjectileTargeting::TargetRandom_Algorithm = random;
    ProjectileTargeting::GeneratorPos = CVector3(0, 0, 0);
    // The largest finite float, so in nearest mode the first candidate is closer and becomes the
    // target.
    ProjectileTargeting::TargetDistanceSquared = 3.4028235e38f;
    ProjectileTargeting::TargetingCount = 0;
    ProjectileTargeting::Target = nullptr;
  }
  // Point i becomes level object i, the index by which the tests hand the points to the chooser.
  static tools::PropertyBlockWriter Points(std::vector<CVector3> at, bool active = true) {
    tools::PropertyBlockWriter w;
    for (size_t i = 0; i < at.size(); ++i)
      w.AddFieldRecord(tools::PropFieldRecord("P" + std::to_string(i), "ProjTarget")
                           .At(at[i].x, at[i].y, at[i].z)
                           .Bool(ScriptKey::kStartActive, active));
    return w;
  }
};

TEST_F(PgChoice, RandomChoiceIsEvenAndNearestKeepsTheEarlierOfEquals) {
  // The squared horizontal distances from the origin are 25, 25, 9 + 16 = 25 and 2. The second
  // point is also 9 higher, so it would lose the tie if height were counted.
  tools::PropertyBlockWriter w = Points({{5, 0, 0}, {0, 5, 9}, {-3, 4, 0}, {1, 1, 0}});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  MathFunSRandom(12345);
  std::map<BSObject*, int> chosen;
  constexpr int kRounds = 3000;
  for (int round = 0; round < kRounds; ++round) {
    Begin(true);
    // Only the three equally distant points are offered; the close fourth one is kept for the
    // nearest check below.
    for (int i = 0; i < 3; ++i) PositionIterator(level.Object(i));
    ++chosen[ProjectileTargeting::Target];
  }
  // Each point should win about 1000 times. The standard deviation is about 26, so a margin of 150
  // lets an even choice through and still catches a clear bias.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(chosen[level.Object(i)], kRounds / 3, 150) << i;

  // All three lie 5 away in the horizontal plane (height does not count): the first stays.
  Begin(false);
  for (int i = 0; i < 3; ++i) PositionIterator(level.Object(i));
  EXPECT_EQ(ProjectileTargeting::Target, level.Object(0));
  // There is no Begin before this call, so the search goes on from the kept point: 2 is less than
  // 25, and the later but nearer point replaces it.
  PositionIterator(level.Object(3));
  EXPECT_EQ(ProjectileTargeting::Target, level.Object(3));
}

TEST_F(PgChoice, InactiveAimPointsAndPointsAtTheOriginAreNeverChosen) {
  tools::PropertyBlockWriter w = Points({{5, 0, 0}, {0, 0, 0}}, false);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Begin(true);
  // A refused candidate leaves the target null, so the rest of the test can go on with the same
  // search without another Begin.
  PositionIterator(level.Object(0));
  EXPECT_EQ(ProjectileTargeting::Target, nullptr);
  level.Trigger(0, kActivate);
  level.Trigger(1, kActivate);
  // Though now active, this point lies exactly where the generator is, so there is no direction to
  // shoot in.
  PositionIterator(level.Object(1));
  EXPECT_EQ(ProjectileTargeting::Target, nullptr);
  // The point refused earlier is accepted now, so its state is looked at on each call. As the only
  // eligible candidate it must win for certain, even under random choice.
  PositionIterator(level.Object(0));
  EXPECT_EQ(ProjectileTargeting::Target, level.Object(0));
}

}  // namespace
}  // namespace projectiles
}  // namespace gamescripts_test
