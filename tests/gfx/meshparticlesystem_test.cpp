// Mesh particle systems: the level's pool and its priority rules, the global particle limit,
// emission with its carried fraction, drag, bounds, the draw command, the life cycle and the
// level's end with systems still waiting for their destruction.
#include "gfx/meshparticlesystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/random.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/particledef.h"
#include "gfx/psmanager.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/meshrecord.h"

namespace {

// A tick is 1/60 of a second: the tests below count 0.05 s as three ticks and half a second as
// thirty.
constexpr float kMpsTick = MeshParticleSystem::kSecondsPerTick;

// SetUp does not start the pool, because its size comes from the level data. Each test fixes that
// number first and then calls StartPool, or Init directly.
class MeshParticleTest : public ::testing::Test {
 protected:
  // The particle code keeps its state in statics, so every test rebuilds that state.
  // Level::InitClass must come before StartPool, which writes into the level data, and the fixed
  // seed makes the draws with a variance repeat from run to run.
  void SetUp() override {
    CDestructorQueue::InitClass();
    CScene::SetHooks(SSceneHooks());
    CScene::Reset();
    mallocinit();
    Level::InitClass();
    MathFunSRandom(777);
  }
  // The pool goes first, while the queue and the scene still exist, because DeInit takes its
  // systems out of both. Some tests have already called DeInit or Level::ShutdownClass themselves,
  // so both must bear a second call.
  void TearDown() override {
    MeshParticleSystem::DeInit();
    CDestructorQueue::Clear();
    CScene::Reset();
    Level::ShutdownClass();
  }

  // A pool of `capacity` asked-for slots.
  static void StartPool(int capacity) {
    // The number has to be in the level data before Init, which takes the pool's capacity from it.
    Level::GetLevelData()->m_numMeshParticleSystems = capacity;
    MeshParticleSystem::Init();
  }

  // A definition that lives long and emits nothing unless a test says so.
  static CMeshParticleDef Quiet(int priority = 0) {
    CMeshParticleDef def;
    def.SetPriority(priority);
    def.SetMaxParticles(200);
    def.SetParticleLife(10.0f, 0.0f);
    // The interval is 100 seconds and the batch is 0 particles. A test that sets only a batch size
    // with this interval gets one batch in its first update and no other for 6000 ticks.
    def.SetEmission(100.0f, 0.0f);
    return def;
  }

  // Each pass is one update that covers `step` ticks. Run(system, 1, 3.0f) is therefore a single
  // update three ticks long, not three updates, and the drag test depends on that difference.
  static void Run(MeshParticleSystem& system, int ticks, float step = 1.0f) {
    for (int i = 0; i < ticks; ++i) system.BeginUpdate(step);
  }
};

// ---- The pool.

TEST_F(MeshParticleTest, ThePoolHoldsTheLevelsNumberOfSystemsButNeverFewerThanTen) {
  struct Case {
    int asked, capacity;
  };
  // 0 and 4 lie below the minimum and are raised to 10, while 25 is taken as it is.
  for (const Case c : {Case{0, 10}, Case{4, 10}, Case{25, 25}}) {
    SCOPED_TRACE(c.asked);
    StartPool(c.asked);
    EXPECT_EQ(MeshParticleSystem::GetPoolCapacity(), c.capacity);
    int made = 0;
    while (MeshParticleSystem::AllocSystem(1)) ++made;
    EXPECT_EQ(made, c.capacity) << "every slot can be had, and no more";
    // The next case needs a pool of another size, so this one is ended with its slots still taken.
    MeshParticleSystem::DeInit();
  }
}

TEST_F(MeshParticleTest, WithoutLevelDataThePoolHasTheMinimum) {
  // StartPool cannot be used here, since it writes through the level data that this call removes.
  Level::ShutdownClass();
  MeshParticleSystem::Init();
  EXPECT_EQ(MeshParticleSystem::GetPoolCapacity(), MeshParticleSystem::kMinPoolSize);
}

// The rule checked here: a priority below 0 is refused, 0 is served while at least three slots are
// free, and a priority above 0 can take the last one.
TEST_F(MeshParticleTest, PriorityDecidesWhoGetsTheLastSlots) {
  StartPool(10);
  std::vector<CMeshParticleDef> defs;
  for (int priority : {-1, 0, 1}) defs.push_back(Quiet(priority));
  // These references point into the vector, so nothing may be added to it from here on: growth
  // would move the definitions.
  const CMeshParticleDef &negative = defs[0], &zero = defs[1], &positive = defs[2];
  // Seven of the ten slots are taken, which leaves three, the fewest at which priority 0 is still
  // served.
  for (int i = 0; i < 7; ++i) ASSERT_NE(MeshParticleSystem::Create(positive), nullptr);

  EXPECT_EQ(MeshParticleSystem::Create(negative), nullptr) << "below 0 never";
  EXPECT_NE(MeshParticleSystem::Create(zero), nullptr) << "3 free";
  EXPECT_EQ(MeshParticleSystem::Create(zero), nullptr) << "2 free";
  EXPECT_NE(MeshParticleSystem::Create(positive), nullptr) << "2 free";
  EXPECT_NE(MeshParticleSystem::Create(positive), nullptr) << "1 free";
  EXPECT_EQ(MeshParticleSystem::Create(positive), nullptr) << "none free";
  // Refused requests use up no slot: 7 + 1 + 2 = 10.
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 10);
}

