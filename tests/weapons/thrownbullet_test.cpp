// Thrown bullets: definitions from written resource streams, the throw, bounces, the bounce
// cheat, the fuse, danger spots and explosions at the edge of the physics world.
#include "weapons/thrownbullet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/hotspotmanager.h"
#include "ai/hotspotpoint.h"
#include "display/camera.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/meshparticlesystem.h"
#include "gfx/particledef.h"
#include "gfx/psmanager.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/gameobjectfactory.h"
#include "scene/iavatarcontext.h"
#include "system/basehooks.h"
#include "testing/memorystreamfile.h"
#include "tests/physics/testworld.h"
#include "tests/scene/scene_fixture.h"
#include "tools/writers/resourcestream.h"
#include "volume/collision.h"

namespace {

using namespace tools;

// Definitions give the fuse in seconds and throw speeds per second, while a bullet counts in
// frames: a 2.0 s fuse becomes 2.0 x 59.94 = 119.88 frames, and a speed of 50 becomes 50 / 59.94,
// about 0.834 per frame.
constexpr float kFps = 59.94f;
constexpr uint32_t kGrenadeName = 0x1234;
constexpr uint32_t kRocketName = 0x5678;

// The id of the resource type's name. The stream records carry it, and so do the StreamType
// entries that announce how many definitions follow.
uint32_t ThrownType() { return Velmora::ResourceManager::Id("ThrownBulletType").GetValue(); }

// Reads a written stream to its end and expects it to succeed. A fatal assertion in here ends this
// helper but not the test that called it, so a test that goes on to use a definition checks its
// pointer as well.
void Feed(const std::vector<uint8_t>& image) {
  MemoryStreamFile file(image);
  auto* s = Velmora::ResourceManager::ProcessStream(file);
  // ReadStream works in steps. The cap of 10000 steps keeps a stream that never completes from
  // hanging the test run.
  for (int i = 0; i < 10000 && !Velmora::ResourceManager::IsComplete(*s); ++i) Velmora::ResourceManager::ReadStream(*s);
  ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
  Velmora::ResourceManager::Terminate(*s);
}

// A node the bullet strikes: its collision id and whether it lets the bullet through.
class Surface : public LogNode {
 public:
  // The two arguments pick what a strike does: the id decides how hard the surface is for the
  // bounce, and the flag decides whether there is a bounce at all.
  Surface(EClsnId id, bool letThrough) : LogNode("surface"), m_id(id), m_letThrough(letThrough) {}
  EClsnId GetCollisionId() const override { return m_id; }
  // The hit is counted before the choice, so m_struck is 1 for a bounce and for a pass alike.
  // Calling Penetrate is what tells the bullet to go on; without that call it bounces.
  void HandleBulletCollision(CBullet& bullet, const CCollision& c) override {
    ++m_struck;
    if (m_letThrough) bullet.Penetrate(c);
  }
  EClsnId m_id;
  bool m_letThrough;
  int m_struck = 0;
};

// A shooter moving at a fixed velocity.
class Shooter : public LogNode {
 public:
  explicit Shooter(const CVector3& v) : LogNode("shooter"), m_v(v) {}
  // The throw reads this velocity to work out how much of the shooter's motion the bullet takes
  // along.
  CVector3 GetWorldLinearVelocity() const override { return m_v; }
  CVector3 m_v;
};

// Bullets live in a pool of the fixture's own instead of the game's bullet factory, so a test can
// build one by hand, drive its update calls directly and count the used slots.
class ThrownBulletTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Velmora::ResourceManager::Initialize();
    CThrownBullet::InitClass();
    CThrownBullet::SetHooks(CThrownBullet::Hooks());
    // The cheat record is global. It is copied here and written back in TearDown, so a test that
    // turns a cheat on does not affect the next one.
    m_cheats = g_cheats;
    // This is the bounce cheat. With it on, a throw overwrites the friction and restitution of its
    // definition, which would spoil the bounce figures of the other tests.
    g_cheats.m_switch[CShippingCheats::NumberedWord(4)] = 0;
    // Room for 16 bullets. Throw returns null once the pool has no memory left to hand out.
    m_pool.Init("ThrownBullets", sizeof(CThrownBullet), 16, 0.875f);
  }
  void TearDown() override {
    HotSpotManager::Reset();  // the danger spots a test made go with it
    // Bullets still waiting in the queue occupy slots of m_pool, so the queue is emptied before
    // the pool shuts down.
    CDestructorQueue::Clear();
    m_pool.Shutdown();
    // The definitions go after the bullets, because the bullets were initialised with pointers to
    // them.
    ThrownBulletDefinitions::Free();
    CThrownBullet::SetHooks(CThrownBullet::Hooks());
    g_cheats = m_cheats;
    SceneTest::TearDown();
  }

  // One definition named `name`, filed through a written stream.
  ThrownBulletProperties* Define(uint32_t name, std::vector<StreamField> fields) {
    Feed(WriteResourceStream({StreamResource{name, ThrownType(), std::move(fields)}}));
    // Null when the stream did not file the name. The pointer is good until
    // ThrownBulletDefinitions::Free, which TearDown calls and one test calls midway.
    return ThrownBulletDefinitions::Find(name);
  }

  // Makes a bullet in the order the pool needs: take memory, construct in it, report the creation,
  // then Init with the definition. `param` places the speed between the definition's minimum and
  // maximum, and `kind` 0 is an ordinary bullet as opposed to a grenade.
  CThrownBullet* Throw(ThrownBulletProperties* def, const CVector3& pos, const CVector3& dir, float param,
                       SceneNode* shooter = nullptr, unsigned kind = 0, float speed = 1.0f) {
    // GetMemoryForInstance fills this in, and FinishCreation needs the same value to tie the new
    // object to its slot.
    unsigned char* slot = nullptr;
    unsigned char* memory = m_pool.GetMemoryForInstance(slot);
    if (!memory) return nullptr;
    // Placement new: the storage belongs to the pool, so a bullet goes back through the destructor
    // queue and must not be deleted.
    auto* bullet = new (memory) CThrownBullet;
    m_pool.FinishCreation(bullet, slot);
    bullet->Init(static_cast<int>(def->m_nameCrc), kind, def, pos, dir, speed, CLSN_ID_ALL, param, shooter, false);
    return bullet;
  }

  // The bullet strikes the node with one contact of that normal.
  static void Strike(CThrownBullet& bullet, SceneNode& node, const CVector3& normal) {
    CCollision c;
    // The struck node is A and the bullet is B. OnCollision is called directly, so no physics
    // world has to find the contact.
    c.m_pNodeA = &node;
    c.m_pNodeB = &bullet;
    c.m_fFraction = 0.5f;
    SClsnContact contact{};
    contact.m_vNormal = normal;
    // The contact lies at the bullet's own position, so any change of position afterwards comes
    // from the bullet's response to the hit.
    contact.m_vPoint = PositionOf(bullet);
    c.AddContact(contact);
    bullet.OnCollision(c);
  }

  // One whole frame for a bullet: gravity and the fuse run in BeginUpdate, while PostUpdate looks
  // after the danger spot and opens the bullet to a new contact.
  static void Frame(CThrownBullet& bullet) {
    bullet.BeginUpdate(1.0f);
    bullet.PostUpdate(1.0f);
  }

  GameObjectFactory m_pool;
  CShippingCheats m_cheats;
};

