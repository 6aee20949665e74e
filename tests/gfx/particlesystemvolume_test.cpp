// Particle-system volumes: the class registration, spawning on random delays below the limit,
// long frames, delays of less than a tick, a full actor pool, points inside each shape, and the
// events that switch a volume. The actors are the mesh-actor pool's own.
#include "gfx/particlesystemvolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai_script/triggerobject.h"
#include "levelobjects_fixture.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/meshactormanager.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "statemachine/event.h"
#include "system/assettable.h"
#include "system/registry.h"

namespace {

using ParticleSystemVolume::Instance;

constexpr uint32_t kSpawnObjectNameKey = 0xF0728DF0;  // as the level data stores it
constexpr float kVolumeTicksPerSecond = 59.94f;

struct VolumeProps {
  bool startActive = true;
  float minDelay = 1.0f, maxDelay = 1.0f;
  int maxCount = 10;
  int volumeType = Instance::kBox;
  float box[3] = {1.0f, 1.0f, 1.0f};
  float radius = 1.0f, bottom = 0.0f, top = 1.0f;
};

tools::PropFieldRecord VolumeRecord(const VolumeProps& p) {
  tools::PropFieldRecord r("sparks", "ParticleSystemVolume");
  r.At(100.0f, 0.0f, 0.0f)
      .Bool("StartActive", p.startActive)
      .Float("MinimumDelaySecs", p.minDelay)
      .Float("MaximumDelaySecs", p.maxDelay)
      .Int("MaxSystemsToSpawn", p.maxCount)
      .String(kSpawnObjectNameKey, "fx/gags/spark.gag")
      .Int("VolumeType", p.volumeType)
      .Float("BoxX", p.box[0])
      .Float("BoxY", p.box[1])
      .Float("BoxZ", p.box[2])
      .Float("Radius", p.radius)
      .Float("CylinderBottom", p.bottom)
      .Float("CylinderTop", p.top);
  return r;
}

class Volumes : public ::testing::Test {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    CScene::Reset();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    MeshActor::Manager::InitClass();
  }
  void TearDown() override {
    End();
    EXPECT_EQ(ParticleSystemVolume::g_ParticleSystemVolumePool.in_use(), 0u);
    EXPECT_EQ(ParticleSystemVolume::g_weakPtrPool.in_use(), 0u);
    CDestructorQueue::Clear();
    CScene::Reset();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }

  // The volume of one placed object, made through the class callback.
  Instance& Make(const VolumeProps& props) {
    End();
    m_objects = std::make_unique<gfxtest::LevelObjects>(std::vector<tools::PropFieldRecord>{VolumeRecord(props)});
    m_object.m_pTrigger = &(*m_objects)[0];
    m_object.m_pStateMachines = &m_machines;
    EXPECT_TRUE(Instance::Create(&m_object, Instance::kClassCrc, BSOBJECT_CREATE, nullptr));
    m_volume = static_cast<Instance*>(m_machines.GetStateMachine(0));
    EXPECT_NE(m_volume, nullptr);
    return *m_volume;
  }
  // The volume ends through the class callback, its object's records go and so do the actors.
  void End() {
    if (m_volume) Instance::Create(&m_object, Instance::kClassCrc, BSOBJECT_DESTROY, nullptr);
    m_volume = nullptr;
    m_machines = StateMachines("ParticleSystemVolume");
    m_objects.reset();
    MeshActor::Manager::Shutdown();
  }
  // Updates in steps of `dt` until `ticks` have passed; the spawned count after each step.
  std::vector<int> Run(float ticks, float dt) {
    std::vector<int> counts;
    for (float t = 0.0f; t < ticks; t += dt) {
      m_volume->BeginUpdate(dt);
      counts.push_back(m_volume->GetNumSpawned());
    }
    return counts;
  }
  static int Actors() { return MeshActor::Manager::GetPool()->GetNumUsed(); }

  std::unique_ptr<gfxtest::LevelObjects> m_objects;
  StateMachines m_machines{"ParticleSystemVolume"};
  BSObject m_object;
  Instance* m_volume = nullptr;
};

