/*
 * Turns a character into physics bodies joined by constraints and reads the simulated bodies back
 * as a pose. Constructing the task only records its arguments in a state kept in a map under the
 * task's address. The first EvalPose that finds a skeleton runs RagdollSetup, which builds the
 * bodies, a coarse skeleton of the bodied joints and a finer one of the table's joints, then seeds
 * motion from the source task and the impulses. An evaluation then mends torn joints, maps the
 * coarse skeleton onto the finer one, writes joint records, reports falls and measures energy.
 * Busy goes by that energy and the frame count, and the state's destructor takes the physics
 * objects out of their world.
 */
#include "anim/pose/ragdoll.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "anim/control/ragdollcontrolinfo.h"
#include "anim/pose/choreographer.h"
#include "character/opcode.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "physics/collisionfilter.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkragdoll.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"

namespace Dornal::Anim::Pose {

using Dornal::Anim::Control::RagdollControlInfo;
using Dornal::Character::PoseBuffer;
using Dornal::Character::SkeletonData;

namespace {

constexpr int kFloatsPerJoint = PoseBuffer::kFloatsPerJoint;
constexpr int kMaxJoints = PoseBuffer::kMaxJoints;

struct HiRezBone {
  const char* name;
  int32_t hasBody;
  // The joint this one hangs from in the coarse skeleton, null for none; BuildLowResolution looks
  // it up by name among the bodies already placed.
  const char* ragdollParent;
};

// The soldier joints a ragdoll works on. The has-body flag only steers where a hit lands; which
// joints carry a body is fixed by kCapsules.
const HiRezBone g_HiRezData[Ragdoll::kNumBones] = {
    {"character_root", 1, nullptr},     {"JO_pelvis", 1, "character_root"},   {"JO_lumbar1", 0, nullptr},
    {"JO_lumbar2", 0, nullptr},         {"JO_thoracic", 1, "JO_pelvis"},      {"JO_neck", 0, "JO_thoracic"},
    {"JO_head", 1, "JO_neck"},          {"JO_hip_L", 1, "JO_pelvis"},         {"JO_knee_L", 1, "JO_hip_L"},
    {"JO_ankle_L", 0, nullptr},         {"JO_hip_R", 1, "JO_pelvis"},         {"JO_knee_R", 1, "JO_hip_R"},
    {"JO_ankle_R", 0, nullptr},         {"JO_clavicleScapula_L", 0, nullptr}, {"JO_shoulder_L", 1, "JO_thoracic"},
    {"JO_elbow_L", 1, "JO_shoulder_L"}, {"JO_clavicleScapula_R", 0, nullptr}, {"JO_shoulder_R", 1, "JO_thoracic"},
    {"JO_elbow_R", 1, "JO_shoulder_R"},
};

struct CapsuleBody {
  uint32_t prototype;
  // The body is stored under this joint and takes its position and rotation, so a joint can carry
  // one capsule.
  const char* joint;
  const char* secondJoint;  // the capsule's far end; its shape comes from the prototype
  // Marks the body that takes the body impulse alone when the impulse is not meant for all.
  bool chest;
};

const CapsuleBody kCapsules[Ragdoll::kNumCapsules] = {
    {0x148C574C, "JO_pelvis", "JO_thoracic", false}, {0x2F60B8AD, "JO_thoracic", "JO_neck", true},
    {0xB557886C, "JO_neck", "JO_head", false},       {0xE4B351C4, "JO_hip_L", "JO_knee_L", false},
    {0xD352B657, "JO_hip_R", "JO_knee_R", false},    {0x7A9B2FB8, "JO_knee_L", "JO_ankle_L", false},
    {0x43474C53, "JO_knee_R", "JO_ankle_R", false},  {0x3E5BEDD0, "JO_shoulder_L", "JO_elbow_L", false},
    {0x83856B3D, "JO_elbow_L", "JO_wrist_L", false}, {0x073C5C8B, "JO_shoulder_R", "JO_elbow_R", false},
    {0xE787F2DE, "JO_elbow_R", "JO_wrist_R", false},
};

// Body B is the first joint's body, body A the second's.
struct JointConstraint {
  uint32_t prototype;
  const char* first;
  const char* second;
};

// Ten links join the eleven capsules into one tree with JO_pelvis at its top; the root sphere has
// no link and is moved by hand.
const JointConstraint kConstraints[Ragdoll::kNumConstraints] = {
    {0x541D680E, "JO_pelvis", "JO_thoracic"},     {0xFE4EA569, "JO_thoracic", "JO_neck"},
    {0x37E5A942, "JO_pelvis", "JO_hip_L"},        {0xC24D7939, "JO_pelvis", "JO_hip_R"},
    {0x37E74549, "JO_thoracic", "JO_shoulder_L"}, {0x2111342E, "JO_thoracic", "JO_shoulder_R"},
    {0xD074C3BB, "JO_shoulder_L", "JO_elbow_L"},  {0x9A6C44FA, "JO_shoulder_R", "JO_elbow_R"},
    {0x5770E030, "JO_hip_L", "JO_knee_L"},        {0x9052E054, "JO_hip_R", "JO_knee_R"},
};

// The root sphere stays out of every collision; the capsules of one ragdoll share a group.
constexpr uint32_t kRootSphereFilter = 255;
// Fills the low 16 bits of a capsule's filter, with the ragdoll's serial above: serial 3 gives 3 *
// 65536 + 19 = 196627.
constexpr uint32_t kCapsuleLayer = 19;

// Busy holds through frame 55 whatever the energy, and ends at frame 111 even if the bodies still
// move.
constexpr unsigned kRestFrames = 55;
constexpr unsigned kMostFrames = 110;
constexpr float kRestEnergy = 1.0f;
constexpr float kFloorHeight = -300.0f;
// Rescue reloads its countdown with this and acts when it reads 0 again, so on the 21st call after
// the last.
constexpr int32_t kRescuePeriod = 20;
// A jump in the pelvis velocity above 2 per frame (squared: 4) is an impact.
constexpr float kImpactChangeSquared = 4.0f;
constexpr int kImpactFramesApart = 2;
constexpr float kRestSpeed = 0.15f;
constexpr float kSlowSpeed = 0.5f;
constexpr float kMiddlingSpeed = 2.0f;
// A pivot pair further apart than 0.02 (squared) is a torn joint, mended when the body is not
// flying (linear speed below 10, angular below 50).
constexpr float kTornJointSquared = 0.0004f;
constexpr float kMendLinearSquared = 100.0f;
constexpr float kMendAngularSquared = 2500.0f;
// Body impulses: 100 per unit of strength, times 10, falling off past 0.75 from the origin.
constexpr float kBodyImpulseScale = 100.0f;
constexpr float kImpulseGain = 10.0f;
constexpr float kFalloffStart = 0.75f;
// The loss per unit of distance past the start: at 5.75 the impulse is halved (1 - 5 * 0.1), and
// from 10.75 on nothing is left.
constexpr float kFalloffRate = 0.1f;

using StillPose = std::array<CMatrix, kMaxJoints>;

// Still-pose matrices per skeleton data: characters with different skeletons each fall from
// their own, and every joint a skeleton can have has room.
std::map<const SkeletonData*, std::unique_ptr<StillPose>> gs_globalMatrices;

// Builds the matrices on the first request for a skeleton's data and hands out the same ones
// afterwards. The key is the data's address, so an entry stays until ForgetStillPoses clears the
// map, which also ends any reference returned here.
const StillPose& StillPoseOf(const SkeletonData& data) {
  std::unique_ptr<StillPose>& slot = gs_globalMatrices[&data];
  if (!slot) {
    slot = std::make_unique<StillPose>();
    std::vector<float> pose(PoseBuffer::kFloats, 0.0f);
    data.GetStillPose(pose.data(), nullptr);
    data.SQTToGlobal(pose.data(), slot->data(), nullptr);
    SysPrintMsg("current number of bones = %d\n", int(data.GetJointCount()));
  }
  return *slot;
}

// The rotation a matrix's three axis rows stand for (rows scaled back to unit length).
hkQuaternion QuaternionOfRows(const CMatrix& m) {
  float r[3][3];
  for (int row = 0; row < 3; ++row) {
    // Dividing by the length removes the scale, which would otherwise distort the quaternion; a
    // row of zero length stays zero instead of dividing by zero.
    const float len = std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
    for (int c = 0; c < 3; ++c) r[row][c] = len > 0.0f ? m.m[row][c] / len : 0.0f;
  }
  // The kit's rotation has the rows as its columns: R[i][j] = r[j][i].
  auto R = [&](int i, int j) { return r[j][i]; };
  hkQuaternion q;
  // The largest of the four components is found first and the others are divided by a multiple of
  // it, which keeps the divisor well away from zero. The identity has trace 3, so s = 4 and w =
  // 0.25 * 4 = 1.
  const float trace = R(0, 0) + R(1, 1) + R(2, 2);
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q.set((R(2, 1) - R(1, 2)) / s, (R(0, 2) - R(2, 0)) / s, (R(1, 0) - R(0, 1)) / s, 0.25f * s);
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    const float s = std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2)) * 2.0f;
    q.set(0.25f * s, (R(0, 1) + R(1, 0)) / s, (R(0, 2) + R(2, 0)) / s, (R(2, 1) - R(1, 2)) / s);
  } else if (R(1, 1) > R(2, 2)) {
    const float s = std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2)) * 2.0f;
    q.set((R(0, 1) + R(1, 0)) / s, 0.25f * s, (R(1, 2) + R(2, 1)) / s, (R(0, 2) - R(2, 0)) / s);
  } else {
    const float s = std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1)) * 2.0f;
    q.set((R(0, 2) + R(2, 0)) / s, (R(1, 2) + R(2, 1)) / s, 0.25f * s, (R(1, 0) - R(0, 1)) / s);
  }
  // Takes out rounding, and the error left by rows that are not quite at right angles.
  q.normalize();
  return q;
}