TEST_F(ThrownBulletTest, StreamFillsDefinitionsWithDefaultsFlagsAndFuseInFrames) {
  // The first record sets most of its fields and both flags; the second sets its blast radius and
  // leaves the rest, so that its other values show the defaults.
  Feed(WriteResourceStream({
      StreamResource{kGrenadeName,
                     ThrownType(),
                     {FloatField(0x5703b6f0, 10.0f), FloatField(0xb1631911, 30.0f), FloatField(0xc49152de, 2.0f),
                      IntField(0x415d9568, 77), CRCField(0xb2666347, 0xabcd), IntField(0x712521ec, 0),
                      IntField(0x58930100, 1), IntField(0x12345678, 9)}},
      StreamResource{kRocketName, ThrownType(), {FloatField(0xd28ac85f, 8.0f)}},
  }));
  ASSERT_EQ(ThrownBulletDefinitions::GetNumFilled(), 2u);
  const ThrownBulletProperties* g = ThrownBulletDefinitions::Find(kGrenadeName);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->m_fMinSpeed, 10.0f);
  EXPECT_FLOAT_EQ(g->m_fMaxSpeed, 30.0f);
  EXPECT_FLOAT_EQ(g->m_fFuse, 2.0f * kFps);
  EXPECT_EQ(g->m_propCrc, 77u);
  EXPECT_EQ(g->m_meshActorCrc, 0xabcdu);
  // Flag fields change single bits of the default set: a 0 clears the timed fuse, a 1 adds
  // exploding on impact, and the other default bits stay.
  EXPECT_EQ(g->m_flags, (ThrownBulletProperties::kDefaultFlags & ~ThrownBulletProperties::kTimedFuse) |
                            ThrownBulletProperties::kExplodeOnImpact);
  const ThrownBulletProperties* r = ThrownBulletDefinitions::Find(kRocketName);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->m_fBlastRadius, 8.0f);
  EXPECT_FLOAT_EQ(r->m_fFriction, 0.45f);
  EXPECT_FLOAT_EQ(r->m_fRestitution, 0.5f);
  EXPECT_FLOAT_EQ(r->m_fDamage, 100.0f);
  // The default fuse is 3 seconds: 3 x 59.94 = 179.82 frames.
  EXPECT_FLOAT_EQ(r->m_fFuse, 179.82f);
  EXPECT_EQ(r->m_flags, ThrownBulletProperties::kDefaultFlags);
  EXPECT_EQ(ThrownBulletDefinitions::Find(0x9999), nullptr);
}

