// Projectile bullets: the definition handler, the flight through the scene's bullet pass with a
// wall that lets the bullet through or stops it, the lifetime, the tracer's draw rules and the
// definition shared by every bullet of it.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/soldierai.h"
#include "bullet_fixture.h"
#include "gfxlib/tar.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "testing/draw_context.h"
#include "testing/testplayer.h"
#include "volume/collision.h"
#include "weapons/weapon.h"

namespace {

using tools::FloatField;

// A wall's owner that records the hits and may let the bullet through.
class WallNode : public LogNode {
 public:
  explicit WallNode(bool letThrough) : LogNode("wall"), m_letThrough(letThrough) {}
  // Only the first contact point is recorded. Returning without calling Penetrate leaves the hit
  // standing, which is how this wall stops a bullet; the position is read straight after
  // Penetrate, before the bullet flies on.
  void HandleBulletCollision(CBullet& bullet, const CCollision& c) override {
    ++m_hits;
    m_hitPoint = c.GetContact(0)->m_vPoint;
    if (!m_letThrough) return;
    bullet.Penetrate(c);
    m_afterPenetrate = PositionOf(bullet);
  }
  bool m_letThrough;
  int m_hits = 0;
  CVector3 m_hitPoint{0.0f, 0.0f, 0.0f};
  CVector3 m_afterPenetrate{0.0f, 0.0f, 0.0f};
};

TEST_F(BulletTest, HandlerFillsDefinitionsOverTheirDefaultsWithLifetimeInFrames) {
  LoadProjectileDefs();
  EXPECT_EQ(g_BulletFactory.GetNumProjectileDefs(), 4u);
  const ProjectileBulletProperties* rifle =
      g_BulletFactory.FindBullet(Crc("Rifle"), CBulletFactory::BULLET_REQUEST_DEFAULT);
  ASSERT_NE(rifle, nullptr);
  EXPECT_FLOAT_EQ(rifle->m_fDamage, 40.0f);
  EXPECT_FLOAT_EQ(rifle->m_fLifetime, 2.0f * 59.94f);
  EXPECT_FLOAT_EQ(rifle->m_fTracerWidth, 1.0f);
  const ProjectileBulletProperties* plain =
      g_BulletFactory.FindBullet(Crc("Plain"), CBulletFactory::BULLET_REQUEST_DEFAULT);
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(plain->m_fDamage, 100.0f);
  EXPECT_FLOAT_EQ(plain->m_fTracerWidth, 1.0f);
  EXPECT_FLOAT_EQ(plain->m_fTracerDelay, 0.0f);
  // The default lifetime is held in frames too: 179.82 is 3 x 59.94.
  EXPECT_FLOAT_EQ(plain->m_fLifetime, 179.82f);
  EXPECT_FLOAT_EQ(plain->m_fEarlyTracerTime, 2.0f);
  EXPECT_EQ(plain->m_uSpare, 0u);
  EXPECT_EQ(g_BulletFactory.FindBullet(Crc("Missing"), CBulletFactory::BULLET_REQUEST_DEFAULT), nullptr);
}

// The header's count decides how many definitions are read. It announces 1 while two follow, so
// "First" is filed with its damage of 5 and "Second" cannot be found.
TEST_F(BulletTest, StreamAnnouncingFewerDefinitionsFilesOnlyThose) {
  ReadResourceStream(tools::WriteResourceStream(
      {{kProjectileType, 1}}, {ProjectileDef("First", {FloatField(CProjectileBullet::kFieldDamage, 5.0f)}),
                               ProjectileDef("Second", {FloatField(CProjectileBullet::kFieldDamage, 6.0f)})}));
  EXPECT_EQ(g_BulletFactory.GetNumProjectileDefs(), 1u);
  ASSERT_NE(g_BulletFactory.FindBullet(Crc("First"), CBulletFactory::BULLET_REQUEST_DEFAULT), nullptr);
  EXPECT_FLOAT_EQ(g_BulletFactory.FindBullet(Crc("First"), CBulletFactory::BULLET_REQUEST_DEFAULT)->m_fDamage, 5.0f);
  EXPECT_EQ(g_BulletFactory.FindBullet(Crc("Second"), CBulletFactory::BULLET_REQUEST_DEFAULT), nullptr);
}

TEST_F(BulletTest, InitFacesTheShotAndAddsTheBulletToTheScene) {
  LoadProjectileDefs();
  const CVector3 dir(3.0f, 4.0f, 0.0f);
  // The direction need not be a unit vector. (3, 4, 0) has length 5, so it becomes (0.6, 0.8, 0),
  // and a speed of 10 gives the velocity (6, 8, 0) expected below.
  CProjectileBullet* b = Fire("Rifle", CVector3(1.0f, 2.0f, 3.0f), dir, 10.0f);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<const SceneNode&>(*b)));
  CVector3 v;
  b->GetVelocity(v);
  EXPECT_NEAR(v.x, 6.0f, 1e-5f);
  EXPECT_NEAR(v.y, 8.0f, 1e-5f);
  EXPECT_NEAR(v.z, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(b->m_fLifetime, 2.0f * 59.94f);
  EXPECT_EQ(b->GetWeaponKind(), 0x1234);
  EXPECT_EQ(b->GetCollisionId(), static_cast<EClsnId>(1));
  EXPECT_TRUE(b->DrawsTracer());  // no shooter
  EXPECT_EQ(b->GetTracerColor(), CProjectileBullet::g_TracerColor);
  // The basis stays orthonormal whichever way the shot runs.
  for (const CVector3& d : {CVector3(0, 0, 1), CVector3(0, 0, -1), CVector3(1, 0, 0), CVector3(0.3f, -0.2f, 0.9f)}) {
    // The shots along +z and -z are the awkward ones: a side axis made by crossing the direction
    // with z would have no length there. The last direction is about 0.97 long, so it also shows
    // that the forward axis is normalised.
    CProjectileBullet* c = Fire("Rifle", kOrigin, d, 1.0f);
    ASSERT_NE(c, nullptr);
    const CMatrix& m = c->GetTMLocalToWorld();
    // The matrix keeps its axes in rows: row 0 is read as right, row 1 as forward and row 2 as up.
    const CVector3 r(m.m[0][0], m.m[0][1], m.m[0][2]), f(m.m[1][0], m.m[1][1], m.m[1][2]),
        u(m.m[2][0], m.m[2][1], m.m[2][2]);
    EXPECT_NEAR(f.Dot(r), 0.0f, 1e-5f);
    EXPECT_NEAR(f.Dot(u), 0.0f, 1e-5f);
    EXPECT_NEAR(r.Dot(u), 0.0f, 1e-5f);
    EXPECT_NEAR(f.Length(), 1.0f, 1e-5f);
  }
}