// The fourth row is the translation; the scale of the axis rows is lost on the way.
hkBoneTransform BoneOfMatrix(const CMatrix& m) {
  hkBoneTransform bone;
  bone.m_translation.set(m.m[3][0], m.m[3][1], m.m[3][2]);
  bone.m_rotation = QuaternionOfRows(m);
  return bone;
}

hkBoneTransform IdentityBone() {
  hkBoneTransform bone;
  bone.m_rotation.setIdentity();
  return bone;
}

hkVector4 ToKit(const CVector3& v) { return hkVector4(v.x, v.y, v.z); }

// Raw pointers gathered while setting up. The bodies stand in coarse-skeleton order, so an index
// here is also a bone index there; the references themselves belong to RagdollState.
struct SetupData {
  std::vector<hkRigidBody*> bodies;
  std::vector<hkRagdollConstraint*> constraints;
};

}  // namespace

// --- The state of one ragdoll

namespace {

// Holds one reference to each physics object it points at, except chest, which merely points into
// bodies. Copying is barred because two copies would release the same references.
struct RagdollState {
  RagdollState(Dornal::Resource::Pointer<Task>& source, const CVector3& origin, bool impulseAll, float bodyImpulse,
               unsigned hitJoint, float hitImpulse)
      : source(source),
        impulseAllBodies(impulseAll ? 1 : 0),
        bodyImpulseStrength(bodyImpulse),
        hitJointId(hitJoint),
        hitImpulseStrength(hitImpulse) {
    impulseOrigin.set(origin.x, origin.y, origin.z, 1.0f);
    jointOfEntry.fill(-1);
  }
  ~RagdollState();
  RagdollState(const RagdollState&) = delete;
  RagdollState& operator=(const RagdollState&) = delete;

