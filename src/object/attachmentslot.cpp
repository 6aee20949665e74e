#include "object/attachmentslot.h"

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
