// The ragdoll task over a written soldier skeleton and the level's 21 prototypes: the motion it
// inherits and the pushes it takes at set-up, the body-fall events, when it stops being busy, the
// floor far below the world, mending a torn joint, the ragdoll serial, skeletons of many joints
// and of different still poses, and a level without the prototypes.
#include "anim/pose/ragdoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/control/ragdollcontrolinfo.h"
#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/pose/choreographer.h"
#include "character/opcode.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "physics/collisionfilter.h"
#include "testing/low_memory.h"
#include "testing/resourcestream.h"
#include "tests/physics/testworld.h"
#include "writers/resourcestream/ragdolltypes.h"
#include "writers/skeleton.h"

namespace {

using Dornal::Anim::Control::RagdollControlInfo;
using Dornal::Anim::Pose::Choreographer;
using Dornal::Anim::Pose::Ragdoll;
using Dornal::Anim::Pose::Task;
using Dornal::Character::PoseBuffer;

// Frame time of the tests; a root step of s per frame therefore stands for a speed of s / kRdDt.
constexpr float kRdDt = 1.0f / 60.0f;
// Used both for the skeleton's joint spacing and for the prototypes written in SetUp, which have
// to agree.
constexpr float kRdLength = 0.3f;
// Each capsule's mass as the tests count it: velocity times kRdMass gives back the impulse a body
// received.
constexpr float kRdMass = 5.0f;

uint32_t RdCrc(const char* name) { return Qel::CRC32::CalcString(name); }

// A stick soldier standing up +Z: every joint that carries a body sits kRdLength above the
// bodied joint it hangs from, the joints between them (lumbars, clavicles) at no distance.
// `padding` joints come first, so the soldier's joints lie past them; `lumbarLift` moves the
// first lumbar up from the pelvis.
std::vector<tools::SkeletonJointDesc> RdSoldierJoints(int padding, float lumbarLift) {
  struct J {
    const char* name;
    const char* parent;
    // Height above the parent joint along +Z.
    float up;
  };
  // Parents must come before their children, because the lookup below searches just the joints
  // already added. The two lumbar offsets and the chest's add up to kRdLength for any lift: 0.1 +
  // 0 + 0.2 or 0.2 + 0 + 0.1, so the bodied joints stand alike whatever the lift.
  const J soldier[] = {
      {"character_root", nullptr, 0.0f},
      {"JO_pelvis", "character_root", 1.0f},
      {"JO_lumbar1", "JO_pelvis", lumbarLift},
      {"JO_lumbar2", "JO_lumbar1", 0.0f},
      {"JO_thoracic", "JO_lumbar2", kRdLength - lumbarLift},
      {"JO_neck", "JO_thoracic", kRdLength},
      {"JO_head", "JO_neck", kRdLength},
      {"JO_hip_L", "JO_pelvis", kRdLength},
      {"JO_knee_L", "JO_hip_L", kRdLength},
      {"JO_ankle_L", "JO_knee_L", kRdLength},
      {"JO_hip_R", "JO_pelvis", kRdLength},
      {"JO_knee_R", "JO_hip_R", kRdLength},
      {"JO_ankle_R", "JO_knee_R", kRdLength},
      {"JO_clavicleScapula_L", "JO_thoracic", 0.0f},
      {"JO_shoulder_L", "JO_clavicleScapula_L", kRdLength},
      {"JO_elbow_L", "JO_shoulder_L", kRdLength},
      {"JO_wrist_L", "JO_elbow_L", kRdLength},
      {"JO_clavicleScapula_R", "JO_thoracic", 0.0f},
      {"JO_shoulder_R", "JO_clavicleScapula_R", kRdLength},
      {"JO_elbow_R", "JO_shoulder_R", kRdLength},
      {"JO_wrist_R", "JO_elbow_R", kRdLength},
  };
  std::vector<tools::SkeletonJointDesc> joints;
  tools::SkeletonJointDesc pad;
  pad.skin.GetSlot(0);
  for (int i = 0; i < padding; ++i) {
    pad.name = "pad" + std::to_string(i);
    // The first pad is a root and the others hang from it; character_root then starts a second
    // tree with parent -1.
    pad.parent = i == 0 ? -1 : 0;
    joints.push_back(pad);
  }
  for (const J& j : soldier) {
    tools::SkeletonJointDesc d;
    d.name = j.name;
    d.skin.GetSlot(0);
    d.stillTranslation = CVector3(0.0f, 0.0f, j.up);
    d.parent = -1;
    // The j.parent test ends the loop at once for character_root; without it a string would be
    // compared with a null pointer.
    for (size_t k = 0; k < joints.size() && j.parent; ++k)
      if (joints[k].name == j.parent) d.parent = int32_t(k);
    joints.push_back(d);
  }
  return joints;
}

// The character stands at a place with a heading; its local-to-world follows them.
class RdClient : public Dornal::Anim::Pose::ChoreographerClient {
 public:
  Dornal::Character::Skeleton* GetSkeleton() override { return m_pSkeleton; }
  void GetPosition(CVector3& out) const override { out = m_position; }
  // The heading is fixed at 0, so a joint's world place is m_position plus its place in the pose,
  // which ChestInWorld relies on.
  float GetOrientation() const override { return 0.0f; }
  // Both setters ignore their argument, so whatever the choreographer asks for, the character
  // stays where the test put it.
  void SetPosition(const CVector3&) override {}
  void SetOrientation(float) override {}
  void GetTMLocalToWorld(CMatrix& out) const override {
    out.GetSlot(0);
    out.SetPos(m_position);
  }
  float GetValue(const char*) const override { return 0.0f; }
  int32_t EvaluateScript(const char*, unsigned, const char*) override { return 0; }
  float EvaluateExpr(LuaScript&, const char*) override { return 0.0f; }

