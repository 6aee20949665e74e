// The hearing volume: projectiles passing through it are reported and let on toward the owner's
// body, other bullets and owner-less volumes are left alone, the stop-bullets cheat stops every
// bullet and places the deflection effect, and the player's whiz-by callback and its own volume.
#include "weapons/hearingvolume.h"

#include <gtest/gtest.h>

#include "bullet_fixture.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/psmanager.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkphantom.h"
#include "player/player.h"
#include "sound/gamesoundevents.h"
#include "testing/particlesystemdouble.h"
#include "tools/testing/records/sound.h"
#include "volume/collision.h"
#include "weapons/thrownbullet.h"

namespace {

// Rays of id 5 strike a volume of id 8; rays of id 2 do not (but strike id 1).
const EClsnId kVolumeId = static_cast<EClsnId>(8);
const EClsnId kStrikesVolume = static_cast<EClsnId>(5);
const EClsnId kMissesVolume = static_cast<EClsnId>(2);

// What the volume's callback was handed.
struct CallbackLog {
  int calls = 0;
  SceneNode* owner = nullptr;
  CBullet* bullet = nullptr;
  CVector3 lastHitPoint{0.0f, 0.0f, 0.0f};
};
CallbackLog s_log;

void RecordCallback(SceneNode& owner, CBullet& bullet) {
  ++s_log.calls;
  s_log.owner = &owner;
  s_log.bullet = &bullet;
  s_log.lastHitPoint = bullet.m_vLastHitPoint;
}

// The owner's body: records the hits that reach it and stops the bullet.
class Body : public LogNode {
 public:
  Body() : LogNode("body") {}
  void HandleBulletCollision(CBullet& /*bullet*/, const CCollision& c) override {
    ++m_hits;
    m_hitPoint = c.GetContact(0)->m_vPoint;
  }
  int m_hits = 0;
  CVector3 m_hitPoint{0.0f, 0.0f, 0.0f};
};

CVector3 Unit3(float x, float y, float z) {
  CVector3 v(x, y, z);
  v.SetLength(1.0f);
  return v;
}

class HearingVolumeTest : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    s_log = CallbackLog();
    m_cheats = g_cheats;
    g_cheats.m_switch[CShippingCheats::NumberedWord(CHearingVolume::kStopBulletsCheat)] = 0;
    LoadProjectileDefs();
  }
  void TearDown() override {
    CPSManager::s_pHandBackOnce = nullptr;
    g_cheats = m_cheats;
    BulletTest::TearDown();
  }

  // The owner stands at y; its volume follows it there.
  void PlaceOwner(float y) {
    CMatrix m;
    m.BuildTrans(CVector3(0.0f, y, 0.0f));
    m_owner.SetTMLocalToWorld(m);
  }

  // A grenade definition and one grenade flying along y from the origin.
  CThrownBullet* ThrowGrenade() {
    g_BulletFactory.AllocateThrownDefsArray(1);
    ThrownBulletProperties* def = g_BulletFactory.AddThrownDef();
    if (!def) return nullptr;
    def->m_nameCrc = Crc("Grenade");
    CBullet* b = g_BulletFactory.CreateBullet(Crc("Grenade"), 0, false, kOrigin, kAlongY, 1.0f, kStrikesVolume, 0.5f,
                                              nullptr, 0);
    return b ? b->AsThrown() : nullptr;
  }

  // One contact on `node` at `point` facing back along y.
  static void ContactOn(CCollision& c, SceneNode& node, CBullet& bullet, const CVector3& point) {
    c.m_pNodeA = &node;
    c.m_pNodeB = &bullet;
    c.m_fFraction = 0.5f;
    SClsnContact contact{};
    contact.m_vNormal = CVector3(0.0f, -1.0f, 0.0f);
    contact.m_vPoint = point;
    c.AddContact(contact);
  }

  LogNode m_owner{"owner"};
  CShippingCheats m_cheats;
};

