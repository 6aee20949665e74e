/*
 * Checks how a damage event is filled in: the constructor's defaults, what each initialiser
 * writes, and how hit direction and location are derived. Most initialiser cases fill a fresh
 * event and compare it through one shared helper. Bullet damage brings the parts together, taking
 * weapon kind and velocity from a stub bullet, the position, normal and struck part from the first
 * contact, and the direction from the bullet's travel against the victim's facing. The last two
 * tests feed the direction and location mappings straight from tables, so their limits are checked
 * without a bullet.
 */
#include "ai/damageevent.h"

#include <gtest/gtest.h>

#include "corelib/crc32.h"
#include "object/soldierobject.h"
#include "scene/bullet.h"
#include "volume/collision.h"

namespace {

// Supplies only the two values the initialiser is tested on. Left at its defaults it is a
// motionless bullet of weapon kind -1, which the no-contact case relies on.
class TestBullet : public CBullet {
 public:
  void GetVelocity(CVector3& out) const override { out = m_velocity; }
  int32_t GetWeaponKind() const override { return m_weaponKind; }
  CVector3 m_velocity{0.0f, 0.0f, 0.0f};
  int32_t m_weaponKind = -1;
};

struct Expected {
  int32_t kind;
  SceneNode* attacker;
  float amount;
  int32_t projectileType;
  bool explosion;
};

void ExpectEvent(const DamageEvent& e, const Expected& x, const char* what) {
  SCOPED_TRACE(what);
  // The UID is the same for each kind of damage, so a receiver has to tell them apart by m_kind.
  EXPECT_EQ(e.GetUID(), 0xd0d20092u);
  EXPECT_EQ(e.m_kind, x.kind);
  EXPECT_EQ(e.GetSource(), x.attacker);
  EXPECT_EQ(e.m_fAmount, x.amount);
  EXPECT_EQ(e.m_projectileType, x.projectileType);
  EXPECT_EQ(e.IsExplosion(), x.explosion);
}

TEST(DamageEvent, StartsAsTheConstructorLeavesIt) {
  DamageEvent e;
  EXPECT_EQ(e.m_kind, DamageEvent::kGeneric);
  EXPECT_EQ(e.GetSource(), nullptr);
  EXPECT_EQ(e.m_pSender, nullptr);
  EXPECT_EQ(e.m_hitDirection, 0);
  EXPECT_EQ(e.m_hitLocation, 0);
  EXPECT_EQ(e.m_projectileType, -1);
  EXPECT_EQ(e.m_fAmount, 0.0f);
  EXPECT_EQ(e.m_intensity, 0);
  EXPECT_EQ(e.m_hitCount, 1);
  EXPECT_FALSE(e.IsExplosion());
  EXPECT_EQ(e.m_bAttackerIsSoldier, 0);
}

// Covers kinds 0 to 9 except 2, the bullet, which needs a bullet and a collision and has its own
// test.
TEST(DamageEvent, EachInitialiserSetsItsKindAndFields) {
  SceneNode attacker;
  SceneNode victim;
  const CVector3 centre(1.0f, 2.0f, 3.0f);
  {
    DamageEvent e;
    e.InitializeAsGenericDamage(&attacker, &victim, 10.0f);
    ExpectEvent(e, {0, &attacker, 10.0f, -1, false}, "generic");
  }
  {
    DamageEvent e;
    e.InitializeAsBloodLossDamage(2.0f);
    ExpectEvent(e, {1, nullptr, 2.0f, -1, false}, "blood loss");
  }
  {
    DamageEvent e;
    e.InitializeAsExplosionDamage(&attacker, &victim, 80.0f, centre);
    ExpectEvent(e, {3, &attacker, 80.0f, -1, true}, "explosion");
    EXPECT_EQ(e.m_vPosition.x, 1.0f);
    EXPECT_EQ(e.m_vPosition.z, 3.0f);
  }
  {
    DamageEvent e;
    e.InitializeAsMeleeDamage(&attacker, &victim, 30.0f, centre, CVector3(0.0f, 0.0f, 1.0f));
    // Melee sets projectile type 25, where the other initialisers in this test leave the
    // constructor's -1.
    ExpectEvent(e, {4, &attacker, 30.0f, 25, false}, "melee");
    EXPECT_EQ(e.m_vPosition.y, 2.0f);
    EXPECT_EQ(e.m_vNormal.z, 1.0f);
  }
  {
    DamageEvent e;
    // A fall names the victim as its own attacker, while blood loss and suicide have no attacker
    // at all.
    e.InitializeAsFallingDamage(&victim, 15.0f);
    ExpectEvent(e, {5, &victim, 15.0f, -1, false}, "falling");
  }
  {
    DamageEvent e;
    e.InitializeAsSuicideDamage(100.0f);
    ExpectEvent(e, {6, nullptr, 100.0f, -1, false}, "suicide");
  }
  {
    DamageEvent e;
    // Vanish and send-back carry an amount of 0, so only the kind tells a receiver what to do.
    e.InitializeAsVanishDamage();
    ExpectEvent(e, {7, nullptr, 0.0f, -1, false}, "vanish");
  }
  {
    DamageEvent e;
    e.InitializeAsSendBackToSpawnerDamage();
    ExpectEvent(e, {8, nullptr, 0.0f, -1, false}, "send back");
  }
  {
    DamageEvent e;
    // The huge amount must come through exactly, with no clamping in the initialiser.
    e.InitializeAsVehicleCollisionDamage(&attacker, &victim, 1.0e30f);
    ExpectEvent(e, {9, &attacker, 1.0e30f, -1, false}, "vehicle collision");
  }
}

class TeamNode : public SceneNode {
 public:
  int GetTeam() const override { return 2; }
};

TEST(DamageEvent, KnowsTheAttackersTeam) {
  TeamNode attacker;
  DamageEvent e;
  e.InitializeAsMeleeDamage(&attacker, nullptr, 1.0f, CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(e.m_attackerTeam, 2);
}

TEST(DamageEvent, KnowsASoldierAttacker) {
  CSoldierObject soldier(nullptr);
  SceneNode victim;
  DamageEvent e;
  e.InitializeAsExplosionDamage(&soldier, &victim, 5.0f, CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(e.m_bAttackerIsSoldier, 1);
  // The event is reused on purpose: the soldier flag set by the first call has to be cleared again
  // when the new attacker is not a soldier.
  e.InitializeAsGenericDamage(&victim, nullptr, 5.0f);
  EXPECT_EQ(e.GetSource(), &victim);
  EXPECT_EQ(e.m_bAttackerIsSoldier, 0);
}

TEST(DamageEvent, BulletDamageTakesTheBulletAndTheFirstContact) {
  SceneNode shooter;
  SceneNode victim;  // identity: forward is +y, rightward +x
  victim.UpdateLocalToWorld();
  TestBullet bullet;
  bullet.m_weaponKind = 1;
  bullet.m_velocity = CVector3(0.0f, 40.0f, 0.0f);  // travels the way the victim faces
  CCollision collision;
  collision.AddContact({CVector3(0.0f, -1.0f, 0.0f), CVector3(4.0f, 5.0f, 6.0f), 0.0f, 77u, nullptr});

  DamageEvent e;
  e.InitializeAsBulletDamage(&shooter, &victim, 25.0f, bullet, collision);
  ExpectEvent(e, {2, &shooter, 25.0f, 1, false}, "bullet");
  EXPECT_EQ(e.m_hitPart, 77u);
  EXPECT_EQ(e.m_vPosition.y, 5.0f);
  EXPECT_EQ(e.m_vNormal.y, -1.0f);
  // The velocity of 40 along +y is stored as a unit direction. Its dot product with the victim's
  // forward is 1 and with its right 0, so the bullet comes from behind.
  EXPECT_FLOAT_EQ(e.m_vTravelDirection.y, 1.0f);
  EXPECT_EQ(e.m_hitDirection, HIT_DIRECTION_BACK);

  // No contact and no velocity: the kind and amount still hold, nothing is read past the list.
  CCollision empty;
  TestBullet still;
  DamageEvent f;
  f.InitializeAsBulletDamage(&shooter, &victim, 5.0f, still, empty);
  ExpectEvent(f, {2, &shooter, 5.0f, -1, false}, "bullet without contact");
  EXPECT_EQ(f.m_hitPart, 0u);
}

// The sideways value is judged first and wins over forward: with forward 1, a right of -0.71 still
// gives 3. The limit itself is not sideways, so 0.7 and -0.7 fall through to the sign of forward,
// where 0 or more gives 1 and anything below gives 0.
TEST(DamageEvent, HitDirectionFromDotProducts) {
  struct Case {
    float forward, right;
    int32_t direction;
  } cases[] = {
      {0.0f, -0.8f, 3}, {1.0f, -0.71f, 3}, {0.0f, 0.8f, 2},  {-1.0f, 0.71f, 2},
      {0.0f, 0.0f, 1},  {0.5f, 0.7f, 1},   {-0.1f, 0.0f, 0}, {-1.0f, -0.7f, 0},
  };
  for (const Case& c : cases) {
    DamageEvent e;
    e.SetHitDirectionFromDotProducts(c.forward, c.right);
    EXPECT_EQ(e.m_hitDirection, c.direction) << c.forward << " " << c.right;
  }
}

// The bone alone does not fix the location: the head gives 1 from the front and 0 from behind, and
// the pelvis 20 and 19.
TEST(DamageEvent, HitLocationFromTheStruckBone) {
  struct Case {
    const char* bone;
    EScriptHitDirection direction;
    int32_t location;
  } cases[] = {
      {"JO_head", HIT_DIRECTION_FRONT, 1},    {"JO_head", HIT_DIRECTION_BACK, 0},
      {"JO_neck", HIT_DIRECTION_BACK, 2},     {"JO_shoulder_L", HIT_DIRECTION_LEFT, 5},
      {"JO_wrist_R", HIT_DIRECTION_FRONT, 6}, {"JO_thoracic", HIT_DIRECTION_FRONT, 12},
      {"JO_hip_R", HIT_DIRECTION_FRONT, 18},  {"JO_lumbar2", HIT_DIRECTION_FRONT, 19},
      {"JO_pelvis", HIT_DIRECTION_FRONT, 20}, {"JO_pelvis", HIT_DIRECTION_BACK, 19},
      {"JO_finger", HIT_DIRECTION_FRONT, 9},
  };
  for (const Case& c : cases) {
    DamageEvent e;
    const uint32_t crc = Qel::CRC32::CalcString(c.bone);
    e.SetHitLocationFromBoneCRC(crc, c.direction);
    EXPECT_EQ(e.m_hitLocation, c.location) << c.bone << " " << c.direction;
    // The bone's CRC is kept as well, because the location cannot be turned back into a bone: the
    // lumbar bone hit from the front and the pelvis hit from behind both give 19.
    EXPECT_EQ(e.m_boneCrc, crc);
  }
}

}  // namespace