  CVector3 m_position{0.0f, 0.0f, 0.0f};
  // Not owned; RdCharacter points it at its own skeleton.
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
};

struct RdEvent {
  uint16_t kind;
  uint32_t argument;
};

class RdRecorder : public Dornal::Character::Opcode::Handler {
 public:
  // Copies the two values out, so no reference to the opcode is kept after the call.
  void HandleOpcode(Dornal::Character::Opcode& op) override { m_events.push_back({op.m_kind, op.GetArgument()}); }
  std::vector<RdEvent> m_events;
};

// The animation that played before: the still pose, its root moved by `m_step` each evaluation.
class RdStillWalk : public Task {
 public:
  explicit RdStillWalk(const CVector3& step) : m_step(step) {}
  Pointer<Task> Clone() override { return {}; }
  // Stays busy for good, so this animation does not end by itself.
  bool Busy() override { return true; }
  // Finds the skeleton through the current choreographer, so it writes a pose only while a
  // Choreographer::Scope is in force, as in Eval. Otherwise the caller's buffer stays untouched.
  void EvalPose(float, float* pose) override {
    Choreographer* choreographer = Choreographer::Current();
    if (!pose || !choreographer || !choreographer->GetSkeleton()) return;
    choreographer->GetSkeleton()->GetStillPose(pose, nullptr);
    // Floats 8 to 10 are the root's translation, here the movement of one evaluation; the ragdoll
    // takes its starting velocity from it.
    pose[8] = m_step.x, pose[9] = m_step.y, pose[10] = m_step.z;
  }
  void Dump(unsigned) override {}
  bool IsNull() const override { return false; }
  CVector3 m_step;
};

// One character with its own skeleton and choreographer.
struct RdCharacter {
  // Links the members by address: the choreographer and the client point into this object, so it
  // must not be copied or moved. The tests hold it through a unique_ptr for that reason.
  explicit RdCharacter(const std::vector<tools::SkeletonJointDesc>& joints) {
    m_block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_skeleton.Bind(Dornal::Character::SkeletonData::Load(m_block.data(), int(m_block.size())));
    m_choreographer.SetSkeleton(&m_skeleton);
    m_choreographer.SetOpcodeHandler(&m_recorder);
    m_client.m_pSkeleton = &m_skeleton;
  }
  int Joint(const char* name) const { return m_skeleton.FindJoint(name); }

