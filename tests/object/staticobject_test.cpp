// Static objects: the destruction timer, the dump-object floor and spin, contact and bullet
// handling, the save-data delta, the destroy rules and the attached light.
#include "object/staticobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/propertyblock.h"
#include "display/light.h"
#include "display/screen.h"
#include "game_logic/bitbuffer.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/motiondatascenenode.h"
#include "object/staticobjectfactory.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkrigidbody.h"
#include "scene/destructorqueue.h"
#include "scene/motiondata.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "statemachine/eventreceiver.h"
#include "system/alloc.h"
#include "tests/object/prop_fixture.h"
#include "tests/physics/testworld.h"
#include "volume/collision.h"
#include "volume/volume.h"
#include "writers/motiondata.h"
#include "writers/propertyblock.h"

namespace {

using Physics::StaticObject::CollisionInstance;
using prop_test::At;
using prop_test::PropTest;
using prop_test::StubBullet;

constexpr int kDef = prop_test::kPropDef;

// Keeps the UIDs in arrival order, so a test can compare the whole sequence of events and not just
// their number. Damage amounts go into a list of their own, which stays shorter than uids whenever
// other events arrive.
class Recorder : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& event) override {
    uids.push_back(event.GetUID());
    // The downcast is valid because the UID has been matched first. Reading GetDamage from an
    // event of another kind would be undefined.
    if (event.GetUID() == DamageEvent::kEventId) damage.push_back(static_cast<DamageEvent&>(event).GetDamage());
  }
  std::vector<uint32_t> uids;
  std::vector<float> damage;
};

// A behaviour object whose state machine records the script events it hears.
struct Script {
  // Wires the recorder in as a state machine of the object, so events sent to the script end up in
  // recorder.uids. The id of 7 merely has to differ from -1, the value the marking test expects
  // once the tie is cut.
  Script() {
    object.m_type = BSObject::TYPE_STATE_MACHINES;
    object.m_pStateMachines = &machines;
    object.m_id = 7;
    machines.AddStateMachineRef(recorder);
  }
  Recorder recorder;
  StateMachines machines{"Listener"};
  BSObject object;
};

// A prop with an event receiver of its own, as scripted props have.
class ReceivingObject : public CStaticObject {
 public:
  IEventReceiver* GetEventReceiver() override { return &recorder; }
  Recorder recorder;
};

// A node that is no prop but hears damage.
class Bystander : public SceneNode {
 public:
  IEventReceiver* GetEventReceiver() override { return &recorder; }
  Recorder recorder;
};

class TestLight : public CLight {};

class CarrierSpy : public BSGO_Basic {
 public:
  // Counts the call and frees nothing, so an object handed to this owner is still live afterwards
  // and the test has to return it to the pool itself.
  void Destroy() override { ++destroyed; }
  int destroyed = 0;
};

// How far the right axis has turned about the vertical.
float Heading(const CMatrix& m) { return std::fabs(std::atan2(m.m[0][1], m.m[0][0])); }

// Shared helpers for the cases below. Objects come from the factory's pool, so each test gives its
// own back, either through DeallocateStaticObject or by marking them and clearing the destructor
// queue.
class StaticObjects : public PropTest {
 protected:
  static CStaticObject* Make() { return Allocate(kDef, StaticObjectFactory::KIND_MECHANIC, 0); }
  static CStaticObject* MakeDump(const CMatrix& placement) {
    CStaticObject* object = Make();
    object->SetTMLocalToWorld(placement);
    object->m_flags |= CStaticObject::kFlagDumpObject;
    return object;
  }
  // Runs both halves of an update with the same tick count, in the order the object expects:
  // BeginUpdate, then PostUpdate. Tests that need one half alone call it directly.
  static void Frame(CStaticObject& object, float ticks) {
    object.BeginUpdate(ticks);
    object.PostUpdate(ticks);
  }
};