TEST_F(MeshParticleTest, AReleasedSlotIsTheNextOneGiven) {
  StartPool(10);
  const CMeshParticleDef def = Quiet(1);
  MeshParticleSystem* first = MeshParticleSystem::Create(def);
  MeshParticleSystem* second = MeshParticleSystem::Create(def);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, first);
  // Destroy gives the slot back at once. Terminate instead leaves the system in the destructor
  // queue, with its slot in use until the queue has run.
  first->Destroy();
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 1);
  // Eight slots have not been used yet, but the one just released is given before them.
  EXPECT_EQ(MeshParticleSystem::Create(def), first);
}

TEST_F(MeshParticleTest, ASystemStartsAliveActiveAndPlacedAtTheOrigin) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetSystemLife(2.0f, 0.5f);
  def.SetEmission(1.0f, 3.5f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetFlags(), MeshParticleSystem::kAlive | MeshParticleSystem::kActive);
  // The accumulator starts with one whole batch, so the first update can emit without waiting for
  // the interval to pass.
  EXPECT_EQ(system->GetAccumulator(), 3.5f);
  EXPECT_EQ(system->GetEmissionTimer(), 0.0f);
  EXPECT_EQ(system->GetBoundingRadius(), 1.0f);
  // The life is drawn from 2.0 - 0.5 up to, but not including, 2.0 + 0.5.
  EXPECT_GE(system->GetLifeTimer(), 1.5f);
  EXPECT_LT(system->GetLifeTimer(), 2.5f);
  EXPECT_EQ(system->GetTMLocalToWorld().m[3][0], 0.0f);
  ASSERT_NE(system->GetRenderNode(), nullptr);
  // The cast yields the address of the render node base within the system, which need not equal
  // the address of the system itself.
  EXPECT_EQ(system->GetRenderNode()->AsMeshParticleSystemRN(), static_cast<MeshParticleSystemRN*>(system));
  EXPECT_TRUE(CScene::IsNodeInScene(*system->GetRenderNode())) << "its render node joined the scene's list";
}

// ---- Emission.

TEST_F(MeshParticleTest, HalfAParticleASecondEmitsNothingThenOne) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  // The accumulator goes 0.5, then 1.0: the first batch finds no whole particle in 0.5 and keeps
  // it, and the next 0.5 is added for the batch one second later, which then emits one.
  def.SetEmission(1.0f, 0.5f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  Run(*system, 1);
  EXPECT_EQ(system->GetParticles().size(), 0u) << "the first batch holds no whole particle";
  EXPECT_FLOAT_EQ(system->GetAccumulator(), 1.0f) << "the half is carried";
  Run(*system, 57);
  EXPECT_EQ(system->GetParticles().size(), 0u) << "a second has not passed";
  // The checks stand at 58 and 61 ticks, on either side of the 60 that make a second, so rounding
  // in the summed steps cannot upset them.
  Run(*system, 3);
  EXPECT_EQ(system->GetParticles().size(), 1u);
}

