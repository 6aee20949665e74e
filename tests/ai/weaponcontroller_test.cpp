// A soldier's weapon sense and trigger finger: the weapon questions, bursts, reloads, the queued
// weapon actions, and the fire controller's wandering aim, mounted-gun slew and throws, over real
// weapons that fire real bullets.
#include "ai/weaponcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>

#include "ai/aiaction.h"
#include "ai/dialoguemanager.h"
#include "ai/fireaction_local.h"
#include "ai/firecontroller_local.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "staticmesh/staticmesh.h"
#include "testing/low_memory.h"
#include "tests/weapons/bullet_fixture.h"
#include "weapons/weapon.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

using AI::RuntimeRig::IRigInstance;
using Query = WeaponController::WEAPON_QUERY;

constexpr uint32_t kKindAutomatic = 0x985ED31Cu;
constexpr uint32_t kKindSemiAutomatic = 0x51CE3554u;
// Chosen to match no row of the weapon type table, so looking it up shows what an unlisted kind
// gets.
constexpr uint32_t kKindUnknown = 0x12345678u;
constexpr float kPi = std::numbers::pi_v<float>;

// A target the tests can put anywhere. A move runs Init again with the axis team, so the target
// stays an enemy of the soldier, whom SetUp puts on the allied side.
class AimTarget : public TargetableFakeObject {
 public:
  explicit AimTarget(const CVector3& at) { MoveTo(at); }
  void MoveTo(const CVector3& at) { Init(at, kTeamAxis); }
};

// Both vectors must have a length, or the division has no meaning. The clamp is there because
// rounding can lift the cosine just past 1, where acos gives NaN. Near zero the result is coarse:
// the float next below 1 already gives about 0.00035 radians, so a limit of 1e-5 passes only when
// the cosine rounds to 1 or more.
float AngleBetween(const CVector3& a, const CVector3& b) {
  const float c = a.Dot(b) / (a.Length() * b.Length());
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// A soldier standing at the origin facing +y, with a brain whose weapon controller is set up, and
// weapons made for the test that fire the "Rifle" bullets of the bullet factory.
class WeaponControlTest : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    LoadProjectileDefs();
    // A fixed seed makes the drawn waits, burst sizes and aim points repeat from run to run, so a
    // failure can be reproduced.
    MathFunSRandom(20261216);
    m_ai.Init(m_soldier, 1, 2);  // no archetype in the level: the brain itself stays inert
    m_soldier.m_pAI = &m_ai;
    m_ai.m_burstSizeMin = 3;
    m_ai.m_burstSizeMax = 5;
    m_ai.m_fWeaponWaitMin = 2.0f;
    m_ai.m_fWeaponWaitMax = 4.0f;
    m_ai.m_team = SoldierAI::kAllied;
    // Comes after the burst and wait ranges are filled in, because the first secondary weapon wait
    // is drawn from them during this set-up. A test that changes the accuracy angle later calls
    // Init again so that the fire controller takes it up.
    Weapons().Init(&m_ai);
  }
  // The order matters. Queued actions go first, while the weapons still stand, because deleting a
  // fire action stops its burst. Then whatever the hand holds leaves the soldier and the scene,
  // and the slots are emptied before the weapons they point to are destroyed. The base fixture is
  // taken down last.
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    if (CStaticObject* held = m_soldier.DetachObject("rt_hand")) CScene::Remove(*held);
    for (int i = 0; i < 3; ++i) m_soldier.m_weaponSlots[i] = nullptr;
    for (auto& weapon : m_weapons) weapon.reset();
    BulletTest::TearDown();
  }

  WeaponController& Weapons() { return *m_ai.WeaponSystem(); }
  FireController& Fire() { return Weapons().GetFireController(); }

  // Builds a weapon in one of the three slots, replacing the one there, so a reference from an
  // earlier call for the same slot is dead afterwards. The weapon points at the slot's entry in
  // m_properties, which lets a test change a property of a finished weapon. The mesh is null
  // unless GiveAHandAndAWeaponMesh ran before.
  CWeapon& Weapon(int slot, uint32_t kind, int clipSize, int rounds, int32_t projectile = 1) {
    WeaponProperties& props = m_properties[slot];
    props = WeaponProperties();
    props.m_kindCrc = kind;
    props.m_clipSize = int16_t(clipSize);
    props.m_maxAmmo = 120;
    props.m_projectile = projectile;
    props.m_bulletCrc = Crc("Rifle");
    props.m_bulletsPerShot = 1;
    props.m_muzzleSpeed = 3.0f;
    props.m_fireDelay = 2;
    props.m_pMesh = m_mesh.get();
    CWeapon::InitStruct init;
    init.properties = &props;
    init.ammo = int16_t(clipSize + 60);
    // Emptied first because the assignment below destroys the previous weapon, and the soldier
    // must not be left pointing at it.
    m_soldier.m_weaponSlots[slot] = nullptr;
    m_weapons[slot] = std::make_unique<CWeapon>(init);
    // Sets the split that the tests count on, whatever the constructor made of its total: the
    // given rounds in the clip and 60 in reserve.
    m_weapons[slot]->SetAmmo(unsigned(rounds), 60);
    m_soldier.m_weaponSlots[slot] = m_weapons[slot].get();
    return *m_weapons[slot];
  }

  // A right hand on a one-joint skeleton, and a weapon mesh whose muzzle sits on its attach point:
  // a primary weapon made after this and set up in the hand makes the soldier's frame its bullet
  // emitter.
  void GiveAHandAndAWeaponMesh() {
    Dornal::Character::SkeletonData::Reset();
    // The last number is the parent's index: the pelvis is the root with -1, and the hand hangs
    // from joint 0.
    const std::vector<tools::SkeletonJointDesc> joints = {{"JO_pelvis", CMatrix(), -1}, {"rt_hand", CMatrix(), 0}};
    m_skeletonBlock = tools::LowCopy(tools::WriteSkeleton(joints));
    m_soldier.GetAnimationController().GetSkeleton()->Bind(
        Dornal::Character::Skeleton::Load(m_skeletonBlock.data(), int(m_skeletonBlock.size())));
    tools::StaticMeshDesc mesh;
    // An identity matrix, so the muzzle shares the mesh's origin and axes and adds no turn of its
    // own to the firing direction.
    mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    mesh.attachNodeIds = {CSoldierObject::kMuzzleAttachPoint};
    m_meshRecord = tools::LowCopy(tools::WriteStaticMesh(mesh).record);
    m_mesh = std::make_unique<CStaticMesh>(m_meshRecord.data(), uint32_t(m_meshRecord.size()));
  }

  // The last argument says that the soldier sees the target. With false there the target stays
  // current, but a walking soldier holds its fire.
  void Target(const CVector3& at) {
    m_target.MoveTo(at);
    m_ai.Targeting()->SetCurrentTarget(&m_target, 0.0f, true);
  }
  // Positive headings turn counterclockwise seen from above: pi/2 takes forward from +y to -x.
  void Face(float heading) {
    CMatrix m;
    m.BuildRotZ(heading);
    m_soldier.SetTMLocalToWorld(m);
  }

  // One frame as the game runs it: the brain's weapon step, then the weapons' post-update.
  void Frame(float frames = 1.0f) {
    // The argument is the length of a single step, not a number of steps: Frame(300) updates once
    // with about five seconds. What happens once per update, such as pushing an aim point,
    // therefore happens once however long the step is.
    Weapons().Update(frames);
    for (auto& weapon : m_weapons)
      if (weapon) weapon->PostUpdate(frames);
  }

  // Members are destroyed in reverse order, so the mesh and the properties are declared before the
  // weapons that point to them.
  std::span<uint8_t> m_skeletonBlock, m_meshRecord;
  std::unique_ptr<CStaticMesh> m_mesh;
  WeaponProperties m_properties[3];
  std::unique_ptr<CWeapon> m_weapons[3];
  CSoldierObject m_soldier{nullptr};
  SoldierAI m_ai;
  // Stands straight ahead of the soldier, but the brain knows nothing of it until Target makes it
  // current.
  AimTarget m_target{CVector3(0.0f, 20.0f, 0.0f)};
};

