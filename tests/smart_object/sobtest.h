/*
 * Builds smart-object resources in memory, loads them through the real resource manager and drives
 * the instances made from them. LevelStream collects records by kind and Build turns them into one
 * byte image, which SobTest::Load feeds to the manager until the stream is complete. Make then
 * takes an instance from the factory by the definition's key, Send hands it events and StateId
 * reads back where it ended up. Names are hashed to keys throughout, so records refer to each
 * other by hash. Load and Make rely on SetUp having registered the default type and created the
 * pools.
 */
#pragma once
// Smart-object definitions written as a resource stream and read by the manager's definition
// handler, the instance pool made as at a level's asset load, and a listener that hears one
// broadcast group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/destructorqueue.h"
#include "scene/motiondata.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "smart_object/definition.h"
#include "smart_object/factory.h"
#include "smart_object/instance.h"
#include "smart_object/smartobjectmanager.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "tools/testing/records/sound.h"
#include "writers/resourcestream.h"

namespace sobtest {

// A mistyped name compiles and simply yields another key, so a link or lookup that finds nothing
// often comes down to spelling.
inline uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }

// Field ids of the smart-object resource types.
enum : uint32_t {
  // The prefix tells which record a field goes into. kDefState, kDefThreshold, kStateTransition
  // and kTransitionAction may occur several times in one record, once for each entry of the list
  // they spell out.
  kDefState = 0xa393d2fb,
  kDefThreshold = 0x8017288b,
  kDefHitPoints = 0x40495730,
  kThresholdPercent = 0x74590cc9,
  kThresholdEvent = 0xb5911522,
  kStateInitial = 0xb4d386ad,
  kStateTransition = 0xb28276ea,
  kStateCollision = 0x5bcd23be,
  kStateMotion = 0xf5fea1e8,
  kStateTargetable = 0x9f66da47,
  kStateDisableAStar = 0xe7525692,
  kStateShootThrough = 0x6e02ffb0,
  kStateTeam = 0xc4e0a61f,
  kStateAnimation = 0x8d5284dc,
  kStateEndMessage = 0x3f95bc34,
  kStateMeshType = 0xfdd04b2c,
  kStateMeshFile = 0xfd912a15,
  kStateLODLevel = 0x8b7c3dd3,
  kStateSkeleton = 0xddd8a92a,
  kLODSkeletalMesh = 0x0900c08d,
  kTransitionTo = 0xa8afe3cb,
  kTransitionEvent = 0x3bae0aa7,
  kTransitionAction = 0x47cc8c92,
};

// Writes the records of one level: assets first, definitions last (they link at the end of the
// last one).
class LevelStream {
 public:
  void Asset(const char* name, std::vector<uint8_t> bytes) {
    m_assets.push_back({Crc(name), Crc("TestSobAssetType"), {tools::AssetField(1, bytes)}});
  }
  void Threshold(const char* name, int percent, const char* event) {
    m_thresholds.push_back({Crc(name),
                            Crc("SOBHitPointThresholdType"),
                            {tools::IntField(kThresholdPercent, percent), tools::TextField(kThresholdEvent, event)}});
  }
  // Flags and texts of the state as fields; transitions by name.
  void State(const char* name, std::vector<tools::StreamField> fields, std::vector<const char*> transitions = {}) {
    State(Crc(name), std::move(fields), transitions);
  }
  void State(uint32_t id, std::vector<tools::StreamField> fields, std::vector<const char*> transitions = {}) {
    // Only the hash of the transition's name is stored, so a state may name a transition that is
    // added to the stream later.
    for (const char* t : transitions) fields.push_back(tools::CRCField(kStateTransition, Crc(t)));
    m_states.push_back({id, Crc("SOBStateType"), std::move(fields)});
  }
  void Transition(const char* name, const char* to, const char* event, std::vector<std::string> actions = {}) {
    // Target state and event travel as text here, whereas a state lists its transitions by key.
    std::vector<tools::StreamField> fields = {tools::TextField(kTransitionTo, to),
                                              tools::TextField(kTransitionEvent, event)};
    for (const std::string& a : actions) fields.push_back(tools::TextField(kTransitionAction, a));
    m_transitions.push_back({Crc(name), Crc("SOBStateTransitionType"), std::move(fields)});
  }
  void LOD(const char* name, std::vector<tools::StreamField> fields) {
    m_lods.push_back({Crc(name), Crc("SOBLODLevelType"), std::move(fields)});
  }
  void Definition(const char* name, int hitPoints, std::vector<const char*> states,
                  std::vector<const char*> thresholds = {}) {
    std::vector<uint32_t> ids;
    for (const char* s : states) ids.push_back(Crc(s));
    Definition(Crc(name), hitPoints, ids, thresholds);
  }
  // A definition and states named by their keys.
  void Definition(uint32_t id, int hitPoints, const std::vector<uint32_t>& states,
                  std::vector<const char*> thresholds = {}) {
    // One field for each state and threshold, in the order given, after the hit points.
    std::vector<tools::StreamField> fields = {tools::IntField(kDefHitPoints, hitPoints)};
    for (uint32_t s : states) fields.push_back(tools::CRCField(kDefState, s));
    for (const char* t : thresholds) fields.push_back(tools::CRCField(kDefThreshold, Crc(t)));
    m_definitions.push_back({id, Crc("SmartObjectType"), std::move(fields)});
  }

