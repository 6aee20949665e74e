#pragma once
// A squad's objective controller: the objective points of one squad and the current one, whose
// settings the squad and its members read. The squad reports its position every frame; when it
// stands in the current point's trigger volume the point hands over to the next one.

#include <cstdint>
#include <optional>

#include "corelib/math_vector.h"

struct FlexPropList;

namespace AI {

class ObjectivePoint;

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
  static constexpr int kMaxPoints = 40;

  ObjectiveController() = default;
  // Leaves the objective manager, and its points forget it: neither keeps a controller or a
  // point that went.
  ~ObjectiveController();
  ObjectiveController(const ObjectiveController&) = delete;
  ObjectiveController& operator=(const ObjectiveController&) = delete;

  // Registers with the objective manager under the squad id.
  void Init(unsigned firstObjectiveId, unsigned squadId, const char* name);
  // Appended; the point whose id is the (non-zero) first objective id becomes current. False
  // (debug print) for null or once 40 points are registered.
  bool RegisterObjPoint(ObjectivePoint* point);
  // A point that goes leaves the list; when it was current, the squad has no point.
  void UnregisterObjPoint(ObjectivePoint* point);
  // The first registered point with the id becomes current; with none, the current one stays.
  void SetCurrentObjPointByID(unsigned id);
  // The current point checks whether the squad has reached it.
  void Update(const CVector3& squadPosition);

  // Whether the current objective point accepts a target of these broadcast groups; true
  // without a point.
  bool DoesTargetGroupMatch(const FlexPropList* groups) const;

  bool HasCurrentPoint() const { return m_pCurrent || m_placed; }
  CVector3 GetPosition() const;
  // The front row of the current point's rotation.
  CVector3 GetDirectionVector() const;
  // True when the current point has every bit of the mask.
  bool GetObjectiveProperty(uint32_t mask) const;
  float GetSquadRadius() const;
  float GetMicroObjectiveThreshold() const;
  float GetSquadMaintainDistance() const;
  float GetSquadEngagementDistance() const;
  float GetSquadBreakingDistance() const;
  uint32_t GetTacticList() const;
  int32_t GetFormation() const;
  uint32_t GetAILODSetting() const;

  // Set whenever the current point changes; the squad clears it.
  bool HasObjectiveChanged() const { return m_changed; }
  void ClearObjectiveChanged() { m_changed = false; }

  // Puts in place a current point that no level object stands behind (or none) and marks the
  // change; a registered point that was current is deactivated.
  void SetCurrentPoint(const std::optional<PointSettings>& point);

  // Null while the current point is none or one put in place by SetCurrentPoint.
  ObjectivePoint* GetCurrentObjPoint() const { return m_pCurrent; }
  int GetNumObjPoints() const { return m_numPoints; }
  unsigned GetFirstObjectiveId() const { return m_firstObjectiveId; }
  unsigned GetSquadId() const { return m_squadId; }
  const char* GetName() const { return m_pName; }

 private:
  // The settings the getters answer from; null without a current point.
  const PointSettings* CurrentSettings() const;
  void MakeCurrent(ObjectivePoint* point);

  unsigned m_firstObjectiveId = 0;
  ObjectivePoint* m_pCurrent = nullptr;
  ObjectivePoint* m_points[kMaxPoints] = {};
  int m_numPoints = 0;
  const char* m_pName = nullptr;
  bool m_changed = false;
  unsigned m_squadId = 0;
  std::optional<PointSettings> m_placed;
};

}  // namespace AI
