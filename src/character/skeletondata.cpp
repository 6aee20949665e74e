/*
 * Restores stored skeleton blocks in place and does the joint mathematics for them. Load checks
 * the header and table sizes, then walks the joint records, turning stored offsets into pointers
 * and restoring each record's channels. A pose then goes through GetStillPose or an animation,
 * SQTToGlobal and GlobalToSkin in that order. The walk refuses a joint whose parent does not come
 * before it, and SQTToGlobal depends on that to finish in one ascending pass.
 */
#include "character/skeletondata.h"

#include <map>
#include <utility>

#include "character/charmath.h"
#include "character/mask.h"
#include "character/posebuffer.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"

namespace Dornal::Character {

namespace {

// Every block restored, by address: a block named by several resources is restored once.
std::map<const void*, SkeletonData*> g_mapData;

// Returns null so that a caller can log and give up in one statement.
SkeletonData* Refuse(const char* reason) {
  SysPrintMsg("SkeletonData: block refused: %s\n", reason);
  return nullptr;
}

void SetRow(CMatrix& m, int row, float x, float y, float z, float w) {
  m.m[row][0] = x, m.m[row][1] = y, m.m[row][2] = z, m.m[row][3] = w;
}

void Transpose(CMatrix& m) {
  // Starting j above the diagonal swaps each pair once; a full loop would swap everything back.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) std::swap(m.m[i][j], m.m[j][i]);
}

}  // namespace

void SkeletonData::Joint::GetSkinMatrix(CMatrix& out) const {
  // The 16 floats are stored row by row: element 6 goes to row 1, column 2.
  for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = m_skin[i];
}

Serialize::In& operator<<(Serialize::In& in, SkeletonData::Joint& joint) {
  ::operator<<(in, joint.m_name);
  // Each channel has to be of the family its use needs: GetStillPose gives the rotation and the
  // translation fixed places in the pose. After a failure the remaining steps are skipped.
  if (in.Ok()) Evaluator::RestoreChannel(in, joint.m_rotation, Evaluator::Family::kRotation);
  if (in.Ok()) Evaluator::RestoreChannel(in, joint.m_translation, Evaluator::Family::kVector);
  return in;
}

// A record already processed is taken as restored; it must then be the record of an earlier
// joint, since anything else in the processed part still holds offsets.
Serialize::In& operator<<(Serialize::In& in, SkeletonData& data) {
  const unsigned count = data.GetJointCount();
  for (unsigned i = 0; i < count && in.Ok(); ++i) {
    Ptr32<SkeletonData::Joint>& slot = data.JointSlot(i);
    const bool fresh = in.serialize_ptr(slot, sizeof(SkeletonData::Joint));
    if (!in.Ok()) break;
    // The pose methods follow these pointers without testing them, so a missing record has to be
    // refused here.
    if (!slot) {
      in.Fail("a joint record is missing");
      break;
    }
    if (fresh) {
      in.start(slot.get(), sizeof(SkeletonData::Joint));
      in << *slot.get();
    } else {
      bool earlier = false;
      // Joints may share one record, so a slot that leads to an already restored record is
      // compared with the slots before it.
      for (unsigned k = 0; k < i && !earlier; ++k) earlier = data.JointSlot(k).get() == slot.get();
      if (!earlier) in.Fail("a joint record lies in the header");
    }
    // Joint 3 may have parent 0, 1 or 2, and joint 0 must have a negative one. That also rules out
    // cycles.
    if (in.Ok() && slot->m_parent >= int32_t(i)) in.Fail("a joint's parent does not come before it");
  }
  return in;
}

SkeletonData* SkeletonData::Load(void* block, int size) {
  // Comes first because a block that has been restored holds pointers where offsets were and must
  // not be walked again. A refused block is found here too, as null.
  if (const auto found = g_mapData.find(block); found != g_mapData.end()) return found->second;
  // The joint count lies in the header, so the size is checked before it is read; the table's size
  // is then checked before any slot is.
  if (!block || size < int(kOffsetsAt)) return Refuse("shorter than its header");
  auto* data = static_cast<SkeletonData*>(block);
  const unsigned count = data->GetJointCount();
  if (count == 0 || count > kMaxJoints) return Refuse("a joint count outside 1 to 80");
  if (Sizing(count) > unsigned(size)) return Refuse("shorter than its joint table");
  Serialize::In in(block, uint32_t(size));
  if (!in.Ok()) return nullptr;
  in.start(block, Sizing(count));
  data->m_refCount = 0;
  in << *data;
  // A refused block is half restored: it is remembered as refused, never walked again.
  if (!in.Ok()) {
    // The refusals further up return before the walk starts and leave no entry, so a later call
    // examines such a block afresh.
    g_mapData.emplace(block, nullptr);
    return nullptr;
  }
  if (!g_mapData.emplace(block, data).second) return nullptr;
  return data;
}

// Forgets the addresses without freeing the blocks. Without this, new data loaded at a reused
// address would be answered with the old entry.
void SkeletonData::Reset() { g_mapData.clear(); }

int SkeletonData::FindJoint(unsigned crc) const {
  for (unsigned joint = 0; joint < GetJointCount(); ++joint)
    if (GetJointCRC(joint) == crc) return int(joint);
  return -1;
}

int SkeletonData::FindJoint(const char* name) const {
  if (!name || !*name) return -1;
  return FindJoint(Qel::CRC32::CalcString(name));
}

// A mask bound to another skeleton may select joints this one lacks: those are skipped.
template <class Visit>
void SkeletonData::ForEachJoint(const Dornal::Anim::Pose::Mask* mask, Visit visit) const {
  const int count = int(GetJointCount());
  if (!mask) {
    for (int joint = 0; joint < count; ++joint) visit(joint);
    return;
  }
  for (int joint : *mask) {
    // Stopping instead of skipping relies on the mask yielding joints in ascending order, as
    // SQTToGlobal does to meet parents first.
    if (joint >= count) break;
    visit(joint);
  }
}

void SkeletonData::GetStillPose(float* pose, const Dornal::Anim::Pose::Mask* mask) const {
  ForEachJoint(mask, [&](int joint) {
    const Joint& record = GetJoint(unsigned(joint));
    float* sqt = pose + PoseBuffer::kFloatsPerJoint * joint;
    // Each joint's part of the pose has scale at 0, rotation at 4 and translation at 8. Joints
    // outside the mask keep what the buffer held.
    sqt[0] = sqt[1] = sqt[2] = sqt[3] = 1.0f;
    static_cast<const Evaluator*>(record.m_rotation.get())->Evaluate(Evaluator::kZero, sqt + 4);
    static_cast<const Evaluator*>(record.m_translation.get())->Evaluate(Evaluator::kZero, sqt + 8);
  });
}

// Joint 0's rotation and translation never reach its matrix: the root's motion moves the
// character's world transform instead.
void SkeletonData::SQTToGlobal(const float* pose, CMatrix* matrices, const Dornal::Anim::Pose::Mask* mask) const {
  // Builds each joint's local matrix and multiplies it by its parent's global one. A parent
  // outside the mask is not rebuilt, so its matrix must already be right from an earlier call.
  ForEachJoint(mask, [&](int joint) {
    const float* sqt = pose + PoseBuffer::kFloatsPerJoint * joint;
    const float sx = sqt[0], sy = sqt[1], sz = sqt[2];
    CMatrix& m = matrices[joint];
    if (joint == 0) {
      SetRow(m, 0, sx, 0.0f, 0.0f, 0.0f);
      SetRow(m, 1, 0.0f, sy, 0.0f, 0.0f);
      SetRow(m, 2, 0.0f, 0.0f, sz, 0.0f);
      SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
    } else {
      const float x = sqt[4], y = sqt[5], z = sqt[6], w = sqt[7];
      const float x2 = 2.0f * x, y2 = 2.0f * y, z2 = 2.0f * z;
      // The rows of the rotation, each multiplied by its own scale factor. The formula needs a
      // unit quaternion and does not normalise. A quarter turn about z has z = w = 0.7071, so w *
      // z2 is 1 and row 0 becomes (0, sx, 0).
      SetRow(m, 0, sx * (1.0f - (y * y2 + z * z2)), sx * (x * y2 + w * z2), sx * (x * z2 - w * y2), 0.0f);
      SetRow(m, 1, sy * (x * y2 - w * z2), sy * (1.0f - (x * x2 + z * z2)), sy * (y * z2 + w * x2), 0.0f);
      SetRow(m, 2, sz * (x * z2 + w * y2), sz * (y * z2 - w * x2), sz * (1.0f - (x * x2 + y * y2)), 0.0f);
      SetRow(m, 3, sqt[8], sqt[9], sqt[10], 1.0f);
    }
    const int parent = GetParent(unsigned(joint));
    // The local matrix is both input and output here, so MatrixMultiply has to allow its result to
    // overlap its last argument.
    if (parent >= 0) Math::MatrixMultiply(&m, &matrices[parent], &m);
  });
}

// Needs global matrices already computed for the same joints, and room in skin up to the highest
// joint visited.
void SkeletonData::GlobalToSkin(const CMatrix* global, CMatrix* skin, const Dornal::Anim::Pose::Mask* mask) const {
  ForEachJoint(mask, [&](int joint) {
    CMatrix skinMatrix;
    GetJoint(unsigned(joint)).GetSkinMatrix(skinMatrix);
    Math::MatrixMultiply(&skin[joint], &global[joint], &skinMatrix);
    // Moves the translation from the last row to the last column, the layout in which the skinning
    // buffer is kept.
    Transpose(skin[joint]);
  });
}

}  // namespace Dornal::Character