  hkRigidBody* BodyOf(int joint) const {
    if (joint < 0) return nullptr;
    const auto it = bodies.find(uint32_t(joint));
    return it == bodies.end() ? nullptr : it->second;
  }
  // The table entry of a skeleton joint; -1 for none.
  int EntryOf(int joint) const {
    // Table joints the skeleton lacks are stored as -1 too, so without this test a missing joint
    // would match the first of them.
    if (joint < 0) return -1;
    for (int i = 0; i < Ragdoll::kNumBones; ++i)
      if (jointOfEntry[size_t(i)] == joint) return i;
    return -1;
  }

  int32_t initialised = 0;
  // Needed until the set-up has read the motion to inherit from it; released right after.
  Dornal::Resource::Pointer<Task> source;
  hkVector4 impulseOrigin;
  // Keyed by skeleton joint. The map's ascending order fixes the bone order of the coarse
  // skeleton.
  std::map<uint32_t, hkRigidBody*> bodies;
  hkRagdoll* ragdoll = nullptr;
  hkHierarchy* loHierarchy = nullptr;
  hkHierarchy* hiHierarchy = nullptr;
  hkRigidBody* chest = nullptr;
  hkSkeleton* hiSkeleton = nullptr;
  hkSkeleton* loSkeleton = nullptr;
  hkLoToHiBoneMapper* mapper = nullptr;
  std::vector<hkRagdollConstraint*> constraints;
  float energy = 0.0f;
  // Counts finished evaluations, so it is still 0 during the first one.
  unsigned frames = 0;
  hkVector4 previousPelvisVelocity;
  // Set by the first reported impact or by coming to rest; once set, coming to rest sends nothing
  // more.
  int32_t bodyFallSent = 0;
  int32_t pelvisJoint = -1;
  // The frame of the latest velocity jump, whether or not it was reported; -1 before the first.
  int32_t lastJumpFrame = -1;
  int32_t cleared = 0;
  int32_t impulseAllBodies;
  float bodyImpulseStrength;
  uint32_t hitJointId;
  float hitImpulseStrength;
  // The table's joints in this ragdoll's skeleton, resolved at set-up.
  std::array<int, Ragdoll::kNumBones> jointOfEntry{};
};

std::map<const Ragdoll*, std::unique_ptr<RagdollState>> g_mapState;
RagdollState* g_pState = nullptr;

// Gives up one reference and nulls the pointer, so null is accepted and a second call does
// nothing.
template <class T>
void Release(T*& object) {
  if (object) object->removeReference();
  object = nullptr;
}

}  // namespace

// Constraints go before the bodies they join, and the ragdoll and mapper before the skeletons and
// hierarchies they were built from. The chest is not released by itself, since its reference is
// the one in bodies.
RagdollState::~RagdollState() {
  // The world may have gone with its level already; each object leaves the world it is in.
  for (hkRagdollConstraint* c : constraints) {
    if (hkWorld* world = c->getWorld()) world->removeConstraint(c);
    c->removeReference();
  }
  constraints.clear();
  for (auto& [joint, body] : bodies) {
    if (hkWorld* world = body->getWorld()) world->removeEntity(body);
    body->removeReference();
  }
  bodies.clear();
  Release(ragdoll);
  Release(mapper);
  Release(loSkeleton);
  Release(hiSkeleton);
  Release(loHierarchy);
  Release(hiHierarchy);
}

// --- Creation

void* Ragdoll::operator new(size_t size) {
  return Dornal::Character::AllocatorRagdoll::g_allocator.AllocObject(unsigned(size));
}
// Memory comes from the ragdoll pool and has to go back to it; the state in the map is allocated
// separately on the heap.
void Ragdoll::operator delete(void* object) { Dornal::Character::AllocatorRagdoll::g_allocator.FreeObject(object); }

Ragdoll::Ragdoll(Dornal::Resource::Pointer<Task>& source, const CVector3& origin, bool impulseAllBodies,
                 float bodyImpulse, unsigned hitJoint, float hitImpulse) {
  g_mapState[this] =
      std::make_unique<RagdollState>(source, origin, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse);
}

Ragdoll::~Ragdoll() {
  const auto it = g_mapState.find(this);
  if (it == g_mapState.end()) return;
  if (g_pState == it->second.get()) g_pState = nullptr;
  g_mapState.erase(it);
}

// Looks up no joint or prototype, so anything the level lacks does not show here;
// PrototypesPresent answers that beforehand.
Dornal::Resource::Pointer<Task> Ragdoll::Create(Dornal::Resource::Pointer<Task>& source, const CVector3& origin,
                                                bool impulseAllBodies, float bodyImpulse, unsigned hitJoint,
                                                float hitImpulse) {
  return Pointer<Task>(new Ragdoll(source, origin, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse));
}

