// Smart-object instances over definitions read from a written resource stream: state changes
// on events with their transition statements, hit-point thresholds under damage, the pool of
// 250, root motion, bullets and instances without a definition.

#include <vector>

#include "ai/damageevent.h"
#include "ai/pathfindermanager.h"
#include "ai_script/bsmessage.h"
#include "character/skeleton.h"
#include "object/motiondatascenenode.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/skinnedrendernode.h"
#include "smart_object/smartobjectregistry.h"
#include "smart_object/targetable_local.h"
#include "sobtest.h"
#include "sound/soundman.h"
#include "tests/physics/testworld.h"
#include "tools/testing/records/ai.h"
#include "tools/testing/records/sound.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "volume/collision.h"
#include "writers/motiondata.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

using namespace sobtest;
using SmartObject::Instance;

// A door: closed, open (a target that blocks navigation) or broken; 75 % and 25 % of its 100
// hit points dent and wreck it.
std::vector<uint8_t> DoorLevel() {
  LevelStream s;
  s.Threshold("door75", 75, "Dented");
  s.Threshold("door25", 25, "Wrecked");
  s.State("Closed", {Flag(kStateInitial), Flag(kStateCollision)}, {"t_open", "t_dent", "t_wreck"});
  s.State(
      "Open",
      {Flag(kStateTargetable), Flag(kStateDisableAStar), Flag(kStateCollision), tools::TextField(kStateTeam, "AXIS")},
      {"t_close"});
  s.State("Broken", {});
  s.Transition("t_open", "Open", "Open", {"SendMessages Opened grp", "StartSound 77 door"});
  s.Transition("t_close", "Closed", "Close", {"StopSound door", "SendMessages Closed grp"});
  s.Transition("t_dent", "Closed", "Dented", {"SendMessages Dented grp"});
  s.Transition("t_wreck", "Broken", "Wrecked", {"SendMessages Wrecked grp"});
  s.Definition("door", 100, {"Closed", "Open", "Broken"}, {"door75", "door25"});
  // A lift that rides its root motion up, then down.
  tools::MotionDataDesc lift;
  tools::MotionRecordDesc top;
  top.position = {0, 0, 3};
  lift.frames = {{}, top};
  s.Asset("lift.mot", tools::WriteMotionData(lift));
  s.State("Up", {Flag(kStateInitial), tools::CRCField(kStateAnimation, Crc("lift.mot"))}, {"t_down"});
  s.State("Down",
          {tools::CRCField(kStateAnimation, Crc("lift.mot")), tools::CRCField(kStateEndMessage, Crc("Arrived"))},
          {"t_rest"});
  s.State("Rest", {});
  s.Transition("t_down", "Down", "Go");
  s.Transition("t_rest", "Rest", "Arrived", {"SendMessages Rested grp"});
  s.Definition("lift", 10, {"Up", "Down", "Rest"});
  // A statue: two rigid states over one mesh, then a skinned one.
  s.Asset("statue.msh", {9, 9, 9, 9});
  s.Asset("statue.skn", {7, 7, 7, 7});
  s.LOD("statue_lod", {tools::CRCField(kLODSkeletalMesh, Crc("statue.skn"))});
  auto rigid = [](bool initial) {
    std::vector<tools::StreamField> f = {tools::TextField(kStateMeshType, "Rigid"),
                                         tools::CRCField(kStateMeshFile, Crc("statue.msh"))};
    if (initial) f.push_back(Flag(kStateInitial));
    return f;
  };
  s.State("Stone", rigid(true), {"t_polish", "t_wake"});
  s.State("Polished", rigid(false), {"t_wake"});
  s.State("Alive", {tools::TextField(kStateMeshType, "Skinned"), tools::CRCField(kStateLODLevel, Crc("statue_lod"))});
  s.Transition("t_polish", "Polished", "Polish");
  s.Transition("t_wake", "Alive", "Wake");
  s.Definition("statue", 10, {"Stone", "Polished", "Alive"});
  // A post whose mesh carries two attach points.
  tools::StaticMeshDesc post;
  post.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1},
                      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 1, 1}};
  post.attachNodeIds = {Crc("JO_TURRET_01"), Crc("JO_COAX_01")};
  s.Asset("post.msh", tools::WriteStaticMesh(post).record);
  s.State("Standing", {tools::TextField(kStateMeshType, "Rigid"), tools::CRCField(kStateMeshFile, Crc("post.msh")),
                       Flag(kStateInitial), Flag(kStateCollision)});
  s.Definition("post", 10, {"Standing"});
  // A gunner: skinned, over a two-joint skeleton whose turret joint stands still at (1, 0, 2);
  // and a wreck whose skeleton data is cut short.
  CMatrix turretSkin;
  turretSkin.BuildTrans(CVector3(-1, 0, -2));
  std::vector<tools::SkeletonJointDesc> joints = {{"root", {}, -1}, {"JO_TURRET_01", turretSkin, 0}};
  joints[0].skin.GetSlot(0);
  joints[1].stillTranslation = CVector3(1, 0, 2);
  const std::vector<uint8_t> skeleton = tools::WriteSkeleton(joints);
  s.Asset("gunner.skl", skeleton);
  s.Asset("wreck.skl", std::vector<uint8_t>(skeleton.begin(), skeleton.begin() + 120));
  s.State("Manned", {tools::TextField(kStateMeshType, "Skinned"), tools::CRCField(kStateLODLevel, Crc("statue_lod")),
                     tools::CRCField(kStateSkeleton, Crc("gunner.skl")), Flag(kStateInitial)});
  s.Definition("gunner", 10, {"Manned"});
  s.State("Burnt", {tools::TextField(kStateMeshType, "Skinned"), tools::CRCField(kStateLODLevel, Crc("statue_lod")),
                    tools::CRCField(kStateSkeleton, Crc("wreck.skl")), Flag(kStateInitial)});
  s.Definition("wreck", 10, {"Burnt"});
  return s.Build();
}

