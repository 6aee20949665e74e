// Particle and weather triggers and the mesh emitter over levels written with the property block
// writer: the systems they ask the particle manager for (counted by its recording seam), the
// weather each player's view gets, and the props a mesh emitter throws.
#include "gamescripts/particletriggers_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai_script/bsgo.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/meshemitter_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weathertriggers_local.h"
#include "gfx/psmanager.h"
#include "gfx/weathermanager.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkrigidbody.h"
#include "scene/destructorqueue.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"
#include "testing/staticobjects.h"
#include "tests/physics/testworld.h"
#include "tools/testing/particlesystemdouble.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace gamescripts_test {
namespace particles {
namespace {

using namespace ScriptEvent;

// Shared setup for the trigger tests. The particle manager's call count is static and would carry
// over from one test to the next, so it starts at zero here. The timers are started before a level
// is loaded, because objects may begin waiting as they are created.
class ParticleTriggers : public ::testing::Test {
 protected:
  void SetUp() override {
    GameScripts_ReferenceClasses();
    ESM::Timer::Init();
    CPSManager::s_numCreateCalls = 0;
  }
  void TearDown() override { ESM::Timer::Shutdown(); }

  static int Created() { return CPSManager::s_numCreateCalls; }
  static void Send(const ScriptLevel& level, int i, uint32_t id) { level.Trigger(i, id); }
};

// One placed system with slots 0 and 2 enabled. Slot 1 has a file but is switched off, so a count
// of 2 per activation shows that the enabled flag decides and not the file name. The delay is in
// seconds and is written for either class.
tools::PropertyBlockWriter PtMultipleLevel(const char* className, float delay = 0.0f) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Sparks", className)
                       .At(4, 5, 6)
                       .Bool(MultipleSpriteParticleSystem::kSlotEnabled[0], true)
                       .String(MultipleSpriteParticleSystem::kSlotFile[0], "fx/one.pfx")
                       .Bool(MultipleSpriteParticleSystem::kSlotEnabled[1], false)
                       .String(MultipleSpriteParticleSystem::kSlotFile[1], "fx/two.pfx")
                       .Bool(MultipleSpriteParticleSystem::kSlotEnabled[2], true)
                       .String(MultipleSpriteParticleSystem::kSlotFile[2], "fx/three.pfx")
                       .Float(DelayedMultipleSpriteParticleSystem::kDelay, delay));
  return w;
}

// Repeated activation of an active system must not create anything; only a deactivation in between
// arms it again, which takes the count from 2 to 4.
TEST_F(ParticleTriggers, MultipleSystemCreatesItsEnabledSlotsInOrderOncePerActivation) {
  tools::PropertyBlockWriter w = PtMultipleLevel("MultipleSpriteParticleSystem");
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  tools::ParticleSystemDouble first;
  // The manager hands this double back for one creation only, which is the one for slot 0. The
  // placement checked below is therefore that of the first system, while s_lastEffectKey belongs
  // to the last.
  CPSManager::s_pHandBackOnce = &first;
  Send(level, 0, kActivate);
  EXPECT_EQ(Created(), 2);
  EXPECT_EQ(CPSManager::s_lastEffectKey, GetBaseNameCRC("three"));  // slot 1 went first
  EXPECT_TRUE(CPSManager::s_lastAddToScene);
  const CMatrix& at = first.GetTMLocalToWorld();
  EXPECT_EQ(at.m[3][0], 4.0f);
  EXPECT_EQ(at.m[3][2], 6.0f);

  Send(level, 0, kActivate);  // already active
  EXPECT_EQ(Created(), 2);
  Send(level, 0, kDeactivate);
  Send(level, 0, kActivate);
  EXPECT_EQ(Created(), 4);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Active");
}

// A deactivation that arrives during the delay neither cancels the start nor leaves the Wait
// state.
TEST_F(ParticleTriggers, DelayedSystemDeactivatedDuringItsDelayStillStarts) {
  tools::PropertyBlockWriter w = PtMultipleLevel("DelayedMultipleSpriteParticleSystem", 0.5f);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  Send(level, 0, kActivate);
  Send(level, 0, kDeactivate);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Wait");
  // The two steps bracket the delay: 29 frames fall just short of 29.97, and the 30th passes it.
  ESM::Timer::UpdateTimers(29.0f);
  EXPECT_EQ(Created(), 0);
  ESM::Timer::UpdateTimers(1.0f);  // 0.5 s is 29.97 frames
  EXPECT_EQ(Created(), 2);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Active");
}