TEST_F(ThrownBulletTest, StreamBeyondTheAnnouncedCountFilesOnlyTheAnnounced) {
  // The type entry announces one definition while two records follow. Records are taken in stream
  // order, so the grenade is kept and the rocket is dropped.
  Feed(WriteResourceStream({StreamType{ThrownType(), 1}},
                           {StreamResource{kGrenadeName, ThrownType(), {FloatField(0x1664515a, 50.0f)}},
                            StreamResource{kRocketName, ThrownType(), {FloatField(0x1664515a, 60.0f)}}}));
  EXPECT_EQ(ThrownBulletDefinitions::GetNumFilled(), 1u);
  ASSERT_NE(ThrownBulletDefinitions::Find(kGrenadeName), nullptr);
  EXPECT_FLOAT_EQ(ThrownBulletDefinitions::Find(kGrenadeName)->m_fDamage, 50.0f);
  EXPECT_EQ(ThrownBulletDefinitions::Find(kRocketName), nullptr);
}

// A crafted stream whose size word claims 4 GB announces 16.7 million definitions but holds two:
// the count is refused before the handler makes an array of it, and nothing is filed.
TEST_F(ThrownBulletTest, StreamAnnouncingMoreThanItCanHoldFilesNothing) {
  std::vector<uint8_t> image =
      WriteResourceStream({StreamType{ThrownType(), 0x00FFFFFF}},
                          {StreamResource{kGrenadeName, ThrownType(), {FloatField(0x1664515a, 50.0f)}},
                           StreamResource{kRocketName, ThrownType(), {FloatField(0x1664515a, 60.0f)}}});
  // Bytes 8 to 11 hold the size word. With all four at 0xFF the stated size is about 4 GB, so the
  // count of 0x00FFFFFF has to be refused although the header claims plenty of data.
  for (int i = 8; i < 12; ++i) image[size_t(i)] = 0xFF;
  // Feed cannot be used here, since it asserts success and this stream has to fail. The steps are
  // the same, and the stream is still terminated after the failure.
  MemoryStreamFile file(image);
  auto* s = Velmora::ResourceManager::ProcessStream(file);
  for (int i = 0; i < 10000 && !Velmora::ResourceManager::IsComplete(*s); ++i) Velmora::ResourceManager::ReadStream(*s);
  EXPECT_TRUE(Velmora::ResourceManager::HasFailed(*s));
  Velmora::ResourceManager::Terminate(*s);
  EXPECT_EQ(ThrownBulletDefinitions::GetNumFilled(), 0u);
  EXPECT_EQ(ThrownBulletDefinitions::Find(kGrenadeName), nullptr);
}