class Instances : public SobTest {
 protected:
  void SetUp() override {
    SobTest::SetUp();
    Load(DoorLevel());
  }
  // Bodies are made only while the level has a world; it outlives the instances (TearDown).
  PhysicsTestWorld m_world;
};

// The query the run-time states answer with the instance behind the machine.
class InstancePointerQuery : public IEvent {
 public:
  uint32_t GetUID() const override { return SmartObject::kGetPointerEventId; }
  const void* GetData() const override { return &answer; }
  Instance* answer = nullptr;
};

TEST_F(Instances, ChangeStateOnTheirEventsAndRunTheTransitionStatements) {
  GroupListener listener(Crc("grp"));
  Instance* door = Make("door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(StateId(*door), Crc("Closed"));
  EXPECT_EQ(door->GetHitPoints(), 100.0f);
  EXPECT_EQ(door->GetTargetable(), nullptr);

  // A floor of two 10 m squares, the door standing in the first.
  ASSERT_TRUE(records::ai::ImportFloor(2, 10.0f));
  Send(*door, "Open");
  EXPECT_EQ(StateId(*door), Crc("Open"));
  // Entering a state that blocks navigation tells everyone, after the statements.
  const uint32_t disableAStar = Crc("DisableAStar");
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{Crc("Opened"), disableAStar}));
  ASSERT_TRUE(SmartObject::Registry::SoundExists(Crc("door"), *door));
  const uint32_t sound = SmartObject::Registry::Sound(Crc("door"), *door);
  EXPECT_EQ(records::sound::Aliases(sound), (std::vector<uint32_t>{77}));
  // The open state is a target of the axis team and blocks navigation under its body.
  ASSERT_NE(door->GetTargetable(), nullptr);
  EXPECT_EQ(door->GetTargetable()->GetTargetTeam(), 2);
  EXPECT_EQ(records::ai::NumDisabledPathAreas(), 1);

  Send(*door, "Nothing");  // no transition answers it
  EXPECT_EQ(StateId(*door), Crc("Open"));

  Send(*door, "Close");
  EXPECT_EQ(StateId(*door), Crc("Closed"));
  EXPECT_FALSE(SmartObject::Registry::SoundExists(Crc("door"), *door));
  EXPECT_TRUE(records::sound::Aliases(sound).empty());
  EXPECT_EQ(door->GetTargetable(), nullptr);
  // Leaving a state that blocked navigation unblocks it.
  EXPECT_EQ(records::ai::NumDisabledPathAreas(), 0);
  AI::Pathfinding::PathfinderManager::Shutdown();
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{Crc("Opened"), disableAStar, Crc("Closed"), disableAStar}));

  InstancePointerQuery query;
  door->HandleEventOrMessage(query);
  EXPECT_EQ(query.answer, door);
}