// ---- Questions ----

TEST_F(WeaponControlTest, ClipQuestionsReadThePrimaryWeaponAndNeverDivideByAZeroClip) {
  struct Case {
    int clipSize, rounds;
    Query query;
    bool answer;
  };
  // Low means strictly under a fifth of the clip: 3 of 15 is exactly 0.2 and passes as enough,
  // while 2 of 15 is about 0.13 and counts as low. With a clip size of 0 the answer is no.
  const Case cases[] = {
      {15, 3, WeaponController::QUERY_CLIP_LOW, false},  // 0.2 is not below 0.2
      {15, 2, WeaponController::QUERY_CLIP_LOW, true},
      {0, 0, WeaponController::QUERY_CLIP_LOW, false},  // no clip: nothing to divide by
      {15, 0, WeaponController::QUERY_CLIP_EMPTY, true},
      {15, 1, WeaponController::QUERY_CLIP_EMPTY, false},
      {15, 1, WeaponController::QUERY_CLIP_NOT_EMPTY, true},
      {15, 0, WeaponController::QUERY_CLIP_NOT_EMPTY, false},
  };
  for (const Case& c : cases) {
    Weapon(0, kKindAutomatic, c.clipSize, c.rounds);
    EXPECT_EQ(Weapons().WeaponQuery(c.query), c.answer) << c.rounds << " of " << c.clipSize << " query " << c.query;
  }
  // Written into the properties that the weapon from the last row was built with, so no new weapon
  // is needed.
  m_properties[0].m_melee = 1;
  EXPECT_TRUE(Weapons().WeaponQuery(WeaponController::QUERY_MELEE_ALLOWED));
  // The questions run from 0 to 8, so 9 is past the last one and must answer false even with a
  // weapon in the slot.
  EXPECT_FALSE(Weapons().WeaponQuery(Query(9)));

  // Without a primary weapon every weapon question answers false.
  m_soldier.m_weaponSlots[0] = nullptr;
  for (int q = 0; q <= 8; ++q) EXPECT_FALSE(Weapons().WeaponQuery(Query(q))) << q;
}

TEST_F(WeaponControlTest, TheWeaponTypeTableFallsBackToItsFirstRow) {
  struct Case {
    uint32_t kind;
    uint32_t flags;
  };
  // An unlisted kind gets a complete row instead of an error, so a weapon of a new kind behaves
  // like the table's first row until it has its own.
  const Case cases[] = {
      {kKindAutomatic, 0xF0000000u},
      {kKindSemiAutomatic, 0x10000000u},
      {0x8F243751u, 0xF0000000u},
      {kKindUnknown, 0xF0000000u},  // the first row
  };
  for (const Case& c : cases) {
    const CWeapon& weapon = Weapon(0, c.kind, 15, 15);
    EXPECT_EQ(WeaponController::GetWeaponTypeProperties(weapon).flags, c.flags) << std::hex << c.kind;
    EXPECT_TRUE(Weapons().WeaponQuery(WeaponController::QUERY_CHEAT_RELOAD_TYPE));
  }
}

TEST_F(WeaponControlTest, TheSecondaryWeaponWaitsForItsDrawnWaitAndNeedsAThrowWeapon) {
  // SetUp has already drawn this wait from its range of 2 to 4 seconds.
  const float wait = Weapons().GetSecondaryWeaponWait();
  EXPECT_GE(wait, 2.0f);
  EXPECT_LE(wait, 4.0f);
  Frame(60.0f * 5.0f);  // five seconds: past any wait
  EXPECT_FALSE(Weapons().WeaponQuery(WeaponController::QUERY_USE_SECONDARY_WEAPON)) << "no throw weapon";

  Weapon(1, CWeapon::kKindGrenade, 1, 1, 0);
  // Time alone was not enough above. With the timer already past the wait, the grenade in slot 1
  // is the one thing that turns the answer to yes.
  EXPECT_TRUE(Weapons().WeaponQuery(WeaponController::QUERY_USE_SECONDARY_WEAPON));
  EXPECT_NEAR(Weapons().GetSecondaryWeaponTimer(), 300.0f * AI::TimerController::kSecondsPerFrame, 1e-3f)
      << "asking does not reset the timer";

  // Only a queued throw sets the timer back; then the next wait has to pass again.
  IRigInstance rig(0, 0);
  Weapons().AddStationaryThrowAction(0, nullptr, &rig);
  EXPECT_EQ(Weapons().GetSecondaryWeaponTimer(), 0.0f);
  // 1.9 seconds at 59.94 frames a second. That is under the shortest possible wait of 2 seconds,
  // so the answer must be no whichever wait was drawn.
  Frame(59.94f * 1.9f);
  EXPECT_FALSE(Weapons().WeaponQuery(WeaponController::QUERY_USE_SECONDARY_WEAPON));
  m_ai.Actions()->ClearActionList();  // before the rig they hold goes
}