TEST_F(MeshParticleTest, ABatchEndsAtMaxParticles) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetMaxParticles(3);
  def.SetEmission(100.0f, 5.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  Run(*system, 1);
  EXPECT_EQ(system->GetParticles().size(), 3u);
  EXPECT_EQ(MeshParticleSystem::GetNumActiveParticles(), 3);
}

TEST_F(MeshParticleTest, AHundredLiveParticlesInTheGameStopEveryBatch) {
  StartPool(10);
  // This list belongs to no system, yet its particles count against the same global limit. The
  // pool knows nothing of it, so the test has to release them itself at the end.
  MeshParticleSystem::ParticleList elsewhere;
  for (int i = 0; i < 99; ++i) ASSERT_NE(MeshParticleSystem::AllocParticle(elsewhere), nullptr);
  CMeshParticleDef def = Quiet();
  def.SetEmission(0.001f, 1.0f);  // a batch of one every millisecond
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  // One tick is about 16.7 ms, so some sixteen batches fall due in this update. The first brings
  // the total to 99 + 1 = 100 and the later ones find no room.
  Run(*system, 1);
  EXPECT_EQ(system->GetParticles().size(), 1u) << "the hundredth; the other batches got none";
  EXPECT_EQ(MeshParticleSystem::AllocParticle(elsewhere), nullptr);
  Run(*system, 1);
  EXPECT_EQ(system->GetParticles().size(), 1u) << "a hundred are alive";

  MeshParticleSystem::ReleaseParticle(elsewhere, elsewhere.begin());
  Run(*system, 1);
  EXPECT_EQ(system->GetParticles().size(), 2u) << "the freed one is taken by the next batch";
  EXPECT_EQ(MeshParticleSystem::GetNumActiveParticles(), 100);
  while (!elsewhere.empty()) MeshParticleSystem::ReleaseParticle(elsewhere, elsewhere.begin());
}

TEST_F(MeshParticleTest, AParticleLeavesTheStartBoxAlongItsDirectionInTheSystemsFrame) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetEmission(100.0f, 1.0f);
  def.SetStartPos(1.0f, 2.0f, 3.0f);
  // The direction has length 2 and the speed is 4. The velocity comes out as 4, not 8, because the
  // direction is normalised before the speed is applied.
  def.SetStartDir(0.0f, 2.0f, 0.0f, 0.0f);
  def.SetStartSpeed(4.0f, 0.0f);
  def.SetYaw(90.0f, 0.0f, 10.0f, 0.0f);
  def.SetPitch(30.0f, 0.0f, 0.0f, 0.0f);
  def.SetScale(2.0f, 0.0f, 1.0f, 0.0f);
  def.SetParticleLife(4.0f, 0.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  CMatrix placed;
  placed.BuildTrans(CVector3(10.0f, 0.0f, 0.0f));
  // The matrix must be set before the first update, because a particle takes the system's
  // placement when it is emitted: x becomes 1 + 10 = 11.
  system->SetTMLocalToWorld(placed);
  Run(*system, 1);
  ASSERT_EQ(system->GetParticles().size(), 1u);
  const MeshParticle& p = system->GetParticles().front();
  EXPECT_FLOAT_EQ(p.position.x, 11.0f);
  // With a velocity of 4 the particle would have moved by 4/60 had the emitting update also moved
  // it. It is still exactly at its start, so motion begins with the next update.
  EXPECT_FLOAT_EQ(p.position.y, 2.0f);
  EXPECT_FLOAT_EQ(p.position.z, 3.0f);
  EXPECT_FLOAT_EQ(p.velocity.y, 4.0f) << "the direction takes the speed as its length";
  EXPECT_FLOAT_EQ(p.angles[0], 90.0f * MeshParticleSystem::kRadiansPerDegree) << "yaw";
  EXPECT_FLOAT_EQ(p.angles[2], 30.0f * MeshParticleSystem::kRadiansPerDegree) << "pitch last";
  // Unlike the angles, the rate carries a factor of 3 besides the conversion to radians: 10
  // degrees give about 0.524.
  EXPECT_FLOAT_EQ(p.angularRates[0], 10.0f * MeshParticleSystem::kRadiansPerDegree * 3.0f);
  // Life is kept as a fraction that runs from 1 down to 0, not in seconds. Over four seconds that
  // is a rate of -1/4, and the scale going from 2 to 1 gives (1 - 2) / 4, also -0.25.
  EXPECT_EQ(p.life, 1.0f);
  EXPECT_FLOAT_EQ(p.lifeRate, -0.25f);
  EXPECT_EQ(p.scale, 2.0f);
  EXPECT_FLOAT_EQ(p.scaleRate, -0.25f);
}