// No event is sent in this test, so whatever is counted was requested during loading. The second
// object has no file: it still becomes Active but adds nothing to the count.
TEST_F(ParticleTriggers, StartActiveSystemsStartWhileTheLevelIsCreated) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Smoke", "SpriteParticleSystem")
                       .Bool(SpriteParticleTrigger::kStartActive, true)
                       .String(SpriteParticleSystem::kParticles, "smoke.pfx"));
  w.AddFieldRecord(
      tools::PropFieldRecord("Nothing", "SpriteParticleSystem").Bool(SpriteParticleTrigger::kStartActive, true));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  EXPECT_EQ(Created(), 1);  // an empty file asks for nothing
  EXPECT_EQ(CPSManager::s_lastEffectKey, GetBaseNameCRC("smoke"));
  EXPECT_STREQ(level.Behaviour(1)->GetStateName(), "Active");
}

// Files 0 and 2 are set, so each emission creates two systems. With period 10, steps of 9 and 1
// complete one period and give 2, while three steps of 10 give three emissions and 6. With period
// 0, the number of timer updates decides instead.
TEST_F(ParticleTriggers, CycleEmitsEveryPeriodAndAtMostOncePerFrameWithPeriodZero) {
  struct Case {
    int period;
    std::vector<float> steps;
    int created;
  };
  const Case cases[] = {
      {10, {9.0f}, 0},
      {10, {9.0f, 1.0f}, 2},
      {10, {10.0f, 10.0f, 10.0f}, 6},
      {0, {1.0f}, 2},  // one emission per frame, not an endless loop
      {0, {1.0f, 1.0f, 1.0f}, 6},
  };
  for (const Case& c : cases) {
    // The count has to restart for each case, since all the cases run within one test and SetUp
    // clears it only once.
    CPSManager::s_numCreateCalls = 0;
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(tools::PropFieldRecord("Embers", "ParticleCycle")
                         .Int(ParticleCycle::kPeriod, c.period)
                         .String(ParticleCycle::kFiles[0], "a.pfx")
                         .String(ParticleCycle::kFiles[2], "c.pfx"));
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    for (float frames : c.steps) ESM::Timer::UpdateTimers(frames);
    EXPECT_EQ(Created(), c.created) << "period " << c.period << ", " << c.steps.size() << " steps";
  }
}

// ---- weather

// A split-screen player's avatar, reached from a level object as the entering object.
class PtAvatar : public SceneNode, public IAvatarContext {
 public:
  // Builds the chain that leads from a level object to a player: the object points to its owner,
  // the owner returns the scene node, and the node answers as an avatar. The pointers refer to
  // this instance's own members, so a copy would still lead to the original.
  explicit PtAvatar(int index) : m_index(index) {
    m_owner.node = this;
    m_object.m_pOwner = &m_owner;
  }
  IAvatarContext* AsAvatarContext() override { return this; }
  const IAvatarContext* AsAvatarContext() const override { return this; }
  int GetPlayerIndex() const override { return m_index; }
  float GetHealth() const override { return 100.0f; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float) override { return false; }
  BSObject* Object() { return &m_object; }

 private:
  // The smallest owner that can return a scene node. The pointer is filled in by the avatar's
  // constructor.
  struct Owner : BSGO_Basic {
    SceneNode* GetSceneNode() const override { return node; }
    SceneNode* node = nullptr;
  };
  int m_index;
  Owner m_owner;
  BSObject m_object;
};