// Tests the bodies, then the joints, and stops at the first id that is absent, so the log names
// one at most. The set-up itself does not insist on a full set: it leaves out a body or joint it
// cannot build.
bool Ragdoll::PrototypesPresent() {
  const RagdollControlInfo* info = RagdollControlInfo::Instance();
  for (const CapsuleBody& c : kCapsules) {
    if (!info->GetRigidBody(c.prototype)) {
      SysPrintMsg("Ragdoll: the level has no body prototype %08x (%s); the animation plays on\n", c.prototype, c.joint);
      return false;
    }
  }
  for (const JointConstraint& c : kConstraints) {
    if (!info->GetRagdollConstraint(c.prototype)) {
      SysPrintMsg("Ragdoll: the level has no joint prototype %08x (%s-%s); the animation plays on\n", c.prototype,
                  c.first, c.second);
      return false;
    }
  }
  return true;
}

// The next ragdoll of a skeleton computes its matrices afresh.
void Ragdoll::ForgetStillPoses() { gs_globalMatrices.clear(); }

void Ragdoll::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("Ragdoll\n");
}

// --- Set-up

namespace {

// The joint in the world: the character's local-to-world with its axes freed of the skeleton's
// scale, after the skeleton's current matrix of the joint.
bool JointInWorld(Dornal::Character::Skeleton& skeleton, const CMatrix& localToWorld, int joint, CMatrix& out) {
  const CMatrix* m = joint >= 0 ? skeleton.GetMatrix(joint) : nullptr;
  if (!m) return false;
  // Only the three axis rows are divided; the translation row is a place in the world and keeps
  // its size. With a scale of 2 an axis (2, 0, 0) becomes (1, 0, 0).
  CMatrix unscaled = localToWorld;
  const float scale = skeleton.GetScale();
  if (scale != 0.0f) {
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) unscaled.m[row][c] /= scale;
  }
  // Vectors are rows, so the joint's matrix comes first and the character's placement second.
  out.Multiply(*m, unscaled);
  return true;
}

hkRigidBody* CreateRootSphere(const hkBoneTransform& at) {
  hkSphereShape* shape = new hkSphereShape(RagdollControlInfo::m_kSphereRadius);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_mass = RagdollControlInfo::m_kSphereMass;
  info.m_friction = RagdollControlInfo::m_kSphereFriction;
  info.m_angularDamping = RagdollControlInfo::m_kRigidBodyAngularDamping;
  // Fixed, so neither gravity nor contacts move it; EvalPose carries it along with the pelvis.
  info.m_motionType = HK_MOTION_FIXED;
  info.m_collisionFilterInfo = kRootSphereFilter;
  info.m_position = at.m_translation;
  info.m_rotation = at.m_rotation;
  hkRigidBody* body = new hkRigidBody(info);
  // The body holds its own reference to the shape, so the creator's is given up and the shape goes
  // with the body.
  shape->removeReference();
  return body;
}

// Places a body, fixed or not, wherever it is.
void MoveBody(hkRigidBody* body, const hkVector4& position, const hkQuaternion* rotation) {
  // A fixed body is not meant to move while in a world, so it becomes keyframed for the move and
  // fixed again after it. The root sphere takes this path as it follows the pelvis. A null
  // rotation leaves the orientation alone.
  const bool fixedInWorld = body->isFixed() && body->getWorld();
  if (fixedInWorld) body->setMotionType(HK_MOTION_KEYFRAMED);
  body->setPosition(position);
  if (rotation) body->setRotation(*rotation);
  if (fixedInWorld) body->setMotionType(HK_MOTION_FIXED);
}

}  // namespace

namespace {

class RagdollSetup {
 public:
  RagdollSetup(RagdollState& state, Choreographer& choreographer, Dornal::Character::Skeleton& skeleton)
      : m_state(state), m_choreographer(choreographer), m_skeleton(skeleton) {
    if (ChoreographerClient* client = choreographer.GetClient()) {
      client->GetTMLocalToWorld(m_localToWorld);
    } else {
      m_localToWorld.GetSlot(0);
    }
  }

  // The order matters. BuildHighResolution fills the joint table that BuildLowResolution searches,
  // constraints need their bodies, and bodies are placed before they enter the world. Inherited
  // motion needs the mapper and ragdoll, and impulses come last to add to it. The skeleton must
  // have data, which EvalPose checks.
  void Run(float dt) {
    const SkeletonData& data = *m_skeleton.GetData();
    const StillPose& still = StillPoseOf(data);
    BuildHighResolution(data, still);
    CreateBodies(data, still);
    CreateConstraints();
    BuildLowResolution();
    PlaceBodies();
    AddToWorld();
    InheritAnimationMotion(dt);
    ApplyInitialImpulses();
    // Nothing evaluates the animation after this point, so the task gives up its hold on it.
    m_state.source = nullptr;
    m_state.pelvisJoint = m_skeleton.FindJoint("JO_pelvis");
    m_state.initialised = 1;
  }

 private:
  int JointOf(const char* name) const { return m_skeleton.FindJoint(name); }