// A variance as large as the life would make a life of 0 when the draw is its lowest value: the
// second draw after this seed is exactly that (the first is the system's life).
TEST_F(MeshParticleTest, ALifeDrawnAtZeroKeepsTheParticlesRatesFinite) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetEmission(100.0f, 1.0f);
  def.SetParticleLife(1.0f, 1.0f);
  def.SetScale(1.0f, 0.0f, 2.0f, 0.0f);
  // The seed is set immediately before Create, whose draw for the system's life is the first. A
  // draw added or removed ahead of the particle's life would shift the sequence, and this test
  // would no longer meet the zero.
  MathFunSRandom(0x8C319932u);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  Run(*system, 1);
  ASSERT_EQ(system->GetParticles().size(), 1u);
  const MeshParticle& p = system->GetParticles().front();
  // Both rates are divided by the life, so a life of 0 would make them infinite. The scale runs
  // from 1 to 2 so that its rate has a change to divide.
  EXPECT_TRUE(std::isfinite(p.lifeRate));
  EXPECT_TRUE(std::isfinite(p.scaleRate));
  Run(*system, 1);
  EXPECT_EQ(system->GetParticles().size(), 0u) << "it dies in its first update";
}

// ---- Motion and bounds.

TEST_F(MeshParticleTest, DragIsTakenOffOncePerUpdateWhateverTheStep) {
  struct Case {
    float drag, ticks;
  };
  // For drag 0.5 and four ticks the x velocity goes from 6 to 3. Drag applied once per tick would
  // leave 6 / 16 = 0.375.
  for (const Case c : {Case{1.0f, 1.0f}, Case{1.0f, 3.0f}, Case{0.5f, 1.0f}, Case{0.5f, 4.0f}}) {
    SCOPED_TRACE(testing::Message() << c.drag << " " << c.ticks);
    StartPool(10);
    CMeshParticleDef def = Quiet();
    def.SetEmission(100.0f, 1.0f);
    def.SetStartDir(1.0f, 0.0f, 0.0f, 0.0f);
    def.SetStartSpeed(6.0f, 0.0f);
    def.SetAccel(0.0f, 0.0f, -10.0f, c.drag);
    MeshParticleSystem* system = MeshParticleSystem::Create(def);
    ASSERT_NE(system, nullptr);
    // The first update only emits the particle; the second, of the step under test, is the one
    // that moves it.
    Run(*system, 1);
    ASSERT_EQ(system->GetParticles().size(), 1u);
    Run(*system, 1, c.ticks);
    const float s = c.ticks * kMpsTick;
    const MeshParticle& p = system->GetParticles().front();
    EXPECT_FLOAT_EQ(p.position.x, 6.0f * s) << "moved at the old velocity";
    EXPECT_FLOAT_EQ(p.velocity.x, 6.0f * (1.0f - c.drag));
    // Drag comes before the acceleration. In the other order a drag of 1 would wipe out the new z
    // velocity as well, and this would be 0.
    EXPECT_FLOAT_EQ(p.velocity.z, -10.0f * s) << "the update's acceleration";
    MeshParticleSystem::DeInit();
  }
}