  // A span does not own its memory; it refers to the low-memory copy from which the skeleton data
  // was loaded.
  std::span<uint8_t> m_block;
  RdClient m_client;
  RdRecorder m_recorder;
  Dornal::Character::Skeleton m_skeleton;
  // Declared last, so it is built after the client it is given and destroyed before the client,
  // recorder and skeleton it points to.
  Choreographer m_choreographer{&m_client};
};

class RagdollTask : public testing::Test {
 protected:
  // The order matters: the resource manager and the handler's types must be in place before the
  // stream is read, as reading it is what creates the prototypes that PrototypesPresent looks for.
  void SetUp() override {
    Velmora::ResourceManager::Initialize();
    RagdollControlInfo::InitClass();
    RagdollControlInfo::GetHandler()->RegisterTypes();
    ASSERT_TRUE(
        tools::ReadWholeStream(tools::WriteResourceStream(tools::SoldierRagdollResources(kRdLength, 0.08f, kRdMass))));
    ASSERT_TRUE(Ragdoll::PrototypesPresent());
    m_soldier = std::make_unique<RdCharacter>(RdSoldierJoints(0, 0.1f));
    ASSERT_NE(m_soldier->m_skeleton.GetData(), nullptr);
  }
  void TearDown() override {
    // The ragdoll goes first, while the character, the prototypes and the physics world it was
    // built from still exist; m_physics is a member and outlives TearDown.
    m_ragdoll = {};
    m_soldier.reset();
    m_other.reset();
    RagdollControlInfo::Shutdown();
    Dornal::Character::SkeletonData::Reset();
  }

  // Builds a ragdoll that follows an animation moving its root by step. The fixture's handle keeps
  // it alive, so the returned pointer is good until the next Make or until m_ragdoll is cleared.
  // The defaults ask for no push at all.
  Ragdoll* Make(const CVector3& step, const CVector3& origin = CVector3(0, 0, 0), bool all = false,
                float bodyImpulse = 0.0f, unsigned hitJoint = 0, float hitImpulse = 0.0f) {
    Task::Pointer<Task> source(new RdStillWalk(step));
    m_ragdoll = Ragdoll::Create(source, origin, all, bodyImpulse, hitJoint, hitImpulse);
    return static_cast<Ragdoll*>(m_ragdoll.get());
  }
  // One evaluation of the ragdoll in its character's choreographer.
  void Eval(Ragdoll* ragdoll, RdCharacter* character = nullptr) {
    RdCharacter& c = character ? *character : *m_soldier;
    // Makes this character's choreographer the current one for the length of the call; the source
    // animation and the event handler are reached through it.
    const Choreographer::Scope current(&c.m_choreographer);
    ragdoll->Evaluate(kRdDt, m_pose);
  }
  // Looks the joint up in m_soldier's skeleton, so it does not suit a ragdoll evaluated for
  // m_other.
  hkRigidBody* Body(Ragdoll* ragdoll, const char* joint) const { return ragdoll->GetBody(m_soldier->Joint(joint)); }
  // The capsules, in the prototype order.
  std::vector<hkRigidBody*> Capsules(Ragdoll* ragdoll) const {
    // Eleven bodies; the root's sphere is left out, since it is fixed and takes no velocity.
    std::vector<hkRigidBody*> out;
    for (const char* j : {"JO_pelvis", "JO_thoracic", "JO_neck", "JO_hip_L", "JO_hip_R", "JO_knee_L", "JO_knee_R",
                          "JO_shoulder_L", "JO_elbow_L", "JO_shoulder_R", "JO_elbow_R"})
      out.push_back(Body(ragdoll, j));
    return out;
  }
  // Where the chest joint stands in the world: the character's place and the still pose.
  CVector3 ChestInWorld() const {
    const CVector3 p = m_soldier->m_client.m_position;
    // With the character at the origin the chest is at 1.0 + 0.3 = 1.3: the pelvis height and one
    // segment.
    return CVector3(p.x, p.y, p.z + 1.0f + kRdLength);
  }