TEST_F(WeaponControlTest, CrouchFireIsComputedOncePerFrameAndNeedsTheTargetTenUnitsAway) {
  Weapon(0, kKindAutomatic, 15, 15);
  Target(CVector3(0.0f, 20.0f, 0.0f));
  EXPECT_TRUE(Weapons().WeaponQuery(WeaponController::QUERY_CAN_CROUCH_FIRE));
  EXPECT_EQ(m_ai.GetTimerController()->GetTimer(0), 16.0f) << "a known target sets timer 0";

  m_target.MoveTo(CVector3(0.0f, 5.0f, 0.0f));
  EXPECT_TRUE(Weapons().WeaponQuery(WeaponController::QUERY_CAN_CROUCH_FIRE)) << "this frame's answer holds";
  // The weapon update drops the stored answer. A test that changes the target or the timer has to
  // run a frame before asking again, or it reads the old result.
  Frame();
  EXPECT_FALSE(Weapons().WeaponQuery(WeaponController::QUERY_CAN_CROUCH_FIRE)) << "within 10 units";

  // Without a target the answer rests on timer 0.
  m_ai.Targeting()->RemoveTarget(&m_target);
  Frame();
  EXPECT_TRUE(Weapons().WeaponQuery(WeaponController::QUERY_CAN_CROUCH_FIRE));
  // The value of 16 left by the known target was still enough for a yes just above. At 14.9 it no
  // longer is, so a soldier who loses his target goes on crouch firing only while this timer stays
  // high.
  m_ai.GetTimerController()->SetTimer(0, 14.9f);
  Frame();
  EXPECT_FALSE(Weapons().WeaponQuery(WeaponController::QUERY_CAN_CROUCH_FIRE));
}

TEST_F(WeaponControlTest, AClearShotTestsOnlyTheFirstFiveUnitsAndNothingFarAway) {
  struct Case {
    AI::IAIObject::AI_LOD lod;
    float wallAt, targetAt;
    bool clear;
  };
  // The ray stops at 5 units or at the target. A wall at 3 blocks a target at 4 and one at 40
  // alike, while a wall at 10 goes unnoticed. At the two lower levels of detail the shot counts as
  // clear even through the wall at 3.
  const Case cases[] = {
      {AI::IAIObject::AI_LOD_FULL, 3.0f, 4.0f, false},  {AI::IAIObject::AI_LOD_FULL, 3.0f, 40.0f, false},
      {AI::IAIObject::AI_LOD_FULL, 10.0f, 40.0f, true},  // the wall lies past the first 5 units
      {AI::IAIObject::AI_LOD_1, 3.0f, 4.0f, true},       // no ray at all
      {AI::IAIObject::AI_LOD_2, 3.0f, 4.0f, true},
  };
  for (const Case& c : cases) {
    // Without this reset the assignment below would build the new world while the old one still
    // exists, because make_unique runs before the old pointer is released.
    m_physics.reset();  // one world at a time
    m_physics = std::make_unique<PhysicsTestWorld>();
    m_physics->AddFixedBox(hkVector4(2.0f, 0.1f, 2.0f), hkVector4(0.0f, c.wallAt, 0.0f), 1);
    m_ai.SetAILOD(c.lod);
    EXPECT_EQ(Weapons().CheckClearShot(CVector3(0.0f, 0.0f, 0.5f), CVector3(0.0f, c.targetAt, 0.5f)), c.clear)
        << "wall " << c.wallAt << " target " << c.targetAt << " level " << c.lod;
  }
}

TEST_F(WeaponControlTest, TheTargetIsBelowOrInFrontOnlyWhenThereIsOne) {
  Weapon(0, kKindAutomatic, 15, 15);
  EXPECT_FALSE(Weapons().WeaponQuery(WeaponController::QUERY_TARGET_BELOW));
  EXPECT_FALSE(Weapons().WeaponQuery(WeaponController::QUERY_TARGET_IN_FRONT));
  struct Case {
    CVector3 at;
    bool below, inFront;
  };
  // The two answers are independent. Below compares heights strictly, so a target level with the
  // soldier is not below. In front looks at the ground direction and needs a positive part along
  // the soldier's forward, which a target exactly beside him lacks.
  const Case cases[] = {
      {CVector3(0.0f, 10.0f, -1.0f), true, true},  {CVector3(0.0f, 10.0f, 1.0f), false, true},
      {CVector3(0.0f, 10.0f, 0.0f), false, true},  {CVector3(0.0f, -10.0f, -1.0f), true, false},
      {CVector3(10.0f, 0.0f, 0.0f), false, false},  // beside: not in front
      {CVector3(0.0f, 0.0f, -2.0f), true, false},   // straight below: no ground direction
  };
  for (const Case& c : cases) {
    Target(c.at);
    EXPECT_EQ(Weapons().WeaponQuery(WeaponController::QUERY_TARGET_BELOW), c.below) << c.at.x << " " << c.at.y;
    EXPECT_EQ(Weapons().WeaponQuery(WeaponController::QUERY_TARGET_IN_FRONT), c.inFront) << c.at.x << " " << c.at.y;
  }
}

