// "SmartObject" level objects of a written property block: spawning at the scripts' start or on
// "Activate", the instance named and placed by its spawner, property references read from the
// spawner, the delayed explosion, and an instance outliving its spawner.

#include "smart_object/spawn_local.h"

#include <memory>
#include <string>
#include <vector>

#include "../ai_script/fixture.h"
#include "ai/damageevent.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gamescripts/projectilegenerator.h"
#include "smart_object/action_local.h"
#include "sobtest.h"
#include "sound/soundman.h"
#include "tools/testing/records/gamescripts.h"
#include "tools/testing/records/sound.h"
#include "writers/propertyblock.h"

namespace {

using namespace sobtest;
using SmartObject::Instance;

constexpr uint32_t kTypeInt = 1, kTypeString = 2, kTypeList = 6;
constexpr uint32_t kGroupA = 0x0a, kGroupB = 0x0b, kGroupC = 0x0c;
constexpr uint32_t kAlias = 0x4321;
constexpr uint32_t kGunGroup = 0x60;

std::vector<uint8_t> Definitions() {
  LevelStream s;
  s.State("Shut", {Flag(kStateInitial)}, {"t_open"});
  s.State("Ajar", {});
  s.Transition("t_open", "Ajar", "Open");
  s.Definition("hatch", 50, {"Shut", "Ajar"});
  return s.Build();
}

// Three hatches: one spawned at the start (with a delayed explosion), one on "Activate", one
// without a template.
std::vector<uint8_t> Placements() {
  tools::PropertyBlockWriter w;
  w.AddClass({"SmartObject",
              "",
              {{int32_t(SpawnSmartObject::kPropTemplate), kTypeString, 0},
               {int32_t(SpawnSmartObject::kPropStartActive), kTypeInt, 4},
               {int32_t(0xac016bc1), kTypeList, 8},
               {int32_t(Instance::kPropExplosionDelay), kTypeInt, 12},
               {int32_t(Instance::kPropExplosionDelayTicks), kTypeInt, 16},
               {int32_t(Crc("Alias")), kTypeInt, 20},
               {int32_t(Crc("Guns")), kTypeList, 24}}});
  auto record = [&](const char* name, const char* templ, uint32_t startActive, uint32_t group, float x) {
    tools::PropRecordDef r{name, "SmartObject"};
    r.words = {w.String(templ), startActive, 0, 1, 10, kAlias, 0};
    r.lists = {{2, {group}}, {6, {kGunGroup}}};
    r.placement[9] = x;
    w.AddRecord(r);
  };
  record("hatch_a", "objects/hatch.sob", 1, kGroupA, 5.0f);
  record("hatch_b", "hatch", 0, kGroupB, 7.0f);
  record("hatch_c", "", 0, kGroupC, 9.0f);
  return w.Build();
}

class Spawning : public SobTest {
 protected:
  void SetUp() override {
    SobTest::SetUp();
    Load(Definitions());
    m_properties = std::make_unique<ArenaBlock>(Placements());
    Level::InitClass();
    Level::LevelSpecificData* data = Level::GetLevelData();
    ASSERT_NE(data, nullptr);
    data->m_propertyBlock = {m_properties->data(), uint32_t(m_properties->size())};
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    CScene::Reset();
    SmartObject::g_factory.OnShutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    if (Level::LevelSpecificData* data = Level::GetLevelData()) data->m_propertyBlock = AssetRef{};
    SobTest::TearDown();
  }

  // The scripts' start: every level object hears the engine's initialise code.
  static void StartScripts() {
    for (int i = 0; i < GetNumTriggers(); ++i) {
      if (BSObject* object = GetTrigger(i)->GetBSObject()) BSObjectTriggerEvent(object, 1, nullptr, nullptr);
    }
  }
  static SpawnSmartObject* Spawner(int i) {
    BSObject* object = GetTrigger(i)->GetBSObject();
    if (!object || !object->m_pStateMachines) return nullptr;
    return static_cast<SpawnSmartObject*>(object->m_pStateMachines->GetStateMachine(0));
  }
  static void Message(uint32_t id, uint32_t group) {
    BSSendMessageToGroup(id, int(group), nullptr, nullptr, nullptr, nullptr);
  }
  static const std::vector<Instance*>& Live() { return SmartObject::Manager::GetInstances(); }