  // Declared before the characters and the ragdoll handle, so it is destroyed after them.
  PhysicsTestWorld m_physics;
  std::unique_ptr<RdCharacter> m_soldier;
  std::unique_ptr<RdCharacter> m_other;
  Task::Pointer<Task> m_ragdoll;
  float m_pose[PoseBuffer::kFloats] = {};
};

TEST_F(RagdollTask, WithoutPushesItFallsUnderGravityWithTheAnimationsVelocity) {
  // A step of 0.1 in 1/60 s is a speed of 6 along x.
  Ragdoll* ragdoll = Make(CVector3(0.1f, 0.0f, 0.0f));
  // Create merely records the request; the bodies and constraints are made inside the first
  // Evaluate.
  EXPECT_FALSE(ragdoll->IsInitialised()) << "no physics object before the first evaluation";
  Eval(ragdoll);
  ASSERT_TRUE(ragdoll->IsInitialised());
  EXPECT_EQ(ragdoll->GetNumConstraints(), Ragdoll::kNumConstraints);
  for (hkRigidBody* body : Capsules(ragdoll)) {
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getWorld(), m_physics.World());
    EXPECT_NEAR(body->getLinearVelocity()(0), 0.1f / kRdDt, 1e-2f) << "carried on at the animation's speed";
    EXPECT_NEAR(body->getLinearVelocity()(2), 0.0f, 1e-3f);
  }
  hkRigidBody* sphere = ragdoll->GetBody(m_soldier->Joint("character_root"));
  ASSERT_NE(sphere, nullptr);
  EXPECT_TRUE(sphere->isFixed());

  // Held by value, since the body moves on during the steps below.
  const hkVector4 before = Body(ragdoll, "JO_thoracic")->getPosition();
  // The world is stepped without evaluating the ragdoll, so what is measured is physics alone: 30
  // steps of 1/60 s, or half a second, giving -4.9 in z.
  for (int frame = 0; frame < 30; ++frame) m_physics.World()->stepDeltaTime(kRdDt);
  const hkVector4 v = Body(ragdoll, "JO_thoracic")->getLinearVelocity();
  EXPECT_NEAR(v(0), 0.1f / kRdDt, 0.2f);
  EXPECT_NEAR(v(1), 0.0f, 0.2f);
  EXPECT_NEAR(v(2), -9.8f * 0.5f, 0.5f) << "half a second of gravity";
  EXPECT_LT(Body(ragdoll, "JO_thoracic")->getPosition()(2), before(2));
}