TEST_F(Volumes, TheClassIsRegisteredAndItsCallbackMakesAndEndsAVolume) {
  BSObjectClassInfo::RegisterAll(false);
  const BSObjectClassInfo* info = BSObjectClassInfo::Find("ParticleSystemVolume");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_callback, &Instance::Create);
  EXPECT_EQ(info->m_type, BSObject::TYPE_STATE_MACHINES);
  EXPECT_EQ(ParticleSystemVolume_ReferenceClass(), 1);
  // As the scripting system's end leaves it: the triggers below make no objects of their own.
  BSObjectClassInfo::ClearClassInfoTable();

  Instance& volume = Make({});
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<const SceneNode&>(volume)));
  EXPECT_STREQ(volume.GetName(), "sparks");
  EXPECT_EQ(volume.GetEventReceiver(), static_cast<IEventReceiver*>(&volume));
  EXPECT_EQ(ParticleSystemVolume::g_ParticleSystemVolumePool.in_use(), 1u);
  volume.BeginUpdate(1.0f);
  EXPECT_EQ(volume.GetNumSpawned(), 1);
  // Ending the volume lets go of its actors, which play on.
  EXPECT_TRUE(Instance::Create(&m_object, Instance::kClassCrc, BSOBJECT_DESTROY, nullptr));
  m_volume = nullptr;
  EXPECT_EQ(ParticleSystemVolume::g_ParticleSystemVolumePool.in_use(), 0u);
  for (SceneNode* n = CScene::GetRoot()->GetFirstChild(); n; n = n->GetNextSibling()) {
    EXPECT_EQ(dynamic_cast<Instance*>(n), nullptr) << "the volume left the scene";
  }
  EXPECT_EQ(Actors(), 1);
}

// Delays of one second: a spawn at once, then one every 59.94 ticks while fewer than three live;
// an actor that goes frees a place for the next delay.
TEST_F(Volumes, SpawnEveryDelayBelowTheLimitAndADestroyedActorFreesAPlace) {
  Make({.maxCount = 3});
  const std::vector<int> counts = Run(240.0f, 1.0f);
  const int at[] = {0, 58, 59, 118, 119, 178, 179, 239};
  const int expected[] = {1, 1, 2, 2, 3, 3, 3, 3};
  for (size_t i = 0; i < std::size(at); ++i) EXPECT_EQ(counts[size_t(at[i])], expected[i]) << "tick " << at[i];
  EXPECT_EQ(Actors(), 3);

  // The first actor's gag ends it: its entry goes, and the next delay (at 299.7) spawns again.
  MeshActor::Instance* first = nullptr;
  for (SceneNode* n = CScene::GetRoot()->GetFirstChild(); n; n = n->GetNextSibling())
    if (dynamic_cast<MeshActor::Instance*>(n)) first = static_cast<MeshActor::Instance*>(n);
  ASSERT_NE(first, nullptr);
  MeshActor::Manager::DeallocateMeshActor(*first);
  EXPECT_EQ(m_volume->GetNumSpawned(), 2);
  EXPECT_EQ(Run(59.0f, 1.0f).back(), 2);
  EXPECT_EQ(Run(1.0f, 1.0f).back(), 3);
}

TEST_F(Volumes, ALongFrameSpawnsOncePerDelayItHolds) {
  Make({.minDelay = 1.0f, .maxDelay = 2.0f});
  m_volume->BeginUpdate(5.0f * kVolumeTicksPerSecond);
  // At least one delay per two seconds, at most one per second (with the one at once).
  EXPECT_GE(m_volume->GetNumSpawned(), 3);
  EXPECT_LE(m_volume->GetNumSpawned(), 6);
  EXPECT_EQ(Actors(), m_volume->GetNumSpawned());
}

TEST_F(Volumes, ALimitOfNoneSpawnsNothing) {
  Make({.maxCount = 0});
  Run(600.0f, 3.0f);
  EXPECT_EQ(Actors(), 0);
}

// Absent, zero or negative delays would leave the next spawn where it is: each delay is at least
// a tick, so the update ends.
TEST_F(Volumes, DelaysBelowATickEndTheUpdate) {
  const float delays[][2] = {{0.0f, 0.0f}, {-3.0f, -1.0f}, {0.0f, 0.001f}};
  for (const auto& d : delays) {
    Make({.minDelay = d[0], .maxDelay = d[1], .maxCount = 100});
    m_volume->BeginUpdate(10.0f);
    EXPECT_EQ(m_volume->GetNumSpawned(), 11) << d[0] << " .. " << d[1] << ": ticks 0 to 10";
    End();
  }
}