TEST_F(WeaponControlTest, AValidFireOrientationIsStrictlyAboveTheCosineOfThirtyDegrees) {
  struct Case {
    double degrees;
    bool valid;
  };
  const Case cases[] = {{0.0, true}, {30.0, true}, {30.01, false}, {-30.01, false}, {90.0, false}};
  for (const Case& c : cases) {
    const double a = c.degrees * std::numbers::pi / 180.0;
    // The height of 1 shows that only the ground direction counts: at 30 degrees the cosine
    // including height would be about 0.862, under the limit of 0.866, yet the row expects a valid
    // orientation. That row sits right on the limit, so its answer hangs on float rounding; at
    // 30.01 degrees the cosine is 0.86594, plainly outside.
    AimTarget target(CVector3(float(10.0 * std::sin(a)), float(10.0 * std::cos(a)), 1.0f));
    EXPECT_EQ(Weapons().IsValidFireOrientation(&target), c.valid) << c.degrees;
  }
  AimTarget onTop(CVector3(0.0f, 0.0f, 3.0f));
  EXPECT_FALSE(Weapons().IsValidFireOrientation(&onTop)) << "no ground direction";
  EXPECT_FALSE(Weapons().IsValidFireOrientation(nullptr));
}

// ---- Bursts and reloads ----

TEST_F(WeaponControlTest, BurstsFollowTheWeaponTypeAndNeverPassTheClip) {
  struct Case {
    uint32_t kind;
    int rounds, minimum, maximum;
    int lowest, highest;
  };
  // An automatic weapon draws between the brain's minimum and maximum, and the result is then held
  // between 0 and the rounds in the clip. With 2 rounds left a draw of 3 to 5 becomes 2, and a
  // draw of -5 to -3 becomes 0.
  const Case cases[] = {
      {kKindSemiAutomatic, 15, 3, 5, 1, 1},                                   // semi-automatic: always 1
      {kKindAutomatic, 15, 3, 5, 3, 5},     {kKindAutomatic, 2, 3, 5, 2, 2},  // capped by the 2 rounds left
      {kKindAutomatic, 15, 4, 2, 4, 4},    // a maximum below the minimum draws the minimum
      {kKindAutomatic, 15, -5, -3, 0, 0},  // never a negative count
      {kKindAutomatic, 0, 3, 5, 0, 0},
  };
  for (const Case& c : cases) {
    Weapon(0, c.kind, 15, c.rounds);
    m_ai.m_burstSizeMin = c.minimum;
    m_ai.m_burstSizeMax = c.maximum;
    std::set<int> seen;
    // Both ends of the range have to turn up for the checks below. If three values are equally
    // likely, the chance that 200 draws miss a given one is about 1 in 10 to the 35th.
    for (int i = 0; i < 200; ++i) seen.insert(Weapons().GenerateNumBulletsForBurst());
    EXPECT_EQ(*seen.begin(), c.lowest) << std::hex << c.kind << std::dec << " " << c.rounds << " " << c.minimum;
    EXPECT_EQ(*seen.rbegin(), c.highest) << std::hex << c.kind << std::dec << " " << c.rounds << " " << c.minimum;
  }
}

TEST_F(WeaponControlTest, AMountedGunBurstIsTwiceARifleBurst) {
  struct Case {
    int minimum, maximum;
    std::set<int> values;
  };
  // The limits are doubled before the draw, not the result after it, which is why 7 and 9 appear
  // for 3 to 5. A maximum below the minimum gives the doubled minimum. No weapon is made here: the
  // mounted gun's burst does not depend on the rounds in a clip.
  const Case cases[] = {{3, 5, {6, 7, 8, 9, 10}}, {5, 3, {10}}, {0, 0, {0}}};
  for (const Case& c : cases) {
    m_ai.m_burstSizeMin = c.minimum;
    m_ai.m_burstSizeMax = c.maximum;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) seen.insert(Weapons().GenerateNumBulletsForMMGBurst());
    EXPECT_EQ(seen, c.values) << c.minimum << ".." << c.maximum;
  }
}

TEST_F(WeaponControlTest, ACheatReloadFillsHalfAClipAndTwoInReserveOnlyBelowHalf) {
  struct Case {
    int rounds;
    int clip, reserve;
  };
  // The clip holds 30, so the limit is 15. With 14 rounds the clip is set to 15 and the reserve to
  // 60; with 15 nothing changes, and the reload that was started keeps running.
  const Case cases[] = {{14, 15, 60}, {0, 15, 60}, {15, 15, 7}, {29, 29, 7}};
  for (const Case& c : cases) {
    CWeapon& rifle = Weapon(0, kKindAutomatic, 30, c.rounds);
    // An odd amount that no refill would produce, so an untouched reserve can be told from a
    // refilled one.
    rifle.m_reserveAmmo = 7;
    rifle.StartReloading();
    Weapons().DoCheatReload();
    EXPECT_EQ(rifle.m_roundsInClip, c.clip) << c.rounds;
    EXPECT_EQ(rifle.m_reserveAmmo, c.reserve) << c.rounds;
    EXPECT_EQ(rifle.IsReloading(), c.rounds >= 15) << "a cheat reload is done at once";
  }
  m_soldier.m_weaponSlots[0] = nullptr;
  Weapons().DoCheatReload();  // no weapon: nothing to do
}

// ---- The queued actions ----

class QueueShape : public WeaponControlTest {
 protected:
  AIAction* At(int slot) { return m_ai.Actions()->GetAction(slot); }
  // Checks the type tag before casting and gives null for a missing or different action, so that
  // the tests fail on an assertion instead of reading the wrong type. FireOf does the same for
  // fire actions.
  static CStationaryAction* Stationary(AIAction* action) {
    return action && action->GetType() == CStationaryAction::kType ? static_cast<CStationaryAction*>(action) : nullptr;
  }
  static CFireAction* FireOf(AIAction* action) {
    return action && action->GetType() == CFireAction::kType ? static_cast<CFireAction*>(action) : nullptr;
  }
  // The queued actions keep a pointer to this rig. TearDown clears the queue before the fixture's
  // members are destroyed, so the rig outlives them.
  IRigInstance m_rig{0, 0};
};

