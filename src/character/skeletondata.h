#pragma once
// A stored skeleton, used where it was loaded: a big-endian block that names every joint and
// gives its parent, its skin matrix and its still pose, shared by every character bound to it.
//
// Block layout (offsets from the block start, 0 = none):
//   0  reference count (any value; 0 once loaded)     4  class slot (any value; not used)
//   8  joint count n (16 bits)                        10 padding
//   12 n offsets of the joint records, in joint order
// The header is taken to occupy 88 n - 72 bytes; joint records follow, each with its name's
// characters and its still rotation and translation channels after it.

#include <cstdint>

#include "character/evaluator.h"
#include "corelib/math_matrix.h"
#include "system/serialize.h"

namespace Dornal::Anim::Pose {
class Mask;
}

namespace Dornal::Character {

class SkeletonData {
 public:
  // Pose buffers, the skinning buffer and masks hold no more.
  static constexpr unsigned kMaxJoints = 80;

  struct Joint {
    be<float> m_skin[16];  // row-major inverse of the joint's bind-pose global matrix
    Serialize::string m_name;
    be<uint32_t> m_crc;                 // CRC-32 of the name
    be<int32_t> m_parent;               // -1 for none; always below the joint's own index
    Ptr32<Serializable> m_rotation;     // still pose: a rotation channel
    Ptr32<Serializable> m_translation;  // still pose: a vector channel

    void GetSkinMatrix(CMatrix& out) const;
  };
  static_assert(sizeof(Joint) == 88);

  // Restores the block in place, or returns the data restored from the same address before.
  // Null (debug print) for a block that is not a whole skeleton of 1 to 80 joints: an offset
  // outside the block, a parent not below its joint, a channel of an unknown class or the wrong
  // family. A refused block must be dropped: parts of it may be restored already.
  static SkeletonData* Load(void* block, int size);
  // Forgets every block restored; the blocks belong to the level's resources.
  static void Reset();
  // The bytes the header is taken to occupy.
  static uint32_t Sizing(unsigned count) { return 88 * count - 72; }

  unsigned GetJointCount() const { return m_jointCount; }
  const Joint& GetJoint(unsigned joint) const { return *JointSlot(joint).get(); }
  // The lowest joint with that name CRC, or -1.
  int FindJoint(unsigned crc) const;
  // -1 for a null or empty name.
  int FindJoint(const char* name) const;
  int GetParent(unsigned joint) const { return GetJoint(joint).m_parent; }
  unsigned GetJointCRC(unsigned joint) const { return GetJoint(joint).m_crc; }

  // The still pose of the mask's joints (all for null) into an SQT pose buffer.
  void GetStillPose(float* pose, const Dornal::Anim::Pose::Mask* mask) const;
  // Global matrices from the SQT pose of the mask's joints (all for null), parents first; a
  // parent outside the mask contributes the matrix it was last given.
  void SQTToGlobal(const float* pose, CMatrix* matrices, const Dornal::Anim::Pose::Mask* mask) const;
  // Skinning matrices (transposed skin x global) of the mask's joints (all for null).
  void GlobalToSkin(const CMatrix* global, CMatrix* skin, const Dornal::Anim::Pose::Mask* mask) const;

  friend Serialize::In& operator<<(Serialize::In& in, SkeletonData& data);
  friend Serialize::In& operator<<(Serialize::In& in, Joint& joint);

 private:
  Ptr32<Joint>& JointSlot(unsigned joint) {
    return reinterpret_cast<Ptr32<Joint>*>(reinterpret_cast<unsigned char*>(this) + kOffsetsAt)[joint];
  }
  const Ptr32<Joint>& JointSlot(unsigned joint) const {
    return reinterpret_cast<const Ptr32<Joint>*>(reinterpret_cast<const unsigned char*>(this) + kOffsetsAt)[joint];
  }
  template <class Visit>
  void ForEachJoint(const Dornal::Anim::Pose::Mask* mask, Visit visit) const;

  static constexpr unsigned kOffsetsAt = 12;

  be<int32_t> m_refCount;
  unsigned char m_classSlot[4];
  be<uint16_t> m_jointCount;
  be<uint16_t> m_padding;
};
static_assert(sizeof(SkeletonData) == 12);

}  // namespace Dornal::Character