// Two players enter different triggers, and each view must keep its own weather when the other one
// changes.
TEST_F(ParticleTriggers, EachSplitScreenPlayerGetsTheWeatherOfTheTriggerItEntered) {
  // Declared first so that they are destroyed last: the weather manager and the level may hold
  // these systems until the end of the test.
  tools::ParticleSystemDouble rain, dust, window;
  WeatherManager::Startup();
  WeatherNode node;
  node.placement.GetSlot(0);
  node.particleDefCrc1 = GetBaseNameCRC("drips");
  // The node is stored under the CRC of its name, and the interior trigger below gives the same
  // text as its key, which is how the two meet.
  WeatherManager::GetSingleton()->_AddWeatherNode(Qel::CRC32::CalcString("WindowNode"), node);
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Rain", "WeatherExteriorTrigger")
                       .String(WeatherExteriorTrigger::WeatherExteriorTrigger::kPrimaryFile, "fx/rain.pfx")
                       .String(WeatherExteriorTrigger::WeatherExteriorTrigger::kSecondaryFile, "fx/splash.pfx"));
  w.AddFieldRecord(tools::PropFieldRecord("Dust", "WeatherExteriorTrigger")
                       .String(WeatherExteriorTrigger::WeatherExteriorTrigger::kPrimaryFile, "dust.pfx"));
  w.AddFieldRecord(tools::PropFieldRecord("Hall", "WeatherInteriorTrigger")
                       .String(WeatherInteriorTrigger::WeatherInteriorTrigger::kNodeKeys[1], "WindowNode"));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  // The indices 0 and 1 choose which weather state each avatar affects.
  PtAvatar one(0), two(1);
  const WeatherManager& weather = *WeatherManager::GetSingleton();

  CPSManager::s_pHandBackOnce = &rain;
  level.Trigger(0, kPlayerEnter, nullptr, one.Object());
  // Rain has both files and asks for two systems; dust has only a primary one, which brings the
  // total to 3 further down.
  EXPECT_EQ(Created(), 2);
  EXPECT_EQ(CPSManager::s_lastEffectKey, GetBaseNameCRC("splash"));  // the secondary after the primary
  EXPECT_EQ(weather.GetState(0).m_primaryIds[0], GetBaseNameCRC("rain"));

  CPSManager::s_pHandBackOnce = &dust;
  level.Trigger(1, kPlayerEnter, nullptr, two.Object());
  EXPECT_EQ(Created(), 3);  // an empty secondary file asks for nothing
  EXPECT_EQ(weather.GetState(1).m_primaryIds[0], GetBaseNameCRC("dust"));
  EXPECT_EQ(weather.GetState(1).m_secondaryIds[0], 0u);
  EXPECT_EQ(weather.GetState(0).m_primaryIds[0], GetBaseNameCRC("rain"));

  level.Trigger(2, kPlayerEnter, nullptr, nullptr);  // no entering object: nothing
  EXPECT_EQ(Created(), 3);
  CPSManager::s_pHandBackOnce = &window;
  level.Trigger(2, kPlayerEnter, nullptr, two.Object());
  // Only player 1 entered the hall, so player 0 stays outdoors and state 2, which belongs to no
  // avatar here, remains without weather. The key was written in slot 1 of the trigger, and its
  // effect is expected at index 1.
  EXPECT_EQ(weather.GetState(1).m_mode, WeatherState::kInterior);
  EXPECT_EQ(weather.GetState(1).m_primaryIds[1], GetBaseNameCRC("drips"));
  EXPECT_EQ(weather.GetState(0).m_mode, WeatherState::kExterior);
  EXPECT_EQ(weather.GetState(2).m_mode, WeatherState::kNone);
  // Clears the static pointer so that it cannot refer to a local double after this test returns.
  CPSManager::s_pHandBackOnce = nullptr;
  WeatherManager::Shutdown();
}

// ---- mesh emitter

constexpr int kPtDebris = 0x0de6;

// Adds what thrown props need to the trigger setup: game settings, a scene, a physics world and a
// factory holding one debris type.
class MeshEmitterTest : public ParticleTriggers {
 protected:
  void SetUp() override {
    ParticleTriggers::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    CDestructorQueue::InitClass();
    CScene::Reset();
    m_physics = std::make_unique<PhysicsTestWorld>();
    tools::StreamResource debris =
        tools::StaticObjectResource({.name = "Debris", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000000});
    debris.id = uint32_t(kPtDebris);
    // The pool of four thrown props is a number the tests rely on: one test fills it exactly, and
    // another asks for more than it can hold.
    ASSERT_TRUE(tools::LoadStaticObjects({debris}, {.props = 8, .thrown = 4, .recycled = 1}));
  }
  void TearDown() override {
    // Props are marked and the queue is executed before the factory and the physics world go away,
    // because each prop may still own a body in that world. Thrown() returns a separate list, so
    // marking props does not disturb a walk over the factory.
    for (CThrownObject* prop : Thrown()) prop->MarkForDestruction(0);
    CDestructorQueue::Execute();
    CDestructorQueue::Clear();
    CScene::Reset();
    StaticObjectFactory::Shutdown();
    m_physics.reset();
    OSHostUnmapPersistent();
    ParticleTriggers::TearDown();
  }

  static std::vector<CThrownObject*> Thrown() {
    std::vector<CThrownObject*> out;
    for (auto it = StaticObjectFactory::m_ThrownObjectFactory.Begin(); !it.IsDone(); ++it) {
      // A serial of 0 marks a slot that is not in use, so its object is not looked at.
      if (it->serial == 0) continue;
      if (auto* prop = dynamic_cast<CThrownObject*>(it->object)) out.push_back(prop);
    }
    return out;
  }