TEST_F(QueueShape, FireQueuesItsEntryThenABurstWithTheLoopingAnimation) {
  Weapon(0, kKindSemiAutomatic, 15, 15);
  // Queues two actions that run one after the other. What has to happen at the same time hangs on
  // them as a link: the voice call on the entry, and the looping animation on the burst, so that
  // the loop lasts as long as the firing.
  Weapons().AddStationaryFireAction(3, &m_target, &m_rig);
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
  ASSERT_NE(Stationary(At(0)), nullptr);
  EXPECT_EQ(At(0)->GetProtocol(), 0xC2DEBFECu);
  EXPECT_EQ(Stationary(At(0))->GetAimTarget(), &m_target);
  ASSERT_NE(FireOf(At(1)), nullptr);
  // One bullet because the weapon is semi-automatic, although SetUp asks for bursts of 3 to 5.
  EXPECT_EQ(FireOf(At(1))->GetBullets(), 1);
  EXPECT_EQ(FireOf(At(1))->GetSlot(), 0);
  CStationaryAction* loop = Stationary(At(1)->GetLink());
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->GetProtocol(), 0x62C5C7C6u);
  EXPECT_TRUE(loop->IsRepeating());
  EXPECT_EQ(loop->GetAimTarget(), &m_target);
  // The entry's first frame calls the burst out.
  const auto* call = dynamic_cast<CAIDAction*>(At(0)->GetLink());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->GetCall(), WeaponController::kVoiceCallFire);

  // Outside the seven contexts the fire protocols are 0.
  m_ai.Actions()->ClearActionList();
  Weapons().AddStationaryFireAction(7, &m_target, &m_rig);
  EXPECT_EQ(At(0)->GetProtocol(), 0u);
}

TEST_F(QueueShape, AThrowRefillsTheThrowWeaponShowsItAndFiresItAfterTwoAnimations) {
  CWeapon& grenade = Weapon(1, CWeapon::kKindGrenade, 1, 0, 0);
  grenade.m_reserveAmmo = 0;
  // The refill happens while queuing, before any action has run: clip and reserve are both empty
  // here, and a burst from an empty clip would end at once. The throw itself is linked to the
  // second animation, so the grenade leaves during it and not after it.
  Weapons().AddStationaryThrowAction(2, nullptr, &m_rig);
  EXPECT_EQ(grenade.m_roundsInClip, 1) << "refilled at once";
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 3);
  EXPECT_EQ(At(0)->GetType(), CWeaponAction::kType);
  EXPECT_EQ(At(1)->GetProtocol(), 0xE913B27Bu);
  EXPECT_EQ(At(2)->GetProtocol(), 0x7E13227Fu);
  EXPECT_EQ(Stationary(At(2))->GetAimTarget(), nullptr);
  CFireAction* throwIt = FireOf(At(2)->GetLink());
  ASSERT_NE(throwIt, nullptr);
  EXPECT_EQ(throwIt->GetBullets(), 1);
  EXPECT_EQ(throwIt->GetSlot(), 1);
}

TEST_F(QueueShape, AReloadRefillsWhenItsAnimationEnds) {
  struct Case {
    int context;
    uint32_t protocol;
  };
  // A context outside the table falls back to context 0's animation. This differs from firing,
  // where such a context gives protocol 0.
  const Case cases[] = {{0, 0x69E1BBC7u},
                        {1, 0x90FB7D42u},
                        {2, Qel::CRC32::CalcString("CROUCH-RELOAD")},
                        {6, Qel::CRC32::CalcString("STAND-RELOAD")},
                        {-1, 0x69E1BBC7u}};  // outside the table: context 0's
  for (const Case& c : cases) {
    m_ai.Actions()->ClearActionList();
    Weapons().AddStationaryReloadAction(c.context, &m_rig);
    ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
    EXPECT_EQ(At(0)->GetProtocol(), c.protocol) << c.context;
    EXPECT_EQ(At(1)->GetType(), CWeaponAction::kType);
  }
}

TEST_F(QueueShape, AMeleeAttackStrikesThenLandsTheBlowBesideTheFollowUp) {
  // The blow is a weapon action linked to the follow-up animation, so it starts with that
  // animation, once the strike has ended. No weapon has been put in a slot: queuing the attack
  // does not need one.
  Weapons().AddMeleeAttack(&m_target, &m_rig);
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
  EXPECT_EQ(At(0)->GetProtocol(), WeaponController::kProtocolMeleeStrike);
  EXPECT_EQ(At(1)->GetProtocol(), WeaponController::kProtocolMeleeFollowUp);
  EXPECT_EQ(Stationary(At(1))->GetAimTarget(), &m_target);
  ASSERT_NE(At(1)->GetLink(), nullptr);
  EXPECT_EQ(At(1)->GetLink()->GetType(), CWeaponAction::kType);
}

TEST_F(QueueShape, AMountedGunBurstLoopsFireAndTracksTheTarget) {
  // Equal limits take the chance out of the draw, so the burst is exactly twice 3.
  m_ai.m_burstSizeMin = 3;
  m_ai.m_burstSizeMax = 3;
  Weapons().AddMMGFireAction(&m_target, &m_rig);
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
  ASSERT_NE(FireOf(At(0)), nullptr);
  EXPECT_EQ(FireOf(At(0))->GetBullets(), 6);
  EXPECT_EQ(FireOf(At(0))->GetSlot(), 2);
  // Three actions run together as a chain of links: the burst carries the looping animation, which
  // in turn carries the tracking that keeps the gun on the target.
  CStationaryAction* loop = Stationary(At(0)->GetLink());
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->GetProtocol(), 0x6E4BE47Bu);
  EXPECT_TRUE(loop->IsRepeating());
  ASSERT_NE(loop->GetLink(), nullptr);
  EXPECT_EQ(loop->GetLink()->GetType(), CMMGTrackingAction::kType);
}

TEST_F(QueueShape, FiringWhileWalkingAimsTheWalkAndRidesOnIt) {
  auto* walk =
      new CLocomotionAction(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 5.0f, 0.0f)), true);
  // The list takes the action over, and TearDown clears it from there. The firing is then linked
  // to the walk rather than queued, because a queued action would wait until the soldier had
  // arrived.
  m_ai.Actions()->AddAction(walk);
  Weapons().AddLocomotionFireAction(walk, &m_target);
  EXPECT_EQ(walk->GetAimTarget(), &m_target);
  ASSERT_NE(walk->GetLink(), nullptr);
  EXPECT_EQ(walk->GetLink()->GetType(), CLocomotionFireAction::kType);
}

// ---- Bursts through the weapon ----

