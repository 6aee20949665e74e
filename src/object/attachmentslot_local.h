#pragma once
// A prop hung on a skeleton joint of a character or soldier: the object, the joint's matrix, the
// inverse of the object's own attach point when it has one, the joint's name CRC (0 = free) and
// the hidden and offset-valid bits.

#include <cstdint>
#include <span>

#include "corelib/math_matrix.h"

class CStaticObject;
class SceneNode;
namespace Dornal::Character {
class Skeleton;
}

struct AttachmentSlot {
  static constexpr uint32_t kFlagHidden = 1u << 31;
  static constexpr uint32_t kFlagOffsetValid = 1u << 30;

  CStaticObject* m_pObject = nullptr;
  CMatrix* m_pJointMatrix = nullptr;
  CMatrix m_offset;
  uint32_t m_jointCrc = 0;
  uint32_t m_flags = 0;

  bool IsHidden() const { return (m_flags & kFlagHidden) != 0; }
  bool HasOffset() const { return (m_flags & kFlagOffsetValid) != 0; }
  // The object's matrix below its parent: the joint's, moved by the offset when it is valid.
  CMatrix LocalMatrix() const;
  // A hidden slot's object is not drawn; any other is placed on its joint and drawn.
  void Place() const;
};

// The slot whose joint name is `joint`; -1 when none holds it.
int FindAttachmentSlot(std::span<const AttachmentSlot> slots, const char* joint);
// Hangs the object on the joint below `parent` in a free slot: with an attach point the object's
// mesh has, that point sits on the joint. False, with the slot left free, when the skeleton lacks
// the joint.
bool HangOnJoint(AttachmentSlot& slot, SceneNode& parent, Dornal::Character::Skeleton& skeleton, CStaticObject& object,
                 const char* joint, int attachPointCrc);
// Takes the slot's object off its joint (null when it held none) and frees the slot.
CStaticObject* TakeOffJoint(AttachmentSlot& slot);