TEST_F(Instances, PutTheirBeadOfTheMessagesKindOnTheActiveCompassAndTakeItOff) {
  Instance* door = Make("door");
  ASSERT_NE(door, nullptr);
  BSSimpleEvent show(Instance::kEventShowCompassBead, nullptr, reinterpret_cast<void*>(intptr_t(5)), nullptr);
  BSSimpleEvent remove(Instance::kEventRemoveCompassBead, nullptr, reinterpret_cast<void*>(intptr_t(5)), nullptr);
  door->HandleEventOrMessage(show);  // no HUD: nothing to show it on

  CHeadsUpDisplay hud;
  hud::Compass compass(7);
  hud.SetCompass(&compass);
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  door->HandleEventOrMessage(show);
  const int slot = compass.FindBeadByCRC(uint32_t(reinterpret_cast<uintptr_t>(door)));
  ASSERT_NE(slot, -1);
  EXPECT_EQ(compass.GetNumBeads(), 1);
  EXPECT_EQ(compass.GetBead(slot)->kind, 5);
  EXPECT_EQ(compass.GetBead(slot)->tracked.Get(), static_cast<SceneNode*>(door)) << "the bead follows the object";
  EXPECT_EQ(StateId(*door), Crc("Closed")) << "the state machine does not see compass messages";

  door->HandleEventOrMessage(remove);
  EXPECT_EQ(compass.GetNumBeads(), 0);
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
}

TEST_F(Instances, PassTheirThresholdsOnceEachUnderDamage) {
  struct Case {
    std::vector<float> hits;
    std::vector<const char*> heard;
    float hitPoints;
  };
  const Case cases[] = {
      {{30, 10, 40, 10}, {"Dented", "Wrecked"}, 10},
      {{80, 5}, {"Dented", "Wrecked"}, 15},   // one hit passes both, highest first
      {{20, 6}, {"Dented"}, 74},              // 80 left is above 75: the second hit passes it
      {{0, 0}, {}, 100},                      // damage of at most the minimum hit (0) is ignored
      {{100, 50}, {"Dented", "Wrecked"}, 0},  // nothing is taken once the hit points are gone
  };
  for (const Case& c : cases) {
    GroupListener listener(Crc("grp"));
    Instance* door = Make("door");
    ASSERT_NE(door, nullptr);
    for (float hit : c.hits) {
      DamageEvent damage;
      damage.SetDamage(hit);
      door->HandleEventOrMessage(damage);
    }
    std::vector<uint32_t> expected;
    for (const char* e : c.heard) expected.push_back(Crc(e));
    EXPECT_EQ(listener.heard, expected) << c.hits[0];
    EXPECT_EQ(door->GetHitPoints(), c.hitPoints) << c.hits[0];
    door->Destroy();
  }
}

TEST_F(Instances, ALethalExplosionWaitsOnlyWithADelayingSpawner) {
  // Without a spawner there is no delay property: the explosion's damage applies at once.
  Instance* door = Make("door");
  DamageEvent blast;
  blast.InitializeAsExplosionDamage(nullptr, door, 200.0f, CVector3(0, 0, 1));
  door->HandleDamage(blast);
  EXPECT_EQ(door->GetHitPoints(), -100.0f);
}

TEST_F(Instances, ComeFromAPoolOf250) {
  std::vector<Instance*> made;
  for (int i = 0; i < SmartObject::Factory::kPoolSize; ++i) {
    auto* instance = dynamic_cast<Instance*>(SmartObject::g_factory.CreateSimNode(Crc("door")));
    ASSERT_NE(instance, nullptr) << i;
    made.push_back(instance);
  }
  EXPECT_EQ(SmartObject::g_factory.CreateSimNode(Crc("door")), nullptr);
  EXPECT_EQ(SmartObject::Manager::GetInstances(), made);

  // One given up is back in the pool once the destructor queue has run; the list keeps order.
  made[3]->MarkForDestruction(1);
  EXPECT_EQ(SmartObject::g_factory.CreateSimNode(Crc("door")), nullptr);
  CDestructorQueue::Execute();
  made.erase(made.begin() + 3);
  EXPECT_EQ(SmartObject::Manager::GetInstances(), made);
  EXPECT_NE(SmartObject::g_factory.CreateSimNode(Crc("door")), nullptr);
}