TEST_F(ThrownBulletTest, ThrowSpeedLiesBetweenMinimumAndMaximumByTheShotParameter) {
  ThrownBulletProperties* def = Define(kGrenadeName, {FloatField(0x5703b6f0, 0.0f), FloatField(0xb1631911, 100.0f)});
  ASSERT_NE(def, nullptr);
  // Minimum 0, maximum 100 and a shot parameter of 0.5 give 0 + 0.5 x 100 = 50 per second, divided
  // by the frame rate for a speed per frame.
  const float expected = 50.0f / kFps;

  CThrownBullet* tumbling = Throw(def, CVector3(1, 2, 3), CVector3(0, 1, 0), 0.5f);
  CVector3 v;
  tumbling->GetVelocity(v);
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  EXPECT_NEAR(v.y, expected, 1e-6f);
  EXPECT_NEAR(v.z, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(PositionOf(*tumbling).z, 3.0f);
  // The spin about x is negative for a forward throw.
  EXPECT_LT(tumbling->GetSpinRates().x, 0.0f);

  // A thrown grenade aims 10 units ahead of its thrower's centre and leaves at the same speed.
  Shooter still(CVector3(0, 0, 0));
  // The bullet starts at the origin, where its thrower stands, so the point 10 units ahead lies on
  // the x axis and the aim is not bent: the whole speed shows up in x.
  CThrownBullet* grenade = Throw(def, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.5f, &still, CThrownBullet::kGrenadeKind);
  grenade->GetVelocity(v);
  EXPECT_NEAR(v.Length(), expected, 1e-6f);
  EXPECT_NEAR(v.x, expected, 1e-6f);
  EXPECT_TRUE(grenade->GetFlags() & CThrownBullet::kThrownGrenade);

  // The thrower's own velocity v is added as v x |v| / 2.
  Shooter running(CVector3(0, 2, 0));
  // The velocity (0, 2, 0) has length 2, so the added share is 2 x 2 / 2 = 2 along y. The throw
  // along x keeps its own speed.
  CThrownBullet* carried = Throw(def, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.5f, &running);
  carried->GetVelocity(v);
  EXPECT_NEAR(v.x, expected, 1e-6f);
  EXPECT_NEAR(v.y, 2.0f, 1e-6f);
}

TEST_F(ThrownBulletTest, GravityPullsEveryFrameAndTheFuseRunsDown) {
  ThrownBulletProperties* def = Define(kGrenadeName, {});
  CThrownBullet* b = Throw(def, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.0f);
  // A single step two frames long. The throw is level, so v.z starts at 0 and shows the pull of
  // both frames, and the fuse drops by 2 to 177.82.
  b->BeginUpdate(2.0f);
  CVector3 v;
  b->GetVelocity(v);
  EXPECT_FLOAT_EQ(v.z, -2.0f * 0.0027276755f);
  EXPECT_FLOAT_EQ(b->GetFuse(), 179.82f - 2.0f);
}

TEST_F(ThrownBulletTest, BouncesKeepRestitutionAndFrictionShares) {
  // Friction is set to 0.45 and restitution stays at its default of 0.5; the expected velocities
  // below come from these two.
  ThrownBulletProperties* def = Define(kGrenadeName, {FloatField(0xeb7a7a5d, 0.45f)});
  struct Case {
    const char* what;
    EClsnId id;
    bool letThrough;
    CVector3 normal;
    CVector3 expected;
  };
  // The incoming velocity is (1, 0, -1). On the hard floor the sliding part keeps 1 - 0.45 = 0.55
  // and the part along the normal turns round at half strength, 0.5. The soft floor cuts that to
  // 0.5 x 0.33 = 0.165. On the wall x is the part that turns, to -0.5, and z keeps its full -1.
  const Case cases[] = {
      {"hard floor", CLSN_ID_ALL, false, {0, 0, 1}, {0.55f, 0.0f, 0.5f}},
      {"normal facing away is turned", CLSN_ID_ALL, false, {0, 0, -1}, {0.55f, 0.0f, 0.5f}},
      {"soft floor", static_cast<EClsnId>(3), false, {0, 0, 1}, {0.55f, 0.0f, 0.5f * 0.33f}},
      {"wall: no friction", CLSN_ID_ALL, false, {-1, 0, 0}, {-0.5f, 0.0f, -1.0f}},
      {"let through", CLSN_ID_ALL, true, {0, 0, 1}, {1.0f, 0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CThrownBullet* b = Throw(def, CVector3(0, 0, 5), CVector3(1, 0, 0), 0.0f);
    // Set outright, so the result does not depend on the throw speed or on gravity.
    b->SetVelocity(CVector3(1, 0, -1));
    Surface surface(c.id, c.letThrough);
    Strike(*b, surface, c.normal);
    EXPECT_EQ(surface.m_struck, 1);
    CVector3 v;
    b->GetVelocity(v);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    if (c.letThrough) {
      // The contact was at z 5 with its normal upwards, so 4.98 puts the bullet just beyond the
      // surface it was let through.
      EXPECT_NEAR(PositionOf(*b).z, 4.98f, 1e-5f);
    }
    // One contact per step: a second one waits for the next post-update.
    Strike(*b, surface, c.normal);
    EXPECT_EQ(surface.m_struck, 1);
    b->MarkForDestruction(0);
  }
}

TEST_F(ThrownBulletTest, BounceCheatWritesIntoTheDefinitionForTheRestOfTheLevel) {
  // Left alone, these values would turn (1, 0, -1) into (0.55, 0, 0.5) on a floor. That makes it
  // visible below whether the cheat's values are still in the definition.
  ThrownBulletProperties* def = Define(kGrenadeName, {FloatField(0xeb7a7a5d, 0.45f), FloatField(0x879fb252, 0.5f)});
  g_cheats.m_switch[CShippingCheats::NumberedWord(4)] = 1;
  Throw(def, CVector3(0, 0, 5), CVector3(1, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(def->m_fFriction, 0.0f);
  EXPECT_FLOAT_EQ(def->m_fRestitution, 1.0f);

  // The switch is off before the second throw, so a perfect bounce to (1, 0, 1) can come only from
  // the values the first throw wrote into the shared definition.
  g_cheats.m_switch[CShippingCheats::NumberedWord(4)] = 0;
  CThrownBullet* later = Throw(def, CVector3(0, 0, 5), CVector3(1, 0, 0), 0.0f);
  later->SetVelocity(CVector3(1, 0, -1));
  Surface floor(CLSN_ID_ALL, false);
  Strike(*later, floor, CVector3(0, 0, 1));
  CVector3 v;
  later->GetVelocity(v);
  EXPECT_NEAR(v.x, 1.0f, 1e-6f);
  EXPECT_NEAR(v.z, 1.0f, 1e-6f);
}

TEST_F(ThrownBulletTest, FuseOverrideNeedsTheTimedFuseFlag) {
  // The fuse ends in a real explosion here, which looks at the extents of the physics world.
  PhysicsTestWorld world;
  ThrownBulletProperties* timed = Define(kGrenadeName, {});
  CThrownBullet* b = Throw(timed, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.0f);
  b->SetDetonationTime(100.0f);
  // Frames 1 to 99 leave one frame on the fuse. The hundredth brings it to zero, and the bullet
  // explodes and is marked in that same frame.
  for (int frame = 1; frame < 100; ++frame) Frame(*b);
  EXPECT_FALSE(b->GetFlags() & CThrownBullet::kMarked);
  Frame(*b);
  EXPECT_TRUE(b->GetFlags() & CThrownBullet::kMarked);
  EXPECT_TRUE(b->GetFlags() & CThrownBullet::kExploded);

  // Every definition goes, so `timed` must not be used after this.
  ThrownBulletDefinitions::Free();
  ThrownBulletProperties* untimed = Define(kRocketName, {IntField(0x712521ec, 0)});
  CThrownBullet* r = Throw(untimed, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.0f);
  r->SetDetonationTime(100.0f);
  EXPECT_FLOAT_EQ(r->GetFuse(), 179.82f);
  // 400 frames are more than twice the 179.82 the fuse holds. Without the timed flag the bullet
  // outlasts them unmarked.
  for (int frame = 0; frame < 400; ++frame) Frame(*r);
  EXPECT_FALSE(r->GetFlags() & CThrownBullet::kMarked);
}

// An invented address that serves as a "node found" answer. Nothing may read through it.
AI::Pathfinding::CAreaPathNode* const kSomeNode = reinterpret_cast<AI::Pathfinding::CAreaPathNode*>(0x10);
float s_pathDistance = 0.0f;

// Stands in for the path network: the closest point is s_pathDistance to the side of the point
// asked about. The hook is a plain function without user data, so the distance comes from a static
// that the test sets for each case.
AI::Pathfinding::CAreaPathNode* PathPointAside(CVector3& point) {
  point.x += s_pathDistance;
  return kSomeNode;
}

TEST_F(ThrownBulletTest, DangerSpotOnlyWithinHalfAUnitOfThePathNetwork) {
  CThrownBullet::Hooks hooks;
  hooks.closestPathPoint = PathPointAside;
  CThrownBullet::SetHooks(hooks);
  ThrownBulletProperties* def = Define(kGrenadeName, {FloatField(0xd28ac85f, 5.0f)});
  struct Case {
    float distance;
    bool spot;
  };
  for (const Case c : {Case{0.6f, false}, Case{0.4f, true}}) {
    SCOPED_TRACE(c.distance);
    s_pathDistance = c.distance;
    CThrownBullet* b = Throw(def, CVector3(3, 0, 0), CVector3(1, 0, 0), 0.0f);
    // The bullet is at rest when its danger spot is first asked for; the pushes come later.
    b->SetVelocity(CVector3(0, 0, 0));
    b->PostUpdate(1.0f);
    HotSpotPoint* spot = b->GetDangerSpot();
    ASSERT_EQ(spot != nullptr, c.spot);
    if (!spot) continue;
    // A blast radius of 5 gives a spot of radius 4.
    EXPECT_FLOAT_EQ(spot->m_fRadius, 4.0f);
    EXPECT_EQ(spot->m_type, 0xa55dda2du);
    // The lifetime is in seconds: 179.82 frames / 59.94 = 3. BeginUpdate has not run, so the fuse
    // is still whole.
    EXPECT_NEAR(spot->m_fLifetime, 179.82f / kFps, 1e-5f);
    EXPECT_EQ(spot->GetOwner(), b);
    b->SetPosition(CVector3(3, 1, 0));
    b->PostUpdate(1.0f);
    // The same spot moves along with the bullet; a new one at each step would leave a trail of
    // danger behind it.
    EXPECT_EQ(b->GetDangerSpot(), spot);
    EXPECT_FLOAT_EQ(spot->m_position.y, 1.0f);
    // Pushed on again, it keeps its spot with it.
    b->SetVelocity(CVector3(0, 2, 0));
    b->SetPosition(CVector3(3, 2, 0));
    b->PostUpdate(1.0f);
    EXPECT_EQ(b->GetDangerSpot(), spot);
    EXPECT_FLOAT_EQ(spot->m_position.y, 2.0f);
    b->MarkForDestruction(0);
    CDestructorQueue::Clear();
  }
}

TEST_F(ThrownBulletTest, ExplosionOutsideTheWorldExtentsIsDropped) {
  PhysicsTestWorld world;
  ThrownBulletProperties* def = Define(kGrenadeName, {});
  // The counter runs on through the whole program, so the test compares it with its value at the
  // start.
  const int before = CPSManager::s_numCreateCalls;
  // x = 9000 lies beyond the world's extents. The bullet is still marked and goes away, but no
  // effect is created for it.
  CThrownBullet* far = Throw(def, CVector3(9000, 0, 0), CVector3(1, 0, 0), 0.0f);
  far->Explode();
  EXPECT_TRUE(far->GetFlags() & CThrownBullet::kMarked);
  EXPECT_EQ(CPSManager::s_numCreateCalls, before);

  CThrownBullet* near = Throw(def, CVector3(10, 0, 0), CVector3(1, 0, 0), 0.0f);
  near->Explode();
  EXPECT_TRUE(near->GetFlags() & CThrownBullet::kMarked);
  // Seven particle effects; the eighth slot (on a floor only) is empty.
  EXPECT_EQ(CPSManager::s_numCreateCalls, before + 7);
}

// An explosion effect of a mesh particle type: the manager finds the definition and makes a live
// mesh system at the blast.
TEST_F(ThrownBulletTest, AnExplosionOfAMeshParticleTypeMakesALiveMeshSystem) {
  constexpr uint32_t kDebris = 0xDEB815;
  PhysicsTestWorld world;
  // The particle classes are initialised before the stream is fed, and Startup follows once the
  // definitions have arrived.
  CPSManager::InitClass(nullptr);
  const uint32_t meshType = Velmora::ResourceManager::Id("MeshParticleType").GetValue();
  Feed(WriteResourceStream(
      {StreamResource{kDebris, meshType, {FloatField(RendererFieldId("MeshParticleType", "EmitRate"), 3.0f)}}}));
  CPSManager::Startup();
  ASSERT_NE(CPSManager::FindDefinition(kDebris), nullptr);

  ThrownBulletProperties* def = Define(kGrenadeName, {});
  CThrownBullet* grenade = Throw(def, CVector3(10, 0, 0), CVector3(1, 0, 0), 0.0f);
  ASSERT_NE(grenade, nullptr);
  // Slot 0 takes the debris and the others are set to 0, so that the explosion makes exactly one
  // system.
  for (int slot = 0; slot < CThrownBullet::kNumExplosionSlots; ++slot)
    grenade->SetExplosionParticleSystem(slot == 0 ? kDebris : 0u, CBullet::EXPLOSION_PARTICLE_TYPE(slot));
  grenade->Explode();

  ASSERT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 1);
  const MeshParticleSystem* debris = nullptr;
  for (SceneNode* n = CScene::GetRoot()->GetFirstChild(); n; n = n->GetNextSibling()) {
    // The cast picks the particle systems out of the root's children. With one system in use there
    // is at most one to find.
    if (auto* system = dynamic_cast<IParticleSystem*>(n)) debris = system->AsMeshParticleSystem();
  }
  ASSERT_NE(debris, nullptr) << "added to the scene";
  EXPECT_TRUE(debris->IsAlive());
  EXPECT_EQ(debris->GetDefinition().GetId(), kDebris);
  EXPECT_FLOAT_EQ(debris->GetTMLocalToWorld().m[3][0], 10.0f) << "placed at the blast";
  // The system is destroyed before the manager shuts down; after that the count of systems in use
  // has to be back at 0.
  CDestructorQueue::Clear();
  CPSManager::Shutdown();
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 0);
}

// An avatar whose view is drawn from the camera.
class Avatar : public LogNode, public IAvatarContext {
 public:
  // The camera is held by reference and has to outlive the avatar.
  explicit Avatar(CCamera& camera) : LogNode("avatar"), m_camera(camera) {}
  IAvatarContext* AsAvatarContext() override { return this; }
  CCamera* GetCamera() const override { return &m_camera; }
  float GetHealth() const override { return 100.0f; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float) override { return false; }
  CCamera& m_camera;
};

// The arguments of one createBullet call, kept so the test can check them after the explosion.
struct Fragment {
  unsigned def;
  bool projectile;
  CVector3 pos;
  CVector3 dir;
  float speed;
  EClsnId id;
  SceneNode* firedBy;
};
std::vector<Fragment> s_fragments;

CBullet* RecordFragment(unsigned def, unsigned, bool projectile, const CVector3& pos, const CVector3& dir, float speed,
                        EClsnId id, float, SceneNode* firedBy, unsigned) {
  s_fragments.push_back(Fragment{def, projectile, pos, dir, speed, id, firedBy});
  // No bullet is made. The explosion has to cope with a null result for each of the 15 fragments.
  return nullptr;
}

TEST_F(ThrownBulletTest, ThrownGrenadeScattersFifteenFragmentsOnlyNearACamera) {
  PhysicsTestWorld world;
  CThrownBullet::Hooks hooks;
  hooks.createBullet = RecordFragment;
  CThrownBullet::SetHooks(hooks);
  ThrownBulletProperties* def = Define(kGrenadeName, {});
  CCamera camera;
  Avatar avatar(camera);
  CScene::AddAvatar(&avatar);
  Shooter thrower(CVector3(0, 0, 0));
  for (const float cameraDistance : {21.0f, 19.0f}) {
    SCOPED_TRACE(cameraDistance);
    s_fragments.clear();
    // The camera stands 2 above the ground, so its true distances are about 21.1 and 19.1, on
    // either side of the limit of 20.
    camera.SetTMLocalToWorld(Translation(cameraDistance, 0, 2));
    CThrownBullet* grenade =
        Throw(def, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.0f, &thrower, CThrownBullet::kGrenadeKind);
    // Put back at the origin, so the camera distance holds whatever starting point the grenade
    // throw chose.
    grenade->SetPosition(CVector3(0, 0, 0));
    grenade->Explode();
    if (cameraDistance > 20.0f) {
      EXPECT_TRUE(s_fragments.empty());
      continue;
    }
    ASSERT_EQ(s_fragments.size(), 15u);
    for (const Fragment& f : s_fragments) {
      EXPECT_EQ(f.def, 0xf69aea8au);
      EXPECT_TRUE(f.projectile);
      EXPECT_FLOAT_EQ(f.pos.z, 2.0f);
      EXPECT_NEAR(f.dir.Length(), 1.0f, 1e-4f);
      EXPECT_GE(f.speed, 2.0f);
      EXPECT_LE(f.speed, 3.0f);
      EXPECT_EQ(f.id, static_cast<EClsnId>(5));
      // The grenade had a thrower, yet its fragments name no shooter.
      EXPECT_EQ(f.firedBy, nullptr);
    }
  }
  // The avatar, camera and thrower are locals of this test, so the queue and the scene let go of
  // them before they are destroyed.
  CDestructorQueue::Clear();
  CScene::Reset();
}

// A round of the fast kind, as the struck grenade sees it.
class Round : public CBullet {
 public:
  // Answers "yes, a projectile" by being non-null. The object is no CProjectileBullet, so nothing
  // may be read through this pointer.
  CProjectileBullet* AsProjectile() override { return reinterpret_cast<CProjectileBullet*>(this); }
  void GetVelocity(CVector3& out) const override { out = CVector3(0, 0, 0); }
};

bool s_multiplayer = false;
// The hook is a plain function, so the answer comes from a static the test flips between its two
// cases.
bool IsMultiplayer() { return s_multiplayer; }

TEST_F(ThrownBulletTest, ProjectileHitSetsTheGrenadeOffInSinglePlayerOnly) {
  PhysicsTestWorld world;
  SBaseHooks hooks;
  hooks.levelIsMultiplayer = IsMultiplayer;
  SetBaseHooks(hooks);
  ThrownBulletProperties* def = Define(kGrenadeName, {});
  Round round;
  CCollision c;
  for (const bool multiplayer : {true, false}) {
    SCOPED_TRACE(multiplayer);
    s_multiplayer = multiplayer;
    CThrownBullet* b = Throw(def, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.0f);
    // The hit is delivered directly with an empty collision: what counts is that a projectile
    // struck the grenade, not where.
    b->HandleBulletCollision(round, c);
    EXPECT_EQ((b->GetFlags() & CThrownBullet::kMarked) != 0, !multiplayer);
  }
  // The base hooks are global, so the defaults go back before the next test.
  SetBaseHooks(SBaseHooks());
}

TEST_F(ThrownBulletTest, RecycledTwiceGoesBackToItsPoolOnce) {
  ThrownBulletProperties* def = Define(kGrenadeName, {});
  CThrownBullet* b = Throw(def, CVector3(0, 0, 0), CVector3(1, 0, 0), 0.0f);
  ASSERT_EQ(m_pool.GetNumUsed(), 1);
  b->IGO_Recycle();
  b->IGO_Recycle();
  // Recycling switches off collisions at once, before the queue has destroyed the bullet.
  EXPECT_EQ(b->GetCollisionId(), CLSN_ID_NONE);
  CDestructorQueue::Execute();
  // The second run would meet a second queue entry if recycling twice had made one. The pool's
  // count must go from 1 to 0 and stay there.
  CDestructorQueue::Execute();
  EXPECT_EQ(m_pool.GetNumUsed(), 0);
}

}  // namespace