TEST_F(MeshParticleTest, BoundsSpanTheLiveParticlesAndTheSystemWidenedByTheMesh) {
  testing_support::MeshRecord record(2.0f);
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetMesh(0x4D, record.data(), record.size());
  // The mesh set above is turned into a drawable one here, which has to happen before the bounds
  // can use its radius.
  def.Initialize();
  ASSERT_NE(def.GetStaticMesh(), nullptr);
  def.SetEmission(100.0f, 1.0f);
  def.SetStartPos(6.0f, 0.0f, 0.0f);
  def.SetScale(1.0f, 0.5f, 1.0f, 0.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  Run(*system, 2);
  ASSERT_EQ(system->GetParticles().size(), 1u);
  EXPECT_FLOAT_EQ(system->GetBoundingCentre().x, 3.0f);
  // The system at x = 0 and the particle at x = 6 give the centre 3 and the half span 3. The mesh
  // radius 2 is widened by the largest scale, 1 + 0.5, and by a margin of 1.2, so the radius is 3
  // + 3.6 = 6.6.
  EXPECT_FLOAT_EQ(system->GetBoundingRadius(), 3.0f + 2.0f * 1.5f * 1.2f);
  // The system is ended while the definition and the mesh record still exist. TearDown runs after
  // the test's locals are gone.
  system->Terminate();
  CDestructorQueue::Clear();
}

TEST_F(MeshParticleTest, BoundsWithoutParticlesOrMeshAreTheUnitSphereAtTheSystem) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  // A scale of 3 shows that it has no effect without a mesh: the radius below stays 1.
  def.SetScale(3.0f, 0.0f, 3.0f, 0.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  CMatrix placed;
  placed.BuildTrans(CVector3(0.0f, 5.0f, 0.0f));
  system->SetTMLocalToWorld(placed);
  Run(*system, 1);
  EXPECT_EQ(system->GetBoundingCentre().y, 5.0f);
  EXPECT_EQ(system->GetBoundingRadius(), 1.0f);
}

TEST_F(MeshParticleTest, DeadParticlesAreReleasedAndLeaveTheBounds) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetEmission(100.0f, 1.0f);
  def.SetParticleLife(0.05f, 0.0f);  // three ticks
  def.SetStartPos(8.0f, 0.0f, 0.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  Run(*system, 1);
  ASSERT_EQ(MeshParticleSystem::GetNumActiveParticles(), 1);
  // Each of these updates takes a third of the life, so the particle dies in the last one. The
  // radius is already back at 1 after that same update, hence the dead are released before the
  // bounds are computed.
  Run(*system, 3);
  EXPECT_EQ(system->GetParticles().size(), 0u);
  EXPECT_EQ(MeshParticleSystem::GetNumActiveParticles(), 0);
  EXPECT_EQ(system->GetBoundingRadius(), 1.0f);
}

// ---- Drawing.

class MeshParticleDrawTest : public MeshParticleTest {
 protected:
  void SetUp() override {
    MeshParticleTest::SetUp();
    CMatrix at;
    // The camera stands ten units back along y, which adds 10 * 10 = 100 to the squared distances
    // below.
    at.BuildTrans(CVector3(0.0f, -10.0f, 0.0f));
    m_camera.SetTMLocalToWorld(at);
  }
  // Planes that keep x within [lo, hi].
  static void SetSlab(CDrawContext& context, float lo, float hi) {
    CPlane planes[CDrawContext::kNumFrustumPlanes] = {};
    // A point is inside a plane when its dot product with the normal does not exceed the last
    // value. For the lower limit, -x <= -lo is the same as x >= lo.
    planes[0] = {CVector3(-1.0f, 0.0f, 0.0f), 0.0f, -lo};
    planes[1] = {CVector3(1.0f, 0.0f, 0.0f), 0.0f, hi};
    for (int i = 2; i < CDrawContext::kNumFrustumPlanes; ++i) planes[i] = {CVector3(0.0f, 0.0f, 1.0f), 0.0f, 1e6f};
    context.SetFrustumPlanes(planes);
  }
  CCamera m_camera;
};

TEST_F(MeshParticleDrawTest, OneCommandInBin18KeyedByTheSquaredDistanceOnlyWhenDrawable) {
  StartPool(10);
  const CMeshParticleDef def = Quiet();
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  CMatrix placed;
  placed.BuildTrans(CVector3(3.0f, 0.0f, 4.0f));
  system->SetTMLocalToWorld(placed);
  // The update carries the new placement into the bounds, which the view test uses. No particles
  // are emitted, and the command is filed all the same.
  Run(*system, 1);

  tools::TestDrawContext context(m_camera);
  SetSlab(context, -20.0f, 20.0f);
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  system->Draw(context);
  ASSERT_EQ(context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), 1);
  EXPECT_EQ(context.GetNumAllocatedCommands(), 1);
  const CDrawContext::DrawCommandElement* command = context.GetFirstCommand(RENDERBIN_TRANSLUCENT_SORTED);
  // From the camera at (0, -10, 0) to the system at (3, 0, 4) the squared distance is 9 + 100 + 16
  // = 125. No square root is taken.
  EXPECT_FLOAT_EQ(command->m_sortKey, 9.0f + 100.0f + 16.0f);
  EXPECT_EQ(command->m_data[0], static_cast<void*>(system));
  EXPECT_EQ(command->m_execute, &MeshParticleSystem::DrawParticles);

  struct Case {
    const char* what;
    float lo, hi;
    int drawEnabled;
  };
  // The sphere of radius 1 around x = 3 reaches x = 4. A slab from 5 misses it, and one from 3.9
  // overlaps it by 0.1, which is enough to be drawn.
  for (const Case c : {Case{"out of view", 5.0f, 20.0f, 1}, Case{"just touching", 3.9f, 20.0f, 1},
                       Case{"disabled", -20.0f, 20.0f, 0}}) {
    SCOPED_TRACE(c.what);
    SetSlab(context, c.lo, c.hi);
    system->m_bDrawEnabled = c.drawEnabled;
    context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    system->Draw(context);
    const bool inView = c.drawEnabled && c.lo < 4.0f;
    EXPECT_EQ(context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), inView ? 1 : 0);
    EXPECT_EQ(system->IsVisible(context), inView);
  }
  // Drawing is switched on again so that the refusal below can come only from the system no longer
  // being alive.
  system->m_bDrawEnabled = 1;
  system->Terminate();
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  SetSlab(context, -20.0f, 20.0f);
  system->Draw(context);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED), 0) << "no longer alive";
}