  std::unique_ptr<ArenaBlock> m_properties;
};

TEST_F(Spawning, StartActiveObjectsSpawnAtTheScriptsStartOthersOnActivateOnce) {
  ASSERT_EQ(GetNumTriggers(), 3);
  ASSERT_NE(Spawner(0), nullptr);
  EXPECT_STREQ(Spawner(0)->GetStateName(), "Inactive");
  EXPECT_TRUE(Live().empty());

  StartScripts();
  ASSERT_EQ(Live().size(), 1u);
  Instance* a = Live()[0];
  EXPECT_STREQ(a->GetName(), "hatch_a");
  EXPECT_EQ(a->GetDefinition()->GetCRC(), Crc("hatch"));  // the template's base name
  EXPECT_EQ(a->GetTMLocalToWorld().m[3][0], 5.0f);
  EXPECT_EQ(a->GetSpawnObject(), Spawner(0));
  EXPECT_STREQ(Spawner(0)->GetStateName(), "Empty");
  EXPECT_STREQ(Spawner(1)->GetStateName(), "Ready");

  Message(SpawnSmartObject::kEventActivate, kGroupB);
  ASSERT_EQ(Live().size(), 2u);
  EXPECT_STREQ(Live()[1]->GetName(), "hatch_b");
  Message(SpawnSmartObject::kEventActivate, kGroupB);  // a spawner spawns once
  EXPECT_EQ(Live().size(), 2u);

  // No template: "Activate" empties the spawner without spawning, for good.
  Message(SpawnSmartObject::kEventActivate, kGroupC);
  EXPECT_STREQ(Spawner(2)->GetStateName(), "Empty");
  EXPECT_EQ(Live().size(), 2u);

  // The instance hears messages to its spawner's groups.
  Message(Crc("Open"), kGroupA);
  EXPECT_EQ(StateId(*a), Crc("Ajar"));
  Instance* b = Live()[1];
  EXPECT_EQ(StateId(*b), Crc("Shut"));

  // Given up, it hears nothing more, though it lives until the destructor queue runs.
  EXPECT_EQ(SmartObject::Action::ExecuteStatement(*b, "DestroySelf"), 0);
  Message(Crc("Open"), kGroupB);
  EXPECT_EQ(StateId(*b), Crc("Shut"));
  CDestructorQueue::Execute();
  EXPECT_EQ(Live().size(), 1u);
}

TEST_F(Spawning, PropertyReferencesReadTheSpawnersProperties) {
  StartScripts();
  ASSERT_EQ(Live().size(), 1u);
  Instance* a = Live()[0];
  EXPECT_EQ(SmartObject::Action::ExecuteStatement(*a, "StartSound @Alias snd"), 0);
  EXPECT_EQ(records::sound::LastAlias(), kAlias);
  EXPECT_EQ(SmartObject::ActionArgumentToInt("@ExplosionDelayTicks", a->GetSpawnTrigger()), 10);
}

// A level object of the given class, filed under the gun group; one of the projectile
// generators' class carries a generator as its behaviour.
class Generator : public IEventReceiver {
 public:
  explicit Generator(const char* className) {
    m_object.m_type = BSObject::TYPE_STATE_MACHINES;
    m_object.m_pStateMachines = new StateMachines(className);
    if (std::string(className) == ProjectileGenerator::kClassName) {
      m_pGenerator = std::make_unique<ProjectileGenerator>(&m_object);
      m_object.m_pStateMachines->AddStateMachineRef(*m_pGenerator);
    }
    EventReceivers::Add(*this);
  }
  ~Generator() override {
    EventReceivers::Remove(*this);
    m_pGenerator.reset();
    delete m_object.m_pStateMachines;
  }
  void HandleEventOrMessage(IEvent&) override {}
  BSObject* GetBSObject() const override { return const_cast<BSObject*>(&m_object); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return kGunGroup; }

 private:
  BSObject m_object;
  std::unique_ptr<ProjectileGenerator> m_pGenerator;
};

TEST_F(Spawning, ProjectileGeneratorsOfTheListedGroupsAreAttached) {
  StartScripts();
  Instance* a = Live()[0];
  Generator gun("ProjGenerator"), other("Sensor");
  // Only property references name groups.
  EXPECT_EQ(SmartObject::Action::ExecuteStatement(*a, "AttachProjectileGenerator Guns"), 0);
  EXPECT_EQ(records::gamescripts::AttachedInstance(*gun.GetBSObject()), nullptr);

  EXPECT_EQ(SmartObject::Action::ExecuteStatement(*a, "AttachProjectileGenerator @Guns muzzle"), 0);
  EXPECT_EQ(records::gamescripts::AttachedInstance(*gun.GetBSObject()), a);
  EXPECT_EQ(records::gamescripts::AttachedJoint(*gun.GetBSObject()), Crc("muzzle"));
  EXPECT_EQ(records::gamescripts::AttachedInstance(*other.GetBSObject()), nullptr);
}

TEST_F(Spawning, ALethalExplosionWaitsForTheSpawnersDelayOnce) {
  StartScripts();
  Instance* a = Live()[0];
  DamageEvent blast;
  blast.InitializeAsExplosionDamage(nullptr, a, 80.0f, CVector3(0, 0, 1));
  a->HandleDamage(blast);
  EXPECT_EQ(a->GetHitPoints(), 50.0f);
  ESM::Timer::UpdateTimers(5.0f);
  a->HandleDamage(blast);  // the delay has started: nothing more
  ESM::Timer::UpdateTimers(4.0f);
  EXPECT_EQ(a->GetHitPoints(), 50.0f);
  ESM::Timer::UpdateTimers(1.0f);  // ten ticks after the first blast: the rest is taken
  EXPECT_EQ(a->GetHitPoints(), 0.0f);

  // A blast that is not lethal is taken at once.
  Message(SpawnSmartObject::kEventActivate, kGroupB);
  Instance* b = Live()[1];
  blast.SetDamage(20.0f);
  b->HandleDamage(blast);
  EXPECT_EQ(b->GetHitPoints(), 30.0f);
}

TEST_F(Spawning, AnInstanceForgetsItsSpawnerWhenTheSpawnerGoes) {
  StartScripts();
  Instance* a = Live()[0];
  ASSERT_EQ(a->GetNumBroadcastGroups(), 1);
  DestroyBSObject(GetTrigger(0)->GetBSObject());
  GetTrigger(0)->m_pBSObject = nullptr;
  EXPECT_EQ(a->GetSpawnObject(), nullptr);
  EXPECT_STREQ(a->GetName(), "n/a");
  EXPECT_EQ(a->GetNumBroadcastGroups(), 0);
  EXPECT_EQ(a->GetSpawnTrigger(), nullptr);
  // Its statements now read property references as absent.
  const uint32_t alias = records::sound::LastAlias();
  EXPECT_EQ(SmartObject::Action::ExecuteStatement(*a, "StartSound @Alias snd"), 0);
  EXPECT_EQ(records::sound::LastAlias(), alias);
}

}  // namespace