TEST_F(WeaponControlTest, ABurstEndsWithItsLastShotOrAtOnceWithAnEmptyClip) {
  struct Case {
    int rounds, bullets;
    int shots;
  };
  // The second row asks for 3 bullets with 2 rounds in the clip: the burst ends after 2 shots,
  // leaving the clip at 0 and the reserve at 60, since a burst does not reload.
  const Case cases[] = {{15, 3, 3}, {2, 3, 2}};
  for (const Case& c : cases) {
    CWeapon& rifle = Weapon(0, kKindAutomatic, 15, c.rounds);
    Target(CVector3(0.0f, 20.0f, 0.0f));
    CFireAction fire(c.bullets, 0, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
    int frames = 0;
    int running = 1;
    // The limit of 60 frames keeps a burst that does not finish from hanging the test; the action
    // is then still running and the check after the loop fails.
    for (; frames < 60 && running; ++frames) {
      running = fire.Run(1.0f, &m_ai);
      fire.SetHasRun();
      if (Fire().IsFiring()) {
        EXPECT_EQ(rifle.m_shootMode, WEAPON_SHOOT_LOOP);
      }
      Frame();
    }
    EXPECT_FALSE(running) << "the action ends with the burst and the refire delay";
    EXPECT_FALSE(Fire().IsFiring());
    EXPECT_EQ(rifle.m_shootMode, WEAPON_SHOOT_IDLE);
    EXPECT_EQ(rifle.m_roundsInClip, c.rounds - c.shots) << c.rounds;
    EXPECT_EQ(rifle.m_reserveAmmo, 60);
  }
}

TEST_F(WeaponControlTest, AnEmptySlotFiresNothingAndTheBurstEndsAtOnce) {
  // The first Run finds slot 2 empty and reports itself finished, so an action queue would move on
  // instead of waiting for shots that cannot come.
  CFireAction fire(3, 2, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);  // no mounted gun
  EXPECT_EQ(fire.Run(1.0f, &m_ai), 0);
  fire.SetHasRun();
  EXPECT_FALSE(Fire().IsFiring());
  EXPECT_EQ(Fire().GetBulletsToFire(), 0);
}

TEST_F(WeaponControlTest, AFireActionDeletedEarlyStopsItsBurst) {
  CWeapon& rifle = Weapon(0, kKindAutomatic, 15, 15);
  {
    // Lives in its own scope so that its destructor runs while the burst of 5 is still going. That
    // destructor stops the controller and puts the weapon back to idle, which is what lets a queue
    // be cleared in the middle of a burst.
    CFireAction fire(5, 0, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
    fire.Run(1.0f, &m_ai);
    fire.SetHasRun();
    Frame();
    EXPECT_TRUE(Fire().IsFiring());
  }
  EXPECT_FALSE(Fire().IsFiring());
  EXPECT_EQ(rifle.m_shootMode, WEAPON_SHOOT_IDLE);
}

TEST_F(WeaponControlTest, AWalkingSoldierStartsANewBurstOnlyAfterHalfASecondOfNotFiring) {
  CWeapon& rifle = Weapon(0, kKindAutomatic, 30, 30);
  m_ai.m_burstSizeMin = 2;
  m_ai.m_burstSizeMax = 2;
  Target(CVector3(0.0f, 20.0f, 0.0f));
  CLocomotionFireAction walkingFire;
  int shots = 0;
  int quietFrames = 0;
  int bursts = 0;
  bool wasFiring = false;
  for (int frame = 0; frame < 200; ++frame) {
    EXPECT_EQ(walkingFire.Run(1.0f, &m_ai), 1);
    walkingFire.SetHasRun();
    if (Fire().IsFiring() && !wasFiring) {
      ++bursts;
      if (bursts > 1) {
        // Read before the counter is updated for this frame, so it still holds the length of the
        // pause that has just ended. The limits allow about 30 to 32 frames. The first burst is
        // left out because no earlier burst sets its start.
        const float quietSeconds = float(quietFrames) * AI::TimerController::kSecondsPerFrame;
        EXPECT_GE(quietSeconds, 0.5f) << "burst " << bursts;
        EXPECT_LT(quietSeconds, 0.55f) << "burst " << bursts;
      }
    }
    quietFrames = Fire().IsFiring() ? 0 : quietFrames + 1;
    wasFiring = Fire().IsFiring();
    Frame();
    if (rifle.HasFlag(CWeapon::kFlagFiredThisFrame)) ++shots;
  }
  EXPECT_GE(bursts, 3);
  // The last burst may still be under way when the loop ends, so only the bursts before it are
  // sure to have fired both bullets.
  EXPECT_GE(shots, 2 * (bursts - 1)) << "every finished burst fired its two bullets";
  EXPECT_EQ(rifle.m_roundsInClip, 30 - shots);

  // A target that leaves the front ends the burst, and the next may start as soon as it is back.
  while (!Fire().IsFiring()) {
    walkingFire.Run(1.0f, &m_ai);
    Frame();
  }
  // Behind the soldier. The next Run must stop the burst by itself, as no frame is run in between.
  // After the target returns, one Run is enough to fire again: the half second applies after a
  // finished burst, not after one broken off.
  m_target.MoveTo(CVector3(0.0f, -20.0f, 0.0f));
  walkingFire.Run(1.0f, &m_ai);
  EXPECT_FALSE(Fire().IsFiring());
  m_target.MoveTo(CVector3(0.0f, 20.0f, 0.0f));
  walkingFire.Run(1.0f, &m_ai);
  EXPECT_TRUE(Fire().IsFiring());
  // Nor does a soldier fire at a target it does not see.
  Fire().StopFiring();
  m_ai.Targeting()->SetCurrentTarget(&m_target, 0.0f, false);
  // Forty frames are longer than the half-second pause, so it is the missing sight of the target
  // that holds the fire here.
  for (int frame = 0; frame < 40; ++frame) walkingFire.Run(1.0f, &m_ai);
  EXPECT_FALSE(Fire().IsFiring());
  m_ai.Targeting()->SetCurrentTarget(&m_target, 0.0f, true);
  walkingFire.Run(1.0f, &m_ai);
  EXPECT_TRUE(Fire().IsFiring());
}

// ---- The fire controller's aim ----

TEST_F(WeaponControlTest, AccuracyZeroFiresStraightAtTheTargetWhileItsRollsStillTurn) {
  Weapon(0, kKindAutomatic, 15, 15);
  Target(CVector3(3.0f, 10.0f, 1.0f));
  const CVector3 toTarget = Unit(CVector3(3.0f, 10.0f, 1.0f));
  float previousRoll = Fire().GetAimControlPoint(3).roll;
  bool rollTurned = false;
  for (int frame = 0; frame < 120; ++frame) {
    Frame();
    CVector3 aimed;
    Fire().GetAccuracyOffsetTargetPosition(aimed);
    EXPECT_LT(AngleBetween(Fire().GetFireDirection(), toTarget), 1e-3f) << frame;
    EXPECT_NEAR(aimed.x, 3.0f, 1e-3f);
    EXPECT_NEAR(aimed.y, 10.0f, 1e-3f);
    const FireController::AimControlPoint& newest = Fire().GetAimControlPoint(3);
    EXPECT_EQ(newest.deviation, 0.0f);
    // A new point's roll lies within a quarter turn of the one before, which keeps the path from
    // jumping across the cone. With about three points a second, at most one arrives per frame
    // here, so comparing frame by frame is enough.
    EXPECT_LE(std::fabs(newest.roll - previousRoll), kPi / 2.0f + 1e-5f);
    rollTurned = rollTurned || newest.roll != previousRoll;
    previousRoll = newest.roll;
  }
  EXPECT_TRUE(rollTurned);
}

TEST_F(WeaponControlTest, EveryDirectionStaysWithinAboutTheAccuracyAngle) {
  const float accuracy = 0.1f;
  m_ai.m_fAccuracyAngle = accuracy;
  // The new angle takes effect through this second Init.
  Weapons().Init(&m_ai);
  Target(CVector3(-4.0f, 12.0f, 2.0f));
  const CVector3 toTarget = Unit(CVector3(-4.0f, 12.0f, 2.0f));
  float widest = 0.0f;
  // Ten seconds pass about thirty control points, enough for the aim to wander well out into the
  // cone. The widest angle must then lie between 0.05 and 0.12 radians.
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    CVector3 aimed;
    Fire().GetAccuracyOffsetTargetPosition(aimed);
    widest = std::max(widest, AngleBetween(Fire().GetFireDirection(), toTarget));
    EXPECT_NEAR(aimed.Length(), CVector3(-4.0f, 12.0f, 2.0f).Length(), 1e-3f) << "at the target's distance";
  }
  EXPECT_LE(widest, accuracy * 1.2f) << "the spline may overshoot its points a little";
  EXPECT_GT(widest, accuracy * 0.5f) << "the error wanders through the cone";

  // Away from full detail the weapon points straight at the target.
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_1);
  Frame();
  CVector3 aimed;
  Fire().GetAccuracyOffsetTargetPosition(aimed);
  EXPECT_LT(AngleBetween(Fire().GetFireDirection(), toTarget), 1e-5f);
}