  // The list order below fixes the order of the kinds, so a test may call the adders in any order;
  // within one kind the order of calls is kept. The records are copied, so the stream can be
  // extended and built again.
  std::vector<uint8_t> Build() const {
    std::vector<tools::StreamResource> all;
    for (auto* list : {&m_assets, &m_thresholds, &m_lods, &m_states, &m_transitions, &m_definitions})
      all.insert(all.end(), list->begin(), list->end());
    return tools::WriteResourceStream(all);
  }

 private:
  std::vector<tools::StreamResource> m_assets, m_thresholds, m_lods, m_states, m_transitions, m_definitions;
};

inline tools::StreamField Flag(uint32_t id) { return tools::IntField(id, 1); }

// Hears every message to one group.
class GroupListener : public IEventReceiver {
 public:
  // m_group is set before Add runs, so a query for the group during registration already gets the
  // right answer.
  explicit GroupListener(uint32_t group) : m_group(group) { EventReceivers::Add(*this); }
  ~GroupListener() override { EventReceivers::Remove(*this); }
  // Keeps the ids in order of arrival, repeats included, and not the event itself, which may live
  // only for the call.
  void HandleEventOrMessage(IEvent& e) override { heard.push_back(e.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return m_group; }
  std::vector<uint32_t> heard;

 private:
  uint32_t m_group;
};

class SobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    // The singleton exists only after DefaultType::InitClass, so registration has to follow it.
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    CDestructorQueue::InitClass();
    ESM::Timer::Init();
    // Render-node pools as a level's data sizes them.
    Level::InitClass();
    // Both counts must be set between Level::InitClass, which provides the data, and
    // RenderNodeFactory::Init, which makes the pools.
    Level::GetLevelData()->m_rigidRenderNodeCount = 16;
    Level::GetLevelData()->m_skinnedRenderNodeCount = 8;
    RenderNodeFactory::Init();
    SmartObject::Manager::InitClass();
    SmartObject::Manager::Init();
    // Runs before a test loads its definitions, so the instance pool does not depend on what the
    // stream holds.
    SmartObject::g_factory.OnAssetsLoaded();
    // The aliases the suites' statements start (scheduled only).
    records::sound::LoadAliases({77, 91, 92, 0x4321});
  }
  void TearDown() override {
    // The queue and the scene are emptied first, while the factory, managers and pools behind
    // their objects still exist.
    CDestructorQueue::Clear();
    CScene::Reset();
    SmartObject::g_factory.OnShutdown();
    SmartObject::Manager::Shutdown();
    RenderNodeFactory::Shutdown();
    // As at a level's end: the motion wrappers go before the assets they wrap.
    MotionData::Shutdown();
    Dornal::Character::Skeleton::Shutdown();
    ESM::Timer::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }

  static void Load(const std::vector<uint8_t>& image) {
    MemoryStreamFile file(image);
    Velmora::ResourceManager::StreamInstance* s = Velmora::ResourceManager::ProcessStream(file);
    // One ReadStream call need not finish the stream. The bound turns a stream that never
    // completes into a failed assertion instead of a hang.
    for (int i = 0; i < 100000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
      Velmora::ResourceManager::ReadStream(*s);
    // A failed ASSERT leaves Load only; the calling test carries on unless it checks for the
    // failure itself.
    ASSERT_TRUE(Velmora::ResourceManager::IsComplete(*s));
    ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
    // The stream is ended before the local file it reads from goes out of scope.
    Velmora::ResourceManager::Terminate(*s);
  }

  // A pooled instance of the definition, set up in its initial state without a spawner.
  static SmartObject::Instance* Make(const char* definition) {
    // The cast gives null both when the factory returns nothing and when the node is of another
    // type, so callers should check the result before using it.
    auto* instance = dynamic_cast<SmartObject::Instance*>(SmartObject::g_factory.CreateSimNode(Crc(definition)));
    if (instance) instance->Initialize(Crc(definition), nullptr, -1);
    return instance;
  }

  // Goes straight to the instance and not through the broadcast groups, so it also reaches an
  // instance that has no spawner.
  static void Send(SmartObject::Instance& instance, const char* event) {
    SimpleEvent e(Crc(event));
    instance.HandleEventOrMessage(e);
  }

  // 0 means that the instance has no current state.
  static uint32_t StateId(const SmartObject::Instance& instance) {
    const SmartObject::State* state = instance.GetState();
    return state ? state->GetID() : 0;
  }
};

}  // namespace sobtest