  void BuildHighResolution(const SkeletonData& data, const StillPose& still) {
    int parents[Ragdoll::kNumBones];
    hkBoneTransform bones[Ragdoll::kNumBones];
    for (int i = 0; i < Ragdoll::kNumBones; ++i) {
      const int joint = JointOf(g_HiRezData[i].name);
      m_state.jointOfEntry[size_t(i)] = joint;
      const int skeletonParent = joint >= 0 ? data.GetParent(unsigned(joint)) : -1;
      // Entry 0 stands in when the skeleton parent is not among the earlier entries, so such a
      // joint hangs from the root. A joint without a parent, or absent from the skeleton, gets -1.
      parents[i] = skeletonParent < 0 ? -1 : 0;
      // Searching only earlier entries keeps parents ahead of their children. If JO_lumbar1 is a
      // child of JO_pelvis, entry 2 gets parent 1.
      for (int j = 0; j < i && skeletonParent >= 0; ++j) {
        if (m_state.jointOfEntry[size_t(j)] == skeletonParent) {
          parents[i] = j;
          break;
        }
      }
      // The first entry has no earlier one to hang from.
      if (i == 0) parents[i] = -1;
      // An absent joint still takes up its entry, with an identity bone, so table and bone indices
      // stay equal.
      bones[i] = joint >= 0 ? BoneOfMatrix(still[size_t(joint)]) : IdentityBone();
    }
    m_state.hiHierarchy = new hkHierarchy(parents, Ragdoll::kNumBones);
    m_state.hiSkeleton = new hkSkeleton(m_state.hiHierarchy);
    m_state.hiSkeleton->setPoseInWorld(bones, Ragdoll::kNumBones);
  }

  void CreateBodies(const SkeletonData&, const StillPose& still) {
    const int root = JointOf(g_HiRezData[0].name);
    if (root >= 0) {
      m_state.bodies[uint32_t(root)] = CreateRootSphere(BoneOfMatrix(still[size_t(root)]));
    }
    // One serial is taken per ragdoll and shared by its capsules, which sets them apart from those
    // of another ragdoll.
    const uint32_t filter = uint32_t(CollisionGroupFilter::TakeRagdollSerial()) << 16 | kCapsuleLayer;
    const RagdollControlInfo* info = RagdollControlInfo::Instance();
    for (const CapsuleBody& capsule : kCapsules) {
      const int joint = JointOf(capsule.joint);
      hkRigidBodyCinfo cinfo;
      if (joint < 0 || !info->GetRigidBodyInfo(capsule.prototype, cinfo)) {
        SysPrintMsg("Ragdoll: no body on %s (joint or prototype %08x missing)\n", capsule.joint, capsule.prototype);
        continue;
      }
      cinfo.m_collisionFilterInfo = filter;
      hkRigidBody* body = new hkRigidBody(cinfo);
      // If two capsules resolve to the same joint the first keeps it, and the new body is released
      // at once because nothing else would own it.
      if (!m_state.bodies.try_emplace(uint32_t(joint), body).second) {
        body->removeReference();
        continue;
      }
      if (capsule.chest) m_state.chest = body;
    }
  }

  void CreateConstraints() {
    const RagdollControlInfo* info = RagdollControlInfo::Instance();
    for (const JointConstraint& c : kConstraints) {
      hkRagdollConstraintCinfo cinfo;
      if (!info->GetRagdollConstraintInfo(c.prototype, cinfo)) continue;
      // A is the outer joint of the pair, towards the limb's end; Rescue relies on this when it
      // moves A onto B.
      cinfo.m_rigidBodyA = m_state.BodyOf(JointOf(c.second));
      cinfo.m_rigidBodyB = m_state.BodyOf(JointOf(c.first));
      // A link with one end missing is left out, and the outer part then moves free of the rest.
      if (!cinfo.m_rigidBodyA || !cinfo.m_rigidBodyB) {
        SysPrintMsg("Ragdoll: joint %s-%s lacks a body; not built\n", c.first, c.second);
        continue;
      }
      Dornal::Anim::Control::NormaliseAxis(cinfo.m_planeAxisInA);
      Dornal::Anim::Control::NormaliseAxis(cinfo.m_planeAxisInB);
      Dornal::Anim::Control::NormaliseAxis(cinfo.m_twistAxisInA);
      Dornal::Anim::Control::NormaliseAxis(cinfo.m_twistAxisInB);
      m_setup.constraints.push_back(new hkRagdollConstraint(cinfo));
    }
  }

  // Numbers the bodies in ascending joint order and describes the tree they form. With bodies on
  // joints 0, 1 and 4, the bones are 0, 1 and 2, and if joint 4 hangs from joint 1 its parent
  // entry is 1.
  void BuildLowResolution() {
    std::vector<int> parents, mapping;
    std::map<uint32_t, int> position;
    for (const auto& [joint, body] : m_state.bodies) {
      const int entry = m_state.EntryOf(int(joint));
      if (entry < 0) continue;
      position[joint] = int(m_setup.bodies.size());
      m_setup.bodies.push_back(body);
      mapping.push_back(entry);
      int parent = -1;
      if (const char* parentName = g_HiRezData[entry].ragdollParent) {
        const int parentJoint = JointOf(parentName);
        // Only bodies already numbered are found, so a parent must have a lower joint number than
        // its child; otherwise the child becomes a root with -1.
        const auto it = parentJoint >= 0 ? position.find(uint32_t(parentJoint)) : position.end();
        if (it != position.end()) parent = it->second;
      }
      parents.push_back(parent);
    }
    const int n = int(m_setup.bodies.size());
    m_state.loHierarchy = new hkHierarchy(parents.data(), n);
    m_state.loSkeleton = new hkSkeleton(m_state.loHierarchy);
    m_state.mapper = new hkLoToHiBoneMapper(m_state.loHierarchy, m_state.hiHierarchy, mapping.data(), n);
    const std::vector<hkConstraint*> constraints(m_setup.constraints.begin(), m_setup.constraints.end());
    m_state.ragdoll =
        new hkRagdoll(m_state.loHierarchy, m_setup.bodies.data(), n, constraints.data(), int(constraints.size()));
    // From here the state answers for the constraints' references and its destructor releases
    // them.
    m_state.constraints = m_setup.constraints;
  }