TEST_F(HearingVolumeTest, ProjectilePassingWithinTheRadiusIsReportedOnceAndGoesOnToTheOwnersBody) {
  PlaceOwner(6.0f);
  Body body;
  AddWall(6.0f, &body);
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  volume.BeginUpdate(1.0f);

  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume);  // 12 units a frame
  ASSERT_NE(b, nullptr);
  CScene::Update(1.0f);

  EXPECT_EQ(s_log.calls, 1);
  EXPECT_EQ(s_log.owner, &m_owner);
  EXPECT_EQ(s_log.bullet, b);
  EXPECT_NEAR(s_log.lastHitPoint.y, 3.0f, 1e-3f);  // the sphere's near side
  ASSERT_EQ(body.m_hits, 1);
  EXPECT_NEAR(body.m_hitPoint.y, 5.9f, 1e-3f);
  EXPECT_TRUE(b->HasHit());
}

TEST_F(HearingVolumeTest, LetThroughGoesOnJustPastTheContact) {
  PlaceOwner(6.0f);
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume);
  ASSERT_NE(b, nullptr);
  const CVector3 contact(0.0f, 3.0f, 0.0f);
  b->m_vLastHitPoint = contact;
  {
    CCollision c;
    ContactOn(c, volume, *b, contact);
    b->OnCollision(c);
  }

  EXPECT_EQ(s_log.calls, 1);
  EXPECT_FALSE(b->HasHit());
  EXPECT_FALSE(b->IsDead());
  EXPECT_NEAR(PositionOf(*b).y, 3.001f, 1e-5f);
}

TEST_F(HearingVolumeTest, ThrownBulletsAreNeitherReportedNorLetThrough) {
  CHearingVolume hearing;
  hearing.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  CThrownBullet* grenade = ThrowGrenade();
  ASSERT_NE(grenade, nullptr);
  CVector3 before;
  grenade->GetVelocity(before);
  ASSERT_GT(before.y, 0.0f);

  // Id 8: the grenade itself passes it by, no bounce.
  {
    CCollision c;
    ContactOn(c, hearing, *grenade, PositionOf(*grenade));
    grenade->OnCollision(c);
  }
  CVector3 after;
  grenade->GetVelocity(after);
  EXPECT_EQ(s_log.calls, 0);
  EXPECT_FLOAT_EQ(after.y, before.y);

  // Another id: the volume ignores the grenade, which bounces off it.
  grenade->PostUpdate(0.0f);  // collisions are taken again
  CHearingVolume other;
  other.Init(&m_owner, kStrikesVolume, 3.0f, 0.5f, RecordCallback);
  {
    CCollision c;
    ContactOn(c, other, *grenade, PositionOf(*grenade));
    grenade->OnCollision(c);
  }
  grenade->GetVelocity(after);
  EXPECT_EQ(s_log.calls, 0);
  EXPECT_LT(after.y, 0.0f);
}