TEST_F(RagdollTask, PushingEveryBodyGives500AwayFromTheOriginFallingOffWithDistance) {
  const struct {
    float distance;
    float impulse;
  } cases[] = {{0.5f, 500.0f}, {5.75f, 250.0f}, {20.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    const CVector3 chest = ChestInWorld();
    // The origin lies at chest height, straight behind the chest along -X, so the push has no
    // vertical part.
    Ragdoll* ragdoll = Make(CVector3(0, 0, 0), CVector3(chest.x - c.distance, chest.y, chest.z), true, 1.0f);
    Eval(ragdoll);
    for (hkRigidBody* body : Capsules(ragdoll)) {
      ASSERT_NE(body, nullptr);
      // The bodies stand at different places, yet all are expected to take the same impulse, so
      // distance and direction are measured to the chest. With 500 and a mass of 5 the velocity is
      // 100.
      EXPECT_NEAR(body->getLinearVelocity()(0) * kRdMass, c.impulse, 1.0f);
      EXPECT_NEAR(body->getLinearVelocity()(2), 0.0f, 1e-3f);
    }
    // Drops this case's ragdoll before the next one is made.
    m_ragdoll = {};
  }
}

TEST_F(RagdollTask, ABodyPushPushesTheChestAloneUnlessEveryBodyIsAsked) {
  const CVector3 chest = ChestInWorld();
  Ragdoll* ragdoll = Make(CVector3(0, 0, 0), CVector3(chest.x, chest.y - 0.5f, chest.z), false, 1.0f);
  Eval(ragdoll);
  for (hkRigidBody* body : Capsules(ragdoll)) {
    // The world has not been stepped, so the constraints have had no chance to pass the push on
    // and the other bodies still read 0. The chest takes 1000 here, twice what a body gets at the
    // same distance when all are pushed.
    const float expected = body == Body(ragdoll, "JO_thoracic") ? 1000.0f : 0.0f;
    EXPECT_NEAR(body->getLinearVelocity()(1) * kRdMass, expected, 1.0f);
  }
}

TEST_F(RagdollTask, AHitPushesTheFirstBodiedJointUpFromTheJointHit) {
  // JO_elbow_L has a capsule and takes the push itself; JO_ankle_L has none, so its parent
  // JO_knee_L does. A hit on JO_neck lands on JO_thoracic, though the neck has a capsule of its
  // own. A name that is in no skeleton moves nothing.
  const struct {
    const char* joint;
    const char* pushed;  // null: nothing moves
  } cases[] = {{"JO_head", nullptr},
               {"JO_neck", "JO_thoracic"},
               {"JO_elbow_L", "JO_elbow_L"},
               {"JO_ankle_L", "JO_knee_L"},
               {"nowhere", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joint);
    const CVector3 chest = ChestInWorld();
    // The hit joint is passed as the CRC of its name. The push of 10 arrives in full from 2 units
    // away, so it has no falloff here, and it runs along +Y, away from the origin.
    Ragdoll* ragdoll =
        Make(CVector3(0, 0, 0), CVector3(chest.x, chest.y - 2.0f, chest.z), false, 0.0f, RdCrc(c.joint), 10.0f);
    Eval(ragdoll);
    for (hkRigidBody* body : Capsules(ragdoll)) {
      // Testing c.pushed first keeps a null name from reaching the joint lookup.
      const bool pushed = c.pushed && body == Body(ragdoll, c.pushed);
      EXPECT_NEAR(body->getLinearVelocity()(1) * kRdMass, pushed ? 10.0f : 0.0f, 1e-3f);
    }
    m_ragdoll = {};
  }
}

TEST_F(RagdollTask, TheBodyFallEventComesOnImpactsApartAndOnceAtRest) {
  // Moving at 1 per second and never stepped: no rest, no impact.
  Ragdoll* moving = Make(CVector3(1.0f * kRdDt, 0, 0));
  // The world is not stepped in this test, so the velocity stays at 1 and changes only where the
  // test sets it.
  for (int i = 0; i < 60; ++i) Eval(moving);
  EXPECT_TRUE(m_soldier->m_recorder.m_events.empty());

  // Impacts: a jump of the pelvis velocity above 2 a frame, again only more than 2 frames on.
  hkRigidBody* pelvis = Body(moving, "JO_pelvis");
  // The two differ by 3 in z, so a change either way is a jump above the limit of 2.
  const hkVector4 fast(1.0f, 0.0f, -3.0f), slow(1.0f, 0.0f, 0.0f);
  // The pause runs from the latest jump, whether or not it gave an event. Counting the rows from
  // 0, row 0 fires; row 1 jumps back too soon; row 3 comes only 2 frames after that and stays
  // silent; row 4 jumps again; row 7 is 3 frames later and fires. The events column is the running
  // total.
  const struct {
    const hkVector4* velocity;
    size_t events;
  } frames[] = {{&fast, 1}, {&slow, 1}, {&slow, 1}, {&fast, 1}, {&slow, 1}, {&slow, 1}, {&slow, 1}, {&fast, 2}};
  for (const auto& f : frames) {
    pelvis->setLinearVelocity(*f.velocity);
    Eval(moving);
    EXPECT_EQ(m_soldier->m_recorder.m_events.size(), f.events);
  }
  for (const RdEvent& e : m_soldier->m_recorder.m_events) {
    EXPECT_EQ(e.kind, Ragdoll::kBodyFallOpcode);
    EXPECT_EQ(e.argument, 2u) << "faster than 2: the hard fall";
  }

  // At rest from the start: one event, the soft one.
  m_soldier->m_recorder.m_events.clear();
  Ragdoll* still = Make(CVector3(0, 0, 0));
  // Five evaluations at rest still give a single event, so rest is reported once and not per
  // frame.
  for (int i = 0; i < 5; ++i) Eval(still);
  ASSERT_EQ(m_soldier->m_recorder.m_events.size(), 1u);
  EXPECT_EQ(m_soldier->m_recorder.m_events[0].argument, 0u);
}

// At speed 0 the ragdoll is busy after evaluation 55 and done after 56. At speed 1 it does not
// come to rest, as the world is never stepped, and so runs through 110 and is done after 111.
TEST_F(RagdollTask, BusyThrough55EvaluationsThenUntilStillOrPast110) {
  const struct {
    float speed;
    int lastBusy;  // evaluations after which it is still busy
  } cases[] = {{0.0f, 55}, {1.0f, 110}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    Ragdoll* ragdoll = Make(CVector3(c.speed * kRdDt, 0, 0));
    // Counts from 1, so i is the number of evaluations made when Busy is asked.
    for (int i = 1; i <= c.lastBusy; ++i) {
      Eval(ragdoll);
      ASSERT_TRUE(ragdoll->Busy()) << i;
    }
    Eval(ragdoll);
    EXPECT_FALSE(ragdoll->Busy());
    m_ragdoll = {};
  }
}

TEST_F(RagdollTask, APelvisFallingThroughTheWorldIsHeldAt300BelowAndTheRagdollEndsAt56) {
  // A speed of 2 is more than the 1 that keeps a ragdoll busy through 110, so ending at 56 must
  // come from the fall and not from a slow start.
  Ragdoll* ragdoll = Make(CVector3(2.0f * kRdDt, 0, 0));
  Eval(ragdoll);
  hkRigidBody* pelvis = Body(ragdoll, "JO_pelvis");
  // Starts at 2 because the evaluation above, which created the bodies, was the first.
  for (int i = 2; i <= 56; ++i) {
    ASSERT_TRUE(ragdoll->Busy());
    // Put back below the floor before each evaluation, so the hold at -300 has to act each time
    // and not just once.
    pelvis->setPosition(hkVector4(0.0f, 0.0f, -400.0f));
    Eval(ragdoll);
    EXPECT_EQ(pelvis->getPosition()(2), -300.0f);
    // The energy reads 0 at the floor, which lets the ragdoll count as still once evaluation 55 is
    // past.
    EXPECT_EQ(ragdoll->GetEnergy(), 0.0f);
  }
  EXPECT_FALSE(ragdoll->Busy());
  hkRigidBody* sphere = ragdoll->GetBody(m_soldier->Joint("character_root"));
  EXPECT_EQ(sphere->getPosition()(2), -300.0f) << "the root sphere follows the pelvis";
  EXPECT_TRUE(sphere->isFixed());
}

TEST_F(RagdollTask, ATornJointIsMendedOnThe21stCall) {
  Ragdoll* ragdoll = Make(CVector3(0, 0, 0));
  // These 19 calls include the one that creates the bodies; the two evaluations after the tear are
  // therefore the 20th and 21st.
  for (int i = 0; i < 19; ++i) Eval(ragdoll);
  hkRigidBody* elbow = Body(ragdoll, "JO_elbow_L");
  hkRigidBody* shoulder = Body(ragdoll, "JO_shoulder_L");
  // A copy of the position, kept so that the 20th call can be shown to leave the body exactly
  // there.
  hkVector4 away = elbow->getPosition();
  away(0) += 1.0f;
  elbow->setPosition(away);
  Eval(ragdoll);
  EXPECT_EQ(elbow->getPosition()(0), away(0)) << "the 20th call mends nothing";
  Eval(ragdoll);
  // Mended means that the elbow's body position meets the shoulder's again on all three axes.
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(elbow->getPosition()(axis), shoulder->getPosition()(axis), 1e-5f);
}

TEST_F(RagdollTask, CapsulesCarryTheSerialWhichWrapsAt16Bits) {
  // Serials up to 0x7FFF are used as they are, giving filter info 0x7FFF0013 for the first case.
  // From 0x8000 on the ragdoll takes serial 0 and the counter goes on from 1.
  const struct {
    uint16_t count;
    uint32_t serial;
    uint16_t next;
  } cases[] = {{0x7FFF, 0x7FFF, 0x8000}, {0x8000, 0, 1}, {0xFFFF, 0, 1}};
  for (const auto& c : cases) {
    // A static counter shared by the whole process, so the test sets it outright rather than rely
    // on what earlier ragdolls left.
    CollisionGroupFilter::m_FilterCount = c.count;
    Ragdoll* ragdoll = Make(CVector3(0, 0, 0));
    Eval(ragdoll);
    for (hkRigidBody* body : Capsules(ragdoll))
      EXPECT_EQ(body->getCollidable()->getCollisionFilterInfo(), c.serial << 16 | 19u);
    // The root sphere carries no serial: its filter info is the same whatever the counter says.
    EXPECT_EQ(ragdoll->GetBody(m_soldier->Joint("character_root"))->getCollidable()->getCollisionFilterInfo(), 255u);
    EXPECT_EQ(CollisionGroupFilter::m_FilterCount, c.next);
    m_ragdoll = {};
  }
}

TEST_F(RagdollTask, SkeletonsOfManyJointsAndOfDifferentStillPosesFallEachFromTheirOwn) {
  // 50 joints before the soldier's: its joints lie up to index 70.
  m_other = std::make_unique<RdCharacter>(RdSoldierJoints(50, 0.2f));
  ASSERT_NE(m_other->m_skeleton.GetData(), nullptr);
  // 50 padding joints and the soldier's 21.
  ASSERT_EQ(m_other->m_skeleton.GetNumJoints(), 71);
  // The first skeleton comes round again after the second, so a still pose left over from the
  // 71-joint skeleton would show as 0.2 where 0.1 is expected.
  const struct {
    RdCharacter* character;
    float lumbarLift;
  } cases[] = {{m_soldier.get(), 0.1f}, {m_other.get(), 0.2f}, {m_soldier.get(), 0.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lumbarLift);
    // An empty handle means that no animation played before; the ragdoll must still set itself up.
    Task::Pointer<Task> none;
    Task::Pointer<Task> task = Ragdoll::Create(none, CVector3(0, 0, 0), false, 0.0f, 0, 0.0f);
    auto* ragdoll = static_cast<Ragdoll*>(task.get());
    Eval(ragdoll, c.character);
    ASSERT_TRUE(ragdoll->IsInitialised());
    // The first lumbar carries no body: it keeps its place in its own skeleton's still pose.
    const int lumbar = c.character->Joint("JO_lumbar1");
    // Float 10 of a joint's record is its z translation. The lumbar is joint 2 in the first
    // skeleton and joint 52 in the second.
    EXPECT_NEAR(m_pose[lumbar * PoseBuffer::kFloatsPerJoint + 10], c.lumbarLift, 1e-5f);
  }
}

TEST_F(RagdollTask, ALevelWithoutEveryPrototypeKeepsTheDeathAnimation) {
  Choreographer& choreographer = m_soldier->m_choreographer;
  // Gives the choreographer the context that FindContext(nullptr) returns below, where its result
  // is used without a null check.
  choreographer.AddNullTask(nullptr, false);
  Task::Pointer<Task> death(new RdStillWalk(CVector3(0, 0, 0)));
  choreographer.FindContext(nullptr)->m_task = death;

  // SetUp loaded the full set, so it has to be dropped before a level with one resource fewer can
  // be read.
  RagdollControlInfo::Shutdown();
  std::vector<tools::StreamResource> allButOneJoint = tools::SoldierRagdollResources();
  allButOneJoint.pop_back();
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(allButOneJoint)));
  EXPECT_FALSE(Ragdoll::PrototypesPresent());
  // With the set incomplete, the request leaves the current task in place, so the character goes
  // on with its death animation. The cast gives the null argument the type of an Observer pointer.
  choreographer.SetRagdoll(CVector3(0, 0, 0), static_cast<Dornal::Anim::Pose::Observer*>(nullptr), false, 0.0f, 0, 0.0f,
                           nullptr);
  EXPECT_EQ(choreographer.FindContext(nullptr)->m_task.get(), death.get());

  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(tools::SoldierRagdollResources())));
  choreographer.SetRagdoll(CVector3(0, 0, 0), static_cast<Dornal::Anim::Pose::Observer*>(nullptr), false, 0.0f, 0, 0.0f,
                           nullptr);
  Task* now = choreographer.FindContext(nullptr)->m_task.get();
  // The local handle still holds the death task, so its address cannot have been reused and a
  // different pointer does mean a different task.
  ASSERT_NE(now, death.get());
  EXPECT_NE(dynamic_cast<Ragdoll*>(now), nullptr) << "the ragdoll takes over";
  EXPECT_TRUE(choreographer.IsRagdoll());
}

}  // namespace
