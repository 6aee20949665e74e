// Holds only what the squads and the targeting of squad members ask so far: the controller never
// has objective points of its own; a test may put the current point's settings in place.
#pragma once

#include <cstdint>
#include <optional>

#include "corelib/math_vector.h"

struct FlexPropList;

namespace AI {

// The objective points a squad walks through.
class ObjectiveController {
 public:
  // The settings of the current point that the squad reads.
  struct PointSettings {
    CVector3 position{0.0f, 0.0f, 0.0f};
    CVector3 direction{0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    float squadRadius = 0.0f;
    float microObjectiveThreshold = 0.0f;
    float maintainDistance = -1.0f;
    float engagementDistance = -1.0f;
    float breakingDistance = -1.0f;
    uint32_t tacticList = 0;
    int32_t formation = 0;
    uint32_t aiLODSetting = kDefaultAILODSetting;
  };
  static constexpr uint32_t kDefaultAILODSetting = 0x6E5D84F9;

  void Init(unsigned firstObjectiveId, unsigned squadId, const char* name) {
    m_firstObjectiveId = firstObjectiveId;
    m_squadId = squadId;
    m_pName = name;
  }
  // Reaching points is not built: the squad's position changes nothing.
  void Update(const CVector3& /*squadPosition*/) {}

  // Whether the current objective point accepts a target of these broadcast groups.
  bool DoesTargetGroupMatch(const FlexPropList* /*groups*/) const { return true; }

  bool HasCurrentPoint() const { return m_current.has_value(); }
  CVector3 GetPosition() const { return m_current ? m_current->position : CVector3(0.0f, 0.0f, 0.0f); }
  CVector3 GetDirectionVector() const { return m_current ? m_current->direction : CVector3(0.0f, 0.0f, 0.0f); }
  // True when the current point has every bit of the mask.
  bool GetObjectiveProperty(uint32_t mask) const { return m_current && (m_current->flags & mask) == mask; }
  float GetSquadRadius() const { return m_current ? m_current->squadRadius : 0.0f; }
  float GetMicroObjectiveThreshold() const { return m_current ? m_current->microObjectiveThreshold : 0.0f; }
  float GetSquadMaintainDistance() const { return m_current ? m_current->maintainDistance : -1.0f; }
  float GetSquadEngagementDistance() const { return m_current ? m_current->engagementDistance : -1.0f; }
  float GetSquadBreakingDistance() const { return m_current ? m_current->breakingDistance : -1.0f; }
  uint32_t GetTacticList() const { return m_current ? m_current->tacticList : 0u; }
  int32_t GetFormation() const { return m_current ? m_current->formation : 0; }
  uint32_t GetAILODSetting() const { return m_current ? m_current->aiLODSetting : kDefaultAILODSetting; }

  // Set whenever the current point changes; the squad clears it.
  bool HasObjectiveChanged() const { return m_changed; }
  void ClearObjectiveChanged() { m_changed = false; }

  // Puts a current point in place (or none) and marks the change.
  void SetCurrentPoint(const std::optional<PointSettings>& point) {
    m_current = point;
    m_changed = true;
  }

  unsigned GetFirstObjectiveId() const { return m_firstObjectiveId; }
  unsigned GetSquadId() const { return m_squadId; }
  const char* GetName() const { return m_pName; }

 private:
  std::optional<PointSettings> m_current;
  unsigned m_firstObjectiveId = 0;
  unsigned m_squadId = 0;
  const char* m_pName = nullptr;
  bool m_changed = false;
};

}  // namespace AI
