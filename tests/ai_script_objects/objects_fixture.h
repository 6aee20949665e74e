#pragma once
// A level whose scripting runs with the object creators started, a soldier factory that gives
// every soldier a behaviour that logs its events, and spawners whose behaviour logs too.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/level.h"
#include "gamescripts/spawnnpc.h"
#include "object/animobjectfactory.h"
#include "object/soldierobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"
#include "testing/staticobjects.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace objects_test {

struct Heard {
  const void* who;  // the behaviour object
  uint32_t id;
  const void* data;
};

class Recorder : public IEventReceiver {
 public:
  Recorder(const void* who, std::vector<Heard>* log) : m_who(who), m_log(log) {}
  void HandleEventOrMessage(IEvent& event) override { m_log->push_back({m_who, event.GetUID(), event.GetData()}); }

 private:
  const void* m_who;
  std::vector<Heard>* m_log;
};

// Gives the behaviour object a state machine that logs into `log`.
inline void Listen(BSObject* object, std::deque<Recorder>& recorders, std::vector<Heard>* log) {
  object->m_type = BSObject::TYPE_STATE_MACHINES;
  object->m_pStateMachines = new StateMachines("Listener");
  recorders.emplace_back(object, log);
  object->m_pStateMachines->AddStateMachineRef(recorders.back());
}

class SoldierFactory : public IAnimObjectFactory {
 public:
  CAnimObject* AllocateObject(unsigned typeId, EObjectClass cls, BSObject* owner) override {
    if (cls != OBJECT_CLASS_SOLDIER || typeId == unsigned(kMissingType)) return nullptr;
    Listen(owner, m_recorders, &m_heard);
    return new CSoldierObject(owner);
  }
  void ChangeAvatarSkin(CAvatarBody*, unsigned) override {}

  static constexpr int kMissingType = 99;
  std::deque<Recorder> m_recorders;
  std::vector<Heard> m_heard;
};

// The static-object definitions the folder's tests make props of: 0x55 is a thrown object when
// its own flags are taken (flags -1) and lives until it is destroyed; 0x77 is a plain prop.
inline std::vector<tools::StreamResource> Definitions() {
  tools::StreamResource thrown =
      tools::StaticObjectResource({.name = "Crate", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000000});
  thrown.id = 0x55;
  tools::StreamResource prop = tools::StaticObjectResource({.name = "Rifle"});
  prop.id = 0x77;
  return {thrown, prop};
}

class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game settings (difficulty, multiplayer) live in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    BSUtilInitScriptingSystem(false);
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    IAnimObjectFactory::SetSingleton(&m_factory);
    ASSERT_TRUE(tools::LoadStaticObjects(Definitions(), {.props = 512}));
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    for (BSGO_Basic* c = g_pNpcList; c;) {
      BSGO_Basic* next = c->m_pNext;
      c->Destroy();
      c = next;
    }
    ShutdownObjectCreators();
    StaticObjectFactory::Shutdown();
    CScene::Reset();
    for (TriggerObject& t : m_spawners) t.m_pBSObject = nullptr;
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    IAnimObjectFactory::SetSingleton(nullptr);
    OSHostUnmapPersistent();
  }

  // A spawner whose behaviour logs into m_spawnerHeard.
  SpawnNpc* Spawner() {
    m_spawners.emplace_back();
    TriggerObject& trigger = m_spawners.back();
    EXPECT_EQ(CreateBSObject("", &trigger.m_pBSObject, nullptr, &trigger), 0);
    Listen(trigger.m_pBSObject, m_spawnerRecorders, &m_spawnerHeard);
    m_npcSpawners.emplace_back(trigger.m_pBSObject);
    return &m_npcSpawners.back();
  }

  static void Place(BSGO_Soldier* carrier, float x, float y) {
    carrier->GetSoldier()->SetPosition(CVector3(x, y, 0.0f));
  }

  // The behaviour objects (of the soldiers) that heard `id`, in order.
  std::vector<const void*> HeardBy(uint32_t id) const {
    std::vector<const void*> who;
    for (const Heard& h : m_factory.m_heard)
      if (h.id == id) who.push_back(h.who);
    return who;
  }

  SoldierFactory m_factory;
  std::deque<TriggerObject> m_spawners;
  std::deque<SpawnNpc> m_npcSpawners;
  std::deque<Recorder> m_spawnerRecorders;
  std::vector<Heard> m_spawnerHeard;
};

}  // namespace objects_test