// The same soldier fires twice, and between the shots only the archetype on its brain changes, so
// a difference in colour can come from nothing else.
TEST_F(BulletTest, ANemesisSoldiersTracerHasTheNemesisColour) {
  LoadProjectileDefs();
  // Declared before the soldier, so it is destroyed after the soldier that points at it.
  SoldierAI brain;
  CSoldierObject soldier(nullptr);
  soldier.m_pAI = &brain;
  CProjectileBullet* plain = Fire("Rifle", kOrigin, kAlongY, 1.0f, &soldier);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetTracerColor(), CProjectileBullet::g_TracerColor);
  Archetype nemesisArchetype;
  nemesisArchetype.m_bIsNemesis = true;
  brain.m_pArchetype = &nemesisArchetype;
  CProjectileBullet* nemesis = Fire("Rifle", kOrigin, kAlongY, 1.0f, &soldier);
  ASSERT_NE(nemesis, nullptr);
  EXPECT_EQ(nemesis->GetTracerColor(), CProjectileBullet::g_NemesisTracerColor);
}

TEST_F(BulletTest, LifetimeZeroIsDestroyedInItsFirstPostUpdate) {
  LoadProjectileDefs();
  CProjectileBullet* b = Fire("Spent", kOrigin, kAlongY, 3.0f);
  ASSERT_NE(b, nullptr);
  // One update both takes the spent bullet out of the scene and queues it. Its memory stays valid
  // until the queue is executed, so b can still be examined in the next two checks.
  CScene::Update(1.0f);
  EXPECT_TRUE(CDestructorQueue::IsQueued(b));
  EXPECT_FALSE(CScene::IsNodeInScene(static_cast<const SceneNode&>(*b)));
  // This is where the bullet goes back to its pool; b must not be used from here on.
  CDestructorQueue::Execute();
  EXPECT_EQ(g_BulletFactory.GetProjectilePool().GetNumUsed(), 0);
}

