/*
 * Keeps a squad's objective points in order of registration and answers the squad's questions from
 * the current one. The current settings come from a registered point or from settings put in place
 * directly; choosing one source clears the other. The getters fall back to fixed defaults when
 * neither is set. Init has to run before points register, or the first objective id cannot match.
 * Changes of the current point raise a flag that stays up until the squad clears it.
 */
#include "ai/objectivecontroller_local.h"

#include "ai/objectivemanager_local.h"
#include "ai/objectivepoint_local.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"

namespace AI {

ObjectiveController::~ObjectiveController() {
  ObjectiveManager::Instance().UnregisterObjectiveController(this);
  // The points are not owned here: they are told to drop their link, not deleted.
  for (int i = 0; i < m_numPoints; ++i) m_points[i]->ForgetController();
}

void ObjectiveController::Init(unsigned firstObjectiveId, unsigned squadId, const char* name) {
  m_firstObjectiveId = firstObjectiveId;
  m_squadId = squadId;
  // Only the pointer is kept, so the string must outlive the controller.
  m_pName = name;
  ObjectiveManager::Instance().RegisterObjectiveController(this, squadId);
}

bool ObjectiveController::RegisterObjPoint(ObjectivePoint* point) {
  if (!point) return false;
  if (m_numPoints >= kMaxPoints) {
    SysPrintMsg("ObjectiveController %s: %d points already, point %08x left out\n", m_pName ? m_pName : "?", kMaxPoints,
                point->GetId());
    return false;
  }
  // Listed before it is made current, because activation looks the point up by its id. Duplicates
  // are not checked: a point registered twice takes two slots, and unregistering clears both.
  m_points[m_numPoints++] = point;
  if (m_firstObjectiveId != 0 && m_firstObjectiveId == point->GetId()) MakeCurrent(point);
  return true;
}

// Closes the gap in place and keeps the order, which decides the winner among equal ids: A, B, C
// without B becomes A, C, null with a count of 2. No successor is chosen for a current point that
// goes.
void ObjectiveController::UnregisterObjPoint(ObjectivePoint* point) {
  int kept = 0;
  for (int i = 0; i < m_numPoints; ++i)
    if (m_points[i] != point) m_points[kept++] = m_points[i];
  for (int i = kept; i < m_numPoints; ++i) m_points[i] = nullptr;
  m_numPoints = kept;
  if (point && m_pCurrent == point) {
    m_pCurrent = nullptr;
    m_changed = true;
  }
}

void ObjectiveController::SetCurrentObjPointByID(unsigned id) {
  for (int i = 0; i < m_numPoints; ++i) {
    if (m_points[i]->GetId() == id) {
      MakeCurrent(m_points[i]);
      return;
    }
  }
}

// The new point's activation asks for its id again, which finds the point just made current (or
// the first of its id, which is then made current): the exchange ends there.
void ObjectiveController::MakeCurrent(ObjectivePoint* point) {
  if (point == m_pCurrent && !m_placed) return;
  ObjectivePoint* previous = m_pCurrent;
  // The fields are settled before either point is told, since activation calls back into this
  // controller. The old point goes off before the new one comes on.
  m_pCurrent = point;
  m_placed.reset();
  m_changed = true;
  if (previous) previous->SetActiveState(false);
  point->SetActiveState(true);
}

void ObjectiveController::SetCurrentPoint(const std::optional<PointSettings>& point) {
  ObjectivePoint* previous = m_pCurrent;
  m_pCurrent = nullptr;
  m_placed = point;
  // Raised even when the same settings, or none again, are put in place.
  m_changed = true;
  if (previous) previous->SetActiveState(false);
}

void ObjectiveController::Update(const CVector3& squadPosition) {
  // Settings put in place directly have no point behind them, so nothing is checked for them.
  if (m_pCurrent) m_pCurrent->Update(squadPosition);
}

bool ObjectiveController::DoesTargetGroupMatch(const FlexPropList* groups) const {
  return !m_pCurrent || m_pCurrent->DoesTargetGroupMatch(groups);
}

const ObjectiveController::PointSettings* ObjectiveController::CurrentSettings() const {
  // The result points into the current point or m_placed, so fetch it again after a change instead
  // of keeping it.
  if (m_pCurrent) return &m_pCurrent->GetSettings();
  return m_placed ? &*m_placed : nullptr;
}

CVector3 ObjectiveController::GetPosition() const {
  if (m_pCurrent) return m_pCurrent->GetPosition();
  // Zero is also a valid position; HasCurrentPoint tells the two cases apart.
  return m_placed ? m_placed->position : CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 ObjectiveController::GetDirectionVector() const {
  if (m_pCurrent) {
    CMatrix rotation;
    m_pCurrent->GetRotationMatrix(rotation);
    // Row 1 is the front axis: an unrotated point gives (0, 1, 0).
    return CVector3(rotation.m[1][0], rotation.m[1][1], rotation.m[1][2]);
  }
  return m_placed ? m_placed->direction : CVector3(0.0f, 0.0f, 0.0f);
}

bool ObjectiveController::GetObjectiveProperty(uint32_t mask) const {
  const PointSettings* s = CurrentSettings();
  // With flags 4, a mask of 6 fails because one bit is missing. A mask of 0 is true for any
  // current point and false without one.
  return s && (s->flags & mask) == mask;
}

float ObjectiveController::GetSquadRadius() const {
  const PointSettings* s = CurrentSettings();
  return s ? s->squadRadius : 0.0f;
}

float ObjectiveController::GetMicroObjectiveThreshold() const {
  const PointSettings* s = CurrentSettings();
  return s ? s->microObjectiveThreshold : 0.0f;
}

float ObjectiveController::GetSquadMaintainDistance() const {
  const PointSettings* s = CurrentSettings();
  // The three distances fall back to -1, not 0, so that no point differs from a distance of zero.
  return s ? s->maintainDistance : -1.0f;
}

float ObjectiveController::GetSquadEngagementDistance() const {
  const PointSettings* s = CurrentSettings();
  return s ? s->engagementDistance : -1.0f;
}

float ObjectiveController::GetSquadBreakingDistance() const {
  const PointSettings* s = CurrentSettings();
  return s ? s->breakingDistance : -1.0f;
}

uint32_t ObjectiveController::GetTacticList() const {
  const PointSettings* s = CurrentSettings();
  return s ? s->tacticList : 0u;
}

int32_t ObjectiveController::GetFormation() const {
  const PointSettings* s = CurrentSettings();
  return s ? s->formation : 0;
}

uint32_t ObjectiveController::GetAILODSetting() const {
  const PointSettings* s = CurrentSettings();
  // The same default as in PointSettings, so a missing point and an unset field read alike.
  return s ? s->aiLODSetting : kDefaultAILODSetting;
}

}  // namespace AI