// The timer is armed by reaching 0 and fires at the next update; a negative count runs up by
// one per update whatever the frame length.
TEST_F(StaticObjects, TheDestructionTimerMarksTheObjectAtTheUpdateThatFindsItAtZero) {
  struct Case {
    float timer;
    float ticks;
    // Number of updates after which the object must still be unqueued; the next one must queue it.
    // For a timer of 3 with 2 ticks the updates give 1, then 0 by clamping, and the third marks
    // the object.
    int updatesLeftStanding;
  };
  const Case cases[] = {
      {3.0f, 2.0f, 2},   // 1, then 0, then marked
      {4.0f, 2.0f, 2},   // reaching exactly 0 still waits one update
      {0.0f, 1.0f, 0},   // 0 on entry: marked at once
      {-2.0f, 5.0f, 2},  // -1, 0, then marked
      {-0.5f, 1.0f, 1},  // 0.5 up to 0 is clamped to 0
  };
  for (const Case& c : cases) {
    CStaticObject* object = Make();
    object->SetDestructionTimer(c.timer);
    for (int i = 0; i < c.updatesLeftStanding; ++i) {
      object->BeginUpdate(c.ticks);
      EXPECT_FALSE(CDestructorQueue::IsQueued(object)) << c.timer << " update " << i;
    }
    // One update more than the case allows: the timer was 0 on entry, so this call queues the
    // object and leaves the timer at 0.
    object->BeginUpdate(c.ticks);
    EXPECT_TRUE(CDestructorQueue::IsQueued(object)) << c.timer;
    EXPECT_EQ(object->GetDestructionTimer(), 0.0f);
    // Destroys the queued object, so the next case starts with an empty queue and nothing is left
    // to deallocate by hand.
    CDestructorQueue::Clear();
  }
  // No timer is set here, so this covers the default: ten updates of 100 ticks must not count as
  // an expired timer.
  CStaticObject* forever = Make();
  for (int i = 0; i < 10; ++i) forever->BeginUpdate(100.0f);
  EXPECT_FALSE(CDestructorQueue::IsQueued(forever));
  StaticObjectFactory::DeallocateStaticObject(forever);
}

TEST_F(StaticObjects, AFallingDumpObjectIsHeldAtMinus500WithItsBody) {
  PhysicsTestWorld world;
  // Starts 150 below the floor of -500, so the first frame already has to correct the height.
  CStaticObject* object = MakeDump(At(3.0f, 4.0f, -650.0f));
  const CollisionInstance::Extents extents{CVector3(0, 0, 0), CVector3(0.5f, 0, 0), CVector3(0, 0.5f, 0),
                                           CVector3(0, 0, 0.5f)};
  ASSERT_TRUE(object->m_collision.Create(extents, {10.0f, 0.8f, 0.4f, 0}, CollisionInstance::SHAPE_BOX,
                                         object->GetTMLocalToWorld(), 0, object));
  // The phantom is a second physics object beside the body. Both have to be moved to the floor, or
  // queries against one would disagree with the other.
  object->m_phantom.Create(1.0f, object->GetTMLocalToWorld(), object);
  Frame(*object, 1.0f);
  CMatrix body;
  object->m_collision.GetTransform(body);
  EXPECT_FLOAT_EQ(body.m[3][2], -500.0f);
  EXPECT_FLOAT_EQ(object->m_phantom.GetPhantom()->getTransform().getTranslation()(2), -500.0f);
  // The node's own matrix is checked after a second frame, when the corrected height must have
  // reached it. Its x stays at 3, because the floor changes the height alone.
  Frame(*object, 1.0f);
  EXPECT_FLOAT_EQ(object->GetTMLocalToWorld().m[3][2], -500.0f);
  EXPECT_FLOAT_EQ(object->GetTMLocalToWorld().m[3][0], 3.0f);
  StaticObjectFactory::DeallocateStaticObject(object);
}