TEST_F(BulletTest, PenetratingNodeLetsTheBulletOnJustPastTheHitInTheSameFrame) {
  LoadProjectileDefs();
  WallNode wall(true);
  AddWall(5.0f, &wall);
  // At 12 units a frame the bullet reaches the wall at 5 within the first update, so the hit and
  // the flight beyond it fall in one frame.
  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f);  // 12 units a frame
  ASSERT_NE(b, nullptr);
  CScene::Update(1.0f);
  ASSERT_EQ(wall.m_hits, 1);
  EXPECT_NEAR(wall.m_hitPoint.y, 4.9f, 1e-3f);
  // Penetrate sets the bullet down 0.001 past the contact, at about 4.901. That is still short of
  // the 5.0 given to AddWall, yet the wall must have been told of the hit only once.
  EXPECT_NEAR(wall.m_afterPenetrate.y, wall.m_hitPoint.y + 0.001f, 1e-5f);
  EXPECT_FALSE(b->HasHit());
  EXPECT_FALSE(b->IsDead());
  EXPECT_FLOAT_EQ(b->GetCollisionTime(), 1.0f);
  EXPECT_GT(PositionOf(*b).y, 5.0f);
  EXPECT_FALSE(CDestructorQueue::IsQueued(b));
  // The tracer waits out the rest of the frame it went through the wall in.
  CScene::Update(1.0f);
  // A negative time means no collision is pending; it returns only with the first update after the
  // one that held the hit.
  EXPECT_FLOAT_EQ(b->GetCollisionTime(), -1.0f);
}

// Destruction takes two updates: the first marks the bullet dead at the contact and the second
// queues it. The queue is not executed here, so b stays readable to the end.
TEST_F(BulletTest, StoppingNodeHoldsTheBulletAtTheHitThenItIsDestroyed) {
  LoadProjectileDefs();
  WallNode wall(false);
  AddWall(5.0f, &wall);
  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 36.0f);
  ASSERT_NE(b, nullptr);
  CScene::Update(1.0f);
  ASSERT_EQ(wall.m_hits, 1);
  EXPECT_TRUE(b->HasHit());
  EXPECT_TRUE(b->IsDead());
  EXPECT_NEAR(PositionOf(*b).y, wall.m_hitPoint.y, 1e-5f);
  // The previous position is pinned to the hit as well, so the bullet covers no distance between
  // the two.
  EXPECT_NEAR(b->GetPreviousPosition().y, wall.m_hitPoint.y, 1e-5f);
  EXPECT_FALSE(CDestructorQueue::IsQueued(b));
  CScene::Update(1.0f);
  // A dead bullet is not swept again, so the count stays at 1.
  EXPECT_EQ(wall.m_hits, 1);
  EXPECT_TRUE(CDestructorQueue::IsQueued(b));
}

TEST_F(BulletTest, TracerWidthZeroFilesNoDrawCommand) {
  LoadProjectileDefs();
  CProjectileBullet* dark = Fire("Dark", kOrigin, kAlongY, 3.0f);
  CProjectileBullet* lit = Fire("Rifle", kOrigin, kAlongY, 3.0f);
  ASSERT_TRUE(dark && lit);
  CScene::Update(1.0f);
  QelGL::TAR texture(nullptr);
  // Without a texture neither bullet would file a command, and the width would prove nothing.
  CProjectileBullet::s_pTracerTexture = &texture;
  tools::TestDrawContext context;
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  dark->Draw(context);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), 0);
  lit->Draw(context);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), 1);
  // The total over all bins is still 1, so the dark bullet did not file its tracer in some other
  // bin either.
  EXPECT_EQ(context.GetNumAllocatedCommands(), 1);
  // The texture lives on this test's stack, so the static pointer must be cleared before it goes
  // out of scope.
  CProjectileBullet::s_pTracerTexture = nullptr;
}

// The tracer strip is textured: a level without a tracer texture files no tracer to draw.
TEST_F(BulletTest, ALevelWithoutATracerTextureFilesNoTracer) {
  LoadProjectileDefs();
  // Clears the shared texture first, so the result does not depend on what ran before.
  CProjectileBullet::DeInitTracerTexture();
  CProjectileBullet* lit = Fire("Rifle", kOrigin, kAlongY, 3.0f);
  ASSERT_NE(lit, nullptr);
  CScene::Update(1.0f);
  tools::TestDrawContext context;
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  lit->Draw(context);
  EXPECT_EQ(context.GetNumAllocatedCommands(), 0);
}

