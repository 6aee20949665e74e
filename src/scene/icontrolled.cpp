/*
 * Evaluates the stick response curve and manages the owned controller list of an IControlled.
 * Controllers fill the array from the front without gaps, and the slots past the count are null.
 * Adding, inheriting and unlinking keep that layout, which the update passes and the destructor
 * rely on when they walk just the first m_numControllers slots.
 */
#include "scene/icontrolled.h"

#include <algorithm>
#include <iterator>

#include "corelib/sysprint.h"

void IControlContext::CBezierCurve::Initialize(const CVector2& p0, const CVector2& p1, const CVector2& p2,
                                               const CVector2& p3, const CVector2& p4) {
  m_points[0] = p0;
  m_points[1] = p1;
  m_points[2] = p2;
  m_points[3] = p3;
  m_points[4] = p4;
}

CVector2 IControlContext::CBezierCurve::StepCurve(float t) const {
  CVector2 p[5];
  std::copy(std::begin(m_points), std::end(m_points), p);
  // Four levels of interpolation between neighbours leave the curve's point in p[0].
  for (int level = 4; level > 0; --level) {
    // Ascending order matters: p[i] is overwritten while p[i + 1] still holds the previous level's
    // value.
    for (int i = 0; i < level; ++i) p[i].Lerp(p[i + 1], p[i], t);
  }
  if (p[0].y < 0.0f) p[0].y = 0.0f;
  return p[0];
}

IControlled::~IControlled() {
  for (int i = 0; i < m_numControllers; ++i) delete m_controllers[i];
}

void IControlled::AddController(IControlContext* controller) {
  if (!controller) return;
  const auto end = m_controllers + m_numControllers;
  // A controller listed twice would be deleted twice by the destructor. Testing this before the
  // full check also keeps a re-added controller from being destroyed when the list is full.
  if (std::find(m_controllers, end, controller) != end) return;
  if (m_numControllers == kMaxControllers) {
    SysPrintMsg("IControlled::AddController: already holding %d controllers, the new one is dropped\n",
                kMaxControllers);
    delete controller;
    return;
  }
  m_controllers[m_numControllers++] = controller;
}

void IControlled::RemoveController(IControlContext* controller) {
  const auto end = m_controllers + m_numControllers;
  const auto found = std::find(m_controllers, end, controller);
  if (!controller || found == end) return;
  Unlink(int(found - m_controllers));
  delete controller;
}

void IControlled::InheritControllers(IControlled* other) {
  if (!other || other == this) return;
  int moved = 0;
  // With 3 held here and 2 in `other`, one moves and one stays.
  while (moved < other->m_numControllers && m_numControllers < kMaxControllers)
    m_controllers[m_numControllers++] = other->m_controllers[moved++];
  if (moved < other->m_numControllers)
    SysPrintMsg("IControlled::InheritControllers: no room for %d controllers, they stay\n",
                other->m_numControllers - moved);
  // What did not move goes to the front of the other list, in its order.
  std::copy(other->m_controllers + moved, other->m_controllers + other->m_numControllers, other->m_controllers);
  other->m_numControllers -= moved;
  // Clears the slots whose controllers now belong to this owner or were shifted forward.
  std::fill(other->m_controllers + other->m_numControllers, other->m_controllers + kMaxControllers, nullptr);
}

IControlContext* IControlled::GetController(int index) const {
  return index >= 0 && index < m_numControllers ? m_controllers[index] : nullptr;
}

void IControlled::PreUpdateControllers(float dt) {
  const int count = m_numControllers;
  // A callback may add or remove controllers, which can shift the indices, so a changed count ends
  // the pass: if the second of three removes itself, the third waits for the next pass.
  for (int i = 0; i < count && m_numControllers == count; ++i) m_controllers[i]->PreUpdate(this, dt);
}

void IControlled::PostUpdateControllers() {
  const int count = m_numControllers;
  for (int i = 0; i < count && m_numControllers == count; ++i) m_controllers[i]->PostUpdate(this);
}

void IControlled::Unlink(int index) {
  // Shifts the later entries down by one: removing index 1 of 4 moves 2 and 3 to 1 and 2, and slot
  // 3 becomes null.
  std::copy(m_controllers + index + 1, m_controllers + m_numControllers, m_controllers + index);
  m_controllers[--m_numControllers] = nullptr;
}