TEST_F(StaticObjects, DumpObjectsSpinOnlyInMultiplayerBy0012PerFrame) {
  CStaticObject* dump = MakeDump(At(0, 0, 0));
  CStaticObject* prop = Make();
  // In single player even the dump flag causes no turn, so the heading is still 0 when the
  // multiplayer checks start.
  Frame(*dump, 2.0f);
  EXPECT_FLOAT_EQ(Heading(dump->GetTMLocalToWorld()), 0.0f);

  g_GameSettings.SetMultiplayer(true);
  Frame(*dump, 1.0f);
  EXPECT_NEAR(Heading(dump->GetTMLocalToWorld()), 0.012f, 1e-6f);
  // The spin scales with the ticks and adds up: 0.012 from the frame before plus 2 * 0.012 gives
  // 0.036. Heading drops the sign, so the direction of the turn is left open.
  Frame(*dump, 2.0f);
  EXPECT_NEAR(Heading(dump->GetTMLocalToWorld()), 0.036f, 1e-6f);
  // Multiplayer alone is not enough: a prop without the dump flag keeps its heading.
  Frame(*prop, 1.0f);
  EXPECT_FLOAT_EQ(Heading(prop->GetTMLocalToWorld()), 0.0f);
  StaticObjectFactory::DeallocateStaticObject(dump);
  StaticObjectFactory::DeallocateStaticObject(prop);
}

TEST_F(StaticObjects, AContactRaisesOne68ThenOne67PerSteepContactPoint) {
  Script script;
  ReceivingObject prop;
  prop.SetScript(&script.object);
  ReceivingObject wall;
  CCollision collision;
  // The prop sits in slot B here and in slot A further down, so the handler has to find the other
  // node from either side.
  collision.m_pNodeA = &wall;
  collision.m_pNodeB = &prop;
  for (float z : {1.0f, 0.5f, -0.3f, 0.642f, -0.9f})
    collision.AddContact({CVector3(0, 0, z), CVector3(0, 0, 0), 0.0f, 0, nullptr});
  prop.OnCollision(collision);
  // Five contact points give a single 68 for the whole collision and two 67s, so 67 depends on the
  // z of each normal while 68 does not repeat.
  EXPECT_EQ(script.recorder.uids, (std::vector<uint32_t>{68, 67, 67}));

  // A node that is neither prop nor world raises nothing, and takes no damage by default.
  script.recorder.uids.clear();
  Bystander bystander;
  collision.m_pNodeA = &prop;
  collision.m_pNodeB = &bystander;
  prop.OnCollision(collision);
  EXPECT_TRUE(script.recorder.uids.empty());
  EXPECT_TRUE(bystander.recorder.uids.empty());

  // With this flag the other node takes the damage. It hears one event although the collision
  // still holds five contact points, and the prop's script hears nothing.
  prop.m_flags |= CStaticObject::kFlagCollisionDamage;
  prop.OnCollision(collision);
  EXPECT_EQ(bystander.recorder.uids, std::vector<uint32_t>{DamageEvent::kEventId});
  EXPECT_TRUE(script.recorder.uids.empty());
}