// For a shooter that is neither player nor soldier the wait is twice the early tracer time: 2 x 2
// = 4 frames. Frames 1 to 3 must build no quad. "Plain" has a tracer delay of 0, so the wait does
// not come from there.
TEST_F(BulletTest, ComputerGunTracerFirstDrawsAfterTwiceTheEarlyTracerTime) {
  LoadProjectileDefs();
  LogNode gun("gun");  // neither a player nor a soldier
  CScene::Add(gun);
  // Off to the side of the camera at the origin, so the tracer is not seen head on.
  CProjectileBullet* b = Fire("Plain", CVector3(1.0f, 0.0f, 0.0f), kAlongY, 3.0f, &gun);  // early-tracer time 2
  ASSERT_NE(b, nullptr);
  tools::TestDrawContext context;
  CProjectileBullet::TracerQuad quad;
  for (int frame = 1; frame <= 4; ++frame) {
    CScene::Update(1.0f);
    EXPECT_FLOAT_EQ(b->GetElapsedFrames(), float(frame));
    EXPECT_EQ(b->BuildTracerQuad(context, quad), frame >= 4) << "frame " << frame;
  }
  // The strip's texture runs from u 0.333 at the tail to 1.0 at the head.
  EXPECT_FLOAT_EQ(quad.u[0], 0.333f);
  EXPECT_FLOAT_EQ(quad.u[1], 1.0f);
  EXPECT_FLOAT_EQ(quad.v[0], 1.0f);
  EXPECT_FLOAT_EQ(quad.v[2], 0.0f);
  // The gun is a local, so it has to leave the scene before it is destroyed.
  CScene::Remove(gun);
}

TEST_F(BulletTest, PlayerTracerIsHiddenWhileLookingThroughTheSightsExceptOnTheMountedGun) {
  LoadProjectileDefs();
  struct Case {
    int32_t weaponState;
    bool aiming;
    uint32_t kind;
    bool drawn;
  };
  // Either the iron sights state or the aiming control is enough to hide the tracer. The last row
  // sets both, and the mounted gun's kind still wins.
  const Case cases[] = {
      {0, false, 0, true},
      {CProjectileBullet::kWeaponStateIronSights, false, 0, false},
      {0, true, 0, false},
      {CProjectileBullet::kWeaponStateIronSights, true, CProjectileBullet::kMountedGunKind, true},
  };
  std::vector<CProjectileBullet*> fired;
  for (const Case& c : cases) {
    // The player and its weapon live for one pass of the loop, while the bullet outlives them. The
    // tracer and shooter checks therefore have to come inside the loop.
    tools::TestPlayer player;
    CWeapon::InitStruct init;
    CWeapon weapon(init);
    weapon.m_uWeaponKind = c.kind;
    PlayerWeaponObject held;
    held.SetWeapon(&weapon);
    held.m_weaponState = c.weaponState;
    player.SetCurrentPlayerWeapon(&held);
    if (c.aiming) player.Enable(IAvatarContext::kControlAimingDownSights);
    CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 3.0f, &player);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DrawsTracer(), c.drawn) << "state " << c.weaponState << " aiming " << c.aiming;
    EXPECT_EQ(b->GetFiredBy(), &player);
    // Kept so that the bullets can be examined once their shooters are destroyed; no update runs
    // in between, so none of them expires.
    fired.push_back(b);
  }
  // The shooters are gone: the bullets forget them.
  for (CProjectileBullet* b : fired) EXPECT_EQ(b->GetFiredBy(), nullptr);
}

// Damage is stored in the definition, not in the bullet. Setting it through one rifle bullet
// changes 40 to 7 for the one already flying and for one fired later, while "Plain" keeps its 100.
TEST_F(BulletTest, SetDamageChangesEveryBulletOfTheDefinition) {
  LoadProjectileDefs();
  CProjectileBullet* a = Fire("Rifle", kOrigin, kAlongY, 3.0f);
  CProjectileBullet* b = Fire("Rifle", kOrigin, kAlongY, 3.0f);
  CProjectileBullet* other = Fire("Plain", kOrigin, kAlongY, 3.0f);
  ASSERT_TRUE(a && b && other);
  a->SetDamage(7.0f);
  EXPECT_FLOAT_EQ(b->GetDamage(), 7.0f);
  EXPECT_FLOAT_EQ(other->GetDamage(), 100.0f);
  CProjectileBullet* later = Fire("Rifle", kOrigin, kAlongY, 3.0f);
  ASSERT_NE(later, nullptr);
  EXPECT_FLOAT_EQ(later->GetDamage(), 7.0f);
}

}  // namespace