TEST_F(Instances, WithoutADefinitionTakeNoDamageAndNoStateEvents) {
  Instance* ghost = Make("no such definition");
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->GetDefinition(), nullptr);
  EXPECT_EQ(ghost->GetState(), nullptr);
  DamageEvent damage;
  damage.SetDamage(50.0f);
  ghost->HandleEventOrMessage(damage);
  ghost->HandleDamage(damage);
  ghost->TakeDamage(10.0f);
  Send(*ghost, "Open");
  SimpleEvent expired(Instance::kEventDamageTimerExpired);
  ghost->HandleEventOrMessage(expired);
  EXPECT_EQ(ghost->GetHitPoints(), 0.0f);
  EXPECT_EQ(ghost->GetState(), nullptr);
}

TEST_F(Instances, GiveUpAnEarlierMotionNodeWhenTheNextStateRides) {
  GroupListener listener(Crc("grp"));
  Instance* lift = Make("lift");
  ASSERT_NE(lift, nullptr);
  MotionDataSceneNode* up = lift->GetMotionNode();
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(lift->GetParent(), up);
  EXPECT_EQ(up->GetMotionPlayer()->GetEventReceiver(), lift);

  Send(*lift, "Go");
  MotionDataSceneNode* down = lift->GetMotionNode();
  ASSERT_NE(down, nullptr);
  EXPECT_NE(down, up);
  EXPECT_EQ(lift->GetParent(), down);
  // The first ride's node is no longer tracked: it is given up, not left behind.
  EXPECT_TRUE(CDestructorQueue::IsQueued(up));
  EXPECT_EQ(up->GetMotionPlayer()->GetEventReceiver(), nullptr);

  // The ride's end sends the state's end message, which moves the lift on.
  SimpleEvent end(MotionDataPlayer::kEventEndReached);
  lift->HandleEventOrMessage(end);
  EXPECT_EQ(lift->GetMotionNode(), nullptr);
  EXPECT_TRUE(CDestructorQueue::IsQueued(down));
  EXPECT_NE(lift->GetParent(), down);
  EXPECT_EQ(StateId(*lift), Crc("Rest"));
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{Crc("Rested")}));
}

TEST_F(Instances, RideTheirRootMotionAlongTheSplineUntilItEnds) {
  GroupListener listener(Crc("grp"));
  Instance* lift = Make("lift");
  ASSERT_NE(lift, nullptr);
  Send(*lift, "Go");
  MotionDataSceneNode* down = lift->GetMotionNode();
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->GetMotionPlayer()->GetMode(), MotionDataPlayer::kModeOnce);

  // Halfway from frame 0 (z 0) to frame 1 (z 3), with the lead-in and trailing records at 0:
  // the spline gives 1.6875 where a straight line would give 1.5.
  down->BeginUpdate(0.5f);
  EXPECT_NEAR(lift->GetTMLocalToWorld().m[3][2], 1.6875f, 1e-4f);
  EXPECT_FALSE(CDestructorQueue::IsQueued(down));

  // The last frame ends the ride: the lift is let go where it stands and its end message
  // moves it on.
  down->BeginUpdate(0.5f);
  EXPECT_EQ(lift->GetMotionNode(), nullptr);
  EXPECT_TRUE(CDestructorQueue::IsQueued(down));
  EXPECT_NE(lift->GetParent(), down);
  EXPECT_NEAR(lift->GetTMLocalToWorld().m[3][2], 1.6875f, 1e-4f);
  EXPECT_EQ(StateId(*lift), Crc("Rest"));
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{Crc("Rested")}));
}

