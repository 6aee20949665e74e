// Character hit boxes. Definitions live in a table of 20 shared slots from their first use in a
// level to the level's end; instances only point at them.
#include "physics/characterdefinition.h"

#include <cmath>
#include <cstring>

#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkworld.h"
#include "player/playertuning.h"

namespace Physics::Character {

namespace {

CollisionDefinition* g_CharacterCollisionDefinitions[CollisionDefinition::kMaxDefinitions];

constexpr float kBoxConvexRadius = 0.05f;
constexpr float kPhantomRadius = 1.0f;

enum class BodyPart { kNone, kHead, kTorso, kArm, kLeg };

struct JointPart {
  const char* joint;
  BodyPart part;
};

constexpr JointPart kJointParts[] = {
    {"JO_head", BodyPart::kHead},      {"JO_neck", BodyPart::kHead},      {"JO_pelvis", BodyPart::kTorso},
    {"JO_lumbar2", BodyPart::kTorso},  {"JO_thoracic", BodyPart::kTorso}, {"JO_shoulder_L", BodyPart::kArm},
    {"JO_shoulder_R", BodyPart::kArm}, {"JO_elbow_L", BodyPart::kArm},    {"JO_elbow_R", BodyPart::kArm},
    {"JO_wrist_L", BodyPart::kArm},    {"JO_wrist_R", BodyPart::kArm},    {"JO_hip_L", BodyPart::kLeg},
    {"JO_hip_R", BodyPart::kLeg},      {"JO_knee_L", BodyPart::kLeg},     {"JO_knee_R", BodyPart::kLeg},
    {"JO_ankle_L", BodyPart::kLeg},    {"JO_ankle_R", BodyPart::kLeg},
};

BodyPart PartOfJoint(const char* joint) {
  if (!joint) return BodyPart::kNone;
  for (const JointPart& entry : kJointParts)
    if (std::strcmp(entry.joint, joint) == 0) return entry.part;
  return BodyPart::kNone;
}

// The difficulty's factors; all 1.0 in a multiplayer game or for a difficulty outside 0-3.
PlayerTuning::HitBoxScale ScaleFactors() {
  int difficulty = g_GameSettings.GetDifficulty();
  if (g_GameSettings.IsMultiplayer() || difficulty < 0 || difficulty >= PlayerTuning::kNumDifficulties) return {};
  return g_playerTuning.m_hitBoxScale[difficulty];
}

// 0, 1 or 2: x, y or z. Ties go as the data's makers chose them (z over y over x).
int LongestAxis(const CVector3& v) {
  if (v.x <= v.y) return v.y <= v.z ? 2 : 1;
  return v.x <= v.z ? 2 : 0;
}

float& Axis(CVector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Limbs grow only across the bone: the two half extents other than the longest.
void ScaleAcross(CVector3& halfExtents, float factor) {
  int longest = LongestAxis(halfExtents);
  for (int axis = 0; axis < 3; ++axis)
    if (axis != longest) Axis(halfExtents, axis) *= factor;
}

CVector3 ScaledHalfExtents(const CVector3& halfExtents, const char* joint, const PlayerTuning::HitBoxScale& scale) {
  CVector3 scaled = halfExtents;
  switch (PartOfJoint(joint)) {
    case BodyPart::kHead:
      scaled = CVector3(scaled.x * scale.m_head, scaled.y * scale.m_head, scaled.z * scale.m_head);
      break;
    case BodyPart::kTorso:
      scaled = CVector3(scaled.x * scale.m_torso, scaled.y * scale.m_torso, scaled.z * scale.m_torso);
      break;
    case BodyPart::kArm:
      ScaleAcross(scaled, scale.m_arm);
      break;
    case BodyPart::kLeg:
      ScaleAcross(scaled, scale.m_leg);
      break;
    case BodyPart::kNone:
      break;
  }
  return scaled;
}

CVector3 Vector(const be<float> (&v)[3]) { return CVector3(v[0], v[1], v[2]); }

hkTransform IdentityTransform() {
  hkTransform t;
  t.setIdentity();
  return t;
}

// The skeleton's matrices are picked by the low 8 bits of a joint index.
constexpr int kMatrixIndexMask = 0xff;

bool HasOwnMatrix(int joint, int numJoints) { return joint >= 0 && joint < numJoints && joint <= kMatrixIndexMask; }

}  // namespace

void CollisionShape::TransformedCopy(const CollisionShape& source, const CMatrix& m) {
  *this = source;
  m_right = TransformDirection(source.m_right, m);
  m_front = TransformDirection(source.m_front, m);
  m_up = TransformDirection(source.m_up, m);
  m_position = TransformPoint(source.m_position, m);
}

void CollisionShape::Normalize() {
  m_right = Unit(m_right);
  m_front = Unit(m_front);
  m_up = Unit(m_up);
}

void CollisionShape::ToMatrix(CMatrix& m) const {
  m.SetRight(m_right);
  m.SetFront(m_front);
  m.SetUp(m_up);
  m.SetPos(m_position);
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

void CollisionDefinition::InitClass() {
  for (CollisionDefinition*& slot : g_CharacterCollisionDefinitions) slot = nullptr;
}

void CollisionDefinition::ShutdownClass() {
  for (CollisionDefinition*& slot : g_CharacterCollisionDefinitions) {
    delete slot;
    slot = nullptr;
  }
}

CollisionDefinition* CollisionDefinition::GetSlot(int slot) {
  return slot >= 0 && slot < kMaxDefinitions ? g_CharacterCollisionDefinitions[slot] : nullptr;
}

CollisionDefinition* CollisionDefinition::FindOrCreateDefinition(const CollisionDefinitionCinfo& cinfo) {
  if (!cinfo.m_pCollisionData) return nullptr;
  for (CollisionDefinition* definition : g_CharacterCollisionDefinitions)
    if (definition && definition->m_cinfo.m_pCollisionData == cinfo.m_pCollisionData) return definition;
  for (CollisionDefinition*& slot : g_CharacterCollisionDefinitions)
    if (!slot) return slot = new CollisionDefinition(cinfo);
  return nullptr;
}

// A box whose joint is missing from the skeleton has no matrix to ride on: it keeps its part (so
// part numbers stay those of the data) but gets no child in the list shape, so it is never posed
// and never hit. Matrices are picked by the low 8 bits of the joint, so a joint past the first 256
// has none of its own either (it would ride on joint & 0xff).
CollisionDefinition::CollisionDefinition(const CollisionDefinitionCinfo& cinfo) : m_cinfo(cinfo) {
  const Dornal::Character::CollisionData& data = *cinfo.m_pCollisionData;
  const int numJoints = cinfo.m_pSkeleton ? cinfo.m_pSkeleton->GetNumJoints() : 0;
  const PlayerTuning::HitBoxScale scale = ScaleFactors();
  m_parts.resize(size_t(data.GetBoxCount()));
  std::vector<const hkShape*> children;
  for (int i = 0; i < data.GetBoxCount(); ++i) {
    const Dornal::Character::CollisionBox& box = data.GetBox(i);
    const char* joint = box.m_jointName.get();
    CollisionShape& part = m_parts[size_t(i)];
    part.m_nameCrc = Qel::CRC32::CalcString(joint);
    part.m_joint = joint && cinfo.m_pSkeleton ? cinfo.m_pSkeleton->FindJoint(joint) : -1;
    part.m_right = Vector(box.m_right);
    part.m_front = Vector(box.m_front);
    part.m_up = Vector(box.m_up);
    part.m_position = Vector(box.m_position);
    const CVector3 size = Vector(box.m_size);
    part.m_halfExtents = CVector3(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    if (!HasOwnMatrix(part.m_joint, numJoints)) continue;

    hkBoxShape* kitBox = new hkBoxShape(ToKit(ScaledHalfExtents(part.m_halfExtents, joint, scale)), kBoxConvexRadius);
    auto* transform = new hkTransformShape(kitBox, IdentityTransform());
    kitBox->removeReference();
    m_children.push_back({i, transform});
    children.push_back(transform);
  }
  m_pListShape = new hkListShape(children.data(), int(children.size()));
  for (size_t key = 0; key < m_children.size(); ++key) {
    m_pListShape->setCollisionFilterInfo(hkShapeKey(key), cinfo.m_collisionId);
    m_children[key].m_pTransform->removeReference();  // the list holds it
  }
}

CollisionDefinition::~CollisionDefinition() {
  if (m_pListShape) m_pListShape->removeReference();
}

const hkBoxShape* CollisionDefinition::GetPartBox(int i) const {
  for (const Child& child : m_children)
    if (child.m_part == i) return static_cast<const hkBoxShape*>(child.m_pTransform->getChildShape());
  return nullptr;
}

void CollisionDefinition::Pose(Dornal::Character::Skeleton& skeleton) {
  const CMatrix* matrices = skeleton.GetMatrices(nullptr);
  const int numJoints = skeleton.GetNumJoints();
  for (const Child& child : m_children) {
    const CollisionShape& part = m_parts[size_t(child.m_part)];
    const int joint = part.m_joint & kMatrixIndexMask;
    if (!matrices || joint >= numJoints) continue;  // a smaller skeleton than the one built for
    CMatrix m = matrices[joint];
    m.YUpToZUp();
    CollisionShape placed;
    placed.TransformedCopy(part, m);
    placed.Normalize();
    CMatrix n;
    placed.ToMatrix(n);
    n.Orthonormalize();
    child.m_pTransform->setTransform(ToKit(n));
  }
}

bool CollisionDefinition::CastRay(const hkShapeRayCastInput& input, CollisionRayCastOutput& output) const {
  if (!m_pListShape || !m_pListShape->castRay(input, output)) return false;
  if (output.m_shapeKey < m_children.size())
    output.m_jointCrc = m_parts[size_t(m_children[output.m_shapeKey].m_part)].m_nameCrc;
  return true;
}

bool World2Local(const CMatrix& m, const hkWorldRayCastInput& in, hkShapeRayCastInput& out) {
  CMatrix inverse;
  if (!inverse.Inverse(m)) return false;
  out.m_from = ToKit(TransformPoint(FromKit(in.m_from), inverse));
  out.m_to = ToKit(TransformPoint(FromKit(in.m_to), inverse));
  out.m_filterInfo = in.m_filterInfo;
  out.m_rayShapeCollectionFilter = nullptr;
  return true;
}

CollisionInstance::CollisionInstance(const CollisionInstanceCinfo& cinfo)
    : m_pOwner(cinfo.m_pOwner),
      m_pWorld(cinfo.m_pWorld),
      m_pSkeleton(cinfo.m_pSkeleton),
      m_pCollisionData(cinfo.m_pCollisionData),
      m_collisionId(cinfo.m_collisionId) {
  m_pose.GetSlot(0);
  m_pDefinition = CollisionDefinition::FindOrCreateDefinition({m_pSkeleton, m_pCollisionData, m_collisionId});
  if (!m_pDefinition)
    SysPrintMsg("CollisionInstance: no hit collision for this character (%s); it cannot be hit\n",
                m_pCollisionData ? "all character collision definitions are in use" : "no collision data");
  auto* sphere = new hkSphereShape(kPhantomRadius);
  m_pPhantom = new hkSimpleShapePhantom(sphere, IdentityTransform(), m_collisionId);
  sphere->removeReference();
  if (m_pWorld) m_pWorld->addPhantom(m_pPhantom);
  m_pPhantom->addProperty(kOwnerProperty, hkPropertyValue(static_cast<const void*>(m_pOwner)));
}

CollisionInstance::~CollisionInstance() {
  if (m_pWorld && m_pPhantom->getWorld() == m_pWorld) m_pWorld->removePhantom(m_pPhantom);
  m_pPhantom->removeReference();
}

int CollisionInstance::Pose(int /*unused*/, Dornal::Character::Skeleton& skeleton, const CMatrix& world) {
  m_pose = world;
  if (m_pDefinition) m_pDefinition->Pose(skeleton);
  return 1;
}

bool CollisionInstance::CastRay(const hkWorldRayCastInput& input, CollisionRayCastOutput& output) const {
  if (!m_pDefinition) return false;
  hkShapeRayCastInput local;
  if (!World2Local(m_pose, input, local)) return false;  // a degenerate pose has no frame to cast in
  if (!m_pDefinition->CastRay(local, output)) return false;
  // The boxes answer in the pose's frame; the caller asked with a world ray and places its
  // impact with the normal, so the normal goes back to the world (the fraction holds in both).
  CVector3 normal = TransformDirection(FromKit(output.m_normal), m_pose);
  normal = Unit(normal);
  output.m_normal = ToKit(normal);
  return true;
}

void CollisionInstance::SetPosition(const CVector3& position) { m_pPhantom->setPosition(ToKit(position)); }

void CollisionInstance::GetPhantomCenter(CVector3& centre) const {
  centre = FromKit(m_pPhantom->getTransform().getTranslation());
}

void CollisionInstance::SetCollisionId(EClsnId id) {
  m_collisionId = id;
  m_pPhantom->getCollidableRw()->setCollisionFilterInfo(id);
  if (g_phkWorld && m_pPhantom->getWorld() == g_phkWorld) g_phkWorld->updateCollisionFilterOnPhantom(m_pPhantom);
}

}  // namespace Physics::Character
