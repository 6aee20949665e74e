// Mesh actors: the definitions a level stream files (sorted, found by key, at most 32), the pool
// of 128 actors, the scene and gag life of an actor, and a gag action that links a mesh.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/meshactormanager.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "statemachine/esmtimer.h"
#include "statemachine/event.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "tests/ai_script/fixture.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream.h"
#include "writers/staticmesh.h"

namespace {

using MeshActor::Instance;
using MeshActor::Manager;
using Velmora::ResourceManager;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMeshAssetType = 0x5E5E0001;  // any type without a handler of its own
constexpr uint32_t kFieldMesh = 0x415D9568;

uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }
uint32_t MeshActorType() { return ResourceManager::CreateID("MeshActorType").GetValue(); }

// A mesh record with one attach point named `point`, standing at (x, 0, 0).
Bytes MeshWithPoint(uint32_t point, float x) {
  tools::StaticMeshDesc mesh;
  mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1}};
  mesh.attachNodeIds = {point};
  return tools::WriteStaticMesh(mesh).record;
}

tools::StreamResource Asset(uint32_t id, const Bytes& data) {
  return {id, kMeshAssetType, {tools::AssetField(1, data)}};
}
tools::StreamResource Definition(uint32_t key, uint32_t asset) {
  return {key, MeshActorType(), {tools::IntField(0x1234, 7), tools::CRCField(kFieldMesh, asset)}};
}

class MeshActors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    Manager::InitClass();
    CScene::Reset();
    PropertyCreationCallbackObject::InitClass();
    CScriptedGag::InitGagActions();
  }
  void TearDown() override {
    Manager::Shutdown();
    EXPECT_EQ(Manager::GetPool()->GetNumUsed(), 0);
    EXPECT_EQ(Manager::GetNumDefinitions(), 0);
    CScriptedGag::ShutdownGagActions();
    FreePropertyMemory();
    CScene::Reset();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }
  static void Read(const Bytes& image) {
    MemoryStreamFile file(image);
    ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
    for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
    EXPECT_TRUE(ResourceManager::IsComplete(*s));
    EXPECT_FALSE(ResourceManager::HasFailed(*s));
    ResourceManager::Terminate(*s);
  }
  // The x of the point's matrix in the mesh of that key; -1 without the mesh or the point.
  static float PointX(int key, uint32_t point) {
    CStaticMesh* mesh = Manager::GetStaticMesh(key);
    CMatrix m;
    return mesh && mesh->FindAttachPoint(point, m) ? m.m[3][0] : -1.0f;
  }
};

// Records each run and, with a delay of 0 or more, makes the actor wait that long.
struct Step : CScriptedGagAction {
  Step(std::vector<int>& log, int mark, float delay = -1.0f) : m_log(log), m_mark(mark), m_delay(delay) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    m_log.push_back(m_mark);
    if (m_delay < 0.0f) return;
    doContinue = false;
    actor.NextActionDelayed(m_delay);
  }
  std::vector<int>& m_log;
  int m_mark;
  float m_delay;
};

TEST_F(MeshActors, DefinitionsAreFoundByKeyAfterPostInit) {
  const uint32_t point = Crc("JO_FX");
  Read(tools::WriteResourceStream({Asset(100, MeshWithPoint(point, 1.0f)), Asset(101, MeshWithPoint(point, 2.0f)),
                                   Asset(102, MeshWithPoint(point, 3.0f)), Definition(30, 100), Definition(10, 101),
                                   Definition(20, 102), Definition(uint32_t(-5), 999)}));
  EXPECT_EQ(Manager::GetNumDefinitions(), 4);
  Manager::PostInit();
  EXPECT_EQ(PointX(10, point), 2.0f);
  EXPECT_EQ(PointX(20, point), 3.0f);
  EXPECT_EQ(PointX(30, point), 1.0f);
  EXPECT_EQ(Manager::GetStaticMesh(15), nullptr);
  EXPECT_EQ(Manager::GetStaticMesh(40), nullptr);
  // Keys sort as signed values; a definition whose asset is missing has a mesh without data.
  ASSERT_NE(Manager::GetStaticMesh(-5), nullptr);
  EXPECT_EQ(Manager::GetStaticMesh(-5)->GetData(), nullptr);

  // A second PostInit in the same level rebuilds the same meshes.
  Manager::PostInit();
  EXPECT_EQ(PointX(10, point), 2.0f);

  // The level's end drops them: the next level files its own.
  Manager::Shutdown();
  EXPECT_EQ(Manager::GetStaticMesh(10), nullptr);
}