TEST_F(Instances, KeepTheirLookForTheSameMeshAndReplaceItForAnother) {
  const int nodes = RenderNodeFactory::GetNumAllocated();
  Instance* statue = Make("statue");
  ASSERT_NE(statue, nullptr);
  IRenderNode* stone = statue->GetRenderNode();
  ASSERT_NE(stone, nullptr);
  ASSERT_NE(stone->AsRigidRenderNode(), nullptr);
  EXPECT_EQ(stone->AsRigidRenderNode()->m_fadeStart, 40.0f);  // the definition's default fade-out
  EXPECT_EQ(stone->AsRigidRenderNode()->m_fadeEnd, 50.0f);
  ASSERT_NE(statue->GetStaticMesh(), nullptr);
  EXPECT_EQ(stone->m_bInScene, 1);

  Send(*statue, "Polish");  // the same mesh: the same node
  EXPECT_EQ(StateId(*statue), Crc("Polished"));
  EXPECT_EQ(statue->GetRenderNode(), stone);
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), nodes + 1);

  Send(*statue, "Wake");  // skinned: the rigid look goes
  IRenderNode* alive = statue->GetRenderNode();
  ASSERT_NE(alive, nullptr);
  ASSERT_NE(alive->AsSkinnedRenderNode(), nullptr);
  EXPECT_NE(alive->AsSkinnedRenderNode()->GetCurrentMesh(), nullptr);
  EXPECT_EQ(alive->AsSkinnedRenderNode()->GetHost(), statue);
  EXPECT_EQ(statue->GetStaticMesh(), nullptr);
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), nodes + 1);

  statue->MarkForDestruction(1);
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), nodes);
}

TEST_F(Instances, KeyFrameTheirBodyToTheNodeEachFrame) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the game settings' player count lives there
  Instance* door = Make("door");
  ASSERT_NE(door->GetCollisionInstance().GetBody(), nullptr);
  EXPECT_EQ(door->GetCollisionInstance().GetMotionType(), 6);  // not physics-controlled
  EXPECT_EQ(door->GetCollisionId(), EClsnId(255));             // the state names none
  door->Move(CVector3(4.0f, 0.0f, 0.0f));
  door->BeginUpdate(1.0f);
  door->PostUpdate(1.0f);
  // The key frame gives the body the speed that takes it there over one frame's step.
  EXPECT_NEAR(door->GetWorldLinearVelocity().x, 4.0f * 59.94f, 0.01f);
  Physics::g_phkWorld->stepDeltaTime(1.0f / 59.94f);
  CMatrix body;
  door->GetCollisionInstance().GetTransform(body);
  EXPECT_NEAR(body.m[3][0], 4.0f, 1e-3f);
  // No avatar in the scene: the closest one is at distance 0.
  EXPECT_EQ(door->GetDistanceSquaredToClosestAvatar(), 0.0f);
  OSHostUnmapPersistent();
}

// A bullet that is neither a projectile nor a thrown object.
class TestBullet : public CBullet {
 public:
  void GetVelocity(CVector3& out) const override { out = CVector3(0, 5, 0); }
  float GetDamage() const override { return 30.0f; }
  SceneNode* GetFiredBy() const override { return shooter; }
  void Penetrate(const CCollision&) override { ++penetrated; }
  SceneNode* shooter = nullptr;
  int penetrated = 0;
};