// The particles borrow the running command's matrix and give it back.
TEST_F(MeshParticleDrawTest, DrawingTheParticlesLeavesTheCommandsMatrixAsItWas) {
  testing_support::MeshRecord record(1.0f);
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetMesh(0x4D, record.data(), record.size());
  def.Initialize();
  def.SetEmission(100.0f, 4.0f);
  def.SetScale(1.0f, 0.0f, 1.0f, 0.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  Run(*system, 1);
  ASSERT_EQ(system->GetParticles().size(), 4u);

  // The command's execute pointer is a plain function, so the lambda cannot capture anything.
  // These statics carry the system in and the matrix out.
  static MeshParticleSystem* s_mpsSystem;
  static CMatrix s_mpsAfter;
  s_mpsSystem = system;
  tools::TestDrawContext context(m_camera);
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  ASSERT_NE(command, nullptr);
  // A matrix that differs from the identity in its translation alone: one left over from a
  // particle, or reset to the identity, would show in the checks below.
  command->m_matrix.BuildTrans(CVector3(7.0f, 8.0f, 9.0f));
  command->m_execute = [](CDrawContext& c, void**) {
    void* data[4] = {s_mpsSystem, nullptr, nullptr, nullptr};
    // This has to run inside a command, because DrawParticles works on the matrix of the one being
    // executed.
    MeshParticleSystem::DrawParticles(c, data);
    // The copy is taken here, while the command is still the current one, and right after the
    // particles have been drawn.
    s_mpsAfter = c.GetCurrentCommand()->m_matrix;
  };
  context.AddPreAllocatedCommand(RENDERBIN_TRANSLUCENT_SORTED, command);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(s_mpsAfter.m[3][0], 7.0f);
  EXPECT_EQ(s_mpsAfter.m[3][1], 8.0f);
  EXPECT_EQ(s_mpsAfter.m[3][2], 9.0f);
  EXPECT_EQ(s_mpsAfter.m[0][0], 1.0f);
  system->Terminate();
  CDestructorQueue::Clear();
}

// ---- Life cycle.

TEST_F(MeshParticleTest, ASystemWithoutALifeNeverDeactivatesItself) {
  StartPool(10);
  const CMeshParticleDef def = Quiet();
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->IsEternal());
  // 6000 ticks are 100 seconds, ten times the particle life of the definition.
  Run(*system, 6000, 1.0f);
  EXPECT_TRUE(system->IsActive());
  EXPECT_FALSE(system->IsDying());
  EXPECT_TRUE(system->IsAlive());
}