  std::unique_ptr<PhysicsTestWorld> m_physics;
};

tools::PropertyBlockWriter MeLevel(int count, float cone, int volumeType = MeshEmitter::kBoxVolume) {
  tools::PropertyBlockWriter w;
  // Turned a quarter about z: the front axis is world -x.
  w.AddFieldRecord(tools::PropFieldRecord("Rubble", "MeshEmitter")
                       .Axes({0, 1, 0, -1, 0, 0, 0, 0, 1})
                       .At(10, 20, 30)
                       .Int(MeshEmitter::kModel, kPtDebris)
                       .Int(MeshEmitter::kCount, count)
                       .Float(MeshEmitter::kCone, cone)
                       .Float(MeshEmitter::kStrength, 10.0f)
                       .Int(ScriptKey::kVolumeType, volumeType)
                       .Float(ScriptKey::kSizeX, 2.0f)
                       .Float(ScriptKey::kSizeY, -1.0f)  // absolute values count
                       .Float(ScriptKey::kSizeZ, 0.5f));
  return w;
}

// With a cone of 0 the direction has no spread, so every velocity must point along world -x, while
// the starting points still vary within the box.
TEST_F(MeshEmitterTest, ConeZeroThrowsEveryPropAlongTheFrontAxisFromPointsSpreadInTheBox) {
  tools::PropertyBlockWriter w = MeLevel(4, 0.0f);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  level.Trigger(0, kActivate);
  const std::vector<CThrownObject*> props = Thrown();
  ASSERT_EQ(props.size(), 4u);
  // Both start beyond any possible position, so the first prop replaces them and the difference at
  // the end is the real spread along y.
  float lowestY = 1e9f, highestY = -1e9f;
  for (CThrownObject* prop : props) {
    EXPECT_NE(prop->m_thrownFlags & MeshEmitter::kThrownFlag, 0u);
    const CMatrix& m = prop->GetTMLocalToWorld();
    // The box's first axis (size 2) lies along world y, its second (size 1) along world -x.
    EXPECT_NEAR(m.m[3][0], 10.0f, 1.0f + 1e-4f);
    EXPECT_NEAR(m.m[3][1], 20.0f, 2.0f + 1e-4f);
    EXPECT_NEAR(m.m[3][2], 30.0f, 0.5f + 1e-4f);
    lowestY = std::min(lowestY, m.m[3][1]);
    highestY = std::max(highestY, m.m[3][1]);
    // The velocity is read from the rigid body, so this also shows that each prop has entered the
    // physics simulation.
    hkRigidBody* body = prop->m_collision.GetBody();
    ASSERT_NE(body, nullptr);
    const hkVector4 v = body->getLinearVelocity();
    EXPECT_LT(v(0), 0.0f);
    EXPECT_NEAR(v(1), 0.0f, 1e-3f);
    EXPECT_NEAR(v(2), 0.0f, 1e-3f);
  }
  EXPECT_GT(highestY - lowestY, 0.01f);  // not all from one point
}

// Volume type 0 is not the box, so the sizes in the record are ignored and both props start
// exactly at the placement.
TEST_F(MeshEmitterTest, OtherVolumesThrowFromThePlacementItself) {
  tools::PropertyBlockWriter w = MeLevel(2, 0.0f, 0);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  level.Trigger(0, kActivate);
  const std::vector<CThrownObject*> props = Thrown();
  ASSERT_EQ(props.size(), 2u);
  for (CThrownObject* prop : props) {
    const CMatrix& m = prop->GetTMLocalToWorld();
    EXPECT_FLOAT_EQ(m.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(m.m[3][1], 20.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 30.0f);
  }
}

// Two activations ask for six props in all, but the pool holds four: the first throws three, and
// the second throws one and stops. The props already thrown stay, and the emitter still ends up
// Active.
TEST_F(MeshEmitterTest, AFullPoolEndsTheActivationEarlyAndKeepsWhatWasThrown) {
  tools::PropertyBlockWriter w = MeLevel(3, 30.0f);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  level.Trigger(0, kActivate);
  EXPECT_EQ(Thrown().size(), 3u);
  // There is no deactivation before this event, so an emitter that is already active throws again,
  // unlike the particle systems tested above.
  level.Trigger(0, kActivate);  // only one slot of four left
  EXPECT_EQ(Thrown().size(), 4u);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Active");
}

}  // namespace
}  // namespace particles
}  // namespace gamescripts_test