TEST_F(Instances, OnlyLetTheirOwnBulletsThrough) {
  Instance* door = Make("door");
  CCollision hit;
  // Neither a projectile nor thrown: it sounds as a grenade.
  records::sound::LoadAliasNames({"ProjType_Grenade_NoTag_Default"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Grenade_NoTag_Default");
  TestBullet own;
  own.shooter = door;
  door->HandleBulletCollision(own, hit);
  EXPECT_EQ(own.penetrated, 1);
  EXPECT_EQ(records::sound::StartedSince(mark), 0);  // no impact at all

  TestBullet other;
  door->HandleBulletCollision(other, hit);
  EXPECT_EQ(other.penetrated, 0);
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  EXPECT_EQ(records::sound::Scheduled("ProjType_Grenade_NoTag_Default"), 1);  // surface 41: the body has no parts
}

// The SmartObject::Instance operations vehicles and objects call: GetAttachPointMatrix on a
// rigid look searches its mesh's attach points; SobSetDrawEnabled and IsDrawEnabled switch the
// look; SetIsPushable reaches the body. A rigid look has no skeleton: FindJoint, GetSkeleton
// and GetSkeletonMatrix answer -1 and null (InitializeBuildsASkinnedLooksSkeleton). (DoImpact runs under
// HandleBulletCollision, OnlyLetTheirOwnBulletsThrough.)
TEST_F(Instances, AnswerTheirAttachPointsDrawSwitchAndPushability) {
  Instance* post = Make("post");
  ASSERT_NE(post, nullptr);
  ASSERT_NE(post->GetStaticMesh(), nullptr);
  const struct {
    const char* name;
    int found;
    float x, z;
  } cases[] = {{"JO_TURRET_01", 1, 0, 2}, {"JO_COAX_01", 1, 0.5f, 1}, {"JO_MISSING", 0, 9, 9}};
  for (const auto& c : cases) {
    CMatrix m;
    m.BuildTrans(CVector3(9, 9, 9));
    EXPECT_EQ(post->GetAttachPointMatrix(Crc(c.name), m), c.found) << c.name;
    EXPECT_FLOAT_EQ(m.m[3][0], c.x) << c.name;
    EXPECT_FLOAT_EQ(m.m[3][2], c.z) << c.name;
  }

  EXPECT_TRUE(post->IsDrawEnabled());
  post->SobSetDrawEnabled(false);
  EXPECT_FALSE(post->IsDrawEnabled());
  post->SobSetDrawEnabled(true);
  EXPECT_TRUE(post->IsDrawEnabled());

  ASSERT_NE(post->GetCollisionInstance().GetBody(), nullptr);
  post->SetIsPushable(true);
  EXPECT_TRUE(post->GetCollisionInstance().IsPushable());
  post->SetIsPushable(false);
  EXPECT_FALSE(post->GetCollisionInstance().IsPushable());

  EXPECT_EQ(post->FindJoint("JO_TURRET_01"), -1);
  EXPECT_EQ(post->FindJoint(Crc("JO_TURRET_01")), -1);
  EXPECT_EQ(post->GetSkeleton(), nullptr);
  EXPECT_EQ(post->GetSkeletonMatrix(0), nullptr);
  post->MarkForDestruction(1);
}

// Initialize builds a skinned look's skeleton from its state's skeleton data: joints are found
// by name and by name CRC, each at its still pose (position in the fourth row), and the
// attach points of a skinned look are its joints. Data cut short gives no joints, not a crash.
TEST_F(Instances, InitializeBuildsASkinnedLooksSkeleton) {
  Instance* gunner = Make("gunner");
  ASSERT_NE(gunner, nullptr);
  ASSERT_NE(gunner->GetSkeleton(), nullptr);
  EXPECT_EQ(gunner->GetSkeleton()->GetNumJoints(), 2);
  EXPECT_EQ(gunner->FindJoint("root"), 0);
  EXPECT_EQ(gunner->FindJoint("JO_TURRET_01"), 1);
  EXPECT_EQ(gunner->FindJoint(Crc("JO_TURRET_01")), 1);
  EXPECT_EQ(gunner->FindJoint("jo_turret_01"), -1);  // names are case-sensitive
  EXPECT_EQ(gunner->FindJoint(""), -1);
  EXPECT_EQ(gunner->FindJoint(Crc("JO_MISSING")), -1);
  const CMatrix* turret = gunner->GetSkeletonMatrix(1);
  ASSERT_NE(turret, nullptr);
  EXPECT_FLOAT_EQ(turret->m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(turret->m[3][2], 2.0f);
  EXPECT_EQ(gunner->GetSkeletonMatrix(2), nullptr);
  CMatrix m;
  EXPECT_EQ(gunner->GetAttachPointMatrix(Crc("JO_TURRET_01"), m), 1);
  EXPECT_FLOAT_EQ(m.m[3][2], 2.0f);
  EXPECT_EQ(gunner->GetAttachPointMatrix(Crc("JO_MISSING"), m), 0);
  gunner->MarkForDestruction(1);

  Instance* wreck = Make("wreck");
  ASSERT_NE(wreck, nullptr);
  ASSERT_NE(wreck->GetSkeleton(), nullptr);
  EXPECT_EQ(wreck->GetSkeleton()->GetNumJoints(), 0);
  EXPECT_EQ(wreck->FindJoint("root"), -1);
  EXPECT_EQ(wreck->GetSkeletonMatrix(0), nullptr);
  wreck->MarkForDestruction(1);
}

}  // namespace