TEST_F(MeshActors, TheTableHoldsThirtyTwoDefinitionsAndRefusesTheRest) {
  const Bytes mesh = MeshWithPoint(Crc("JO_FX"), 1.0f);
  std::vector<tools::StreamResource> resources = {Asset(100, mesh)};
  for (uint32_t key = 1; key <= 34; ++key) resources.push_back(Definition(key, 100));
  Read(tools::WriteResourceStream(resources));
  EXPECT_EQ(Manager::GetNumDefinitions(), 32);
  Manager::PostInit();
  EXPECT_NE(Manager::GetStaticMesh(32), nullptr);
  EXPECT_EQ(Manager::GetStaticMesh(33), nullptr);
  EXPECT_EQ(Manager::GetStaticMesh(34), nullptr);
}

TEST_F(MeshActors, AnActorGoesIntoTheSceneOnlyWhenAskedAndLeavesItWhenDestroyed) {
  {
    Instance inScene(1, MeshActor::kAddToScene);
    Instance outside(1, MeshActor::kStayOutOfScene);
    EXPECT_TRUE(inScene.IsPending());
    EXPECT_EQ(inScene.GetFlags(), Instance::kFlagPending | Instance::kFlagAddToScene);
    EXPECT_EQ(outside.GetFlags(), Instance::kFlagPending);
    EXPECT_FALSE(CScene::IsNodeInScene(inScene));
    inScene.Execute();
    outside.Execute();
    EXPECT_FALSE(inScene.IsPending());
    EXPECT_TRUE(CScene::IsNodeInScene(inScene));
    EXPECT_FALSE(CScene::IsNodeInScene(outside));
    // A second Execute does not add it again.
    CScene::Remove(inScene);
    inScene.Execute();
    EXPECT_FALSE(CScene::IsNodeInScene(inScene));
    CScene::Add(inScene);
    // Its gag parts answer for the node itself.
    CMatrix placement;
    placement.BuildTrans(CVector3(1.0f, 2.0f, 3.0f));
    inScene.SetTMLocalToWorld(placement);
    CVector3 position;
    inScene.GetPosition(position);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(inScene.GetMeshActor(), &inScene);
    EXPECT_EQ(inScene.GetSceneNode(), &inScene);
    EXPECT_EQ(static_cast<SceneNode&>(inScene).GetEventReceiver(), static_cast<IEventReceiver*>(&inScene));
    EXPECT_EQ(inScene.GetGameObject(), nullptr);
  }
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr);
}

TEST_F(MeshActors, ADelayedGagGoesOnOnlyWithTheWaitTimersEvent) {
  std::vector<int> log;
  CScriptedGag::RegisterGagAction(new Step(log, 1, 0.0f), "puff", 0);
  CScriptedGag::RegisterGagAction(new Step(log, 2, 30.0f), "puff", 1);
  CScriptedGag::RegisterGagAction(new Step(log, 3), "puff", 2);
  Instance actor(int(Crc("puff")), MeshActor::kStayOutOfScene);
  actor.Execute();
  // A delay of 0 went on in the same call; the other waits.
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(actor.GetAwaitedEventId(), Instance::kEventWaitTimerExpired);
  SimpleEvent other(0x1234);
  actor.HandleEventOrMessage(other);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  ESM::Timer::UpdateTimers(29.0f);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(actor.GetAwaitedEventId(), 0u);
  EXPECT_EQ(actor.GetCurrentIndex(), -1);

  // Stopped while it waits: the timer is cancelled and a late event does nothing.
  log.clear();
  actor.Execute();
  actor.StopGag();
  EXPECT_EQ(actor.GetAwaitedEventId(), 0u);
  ESM::Timer::UpdateTimers(100.0f);
  SimpleEvent late(Instance::kEventWaitTimerExpired);
  actor.HandleEventOrMessage(late);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(MeshActors, ThePoolHoldsOneHundredTwentyEightAndCompletedActorsGiveThemselvesBack) {
  std::vector<int> log;
  CScriptedGag::RegisterGagAction(new Step(log, 1, 5.0f), "burst", 0);
  GameObjectFactory& pool = *Manager::GetPool();
  EXPECT_STREQ(pool.GetName(), "MeshActors");
  std::vector<Instance*> actors;
  for (int i = 0; i < 128; ++i) {
    Instance* actor =
        Manager::AllocateMeshActor(int(Crc("burst")), MeshActor::kDestroyOnCompletion, MeshActor::kAddToScene);
    ASSERT_NE(actor, nullptr);
    EXPECT_NE(actor->GetGameObject(), nullptr);
    EXPECT_TRUE(actor->IsPending());
    actors.push_back(actor);
  }
  EXPECT_EQ(Manager::AllocateMeshActor(1, MeshActor::kKeepOnCompletion, MeshActor::kAddToScene), nullptr);
  EXPECT_EQ(pool.GetNumUsed(), 128);

  // Two actors finish their gag: the one to be destroyed goes, the one to be kept stays until
  // its owner lets it go.
  Manager::DeallocateMeshActor(*actors[1]);
  Instance* kept = Manager::AllocateMeshActor(int(Crc("burst")), MeshActor::kKeepOnCompletion, MeshActor::kAddToScene);
  ASSERT_NE(kept, nullptr);
  actors[0]->Execute();
  kept->Execute();
  EXPECT_TRUE(CScene::IsNodeInScene(*kept));
  ESM::Timer::UpdateTimers(5.0f);
  EXPECT_EQ(log, (std::vector<int>{1, 1}));
  EXPECT_EQ(pool.GetNumUsed(), 127);
  EXPECT_TRUE(CScene::IsNodeInScene(*kept));
  Manager::DeallocateMeshActor(*kept);
  EXPECT_EQ(pool.GetNumUsed(), 126);
  EXPECT_FALSE(CScene::IsNodeInScene(*actors[2]));  // never executed
  EXPECT_NE(Manager::AllocateMeshActor(1, MeshActor::kKeepOnCompletion, MeshActor::kAddToScene), nullptr);

  // An actor of no pool is left to its owner.
  Instance loose(1, MeshActor::kStayOutOfScene);
  Manager::DeallocateMeshActor(loose);
  EXPECT_EQ(pool.GetNumUsed(), 127);
}

// Inside the scene's update the tree changes wait for the unlock: an actor whose gag is over at
// once must still be there when its queued changes run.
TEST_F(MeshActors, AnActorDoneAtOnceInsideTheLockedSceneLeavesAfterItsQueuedChanges) {
  std::vector<int> log;
  CScriptedGag::RegisterGagAction(new Step(log, 1), "flash", 0);
  CDestructorQueue::InitClass();
  GameObjectFactory& pool = *Manager::GetPool();
  CScene::Lock();
  Instance* actor =
      Manager::AllocateMeshActor(int(Crc("flash")), MeshActor::kDestroyOnCompletion, MeshActor::kAddToScene);
  ASSERT_NE(actor, nullptr);
  actor->Execute();
  EXPECT_EQ(log, (std::vector<int>{1}));
  CScene::Unlock();
  EXPECT_EQ(pool.GetNumUsed(), 1);
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr);
  CDestructorQueue::Execute();
  EXPECT_EQ(pool.GetNumUsed(), 0);

  // So does one its owner lets go of inside the update.
  actor = Manager::AllocateMeshActor(int(Crc("none")), MeshActor::kKeepOnCompletion, MeshActor::kAddToScene);
  ASSERT_NE(actor, nullptr);
  actor->Execute();
  CScene::Lock();
  Manager::DeallocateMeshActor(*actor);
  CScene::Unlock();
  EXPECT_EQ(pool.GetNumUsed(), 1);
  CDestructorQueue::Execute();
  EXPECT_EQ(pool.GetNumUsed(), 0);
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr);
  CDestructorQueue::Reset();
}