TEST_F(StaticObjects, AnObjectsOwnBulletNeverDamagesIt) {
  Script script;
  ReceivingObject prop;
  prop.SetScript(&script.object);
  CCollision collision;
  collision.m_pNodeA = &prop;
  collision.AddContact({CVector3(0, 0, 1), CVector3(0, 0, 0), 0.0f, 0, nullptr});

  // The first argument tells whether the bullet is a projectile, the second names its shooter.
  // With the prop as shooter, both kinds must be let through, counted as one penetration each,
  // without a damage event.
  StubBullet own(true, &prop);
  prop.HandleBulletCollision(own, collision);
  EXPECT_EQ(own.penetrations, 1);
  StubBullet ownGrenade(false, &prop);
  prop.HandleBulletCollision(ownGrenade, collision);
  EXPECT_EQ(ownGrenade.penetrations, 1);
  EXPECT_TRUE(prop.recorder.uids.empty());

  Bystander shooter;
  StubBullet other(true, &shooter);
  prop.HandleBulletCollision(other, collision);
  EXPECT_EQ(other.penetrations, 0);
  EXPECT_EQ(prop.recorder.damage, std::vector<float>{25.0f});
  // A bullet that is no projectile is stopped like the other one but deals no damage here, so the
  // list still holds the single 25 from before.
  StubBullet otherGrenade(false, &shooter);
  prop.HandleBulletCollision(otherGrenade, collision);
  EXPECT_EQ(otherGrenade.penetrations, 0);
  EXPECT_EQ(prop.recorder.damage.size(), 1u);

  // The bullet-pass bit lets anyone's bullets through.
  prop.m_bulletPass = CStaticObject::kBulletsPass;
  // Reuses the bullet that was stopped above: its penetration count goes from 0 to 1, and the
  // damage list does not grow.
  prop.HandleBulletCollision(other, collision);
  EXPECT_EQ(other.penetrations, 1);
  EXPECT_EQ(prop.recorder.damage.size(), 1u);
}

TEST_F(StaticObjects, AProjectilePushesTheBodyAlongItsFlightAndUp) {
  PhysicsTestWorld world;
  CStaticObject* object = Make();
  const CollisionInstance::Extents extents{CVector3(0, 0, 0), CVector3(0.5f, 0, 0), CVector3(0, 0.5f, 0),
                                           CVector3(0, 0, 0.5f)};
  ASSERT_TRUE(object->m_collision.Create(extents, {10.0f, 0.8f, 0.4f, 0}, CollisionInstance::SHAPE_BOX,
                                         object->GetTMLocalToWorld(), 0, object));
  object->m_collision.SetMotionType(1);
  // No contact point is added, so the push must come from the bullet's flight and must not depend
  // on the contact list being filled.
  CCollision collision;
  collision.m_pNodeA = object;
  Bystander shooter;
  StubBullet bullet(true, &shooter);
  object->HandleBulletCollision(bullet, collision);
  // A force shows up as velocity after the world has been stepped. One step of 1/60 s with a force
  // of 10 on a mass of 10 gives about 0.0167 along x.
  world.World()->stepDeltaTime(1.0f / 60.0f);
  const CVector3 v = object->m_collision.GetLinearVelocity();
  // Force over mass for one step: the push of 10 along the flight; the lift of 100 just outweighs
  // the gravity on a body of 10.
  EXPECT_NEAR(v.x, 10.0f / 10.0f / 60.0f, 1e-5f);
  EXPECT_GT(v.z, 0.0f);
  StaticObjectFactory::DeallocateStaticObject(object);
}

TEST_F(StaticObjects, TheCollisionIdFiltersTheBodyAndThePhantom) {
  PhysicsTestWorld world;
  CStaticObject* object = Make();
  const CollisionInstance::Extents extents{CVector3(0, 0, 0), CVector3(0.5f, 0, 0), CVector3(0, 0.5f, 0),
                                           CVector3(0, 0, 0.5f)};
  ASSERT_TRUE(object->m_collision.Create(extents, {10.0f, 0.8f, 0.4f, 0}, CollisionInstance::SHAPE_BOX,
                                         object->GetTMLocalToWorld(), 0, object));
  object->m_phantom.Create(1.0f, object->GetTMLocalToWorld(), object);
  // One call has to reach both physics objects. The body takes the id as it is, 13, while the
  // phantom ends up with 16, so its filter value is mapped and not copied.
  object->SetCollisionId(EClsnId(13));
  EXPECT_EQ(object->GetCollisionId(), EClsnId(13));
  EXPECT_EQ(object->m_collision.GetCollisionFilterInfo(), EClsnId(13));
  EXPECT_EQ(object->m_phantom.GetPhantom()->getCollidable()->getCollisionFilterInfo(), 16u);
  // 255 passes through the phantom's mapping unchanged, unlike 13.
  object->SetCollisionId(EClsnId(255));
  EXPECT_EQ(object->m_phantom.GetPhantom()->getCollidable()->getCollisionFilterInfo(), 255u);
  StaticObjectFactory::DeallocateStaticObject(object);
}

