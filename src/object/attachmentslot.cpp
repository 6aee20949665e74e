/*
 * Hangs props on skeleton joints and keeps them placed there. HangOnJoint fills a slot and
 * attaches the object, Place then sets its matrix and visibility from the slot on each call, and
 * TakeOffJoint detaches it and hands it back. Slots are looked up by the CRC of the joint name.
 */
#include "object/attachmentslot_local.h"

#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "object/staticobject.h"

CMatrix AttachmentSlot::LocalMatrix() const {
  if (!HasOffset()) return *m_pJointMatrix;
  CMatrix local;
  local.Multiply(m_offset, *m_pJointMatrix);
  return local;
}

void AttachmentSlot::Place() const {
  if (!m_pObject) return;
  if (IsHidden()) {
    m_pObject->StaticObjectSetDrawEnabled(false);
    return;
  }
  if (m_pJointMatrix) m_pObject->SetTMLocalToParent(LocalMatrix());
  m_pObject->StaticObjectSetDrawEnabled(true);
}

int FindAttachmentSlot(std::span<const AttachmentSlot> slots, const char* joint) {
  const uint32_t crc = Qel::CRC32::CalcString(joint);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].m_jointCrc == crc) return int(i);
  }
  return -1;
}

bool HangOnJoint(AttachmentSlot& slot, SceneNode& parent, Dornal::Character::Skeleton& skeleton, CStaticObject& object,
                 const char* joint, int attachPointCrc) {
  slot.m_pObject = &object;
  slot.m_jointCrc = Qel::CRC32::CalcString(joint);
  slot.m_flags &= ~AttachmentSlot::kFlagOffsetValid;
  slot.m_pJointMatrix = skeleton.FindAttachPoint(joint);
  if (!slot.m_pJointMatrix) {
    // The object and CRC were already written above, so the whole slot is reset to read as free
    // again.
    slot = AttachmentSlot{};
    return false;
  }
  object.Attach(parent, InheritFromParent::POSITION_AND_ORIENTATION, *slot.m_pJointMatrix);
  slot.m_flags &= ~AttachmentSlot::kFlagHidden;
  if (attachPointCrc != 0 && object.GetAttachPointMatrix(unsigned(attachPointCrc), slot.m_offset)) {
    slot.m_flags |= AttachmentSlot::kFlagOffsetValid;
    // The inverse is written over m_offset, so its source has to be a separate copy.
    const CMatrix attachPoint = slot.m_offset;
    slot.m_offset.FastInverse(attachPoint);
    object.SetTMLocalToParent(slot.LocalMatrix());
  }
  return true;
}

CStaticObject* TakeOffJoint(AttachmentSlot& slot) {
  CStaticObject* object = slot.m_pObject;
  if (object) object->Detach();
  // The matrix pointer and flags stay behind; HangOnJoint sets them anew.
  slot.m_pObject = nullptr;
  slot.m_jointCrc = 0;
  return object;
}
