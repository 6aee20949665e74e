// Holds only what start-up, the level loop, smart-object definitions, skinned drawing and the hit
// boxes call so far.
#include "character/skeleton.h"

#include "corelib/bytereader.h"
#include "corelib/crc32.h"

namespace Dornal::Character {

namespace {

// Stored skeleton block: joint count at 8, then one block offset per joint record.
constexpr size_t kJointCountAt = 8;
constexpr size_t kJointOffsetsAt = 12;
constexpr size_t kJointRecordSize = 88;
constexpr size_t kJointNameAt = 64;
constexpr size_t kJointCrcAt = 72;
// The pose buffers and the skinning buffer hold no more joints than this.
constexpr unsigned kMaxJoints = 80;

struct StoredJoint {
  CMatrix bindPose;
  uint32_t crc = 0;
};

// Joints are found by their stored name CRC; the name itself must still lie in the block.
// The bind pose is the inverse of the stored skin matrix; a singular one leaves the identity.
bool ReadStoredJoint(const corelib::ByteReader& block, size_t recordAt, StoredJoint& out) {
  corelib::ByteReader record = block.Sub(recordAt, kJointRecordSize);
  CMatrix skin;
  for (auto& row : skin.m)
    for (float& f : row) f = record.F32BE();
  record.Seek(kJointNameAt);
  const uint32_t nameAt = record.U32BE();
  const uint32_t nameLength = record.U32BE();
  record.Seek(kJointCrcAt);
  out.crc = record.U32BE();
  if (!record.Ok()) return false;
  std::span<const uint8_t> name;
  if (!block.SubSpan(nameAt, nameLength, name)) return false;
  out.bindPose.GetSlot(0);
  out.bindPose.Inverse(skin);
  return true;
}

}  // namespace

void Skeleton::Startup() {}
void Skeleton::Shutdown() {}

// The joints are not read yet: the data is handed on as it lies in the asset.
SkeletonData* Skeleton::Load(void* data, int size) {
  if (!data || size <= 0) return nullptr;
  return static_cast<SkeletonData*>(data);
}

void Skeleton::Clear() {
  m_pData = nullptr;
  m_crcs.clear();
  m_joints.clear();
}

bool Skeleton::Bind(const SkeletonData* data, int size) {
  Clear();
  if (!data) return true;
  if (size <= 0) return false;
  const corelib::ByteReader block(data, size_t(size));
  corelib::ByteReader header = block.Sub(kJointCountAt, 2);
  const unsigned count = header.U16BE();
  if (!header.Ok() || count == 0 || count > kMaxJoints) return false;
  corelib::ByteReader offsets = block.Sub(kJointOffsetsAt, 4 * size_t(count));
  std::vector<StoredJoint> joints(count);
  for (StoredJoint& joint : joints) {
    const uint32_t recordAt = offsets.U32BE();
    if (!offsets.Ok() || !ReadStoredJoint(block, recordAt, joint)) return false;
  }
  for (const StoredJoint& joint : joints) {
    m_crcs.push_back(joint.crc);
    m_joints.push_back(joint.bindPose);
  }
  m_pData = data;
  return true;
}

int Skeleton::AddJoint(const char* name, const CMatrix& matrix) {
  m_crcs.push_back(Qel::CRC32::CalcString(name ? name : ""));
  m_joints.push_back(matrix);
  return int(m_joints.size()) - 1;
}

void Skeleton::SetMatrix(int joint, const CMatrix& matrix) {
  if (joint >= 0 && joint < GetNumJoints()) m_joints[size_t(joint)] = matrix;
}

const CMatrix* Skeleton::GetMatrix(int bone) const {
  if (bone < 0 || bone >= GetNumJoints()) return nullptr;
  return &m_joints[size_t(bone)];
}

int Skeleton::FindJoint(unsigned crc) const {
  for (size_t i = 0; i < m_crcs.size(); ++i)
    if (m_crcs[i] == crc) return int(i);
  return -1;
}

int Skeleton::FindJoint(const char* name) const {
  if (!name || !*name) return -1;
  return FindJoint(unsigned(Qel::CRC32::CalcString(name)));
}

const CMatrix* Skeleton::GetMatrices(const void* /*mask*/) const {
  return m_joints.empty() ? nullptr : m_joints.data();
}

}  // namespace Dornal::Character