TEST_F(HearingVolumeTest, WithoutAnOwnerItStaysAtTheOriginAndStopsBulletsUnreported) {
  CHearingVolume volume;
  volume.Init(nullptr, kVolumeId, 3.0f, 0.5f, RecordCallback);
  ASSERT_NE(volume.GetPhantom(), nullptr);
  // Moved away, it goes back to the origin on its next update.
  volume.SetPosition(CVector3(4.0f, 5.0f, 6.0f));
  const_cast<hkSimpleShapePhantom*>(volume.GetPhantom())->setPosition(hkVector4(4.0f, 5.0f, 6.0f, 0.0f));
  volume.BeginUpdate(1.0f);
  EXPECT_NEAR(PositionOf(volume).Length(), 0.0f, 1e-6f);
  const hkVector4& at = volume.GetPhantom()->getTransform().getTranslation();
  EXPECT_FLOAT_EQ(at(0), 0.0f);
  EXPECT_FLOAT_EQ(at(1), 0.0f);
  EXPECT_FLOAT_EQ(at(2), 0.0f);

  CProjectileBullet* b = Fire("Rifle", CVector3(0.0f, -6.0f, 0.0f), kAlongY, 36.0f, nullptr, kStrikesVolume);
  ASSERT_NE(b, nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(s_log.calls, 0);
  EXPECT_TRUE(b->HasHit());
}

TEST_F(HearingVolumeTest, FollowsItsOwnersCentroid) {
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  PlaceOwner(20.0f);
  volume.BeginUpdate(1.0f);
  EXPECT_FLOAT_EQ(PositionOf(volume).y, 20.0f);
  EXPECT_FLOAT_EQ(volume.GetPhantom()->getTransform().getTranslation()(1), 20.0f);
  // Not in the scene graph.
  EXPECT_EQ(volume.GetParent(), nullptr);
  EXPECT_FALSE(CScene::IsNodeInScene(volume));
}

TEST_F(HearingVolumeTest, StopBulletsCheatStopsEveryBulletReportsItAndPlacesTheEffect) {
  g_cheats.m_switch[CShippingCheats::NumberedWord(CHearingVolume::kStopBulletsCheat)] = 1;
  PlaceOwner(6.0f);
  Body body;
  AddWall(6.0f, &body);
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  volume.BeginUpdate(1.0f);
  const int effects = CPSManager::s_numCreateCalls;

  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume);
  ASSERT_NE(b, nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(s_log.calls, 1);
  EXPECT_EQ(body.m_hits, 0);
  EXPECT_TRUE(b->HasHit());
  EXPECT_NEAR(PositionOf(*b).y, 3.0f, 1e-3f);
  EXPECT_EQ(CPSManager::s_numCreateCalls, effects + 1);
  EXPECT_EQ(CPSManager::s_lastEffectKey, CHearingVolume::kDeflectionEffect);
  EXPECT_TRUE(CPSManager::s_lastAddToScene);

  // Any kind of bullet is reported, and an owner-less volume reports none.
  CThrownBullet* grenade = ThrowGrenade();
  ASSERT_NE(grenade, nullptr);
  CCollision onVolume;
  ContactOn(onVolume, volume, *grenade, PositionOf(*grenade));
  volume.HandleBulletCollision(*grenade, onVolume);
  EXPECT_EQ(s_log.calls, 2);
  CHearingVolume lonely;
  lonely.Init(nullptr, kVolumeId, 3.0f, 0.5f, RecordCallback);
  CCollision onLonely;
  ContactOn(onLonely, lonely, *grenade, PositionOf(*grenade));
  lonely.HandleBulletCollision(*grenade, onLonely);
  EXPECT_EQ(s_log.calls, 2);
  EXPECT_EQ(CPSManager::s_numCreateCalls, effects + 3);
}

// The effect stands at the contact point, along the bullet's reflection about the contact's
// slanted side.
TEST_F(HearingVolumeTest, StoppedBulletsEffectStandsAtTheContactAlongTheReflection) {
  g_cheats.m_switch[CShippingCheats::NumberedWord(CHearingVolume::kStopBulletsCheat)] = 1;
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume);
  ASSERT_NE(b, nullptr);
  const CVector3 point(1.0f, 2.0f, 3.0f);
  CCollision c;
  c.m_pNodeA = &volume;
  c.m_pNodeB = b;
  SClsnContact contact{};
  contact.m_vNormal = CVector3(0.6f, -0.8f, 0.0f);
  contact.m_vPoint = point;
  c.AddContact(contact);
  tools::ParticleSystemDouble effect;
  CPSManager::s_pHandBackOnce = &effect;
  volume.HandleBulletCollision(*b, c);
  EXPECT_EQ(CPSManager::s_pHandBackOnce, nullptr);
  EXPECT_EQ(s_log.calls, 1);

  // r = y - 2 (y . n) n = (0.96, -0.28, 0).
  const CMatrix& m = effect.GetTMLocalToWorld();
  const CVector3 up = m.GetRow(2), at = m.GetRow(3);
  EXPECT_NEAR(up.x, 0.96f, 1e-5f);
  EXPECT_NEAR(up.y, -0.28f, 1e-5f);
  EXPECT_NEAR(up.z, 0.0f, 1e-5f);
  EXPECT_NEAR(at.x, point.x, 1e-5f);
  EXPECT_NEAR(at.y, point.y, 1e-5f);
  EXPECT_NEAR(at.z, point.z, 1e-5f);
}