// With no actor to be had the update stops trying; once actors are free again the delays that
// passed meanwhile spawn.
TEST_F(Volumes, AFullActorPoolStopsTheSpawningForThatUpdate) {
  Make({});
  std::vector<MeshActor::Instance*> taken;
  while (MeshActor::Instance* actor =
             MeshActor::Manager::AllocateMeshActor(1, MeshActor::kKeepOnCompletion, MeshActor::kStayOutOfScene))
    taken.push_back(actor);
  ASSERT_EQ(taken.size(), 128u);
  m_volume->BeginUpdate(200.0f);
  EXPECT_EQ(m_volume->GetNumSpawned(), 0);
  EXPECT_EQ(ParticleSystemVolume::g_weakPtrPool.in_use(), 0u);
  for (MeshActor::Instance* actor : taken) MeshActor::Manager::DeallocateMeshActor(*actor);
  m_volume->BeginUpdate(1.0f);
  EXPECT_EQ(m_volume->GetNumSpawned(), 3) << "the delays at 59.94, 119.88 and 179.82";
}

TEST_F(Volumes, SpawnPointsLieInsideTheirShape) {
  struct Case {
    VolumeProps props;
    const char* shape;
  };
  const Case cases[] = {
      {{.volumeType = Instance::kBox, .box = {-2.0f, 3.0f, -0.5f}}, "box"},
      {{.volumeType = Instance::kSphere, .radius = -4.0f}, "sphere"},
      {{.volumeType = Instance::kCylinder, .radius = 2.0f, .bottom = -1.0f, .top = -3.0f}, "cylinder"},
      {{.volumeType = 7}, "unknown"},
  };
  for (const Case& c : cases) {
    const Instance& volume = Make(c.props);
    CVector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < 2000; ++i) {
      const CVector3 p = volume.RandomLocalPoint();
      lo = CVector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
      hi = CVector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
      const std::string shape = c.shape;
      if (shape == "box") {
        ASSERT_TRUE(std::fabs(p.x) <= 2.0f && std::fabs(p.y) <= 3.0f && std::fabs(p.z) <= 0.5f) << i;
      } else if (shape == "sphere") {
        ASSERT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 16.0f * 1.0001f) << i;
      } else if (shape == "cylinder") {
        ASSERT_LE(p.x * p.x + p.z * p.z, 4.0f * 1.0001f) << i;
        ASSERT_TRUE(p.y >= 1.0f && p.y <= 4.0f) << i;
      } else {
        ASSERT_TRUE(p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) << i;
      }
    }
    if (std::string(c.shape) != "unknown") {
      EXPECT_GT(hi.x - lo.x, 1.0f) << c.shape << ": the draws spread";
    }
    // A spawned actor stands at the point in the object's frame (placed at x = 100).
    m_volume->BeginUpdate(1.0f);
    ASSERT_EQ(m_volume->GetNumSpawned(), 1);
    for (SceneNode* n = CScene::GetRoot()->GetFirstChild(); n; n = n->GetNextSibling()) {
      if (dynamic_cast<MeshActor::Instance*>(n)) {
        EXPECT_NEAR(n->GetTMLocalToWorld().m[3][0], 100.0f, 4.0f) << c.shape;
      }
    }
    End();
  }
}

TEST_F(Volumes, EventsSwitchItAndRepeatsChangeNothing) {
  Instance& volume = Make({.startActive = false});
  EXPECT_STREQ(volume.GetStateName(), "INACTIVE");
  Run(100.0f, 1.0f);
  EXPECT_EQ(volume.GetNumSpawned(), 0) << "its clock stands still";
  const struct {
    uint32_t event;
    bool active;
  } steps[] = {
      {Instance::kEventDeactivate, false},   {Instance::kEventIdDeactivate, false}, {0x1234, false},
      {Instance::kEventIdActivate, true},    {Instance::kEventIdActivate, true},    {Instance::kEventActivate, true},
      {Instance::kEventIdDeactivate, false}, {Instance::kEventActivate, true},      {Instance::kEventDeactivate, false},
  };
  for (const auto& step : steps) {
    SimpleEvent event(step.event);
    volume.HandleEventOrMessage(event);
    EXPECT_EQ(volume.IsActive(), step.active) << std::hex << step.event;
  }
  SimpleEvent activate(Instance::kEventActivate);
  volume.HandleEventOrMessage(activate);
  EXPECT_STREQ(volume.GetStateName(), "ACTIVE");
  volume.BeginUpdate(1.0f);
  EXPECT_EQ(volume.GetNumSpawned(), 1) << "the first update after activation spawns at once";
}

}  // namespace