// The save stream holds the world matrix as a delta from the placement; loading applies it to
// an object back at its placement.
TEST_F(StaticObjects, SaveDataRestoresTheMatrixFromAWrittenDelta) {
  std::vector<uint8_t> block(BitBuffer::kSize);
  const CMatrix placement = At(1.0f, 2.0f, 3.0f);
  CMatrix moved = At(1.0f, 7.5f, -2.0f);
  BitBuffer::SaveBegin(block.data());
  // The mode selects the direction of the serialize calls, so it is set to OUT around the write
  // and to IN around the read, and returns to IDLE after each.
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_OUT);
  g_GameSettings.SerializeDelta(placement, moved);
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  BitBuffer::SaveEnd();

  CStaticObject* object = Make();
  // The delta makes sense only against the matrix it was taken from. Here it carries y by 5.5 and
  // z by -5; from another starting place the load would end elsewhere.
  object->SetTMLocalToWorld(placement);
  BitBuffer::LoadBegin(block.data());
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  object->SerializeSaveData();
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  // Compares exactly, with no tolerance, over all 16 elements: i / 4 is the row and i % 4 the
  // column.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(object->GetTMLocalToWorld().m[i / 4][i % 4], moved.m[i / 4][i % 4]) << i;
  StaticObjectFactory::DeallocateStaticObject(object);
}

TEST_F(StaticObjects, MarkingActsOnceAndCutsTheScriptsTieToTheNode) {
  struct Watcher : IBasicObserver {
    void HandleEvent(ISubject*, ESubjectEvent event) override { events.push_back(event); }
    std::vector<int> events;
  } watcher;
  Script script;
  CStaticObject* object = Make();
  object->SetScript(&script.object);
  watcher.SetSubject(object);
  object->MarkForDestruction(1);
  // The second mark must be silent: observers get one event, not two.
  object->MarkForDestruction(1);
  EXPECT_EQ(watcher.events, std::vector<int>{SUBJECT_MARKED_FOR_DESTRUCTION});
  EXPECT_EQ(script.object.m_id, -1);
  // Detaches the watcher before the queue destroys the object, so it is no longer tied to a
  // subject that is about to go.
  watcher.SetSubject(nullptr);
  // Destroyed while its script still lives: destruction asks the script for its owner.
  CDestructorQueue::Clear();
}

TEST_F(StaticObjects, DestroyGoesToTheScriptOwnerElseBackToThePool) {
  // Counts are compared with this baseline, since the pool may already hold live objects when the
  // test starts.
  const int before = tools::LiveStaticObjects();
  CStaticObject* plain = Make();
  plain->MarkForDestruction(1);
  CDestructorQueue::Clear();
  EXPECT_EQ(tools::LiveStaticObjects(), before);

  // Declared before the script, so it is destroyed after it and the script's owner pointer stays
  // valid for the script's whole life.
  CarrierSpy carrier;
  Script script;
  script.object.m_pOwner = &carrier;
  CStaticObject* owned = Make();
  owned->SetScript(&script.object);
  owned->MarkForDestruction(1);
  CDestructorQueue::Clear();
  EXPECT_EQ(carrier.destroyed, 1);
  EXPECT_EQ(tools::LiveStaticObjects(), before + 1);  // the owner's to give back
  StaticObjectFactory::DeallocateStaticObject(owned);
}