  // Takes the skeleton's matrices as they stand, so the fall starts from the pose on show. A joint
  // without a matrix leaves its body where it was created.
  void PlaceBodies() {
    for (const auto& [joint, body] : m_state.bodies) {
      CMatrix world;
      if (!JointInWorld(m_skeleton, m_localToWorld, int(joint), world)) continue;
      const hkBoneTransform at = BoneOfMatrix(world);
      MoveBody(body, at.m_translation, &at.m_rotation);
    }
  }

  void AddToWorld() {
    hkWorld* world = Physics::g_phkWorld;
    // Without a world the bodies exist but are not simulated, and the destructor finds no world to
    // take them from.
    if (!world) return;
    // Bodies enter first, since a constraint acts between bodies that are already there.
    for (hkRigidBody* body : m_setup.bodies) world->addEntity(body);
    for (hkRagdollConstraint* c : m_setup.constraints) world->addConstraint(c);
  }

  // The bodies take the velocities that carry them to the source's next pose in one step.
  void InheritAnimationMotion(float dt) {
    // The step is divided by below, so zero, a negative value or NaN ends here and no motion is
    // inherited.
    if (!m_state.source || !(dt > 0.0f)) return;
    std::vector<float> pose(PoseBuffer::kFloats, 0.0f);
    // The still pose goes in first, so joints the source does not write hold a valid record.
    m_skeleton.GetStillPose(pose.data(), nullptr);
    m_state.source->Evaluate(dt, pose.data());
    CVector3 delta;
    float turn = 0.0f;
    m_choreographer.ComputeRootDeltaTransform(pose.data(), delta, turn);
    CVector3 position(0.0f, 0.0f, 0.0f);
    float heading = 0.0f;
    if (ChoreographerClient* client = m_choreographer.GetClient()) {
      client->GetPosition(position);
      heading = client->GetOrientation();
    }
    const float c = std::cos(heading), s = std::sin(heading);
    // The delta is in the character's frame and is turned by its heading: facing 90 degrees, a
    // step of (1, 0, 0) adds (0, 1, 0) to the position.
    const CVector3 newPosition(position.x + c * delta.x - s * delta.y, position.y + s * delta.x + c * delta.y,
                               position.z + delta.z);
    const float newHeading = heading + turn;
    m_skeleton.StorePose(pose.data(), nullptr);

    hkBoneTransform root;
    root.m_translation = ToKit(newPosition);
    // A turn about the z axis as (x, y, z, w), built from half the angle.
    root.m_rotation.set(0.0f, 0.0f, std::sin(newHeading * 0.5f), std::cos(newHeading * 0.5f));
    // Entry 0 has no parent, so its local transform is a world one, and setting it places the
    // whole fine skeleton in the world.
    m_state.hiSkeleton->setBoneLocal(0, root);
    for (int i = 1; i < Ragdoll::kNumBones; ++i) {
      const int joint = m_state.jointOfEntry[size_t(i)];
      // Absent joints keep the bone they got from BuildHighResolution.
      if (joint < 0) continue;
      const float* record = pose.data() + joint * kFloatsPerJoint;
      hkBoneTransform bone;
      bone.m_rotation.set(record[4], record[5], record[6], record[7]);
      bone.m_rotation.normalize();
      bone.m_translation.set(record[8], record[9], record[10]);
      m_state.hiSkeleton->setBoneLocal(i, bone);
    }
    m_state.mapper->mapHiToLo(*m_state.hiSkeleton, *m_state.loSkeleton);
    // The factor turns a distance into a speed: with dt = 0.02 it is 50, so a body 0.1 away from
    // its target gets a speed of 5.
    m_state.ragdoll->updatePose(*m_state.loSkeleton, 1.0f / dt);
  }

  void ApplyInitialImpulses() {
    CMatrix chestWorld;
    hkVector4 d;
    if (JointInWorld(m_skeleton, m_localToWorld, JointOf("JO_thoracic"), chestWorld)) {
      // Points from the origin of the impulse to the chest, so the push leads away from the
      // origin. The length is taken before normalising because the falloff needs it.
      d.setSub4(hkVector4(chestWorld.m[3][0], chestWorld.m[3][1], chestWorld.m[3][2]), m_state.impulseOrigin);
      d(3) = 0.0f;
    }
    const float length = d.length3();
    hkVector4 n = d;
    n.normalize3();

    if (m_state.bodyImpulseStrength > 0.0f) {
      // With strength 2 on all bodies at a distance of 5.75: 2 * 100 * 0.5 = 100, times the
      // falloff 0.5 and the gain 10, gives 500 for each body.
      float magnitude = m_state.bodyImpulseStrength * kBodyImpulseScale;
      if (m_state.impulseAllBodies) magnitude *= 0.5f;
      const float falloff =
          length <= kFalloffStart ? 1.0f : std::fmax(0.0f, 1.0f - (length - kFalloffStart) * kFalloffRate);
      hkVector4 impulse;
      impulse.setMul4(falloff * kImpulseGain * magnitude, n);
      for (const auto& [joint, body] : m_state.bodies) {
        if (body != m_state.chest && !m_state.impulseAllBodies) continue;
        CMatrix at;
        if (!JointInWorld(m_skeleton, m_localToWorld, int(joint), at)) continue;
        // Acting at the joint instead of the centre of mass, the push can also set the body
        // spinning.
        body->applyPointImpulse(impulse, hkVector4(at.m[3][0], at.m[3][1], at.m[3][2]));
      }
    }

    // Joint id 0 means no hit. The comparison is written so that a NaN strength is turned away
    // too.
    if (m_state.hitJointId == 0 || !(m_state.hitImpulseStrength > 0.0f)) return;
    hkRigidBody* body = m_state.BodyOf(BodiedAncestor(m_skeleton.FindJoint(m_state.hitJointId)));
    if (!body) return;
    hkVector4 impulse;
    // The hit shares the body impulse's direction but takes its strength as given, without gain or
    // falloff, and adds no spin.
    impulse.setMul4(m_state.hitImpulseStrength, n);
    body->applyLinearImpulse(impulse);
  }