TEST_F(MeshParticleTest, ALivedSystemDiesOneParticleLifeLaterAndGoesBackToThePool) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetSystemLife(0.5f, 0.0f);
  def.SetParticleLife(0.4f, 0.1f);
  def.SetEmission(0.1f, 1.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  // The system is put into the scene tree so that the end of the test can see it leave again.
  CScene::Add(static_cast<SceneNode&>(*system));
  EXPECT_FALSE(system->IsEternal());
  Run(*system, 29);
  EXPECT_TRUE(system->IsActive());
  Run(*system, 1);
  EXPECT_TRUE(system->IsDying());
  EXPECT_FALSE(system->IsActive());
  // On dying the timer restarts at the longest life a particle can have, 0.4 + 0.1. Even one
  // emitted in the last active update can live out its time.
  EXPECT_FLOAT_EQ(system->GetLifeTimer(), 0.5f) << "life plus variance";
  const size_t left = system->GetParticles().size();
  EXPECT_GT(left, 0u);
  Run(*system, 5);
  EXPECT_LE(system->GetParticles().size(), left) << "no new particles while dying";
  system->Start();
  EXPECT_FALSE(system->IsActive()) << "a dying system does not start again";

  Run(*system, 24);
  EXPECT_TRUE(system->IsAlive()) << "half a second of dying is thirty ticks";
  // This is the thirtieth dying update, 5 + 24 + 1. It ends the system: the particles are released
  // and it leaves the scene for the queue, but its slot stays in use until the queue runs.
  Run(*system, 1);
  EXPECT_FALSE(system->IsAlive());
  EXPECT_TRUE(system->GetParticles().empty());
  EXPECT_EQ(MeshParticleSystem::GetNumActiveParticles(), 0);
  EXPECT_TRUE(CDestructorQueue::IsQueued(system));
  EXPECT_FALSE(CScene::IsNodeInScene(static_cast<SceneNode&>(*system)));
  // One run is enough for a system that died of age. One ended by its subject takes three, as the
  // test of the subject's events shows.
  CDestructorQueue::Execute();
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 0);
}

TEST_F(MeshParticleTest, AStoppedSystemAgesWithoutEmittingUntilStarted) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetSystemLife(10.0f, 0.0f);
  def.SetEmission(0.1f, 1.0f);
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  system->Stop();
  Run(*system, 60);
  EXPECT_TRUE(system->GetParticles().empty());
  // The timer is reduced in sixty small steps whose rounding adds up, so it is compared with a
  // tolerance.
  EXPECT_NEAR(system->GetLifeTimer(), 10.0f - 60.0f * kMpsTick, 1e-4f);
  system->Start();
  Run(*system, 1);
  // Ten batches would have been due in the stopped second. Just one comes out, so missed batches
  // are not made up.
  EXPECT_EQ(system->GetParticles().size(), 1u);
}