TEST_F(StaticObjects, TheAttachedLightFollowsAtItsOffsetAndIsForgottenWhenDestroyed) {
  CStaticObject* object = Make();
  object->SetTMLocalToWorld(At(1.0f, 2.0f, 3.0f));
  auto* light = new TestLight;
  // Attaching places the light at once, before any update: 3 for the object plus an offset of 2
  // gives a height of 5.
  object->SetAttachedLight(light, CVector3(0.0f, 0.0f, 2.0f));
  EXPECT_FLOAT_EQ(light->GetTMLocalToWorld().m[3][2], 5.0f);
  object->SetTMLocalToWorld(At(4.0f, 2.0f, 3.0f));
  object->PostUpdate(1.0f);
  EXPECT_FLOAT_EQ(light->GetTMLocalToWorld().m[3][0], 4.0f);
  EXPECT_EQ(object->GetAttachedLight(), light);
  // The object must drop its pointer when the light goes. The PostUpdate below would otherwise
  // move a deleted light.
  delete light;
  EXPECT_EQ(object->GetAttachedLight(), nullptr);
  object->PostUpdate(1.0f);
  StaticObjectFactory::DeallocateStaticObject(object);
}

// Without a render node (its pool empty) the prop still updates and reads fades as 0.
TEST_F(StaticObjects, APropWithoutRenderNodeStillUpdates) {
  CStaticObject* object = Make();
  ASSERT_EQ(object->m_pRenderNode, nullptr);
  // There is no render node to carry out the fade, so the request must be dropped without touching
  // the null pointer.
  object->FadeOut(1.0f, 0.0f);
  Frame(*object, 1.0f);
  EXPECT_EQ(object->FadeValue(), 0.0f);
  StaticObjectFactory::DeallocateStaticObject(object);
}

// Motion playback hangs the prop below a new motion node placed where the prop stands, which
// plays the prop's motion once; without motion data nothing happens.
TEST_F(StaticObjects, MotionPlaybackHangsThePropBelowAMotionNode) {
  tools::MotionDataDesc desc;
  desc.frames.resize(3);
  std::vector<uint8_t> blob = tools::WriteMotionData(desc);
  MotionData* motion = MotionData::CreateMotionData(blob.data(), uint32_t(blob.size()));
  ASSERT_NE(motion, nullptr);

  CStaticObject* still = Make();
  // No motion was given, so the call must neither create a motion node nor change the parent.
  still->StartMotionPlayback(0, 0, 0);
  EXPECT_EQ(still->GetParent(), nullptr);
  EXPECT_FALSE(still->IsFollowingPath());

  CStaticObject* object = Make();
  object->SetTMLocalToWorld(At(1.0f, 2.0f, 3.0f));
  CScene::Add(*object);
  object->InitMotionProperties(nullptr, 0, 0, motion);
  // Having a motion already counts as following a path, before playback has started.
  EXPECT_TRUE(object->IsFollowingPath());
  object->StartMotionPlayback(0, 0, 0);
  auto* node = dynamic_cast<MotionDataSceneNode*>(object->GetParent());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetParent(), CScene::GetRoot());
  EXPECT_EQ(node->GetMotionPlayer()->GetMotion(), motion);
  EXPECT_EQ(node->GetMotionPlayer()->GetMode(), 0);
  EXPECT_FLOAT_EQ(node->GetTMLocalToWorld().m[3][1], 2.0f);
  // The prop keeps its world position although its parent changed: the node took over the
  // placement of (1, 2, 3), so the prop's own offset from its parent is 0.
  EXPECT_FLOAT_EQ(object->GetTMLocalToWorld().m[3][2], 3.0f);
  EXPECT_FLOAT_EQ(object->GetTMLocalToParent().m[3][2], 0.0f);

  CMatrix m = At(9.0f, 9.0f, 9.0f);
  EXPECT_EQ(object->GetAttachPointMatrix(0x4da8acc5, m), 0);  // no mesh, no attach points
  // A failed lookup returns 0 and leaves the caller's matrix as it was, so callers can pass in a
  // fallback.
  EXPECT_FLOAT_EQ(m.m[3][0], 9.0f);

  object->MarkForDestruction(1);
  node->MarkForDestruction(1);
  CDestructorQueue::Clear();
  StaticObjectFactory::DeallocateStaticObject(still);
  // Comes after the queue has destroyed the motion node, whose player still points at the motion.
  MotionData::Shutdown();
}

