/*
 * Keeps a character's global joint matrices and turns them into the skinning matrices used for
 * drawing. Bind allocates the matrices and fills them from the still pose; StorePose and
 * SetStillPose then refill them through SkeletonData, and PrepForSkinning writes the result to one
 * buffer that all skeletons share. An active partition limits the work to its mask, and asking for
 * a joint outside that mask widens it, so requests made now affect which joints later poses
 * compute.
 */
#include "character/skeleton.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "character/posebuffer.h"
#include "corelib/crc32.h"
#include "gfxlib/dynamicloader.h"
#include "system/alloc.h"

namespace Dornal::Character {

const Skeleton::Partition* Skeleton::Partition::g_pCurrentPartition = nullptr;

namespace {

constexpr const char* kSkinningBufferName = "QelGLAnimationBuffer";
// Room for 80 joints, the most SkeletonData::Load accepts; the two limits have to stay equal or a
// large skeleton would write past the end.
alignas(32) CMatrix g_pSkinningMatrices[Skeleton::kSkinningMatrices];
bool g_bSkinningNameRegistered = false;

// Both Load and Startup come here, in either order; the flag keeps the name registered once, and
// Shutdown clears it so that the next level registers again.
void RegisterSkinningBuffer() {
  if (g_bSkinningNameRegistered) return;
  QelGL::DynamicLoader::RegisterVar(kSkinningBufferName, g_pSkinningMatrices);
  g_bSkinningNameRegistered = true;
}

// Held props and weapons move with whatever they hold, not with the body.
const std::array<uint32_t, 4>& BvExcludedJoints() {
  static const std::array<uint32_t, 4> s_crcs = {Qel::CRC32::CalcString("JO_object_L"),
                                                 Qel::CRC32::CalcString("JO_object_R"),
                                                 Qel::CRC32::CalcString("JO_prop"), Qel::CRC32::CalcString("JO_gun")};
  return s_crcs;
}

// Attach points an object names by hand, and the joints that stand in for them.
struct AttachFallback {
  const char* name;
  const char* joint;
};
constexpr AttachFallback kAttachFallbacks[] = {{"lt_hand", "JO_object_L"}, {"rt_hand", "JO_object_R"}};
constexpr const char* kAttachLastResort = "character_root";

// Row 3 of a global matrix holds the joint's position.
void TakeIn(COORD3& min, COORD3& max, const CMatrix& m) {
  min.x = std::min(min.x, m.m[3][0]), max.x = std::max(max.x, m.m[3][0]);
  min.y = std::min(min.y, m.m[3][1]), max.y = std::max(max.y, m.m[3][1]);
  min.z = std::min(min.z, m.m[3][2]), max.z = std::max(max.z, m.m[3][2]);
}

}  // namespace

// --- Partition

void Skeleton::Partition::Initialize(const Skeleton* skeleton, int id, bool blend) {
  // The data pointer is taken now. If the skeleton is bound to other data later, the partition
  // still refers to the old data until it is initialised again.
  m_pData = skeleton ? skeleton->GetData() : nullptr;
  m_mask.Bind(m_pData);
  m_id = id;
  m_bBlend = blend;
}

// --- Skeleton

CMatrix* Skeleton::GetSkinningMatrices() { return g_pSkinningMatrices; }

SkeletonData* Skeleton::Load(void* data, int size) {
  RegisterSkinningBuffer();
  return SkeletonData::Load(data, size);
}

void Skeleton::Startup() {
  RegisterSkinningBuffer();
  Partition::SetCurrent(nullptr);
}

void Skeleton::Shutdown() {
  if (g_bSkinningNameRegistered) QelGL::DynamicLoader::UnRegisterVar(kSkinningBufferName);
  g_bSkinningNameRegistered = false;
  SkeletonData::Reset();
}

Skeleton::~Skeleton() { FreeMatrices(); }

// Pointer and count are cleared together: with a count of 0 the range checks on joint numbers
// refuse every joint.
void Skeleton::FreeMatrices() {
  ZNK_free(m_pMatrices);
  m_pMatrices = nullptr;
  m_uJointCount = 0;
}

void Skeleton::Bind(const SkeletonData* data) {
  FreeMatrices();
  m_pData = data;
  // The old partition's mask belongs to the former data, so the owner has to set an active
  // partition again after each Bind.
  m_pActivePartition = nullptr;
  if (!data) return;
  m_uJointCount = data->GetJointCount();
  m_pMatrices = static_cast<CMatrix*>(ZNK_alloc(ZNK_LABEL, sizeof(CMatrix) * m_uJointCount, ZNK_ALLOC_STD));
  // A failed allocation leaves the skeleton fully unbound. StorePose and SetStillPose test m_pData
  // alone and count on the matrices existing whenever it is set.
  if (!m_pMatrices) {
    m_pData = nullptr;
    m_uJointCount = 0;
    return;
  }
  // The new memory holds nothing usable yet. With no active partition the mask is null, so this
  // fills every joint's matrix.
  SetStillPose(nullptr);
}

int Skeleton::FindJoint(const char* name) const { return m_pData ? m_pData->FindJoint(name) : -1; }
int Skeleton::FindJoint(unsigned crc) const { return m_pData ? m_pData->FindJoint(crc) : -1; }

// Each step runs only while no joint is found: "lt_hand" is looked up as it stands, then as
// "JO_object_L", then as "character_root". Going through GetMatrix also adds the joint to the
// active mask, so later poses keep the attach point moving.
CMatrix* Skeleton::FindAttachPoint(const char* name) {
  if (!m_pData || !name) return nullptr;
  int joint = FindJoint(name);
  for (const AttachFallback& fallback : kAttachFallbacks)
    if (joint < 0 && std::string_view(name) == fallback.name) joint = FindJoint(fallback.joint);
  if (joint < 0) joint = FindJoint(kAttachLastResort);
  return joint < 0 ? nullptr : GetMatrix(joint);
}

bool Skeleton::IsJointBvExcluded(int joint) const {
  if (!m_pData || joint < 0 || joint >= GetNumJoints()) return false;
  const uint32_t crc = m_pData->GetJointCRC(unsigned(joint));
  const auto& excluded = BvExcludedJoints();
  return std::find(excluded.begin(), excluded.end(), crc) != excluded.end();
}

void Skeleton::GetBoundingVolume(COORD3& min, COORD3& max) const {
  min = max = COORD3{0.0f, 0.0f, 0.0f};
  if (!m_pMatrices) return;
  // The box starts at joint 0, whether or not the mask selects it, so it is never empty or
  // inverted; the loops then skip joint 0.
  min = max = COORD3{m_pMatrices[0].m[3][0], m_pMatrices[0].m[3][1], m_pMatrices[0].m[3][2]};
  auto takeIn = [&](int joint) {
    // The upper bound matters for a mask bound to a larger skeleton, which may name joints that
    // have no matrix here.
    if (joint > 0 && joint < GetNumJoints() && !IsJointBvExcluded(joint)) TakeIn(min, max, m_pMatrices[joint]);
  };
  if (const Dornal::Anim::Pose::Mask* mask = ActiveMask()) {
    for (int joint : *mask) takeIn(joint);
  } else {
    for (int joint = 1; joint < GetNumJoints(); ++joint) takeIn(joint);
  }
  constexpr float kMargin = 0.1f;
  // Gives even a single joint some volume: one at x = 1 spans 0.9 to 1.1. An unbound skeleton
  // returned earlier with a box of zero size.
  min.x -= kMargin, min.y -= kMargin, min.z -= kMargin;
  max.x += kMargin, max.y += kMargin, max.z += kMargin;
}

void Skeleton::SetStillPose(const Partition* partition) {
  if (!m_pData) return;
  const Dornal::Anim::Pose::Mask* mask = partition ? &partition->GetMask() : ActiveMask();
  // The shared output pose serves as scratch space, so whatever pose it held is overwritten.
  float* pose = PoseBuffer::Output();
  m_pData->GetStillPose(pose, mask);
  // Called for its side effect: the joints about to be posed join the active mask.
  GetMatrices(mask);
  m_pData->SQTToGlobal(pose, m_pMatrices, mask);
}

void Skeleton::GetStillPose(float* pose, const Dornal::Anim::Pose::Mask* mask) {
  if (m_pData) m_pData->GetStillPose(pose, mask ? mask : ActiveMask());
}

void Skeleton::StorePose(float* pose, const Dornal::Anim::Pose::Mask* mask) {
  if (!m_pData) return;
  if (!mask) mask = ActiveMask();
  // The first three floats are joint 0's scale, which reaches the other joints through their
  // parents' matrices. The buffer itself is changed, so storing the same pose twice at scale 2
  // would scale it by 4.
  for (int i = 0; i < 3; ++i) pose[i] *= m_fScale;
  GetMatrices(mask);
  m_pData->SQTToGlobal(pose, m_pMatrices, mask);
}

// Widens the active mask and computes nothing: an added joint's matrix keeps its old contents
// until the next pose is stored. Without an active partition all joints are already covered.
void Skeleton::UpdateMissingBones(const Dornal::Anim::Pose::Mask* requested) {
  if (!m_pActivePartition) return;
  Dornal::Anim::Pose::Mask& active = m_pActivePartition->GetMask();
  const Dornal::Anim::Pose::Mask missing = active.MissingMask(requested);
  if (!missing.Empty()) active |= missing;
}

// The pointer leads into the skeleton's own array and is good until the next Bind or the
// skeleton's destruction.
CMatrix* Skeleton::GetMatrix(int joint) {
  if (!m_pMatrices || joint < 0 || joint >= GetNumJoints()) return nullptr;
  Dornal::Anim::Pose::Mask only;
  only.Bind(m_pData);
  only.Add(joint);
  UpdateMissingBones(&only);
  return &m_pMatrices[joint];
}

CMatrix* Skeleton::GetMatrices(const Dornal::Anim::Pose::Mask* mask) {
  if (!m_pMatrices) return nullptr;
  if (mask) {
    UpdateMissingBones(mask);
  } else if (m_pActivePartition) {
    // A null mask asks for the whole skeleton, so the active partition ends up holding all joints
    // and stays that way until its owner refills it.
    Dornal::Anim::Pose::Mask all;
    all.Bind(m_pData);
    all.SetAll(true);
    UpdateMissingBones(&all);
  }
  return m_pMatrices;
}

void Skeleton::PrepForSkinning() {
  if (!m_pData) return;
  const Dornal::Anim::Pose::Mask* mask = ActiveMask();
  // Joints outside the active mask are not written. The next skeleton prepared overwrites the
  // buffer, so the draw has to come before that.
  m_pData->GlobalToSkin(GetMatrices(mask), g_pSkinningMatrices, mask);
}

}  // namespace Dornal::Character