TEST_F(MeshActors, AGagsCreateMeshActorActionLinksTheMeshAndAnUnknownOneKeepsIt) {
  const uint32_t point = Crc("JO_SMOKE");
  Read(tools::WriteResourceStream(
      {Asset(100, MeshWithPoint(point, 4.0f)), Definition(GetBaseNameCRC("fx/smoke.msh"), 100)}));
  Manager::PostInit();

  constexpr int32_t kGagName = int32_t(0x2b2fed0f), kGagIndex = int32_t(0xecea0cc7), kMeshName = 0x2b6e9740;
  constexpr uint32_t kTypeString = 2, kTypeInt = 1;
  tools::PropertyBlockWriter w;
  w.AddClass({"ActionBase", "", {{kGagName, kTypeString, 0}, {kGagIndex, kTypeInt, 4}}});
  w.AddClass({"Action_CreateMeshActor", "ActionBase", {{kMeshName, kTypeString, 8}}});
  const uint32_t smoke = w.String("smoke");
  w.AddRecord({"a", "Action_CreateMeshActor", {}, {smoke, 0, w.String("levels/fx/smoke.msh")}});
  w.AddRecord({"b", "Action_CreateMeshActor", {}, {smoke, 1, w.String("fx/nothing.msh")}});
  ArenaBlock block(w.Build());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));

  Instance* actor =
      Manager::AllocateMeshActor(int(Crc("smoke")), MeshActor::kKeepOnCompletion, MeshActor::kStayOutOfScene);
  ASSERT_NE(actor, nullptr);
  CMatrix m;
  EXPECT_EQ(actor->GetAttachPointMatrix(point, m), 0);  // no mesh yet
  actor->Execute();
  EXPECT_EQ(actor->GetStaticMesh(), Manager::GetStaticMesh(int(GetBaseNameCRC("smoke"))));
  ASSERT_EQ(actor->GetAttachPointMatrix(point, m), 1);
  EXPECT_EQ(m.m[3][0], 4.0f);
  EXPECT_EQ(actor->GetAttachPointMatrix(Crc("JO_OTHER"), m), 0);
  Manager::DeallocateMeshActor(*actor);
}

}  // namespace
