// The NPC queue, its wait rule, the soldier limit and removal of the farthest soldiers.
#include "ai_script/bsgo.h"
#include "objects_fixture.h"
#include "testing/resourcestream.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace objects_test {
namespace {

constexpr int kKind = 1;

TEST_F(ObjectsTest, BelowTheLimitAnNpcIsMadeAtOnce) {
  ASSERT_TRUE(InitObjectCreators(2));
  SpawnNpc* spawner = Spawner();
  ENpcRequest outcome = ENpcRequest::kFailed;
  BSGO_Soldier* soldier = CreateNPC(spawner, kKind, "Npc", &outcome);
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(outcome, ENpcRequest::kCreated);
  EXPECT_EQ(GetNumLiveSoldiers(), 1);
  EXPECT_EQ(g_pNpcList, soldier);
  ASSERT_NE(soldier->GetSoldier(), nullptr);
  EXPECT_EQ(soldier->GetSoldier()->m_pSpawner, spawner);
  // The spawner hears of the soldier's death.
  EXPECT_EQ(soldier->GetSoldier()->GetSecondEventReceiver(), static_cast<IEventReceiver*>(spawner));
  // A spawner without a team gives collision id 0; without weapon definitions not even the
  // default primary weapon can be made, and the soldier is left unarmed.
  EXPECT_EQ(soldier->GetSoldier()->GetCollisionId(), CLSN_ID_ALL);
  EXPECT_EQ(soldier->GetSoldier()->GetWeaponSlot(0), nullptr);
  EXPECT_TRUE(CScene::IsNodeInScene(*soldier->GetSoldier()));
  // The new soldier's behaviour heard event 1.
  EXPECT_EQ(HeardBy(1), std::vector<const void*>{soldier->m_pBSObject});
}

// The level's weapon definitions hold the default primary weapon, so the weapon pool can give it.
class NpcQueueArmedTest : public ObjectsTest {
 protected:
  static constexpr uint32_t kDefaultPrimary = 0x476623ed;
  void SetUp() override {
    ObjectsTest::SetUp();
    CWeapon::InitClass();
    const tools::StreamResource rifle{kDefaultPrimary,
                                      Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
                                      {tools::IntField(ResourceManager::EnemyWeaponHandler::kFieldClipSize, 30),
                                       tools::IntField(ResourceManager::EnemyWeaponHandler::kFieldMaxAmmo, 90)}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({rifle})));
    CWeaponFactory::Init();
  }
  void TearDown() override {
    ObjectsTest::TearDown();
    CDestructorQueue::Clear();  // the weapons the soldiers let go of
    CWeaponFactory::Shutdown();
    CWeapon::Shutdown();
  }
};

TEST_F(NpcQueueArmedTest, AnNpcWithoutAPrimaryWeaponHoldsTheDefaultOne) {
  ASSERT_TRUE(InitObjectCreators(2));
  BSGO_Soldier* soldier = CreateNPC(Spawner(), kKind, "Npc");
  ASSERT_NE(soldier, nullptr);
  const CWeapon* weapon = soldier->GetSoldier()->GetWeaponSlot(0);
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->m_weaponCrc, kDefaultPrimary);
  EXPECT_EQ(soldier->GetSoldier()->GetWeaponSlot(1), nullptr) << "the spawner names no grenade";
}

TEST_F(ObjectsTest, TheRingHoldsFourteenWaitingRequests) {
  ASSERT_TRUE(InitObjectCreators(0));
  SpawnNpc* spawner = Spawner();
  for (int i = 0; i < kNpcQueueSize - 1; ++i) {
    ENpcRequest outcome = ENpcRequest::kFailed;
    EXPECT_EQ(CreateNPC(spawner, kKind, "Npc", &outcome), nullptr);
    EXPECT_EQ(outcome, ENpcRequest::kQueued);
    EXPECT_EQ(GetNumWaitingNpcs(), i + 1);
  }
  ENpcRequest outcome = ENpcRequest::kQueued;
  EXPECT_EQ(CreateNPC(spawner, kKind, "Npc", &outcome), nullptr);
  EXPECT_EQ(outcome, ENpcRequest::kDropped) << "a full ring drops the request and says so";
  EXPECT_FALSE(QueueCreateNPC(spawner, kKind, "Npc"));
  EXPECT_EQ(GetNumWaitingNpcs(), kNpcQueueSize - 1);
  EXPECT_EQ(GetNumLiveSoldiers(), 0);
}

TEST_F(ObjectsTest, RequestsAtTheLimitAskForTheFarthestSoldiersToGo) {
  ASSERT_TRUE(InitObjectCreators(3));
  SpawnNpc* spawner = Spawner();
  BSGO_Soldier* near = CreateNPC(spawner, kKind, "Npc");
  BSGO_Soldier* far = CreateNPC(spawner, kKind, "Npc");
  BSGO_Soldier* middle = CreateNPC(spawner, kKind, "Npc");
  ASSERT_TRUE(near && far && middle);
  Place(near, 1, 0);
  Place(far, 0, 3);
  Place(middle, -2, 0);

  EXPECT_EQ(CreateNPC(spawner, kKind, "Npc"), nullptr);
  EXPECT_EQ(CreateNPC(spawner, kKind, "Npc"), nullptr);
  EXPECT_EQ(GetNumWaitingNpcs(), 2);
  UpdateObjectCreation();
  // Without an avatar distances are taken from the origin.
  EXPECT_EQ(HeardBy(kEventNonVisDestruct), (std::vector<const void*>{far->m_pBSObject, middle->m_pBSObject}));
  // The soldiers have not gone yet, so the requests still wait.
  EXPECT_EQ(GetNumWaitingNpcs(), 2);
}