  // From the hit joint up its parents, stopping before the root, to the first whose table entry
  // is flagged as having a body; -1 for none.
  int BodiedAncestor(int joint) const {
    const SkeletonData& data = *m_skeleton.GetData();
    // Joint 0 and -1 both end the walk, and the step count bounds it even if the parents formed a
    // loop. A hit on a wrist, which is not in the table, passes to the elbow if that is its
    // parent.
    for (int steps = 0; joint > 0 && steps < kMaxJoints; ++steps) {
      const int entry = m_state.EntryOf(joint);
      if (entry >= 0 && g_HiRezData[entry].hasBody) return joint;
      joint = data.GetParent(unsigned(joint));
    }
    return -1;
  }

  RagdollState& m_state;
  Choreographer& m_choreographer;
  Dornal::Character::Skeleton& m_skeleton;
  CMatrix m_localToWorld;
  SetupData m_setup;
};

}  // namespace

// --- Evaluation

namespace {

void SendBodyFall(Choreographer& choreographer, float speed) {
  // Graded by speed at the moment of sending: 0.3 gives 0, 1.2 gives 1 and 2 or more gives 2.
  const uint16_t strength = speed < kSlowSpeed ? 0 : speed < kMiddlingSpeed ? 1 : 2;
  Dornal::Character::Opcode op{};
  op.m_kind = Ragdoll::kBodyFallOpcode;
  op.m_argLow = strength;
  op.m_argHigh = 0;
  op.m_arg2 = 0;
  choreographer.HandleOpcode(op);
}

void ProcessBodyFallOpcode(RagdollState& state, Choreographer& choreographer) {
  hkVector4 v;
  if (hkRigidBody* pelvis = state.BodyOf(state.pelvisJoint)) v = pelvis->getLinearVelocity();
  v(3) = 0.0f;
  const float speed = v.length3();
  hkVector4 dv;
  dv.setSub4(v, state.previousPelvisVelocity);
  bool trigger = false;
  // The first two evaluations are passed over, as the previous velocity is not yet one the
  // simulation produced. Going from (0, 0, -5) to (0, 0, -1) changes by 16 when squared, which is
  // over 4 and counts as an impact.
  if (state.frames > 1 && dv.lengthSquared3() > kImpactChangeSquared) {
    const int frame = int(state.frames);
    if (state.lastJumpFrame == -1 || frame - state.lastJumpFrame > kImpactFramesApart) trigger = true;
    // Noted even for a jump that is not reported, so a run of jolts counts as one impact: jumps at
    // frames 10, 11 and 12 report just the first, and the next to be reported can come at 15.
    state.lastJumpFrame = frame;
    if (trigger) state.bodyFallSent = 1;
  }
  // A body that settles without an impact still reports one fall.
  if (speed < kRestSpeed && !state.bodyFallSent) {
    trigger = true;
    state.bodyFallSent = 1;
  }
  if (trigger) SendBodyFall(choreographer, speed);
  state.previousPelvisVelocity = v;
}

}  // namespace