TEST_F(HearingVolumeTest, DeflectionEffectStandsAlongTheReflectionWithItsBasisFromZNearX) {
  struct Case {
    CVector3 forward, normal;
    CVector3 right, front, up;
  };
  const Case cases[] = {
      // Reflected along x: right = r x z, front = r x right.
      {CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, -1, 0), CVector3(0, 0, -1), CVector3(1, 0, 0)},
      {CVector3(1, 0, 0), CVector3(-1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, -1), CVector3(-1, 0, 0)},
      // Otherwise: front = r x x, right = front x r.
      {CVector3(0, 1, 0), CVector3(0, -1, 0), CVector3(1, 0, 0), CVector3(0, 0, 1), CVector3(0, -1, 0)},
      {CVector3(0, 0, -1), CVector3(0, 0, 1), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1)},
  };
  const CVector3 point(1.0f, 2.0f, 3.0f);
  for (const Case& c : cases) {
    const CMatrix m = CHearingVolume::DeflectionMatrix(c.forward, c.normal, point);
    const CVector3 expected[4] = {c.right, c.front, c.up, point};
    for (int row = 0; row < 4; ++row) {
      const CVector3 got = m.GetRow(row);
      EXPECT_NEAR(got.x, expected[row].x, 1e-5f) << "row " << row;
      EXPECT_NEAR(got.y, expected[row].y, 1e-5f) << "row " << row;
      EXPECT_NEAR(got.z, expected[row].z, 1e-5f) << "row " << row;
    }
  }
  // An oblique shot still gets an orthonormal basis whose up is the reflection.
  const CMatrix m = CHearingVolume::DeflectionMatrix(Unit3(0.3f, 0.8f, -0.5f), CVector3(0, -1, 0), point);
  const CVector3 r = m.GetRow(0), f = m.GetRow(1), u = m.GetRow(2);
  EXPECT_NEAR(r.Dot(f), 0.0f, 1e-5f);
  EXPECT_NEAR(r.Dot(u), 0.0f, 1e-5f);
  EXPECT_NEAR(f.Dot(u), 0.0f, 1e-5f);
  EXPECT_NEAR(u.Length(), 1.0f, 1e-5f);
  EXPECT_LT(u.y, 0.0f);
}

TEST_F(HearingVolumeTest, CollisionIdSetAfterInitDoesNotChangeWhichRaysStrikeIt) {
  PlaceOwner(6.0f);
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  volume.BeginUpdate(1.0f);
  volume.SetCollisionId(static_cast<EClsnId>(1));
  EXPECT_EQ(volume.GetCollisionId(), static_cast<EClsnId>(1));

  ASSERT_NE(Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kMissesVolume), nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(s_log.calls, 0);
  ASSERT_NE(Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume), nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(s_log.calls, 1);
}

TEST_F(HearingVolumeTest, MadeWithoutAWorldItIsNeverStruck) {
  PlaceOwner(6.0f);
  CHearingVolume volume;
  hkWorld* world = Physics::g_phkWorld;
  Physics::g_phkWorld = nullptr;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
  Physics::g_phkWorld = world;
  volume.BeginUpdate(1.0f);
  ASSERT_NE(volume.GetPhantom(), nullptr);
  EXPECT_EQ(volume.GetPhantom()->getWorld(), nullptr);

  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume);
  ASSERT_NE(b, nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(s_log.calls, 0);
  EXPECT_FALSE(b->HasHit());
}