TEST_F(WeaponControlTest, TheAimPathPassesThreePointsASecondAndClampsALongStep) {
  const float oldestDeviations[] = {Fire().GetAimControlPoint(1).deviation, Fire().GetAimControlPoint(2).deviation,
                                    Fire().GetAimControlPoint(3).deviation};
  Frame(100.0f);  // 5 s: one point is pushed and t cannot absorb the rest
  // At three points a second, 100 frames advance t by about 5. One point is pushed and 1 taken
  // off, and the remaining 4 or so is cut to 0.99. Time beyond that is lost, so a long step makes
  // the aim lag instead of racing through several points.
  EXPECT_EQ(Fire().GetSplineParameter(), 0.99f);
  EXPECT_EQ(Fire().GetAimControlPoint(0).deviation, oldestDeviations[0]) << "only one point pushed";
  Frame(1.0f);  // over 1: t starts just past 0
  const float t = Fire().GetSplineParameter();
  // A normal frame adds about 0.05: 0.99 becomes 1.04, a point is pushed, and t goes on from 0.04.
  EXPECT_NEAR(t, 0.99f + 3.0f * AI::TimerController::kSecondsPerFrame - 1.0f, 1e-5f);
  const float newest = Fire().GetAimControlPoint(3).deviation;
  Frame(30.0f);  // half a second: 1.5 points
  // 1.5 is added to about 0.04, and 1 comes off for the point pushed, so t ends half a unit higher
  // than before. The push moves the points down one place, which is why the newest at index 3 is
  // now found at index 2.
  EXPECT_NEAR(Fire().GetSplineParameter(), t + 0.5f, 2e-3f);
  EXPECT_EQ(Fire().GetAimControlPoint(2).deviation, newest) << "one point pushed";

  // Away from full detail the path stands still.
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_1);
  const float held = Fire().GetSplineParameter();
  Frame(10.0f);
  EXPECT_EQ(Fire().GetSplineParameter(), held);
}