// Without a skeleton or its data the pose is left untouched and the frame does not count. A null
// pose skips the writing, while the simulation checks, falls and energy go on.
void Ragdoll::EvalPose(float dt, float* pose) {
  const auto it = g_mapState.find(this);
  if (it == g_mapState.end()) return;
  RagdollState& state = *it->second;
  g_pState = &state;
  Choreographer* choreographer = Choreographer::Current();
  Dornal::Character::Skeleton* skeleton = choreographer ? choreographer->GetSkeleton() : nullptr;
  if (!skeleton || !skeleton->GetData()) return;
  if (!state.initialised) RagdollSetup(state, *choreographer, *skeleton).Run(dt);

  // Fills the joints outside the table, which no body drives.
  if (pose) skeleton->GetStillPose(pose, nullptr);
  // Comes before the bodies are read, so a mended joint already shows in this pose.
  Rescue();
  state.ragdoll->getPose(*state.loSkeleton);
  state.mapper->mapLoToHi(*state.loSkeleton, *state.hiSkeleton);

  float energy = 0.0f;
  for (int i = 0; i < kNumBones; ++i) {
    const int joint = state.jointOfEntry[size_t(i)];
    if (joint < 0 || joint >= skeleton->GetNumJoints()) continue;
    if (pose) {
      const hkBoneTransform& bone = state.hiSkeleton->getBoneLocal(i);
      float* record = pose + joint * kFloatsPerJoint;
      // A record is four scale floats, the rotation as (x, y, z, w), the translation and a closing
      // 1; the scale stays 1 because the bodies carry none.
      const float values[kFloatsPerJoint] = {1.0f,
                                             1.0f,
                                             1.0f,
                                             1.0f,
                                             bone.m_rotation(0),
                                             bone.m_rotation(1),
                                             bone.m_rotation(2),
                                             bone.m_rotation(3),
                                             bone.m_translation(0),
                                             bone.m_translation(1),
                                             bone.m_translation(2),
                                             1.0f};
      for (int f = 0; f < kFloatsPerJoint; ++f) record[f] = values[f];
    }
    if (const hkRigidBody* body = state.BodyOf(joint)) {
      // A fixed body has an inverse mass of 0 and adds nothing. A mass of 10 at speed 0.4 adds 0.5
      // * 10 * 0.16 = 0.8, which is under the resting limit.
      const float inverse = body->getMassInv();
      const float mass = inverse > 0.0f ? 1.0f / inverse : 0.0f;
      energy += 0.5f * mass * body->getLinearVelocity().lengthSquared3();
    }
  }
  const float scale = skeleton->GetScale();
  if (pose && scale != 0.0f) {
    // The bodies work in world size, so the first joint cancels the skeleton's scale: a scale of 2
    // gives 0.5 here.
    for (int f = 0; f < 3; ++f) pose[f] *= 1.0f / scale;
  }

  ProcessBodyFallOpcode(state, *choreographer);
  state.energy = energy;

  hkRigidBody* pelvis = state.BodyOf(state.pelvisJoint);
  // A pelvis that fell out of the level is held at this height, and its energy is reported as 0 so
  // that Busy can end once the minimum frames have passed.
  if (pelvis && pelvis->getPosition()(2) < kFloorHeight) {
    hkVector4 held = pelvis->getPosition();
    held(2) = kFloorHeight;
    MoveBody(pelvis, held, nullptr);
    state.energy = 0.0f;
  }
  // Raised after the fall check, which therefore sees 0 on the first evaluation.
  ++state.frames;

  if (hkRigidBody* sphere = state.BodyOf(state.jointOfEntry[0]); sphere && pelvis) {
    MoveBody(sphere, pelvis->getPosition(), nullptr);
  }
}

bool Ragdoll::Busy() {
  const auto it = g_mapState.find(this);
  if (it == g_mapState.end()) return false;
  const RagdollState& state = *it->second;
  // At frame 56 an energy of 0.8 ends it, while one of 5 keeps it busy until frame 111. A task
  // without a state is not busy.
  return !(state.frames > kRestFrames && (state.energy < kRestEnergy || state.frames > kMostFrames));
}

void Ragdoll::Rescue() {
  // The countdown is tested before it drops, so a reading of 0 is due.
  const bool due = m_rescueCountdown-- <= 0;
  if (!due) return;
  m_rescueCountdown = kRescuePeriod;
  const auto it = g_mapState.find(this);
  if (it == g_mapState.end()) return;
  for (const hkRagdollConstraint* constraint : it->second->constraints) {
    hkRagdollConstraintCinfo info;
    constraint->getCinfo(info);
    hkRigidBody* a = constraint->getRigidBodyA();
    const hkRigidBody* b = constraint->getRigidBodyB();
    if (!a || !b) continue;
    // The pivots are given in each body's own frame; in the world the two should coincide, so
    // their gap shows how far the joint has come apart. A gap of 0.03 is 0.0009 squared, which is
    // over the limit of 0.0004.
    const hkVector4 pivotA = a->getTransform().transformPoint(info.m_pivotInA);
    const hkVector4 pivotB = b->getTransform().transformPoint(info.m_pivotInB);
    hkVector4 gap;
    gap.setSub4(pivotA, pivotB);
    if (gap.lengthSquared3() <= kTornJointSquared) continue;
    // Speed is checked on A alone, since A is the one that moves.
    if (a->getLinearVelocity().lengthSquared3() >= kMendLinearSquared) continue;
    if (a->getAngularVelocity().lengthSquared3() >= kMendAngularSquared) continue;
    const hkQuaternion rotation = b->getRotation();
    // A takes B's position and rotation outright, not merely the pivot.
    MoveBody(a, b->getPosition(), &rotation);
  }
}

// The body stays owned by the state and goes with the task; null before the set-up or for a joint
// without a body.
hkRigidBody* Ragdoll::GetBody(int joint) const {
  const auto it = g_mapState.find(this);
  return it == g_mapState.end() || !it->second->initialised ? nullptr : it->second->BodyOf(joint);
}

bool Ragdoll::IsInitialised() const {
  const auto it = g_mapState.find(this);
  return it != g_mapState.end() && it->second->initialised;
}

unsigned Ragdoll::GetFrameCount() const {
  const auto it = g_mapState.find(this);
  return it == g_mapState.end() ? 0 : it->second->frames;
}

float Ragdoll::GetEnergy() const {
  const auto it = g_mapState.find(this);
  return it == g_mapState.end() ? 0.0f : it->second->energy;
}

// Counts the constraints actually built, which can be fewer than the table holds, and is 0 before
// the set-up.
int Ragdoll::GetNumConstraints() const {
  const auto it = g_mapState.find(this);
  return it == g_mapState.end() ? 0 : int(it->second->constraints.size());
}

}  // namespace Dornal::Anim::Pose