TEST_F(HearingVolumeTest, GoingAwayTakesThePhantomOutOfTheWorld) {
  const int before = m_physics->World()->getNumPhantoms();
  {
    CHearingVolume volume;
    volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, RecordCallback);
    EXPECT_EQ(m_physics->World()->getNumPhantoms(), before + 1);
    volume.Init(&m_owner, kVolumeId, 2.0f, 0.5f, RecordCallback);  // replaces the first
    EXPECT_EQ(m_physics->World()->getNumPhantoms(), before + 1);
  }
  EXPECT_EQ(m_physics->World()->getNumPhantoms(), before);
}

TEST_F(HearingVolumeTest, WhizByGoesToTheClosestAvatarWithTheBulletsSpareWord) {
  CProjectileBullet* b = Fire("Rifle", CVector3(1.0f, 2.0f, 3.0f), CVector3(0.0f, 0.0f, 1.0f), 3.0f);
  ASSERT_NE(b, nullptr);
  records::sound::LoadAliasNames({"WhizBy", "WhizBy_Rocket"});
  const uint32_t mark = records::sound::MarkIds("WhizBy");
  PlayBulletWhizBys(m_owner, *b);  // no avatar: nothing
  EXPECT_EQ(records::sound::StartedSince(mark), 0);

  LogNode nearAvatar("near"), farAvatar("far");
  farAvatar.SetPosition(CVector3(100.0f, 0.0f, 0.0f));
  nearAvatar.SetPosition(CVector3(1.0f, 2.0f, 0.0f));
  CScene::AddAvatar(&farAvatar);
  CScene::AddAvatar(&nearAvatar);
  b->m_uBlockWord2 = WhizBySoundEvent::kRocketKey;
  PlayBulletWhizBys(m_owner, *b);
  ASSERT_EQ(records::sound::StartedSince(mark), 1);
  EXPECT_TRUE(records::sound::LastIs("WhizBy_Rocket"));
  // Heard from the near avatar, straight below the bullet.
  EXPECT_NEAR(records::sound::NewestEntry()->GetDistance(), 3.0f, 1e-4f);
  EXPECT_EQ(records::sound::NewestEntry()->GetAzimuth(), 0);
}

TEST_F(HearingVolumeTest, PlayersVolumeSoundsTheWhizOfAPassingBullet) {
  LogNode avatar("avatar");
  CScene::AddAvatar(&avatar);
  PlaceOwner(6.0f);
  CHearingVolume volume;
  volume.Init(&m_owner, kVolumeId, 3.0f, 0.5f, PlayBulletWhizBys);
  volume.BeginUpdate(1.0f);
  records::sound::LoadAliasNames({"WhizBy", "WhizBy_Rocket"});
  const uint32_t mark = records::sound::MarkIds("WhizBy");
  ASSERT_NE(Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kStrikesVolume), nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  EXPECT_TRUE(records::sound::LastIs("WhizBy"));
}

// The player makes its own volume when it is created and carries it along in its update.
TEST_F(HearingVolumeTest, ACreatedPlayerHearsABulletPassItWhereverItMoved) {
  // The spawn point's medkits read the difficulty in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  PlayerSP player;
  CScene::AddAvatar(&player);
  player.Init_Create(0);
  EXPECT_EQ(player.GetHearingVolume()->GetOwner(), &player);
  EXPECT_EQ(player.GetHearingVolume()->GetCollisionId(), kVolumeId);
  CMatrix m;
  m.BuildTrans(CVector3(10.0f, 6.0f, 0.0f));  // well away from where the volume was made
  player.SetTMLocalToWorld(m);
  CScene::Update(1.0f);  // the volume follows before the bullet flies
  records::sound::LoadAliasNames({"WhizBy"});
  const uint32_t mark = records::sound::MarkIds("WhizBy");
  ASSERT_NE(Fire("Rifle", CVector3(10.0f, 0.0f, 0.0f), kAlongY, 36.0f, nullptr, kStrikesVolume), nullptr);
  CScene::Update(1.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  CScene::Remove(player);  // out of the tree before it goes
  OSHostUnmapPersistent();
}

}  // namespace