TEST_F(MeshParticleTest, ItsSubjectsEventsMoveItOrEndIt) {
  StartPool(10);
  const CMeshParticleDef def = Quiet();
  MeshParticleSystem* system = MeshParticleSystem::Create(def);
  ASSERT_NE(system, nullptr);
  SceneNode owner;
  CScene::Add(owner);
  CMatrix at;
  at.BuildTrans(CVector3(1.0f, 2.0f, 3.0f));
  owner.SetTMLocalToWorld(at);
  CScene::Add(*system, &owner);
  system->SetSubject(&owner);

  // The events are delivered by hand. This one makes the system take over its subject's matrix,
  // here y = 2.
  system->HandleEvent(&owner, SUBJECT_EVENT_1);
  EXPECT_EQ(system->GetTMLocalToWorld().m[3][1], 2.0f);
  system->HandleEvent(&owner, SUBJECT_MARKED_FOR_DESTRUCTION);
  EXPECT_TRUE(CDestructorQueue::IsQueued(system));
  EXPECT_EQ(system->GetSubject(), nullptr) << "it left its subject";
  EXPECT_FALSE(CScene::IsNodeInScene(static_cast<SceneNode&>(*system)));
  CDestructorQueue::Execute();
  CDestructorQueue::Execute();
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 1) << "three frames";
  CDestructorQueue::Execute();
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 0);
  // The owner is a local object, so it must leave the scene before it goes out of scope, or the
  // tree would keep a pointer to it.
  CScene::Remove(owner);
}

// A terminated system waits in the destructor queue when the level ends: the level's end must
// leave no entry pointing into the freed pool.
TEST_F(MeshParticleTest, TheLevelsEndTakesQueuedSystemsOutOfTheQueue) {
  StartPool(10);
  CMeshParticleDef def = Quiet();
  def.SetEmission(0.01f, 2.0f);
  MeshParticleSystem* terminated = MeshParticleSystem::Create(def);
  MeshParticleSystem* alive = MeshParticleSystem::Create(def);
  ASSERT_NE(terminated, nullptr);
  ASSERT_NE(alive, nullptr);
  CScene::Add(static_cast<SceneNode&>(*alive));
  Run(*terminated, 2);
  Run(*alive, 2);
  EXPECT_GT(MeshParticleSystem::GetNumActiveParticles(), 0);
  // The two systems now stand for the two cases DeInit must handle: one waiting in the queue and
  // one still alive in the scene, both having run and emitted.
  terminated->Terminate();
  ASSERT_TRUE(CDestructorQueue::IsQueued(terminated));

  // DeInit comes before the queue is cleared on purpose. It must take out its own entries, since
  // the memory they point to is freed here.
  MeshParticleSystem::DeInit();
  EXPECT_FALSE(CDestructorQueue::IsQueued(terminated));
  EXPECT_EQ(MeshParticleSystem::GetNumActiveParticles(), 0);
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr) << "the live one left the scene";
  CDestructorQueue::Clear();  // under the address sanitizer, a stale entry would fault here

  // A second pool shows that nothing is left over from the first: both counts start at 0 and a
  // system can be created again.
  StartPool(10);
  EXPECT_EQ(MeshParticleSystem::GetNumSystemsInUse(), 0);
  EXPECT_EQ(MeshParticleSystem::GetNumActiveParticles(), 0);
  EXPECT_NE(MeshParticleSystem::Create(def), nullptr);
}

TEST_F(MeshParticleTest, TheManagerMakesAndEndsThePool) {
  // 12 is above the minimum of 10, so the capacity checked below can only have come from the level
  // data.
  Level::GetLevelData()->m_numMeshParticleSystems = 12;
  CPSManager::Startup();
  EXPECT_EQ(MeshParticleSystem::GetPoolCapacity(), 12);
  CPSManager::Shutdown();
  EXPECT_EQ(MeshParticleSystem::GetPoolCapacity(), 0);
}

}  // namespace