// A level volume of one node whose harmonics are all `value`.
tools::IrradianceVolumeDef UniformVolume(float seconds, float value) {
  tools::IrradianceVolumeDef v;
  v.priority = 1;
  v.transitionTime = seconds;
  tools::IrradianceVolumeDef::Node node;
  // With every harmonic equal, reading a single float is enough to tell which volume, or which
  // blend of two, is in effect.
  node.harmonics.fill(value);
  node.shadowColor = {0, 0, 0, 255};
  v.nodes = {node};
  return v;
}

// A prop drawn by a rigid node hands it what the node cannot learn itself: the bounding volumes
// become the node's visual volumes, the level triggers' volume changes reach its light-volume
// manager, and each frame's update runs the manager's cross-fade.
TEST_F(StaticObjects, APropHandsItsVolumesAndLightVolumeChangesToItsRenderNode) {
  Level::InitClass();
  // Set between the two Init calls: the level data must exist first, and the factory needs the
  // count when it builds its pool. One node is enough for the one prop.
  Level::GetLevelData()->m_rigidRenderNodeCount = 1;
  RenderNodeFactory::Init();
  tools::PropertyBlockWriter w;
  w.AddIrradianceVolume(UniformVolume(1.0f, 1.0f));
  w.AddIrradianceVolume(UniformVolume(2.0f, 3.0f));
  const std::vector<uint8_t> bytes = w.Build();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_TRUE(LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false));

  CStaticObject* object = Make();
  CRigidRenderNode* node = object->m_pRenderNode;
  ASSERT_NE(node, nullptr);
  // The node is checked for these very addresses, so it keeps pointers and no copies. Both spheres
  // therefore have to outlive the object's use of them.
  CVolSphere local(CVector3(0, 0, 0), 1.0f), world(CVector3(5, 0, 0), 1.0f);
  object->SetLocalBoundingVolume(&local);
  object->SetWorldBoundingVolume(&world);
  EXPECT_EQ(node->GetLocalVisualVolume(), &local);
  EXPECT_EQ(node->m_pWorldVisualVolume, &world);

  // Update lengths are in ticks while transition times are in seconds, so the inverse of seconds
  // per tick converts them.
  const float ticksPerSecond = 1.0f / CScreen::m_sTickPerSecondInv;
  auto light = [object] { return reinterpret_cast<const float*>(object->GetLightVolume(CVector3(0, 0, 0)))[0]; };
  // Entering the first volume takes effect at once, while the second has to fade in: the value is
  // still 1 before a frame has run.
  object->EnterLightVolume(0);
  object->EnterLightVolume(1);
  EXPECT_EQ(light(), 1.0f);
  // One of the two seconds has passed, so the blend is 1 + (3 - 1) * 0.5 = 2.
  Frame(*object, 1.0f * ticksPerSecond);
  EXPECT_NEAR(light(), 2.0f, 1e-4f);  // halfway through the second volume's 2 s
  // Brings the total to 2.01 s. The small excess makes sure the fade has finished, so the value
  // can be compared exactly with 3.
  Frame(*object, 1.01f * ticksPerSecond);
  EXPECT_EQ(light(), 3.0f);
  object->ExitLightVolume(1);
  Frame(*object, 1.01f * ticksPerSecond);  // back over the first volume's 1 s
  EXPECT_EQ(light(), 1.0f);

  // Teardown runs against the order of setup: the object gives up its render node before the
  // factory closes, and the block is freed last, after the property memory loaded from it.
  StaticObjectFactory::DeallocateStaticObject(object);
  RenderNodeFactory::Shutdown();
  Level::ShutdownClass();
  BSFreeAllBSObject();
  FreePropertyMemory();
  ZNK_free(block);
}

}  // namespace