TEST_F(WeaponControlTest, WithoutATargetOrFromTheEmitterTheWeaponFiresAlongTheEmitter) {
  GiveAHandAndAWeaponMesh();
  CWeapon& rifle = Weapon(0, kKindAutomatic, 15, 15);
  // Puts the rifle in the hand, so its muzzle gives the emitter direction. It needs the skeleton
  // and a weapon made after the mesh, in that order.
  m_soldier.SetupNpcWeapons();
  Face(kPi / 2.0f);  // forward is now -x
  const CVector3 forward(-1.0f, 0.0f, 0.0f);
  Fire().StartFiring(3, 0, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
  EXPECT_LT(AngleBetween(rifle.m_vAimDir, forward), 1e-5f) << "no target";
  Fire().StopFiring();

  // The target stands a quarter turn away from the soldier's forward, so aiming at it by mistake
  // could not pass for firing along the emitter.
  Target(CVector3(0.0f, 20.0f, 0.0f));
  Frame();
  Fire().StartFiring(3, 0, AI::Weapon::FIRE_DIRECTION_BASE_EMITTER);
  EXPECT_LT(AngleBetween(rifle.m_vAimDir, forward), 1e-5f) << "fired from the emitter";

  // The aim error applies there too.
  m_ai.m_fAccuracyAngle = 0.2f;
  Weapons().Init(&m_ai);
  Fire().StartFiring(30, 0, AI::Weapon::FIRE_DIRECTION_BASE_EMITTER);
  float widest = 0.0f;
  for (int frame = 0; frame < 120; ++frame) {
    Frame();
    CVector3 aimed;
    Fire().GetAccuracyOffsetTargetPosition(aimed);
    widest = std::max(widest, AngleBetween(Fire().GetFireDirection(), forward));
  }
  EXPECT_GT(widest, 0.05f);
  EXPECT_LE(widest, 0.2f * 1.2f);
}

TEST_F(WeaponControlTest, AMountedGunSlewsAQuarterOfTheWayAndSnapsWithinFiveDegrees) {
  Weapon(2, 0x8ee65d66u, 100, 100);
  Target(CVector3(10.0f, 0.0f, 0.0f));  // 90 degrees off the gun's +y
  // Set before StartFiring, which already takes the first step of the slew.
  Fire().SetApproach(true);
  Fire().StartFiring(100, 2, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
  CVector3 expected(0.0f, 1.0f, 0.0f);
  const CVector3 target(1.0f, 0.0f, 0.0f);
  // A step covers a quarter of the remaining difference and does not restore the length: (0, 1)
  // becomes (0.25, 0.75), about 0.79 long, and then (0.4375, 0.5625). After n steps x is 1 -
  // 0.75^n.
  expected.x += 0.25f * (target.x - expected.x);
  expected.y += 0.25f * (target.y - expected.y);
  EXPECT_NEAR(Fire().GetApproachedDirection().x, expected.x, 1e-5f) << "StartFiring points the gun once";
  EXPECT_NEAR(Fire().GetApproachedDirection().y, expected.y, 1e-5f);
  EXPECT_LT(Fire().GetApproachedDirection().Length(), 1.0f) << "not renormalised";
  int updates = 0;
  // The snap comes once x exceeds cos 5 degrees, about 0.9962. That takes 20 steps, the one in
  // StartFiring included, so the gun snaps on about the twentieth update. The limit of 50 ends the
  // loop if it does not.
  while (AngleBetween(Fire().GetApproachedDirection(), target) > 0.0f && updates < 50) {
    Frame();
    CVector3 aimed;
    Fire().GetAccuracyOffsetTargetPosition(aimed);
    // The turn left is read from the plain dot product of the unnormalised vector.
    if (std::acos(std::clamp(expected.Dot(target), -1.0f, 1.0f)) < 0.0872664749622345f) {
      expected = target;
    } else {
      expected.x += 0.25f * (target.x - expected.x);
      expected.y += 0.25f * (target.y - expected.y);
    }
    EXPECT_NEAR(Fire().GetApproachedDirection().x, expected.x, 1e-5f) << updates;
    EXPECT_NEAR(Fire().GetApproachedDirection().y, expected.y, 1e-5f) << updates;
    ++updates;
  }
  EXPECT_EQ(Fire().GetApproachedDirection().x, 1.0f);
  EXPECT_LT(updates, 30);

  // A burst from another slot takes the approach away.
  Weapon(0, kKindAutomatic, 15, 15);
  Fire().StartFiring(1, 0, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
  m_target.MoveTo(CVector3(0.0f, 10.0f, 0.0f));
  Frame();
  CVector3 aimed;
  Fire().GetAccuracyOffsetTargetPosition(aimed);
  // The target has just moved a quarter turn, and a slewing gun would have covered only part of
  // that. Equal directions show that firing from slot 0 ended the approach.
  EXPECT_EQ(Fire().GetApproachedDirection().y, Fire().GetTargetDirection().y);
}

TEST_F(WeaponControlTest, AnimationActionsAimWhereTheFireControllerAims) {
  m_ai.m_fAccuracyAngle = 0.2f;
  Weapons().Init(&m_ai);
  Target(CVector3(0.0f, 20.0f, 1.0f));
  CMMGTrackingAction aim(nullptr, &m_target);  // without a rig it only aims
  Frame(7.0f);
  // No frame runs between this and the question to the controller, so both read the same point of
  // the aim path and the coordinates must match exactly.
  aim.Run(1.0f, &m_ai);
  CVector3 fired;
  Fire().GetAccuracyOffsetTargetPosition(fired);
  EXPECT_EQ(aim.GetAimPoint().x, fired.x);
  EXPECT_EQ(aim.GetAimPoint().y, fired.y);
  EXPECT_EQ(aim.GetAimPoint().z, fired.z);
  // Guards against a trivial match: the point has to lie more than 0.01 units from the target
  // itself.
  EXPECT_GT(aim.GetAimPoint().DistanceSquared(CVector3(0.0f, 20.0f, 1.0f)), 1e-4f) << "with the aim error";
  EXPECT_LE(AngleBetween(aim.GetAimPoint(), CVector3(0.0f, 20.0f, 1.0f)), 0.2f * 1.2f);
}

TEST_F(WeaponControlTest, AThrowRisesAtThirtyDegreesAndABlockedArcIsCalledOff) {
  CWeapon& grenade = Weapon(1, CWeapon::kKindGrenade, 1, 1, 0);
  Target(CVector3(0.0f, 25.0f, 0.0f));
  // Shown by hand here and again before the second throw, so that finding it hidden afterwards
  // proves that stopping or calling off the throw hid it.
  m_soldier.HideThrowWeapon(false);
  Fire().StartFiring(1, 1, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
  EXPECT_TRUE(Fire().IsFiring()) << "nothing in the way";
  EXPECT_NEAR(grenade.m_speedFactor, 1.75f, 1e-5f);
  EXPECT_NEAR(std::atan2(grenade.m_vAimDir.z, grenade.m_vAimDir.y), kPi / 6.0f, 1e-3f);
  Fire().StopFiring();
  EXPECT_TRUE(m_soldier.IsThrowWeaponHidden());

  // A ceiling 2 units up stops the rising arc at once.
  m_physics->AddFixedBox(hkVector4(5.0f, 5.0f, 0.1f), hkVector4(0.0f, 3.0f, 2.0f), 1);
  m_soldier.HideThrowWeapon(false);
  Fire().StartFiring(1, 1, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
  // The arc is tested inside StartFiring, so a blocked throw is already over when the call
  // returns: no burst is running, the grenade is hidden again and its shoot mode is idle.
  EXPECT_FALSE(Fire().IsFiring());
  EXPECT_TRUE(m_soldier.IsThrowWeaponHidden());
  EXPECT_EQ(grenade.m_shootMode, WEAPON_SHOOT_IDLE);
}

}  // namespace