TEST_F(ObjectsTest, ASoldierAtTheAvatarOrAtAnEqualDistanceIsNeverOffered) {
  ASSERT_TRUE(InitObjectCreators(3));
  SpawnNpc* spawner = Spawner();
  BSGO_Soldier* a = CreateNPC(spawner, kKind, "Npc");
  BSGO_Soldier* b = CreateNPC(spawner, kKind, "Npc");
  BSGO_Soldier* c = CreateNPC(spawner, kKind, "Npc");
  Place(a, 0, 0);
  Place(b, 2, 0);
  Place(c, 0, 2);
  NonVisDestructFarthestSoldiers(3);
  // c and b are equally far: c comes first in the list (newest first); b is then skipped.
  EXPECT_EQ(HeardBy(kEventNonVisDestruct), std::vector<const void*>{c->m_pBSObject});
}

TEST_F(ObjectsTest, AnOverdueRequestAsksForRoomEveryFrameUntilServed) {
  ASSERT_TRUE(InitObjectCreators(1));
  SpawnNpc* spawner = Spawner();
  BSGO_Soldier* soldier = CreateNPC(spawner, kKind, "Npc");
  ASSERT_NE(soldier, nullptr);
  Place(soldier, 5, 0);
  EXPECT_EQ(CreateNPC(spawner, kKind, "Npc"), nullptr);

  std::vector<size_t> asked;
  for (int frame = 1; frame <= 9; ++frame) {
    UpdateObjectCreation();
    asked.push_back(HeardBy(kEventNonVisDestruct).size());
  }
  // Frame 1 counts the new request; frames 7 on, the request older than 6 frames.
  EXPECT_EQ(asked, (std::vector<size_t>{1, 1, 1, 1, 1, 1, 2, 3, 4}));

  // The soldier goes; the next frame makes the waiting NPC and tells its spawner.
  DelayDestroyObject(soldier);
  CDestructorQueue::Execute();
  EXPECT_EQ(GetNumLiveSoldiers(), 0);
  UpdateObjectCreation();
  EXPECT_EQ(GetNumWaitingNpcs(), 0);
  ASSERT_EQ(GetNumLiveSoldiers(), 1);
  auto* made = static_cast<BSGO_Soldier*>(g_pNpcList);
  ASSERT_FALSE(m_spawnerHeard.empty());
  EXPECT_EQ(m_spawnerHeard.back().id, uint32_t(kEventNpcCreated));
  EXPECT_EQ(m_spawnerHeard.back().data, made->m_pBSObject);
}

TEST_F(ObjectsTest, TheSoldierLimitIsClampedToTheCarriers) {
  ASSERT_TRUE(InitObjectCreators(100));
  EXPECT_EQ(GetSoldierLimit(), kMaxSoldierCarriers);
  SpawnNpc* spawner = Spawner();
  for (int i = 0; i < kMaxSoldierCarriers; ++i) ASSERT_NE(ForceCreateNPC(spawner, kKind, "Npc"), nullptr) << i;
  // The carriers are all in use: nothing is made and nothing is counted.
  EXPECT_EQ(ForceCreateNPC(spawner, kKind, "Npc"), nullptr);
  EXPECT_EQ(GetNumLiveSoldiers(), kMaxSoldierCarriers);
}

TEST_F(ObjectsTest, ASoldierTheFactoryCannotMakeIsSkipped) {
  ASSERT_TRUE(InitObjectCreators(1));
  SpawnNpc* spawner = Spawner();
  EXPECT_EQ(CreateNPC(spawner, SoldierFactory::kMissingType, "Npc"), nullptr);
  EXPECT_EQ(GetNumLiveSoldiers(), 0);
  EXPECT_EQ(g_pNpcList, nullptr);
  // Its carrier went back: a full set can still be made.
  ASSERT_TRUE(InitObjectCreators(kMaxSoldierCarriers));
  for (int i = 0; i < kMaxSoldierCarriers; ++i) {
    EXPECT_EQ(ForceCreateNPC(spawner, SoldierFactory::kMissingType, "Npc"), nullptr);
    ASSERT_NE(ForceCreateNPC(spawner, kKind, "Npc"), nullptr);
  }
}

TEST_F(ObjectsTest, AWaitingRequestWhoseSoldierCannotBeMadeLeavesTheQueue) {
  ASSERT_TRUE(InitObjectCreators(1));
  SpawnNpc* spawner = Spawner();
  BSGO_Soldier* soldier = CreateNPC(spawner, kKind, "Npc");
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(CreateNPC(spawner, SoldierFactory::kMissingType, "Npc"), nullptr);
  EXPECT_EQ(CreateNPC(spawner, kKind, "Npc"), nullptr);
  DelayDestroyObject(soldier);
  CDestructorQueue::Execute();
  m_spawnerHeard.clear();
  UpdateObjectCreation();
  // The first request is skipped; the second is made in its place.
  EXPECT_EQ(GetNumWaitingNpcs(), 0);
  EXPECT_EQ(GetNumLiveSoldiers(), 1);
  ASSERT_EQ(m_spawnerHeard.size(), 1u);
  EXPECT_EQ(m_spawnerHeard[0].id, uint32_t(kEventNpcCreated));
}

TEST_F(ObjectsTest, ASpawnerWithoutATriggerMakesNothing) {
  ASSERT_TRUE(InitObjectCreators(1));
  SpawnNpc bare(nullptr);
  ENpcRequest outcome = ENpcRequest::kCreated;
  EXPECT_EQ(CreateNPC(&bare, kKind, "Npc", &outcome), nullptr);
  EXPECT_EQ(outcome, ENpcRequest::kFailed);
  EXPECT_EQ(GetNumLiveSoldiers(), 0);
}

}  // namespace
}  // namespace objects_test
