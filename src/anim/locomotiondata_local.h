#pragma once
// One clip set of the locomotion bank: a clip of the "Locomotion" package with what the planners
// need of it, measured once from its root motion when the bank loads (its duration, the distance
// it covers, its legs before and after its corner and the space in which a root position says how
// far through the clip's geometry the character is), and the upper-body variants that aim.

#include <cstdint>
#include <list>

#include "anim/locomotion_local.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

namespace Dornal::Character {
class Skeleton;
}

// Maps normalised (x, y) to B + x (A - B) + y (C - B) on the ground plane.
void SetUpNormalisedToGeneralMappingMatrix(const CVector3& A, const CVector3& B, const CVector3& C, CMatrix& out);

class LocomotionData {
 public:
  // 1 takes the first clip that matches; any other value may pick a random variant.
  enum VARIANTS_MODE : int32_t { VARIANTS_RANDOM = 0, VARIANTS_FIRST = 1 };

  struct GroupAnim {
    LOCOMOTION::AIM_DIRECTION aim;
    unsigned int clipId;
  };

  LocomotionData() { m_normalising.GetSlot(0); }
  virtual ~LocomotionData() = default;
  LocomotionData(const LocomotionData&) = delete;
  LocomotionData& operator=(const LocomotionData&) = delete;

  // Samples the clip's root motion over the skeleton (null: unscaled, no pose stored). False
  // (debug print) when the package has no such clip; the set is then not to be used.
  bool Init(unsigned int clipId, Dornal::Character::Skeleton* skeleton, LOCOMOTION::LOCOMOTION_TYPE type,
            LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::TURN_DIRECTION direction, LOCOMOTION::TURN_ANGLE angle,
            LOCOMOTION::CORE_POSE corePose);

  unsigned int GetClipId() const { return m_clipId; }
  LOCOMOTION::LOCOMOTION_TYPE GetMotionType() const { return m_type; }
  LOCOMOTION::MOTION_SPEED GetSpeedType() const { return m_speed; }
  LOCOMOTION::TURN_DIRECTION GetTurnDirectionType() const { return m_direction; }
  LOCOMOTION::TURN_ANGLE GetTurnAngleType() const { return m_angle; }
  LOCOMOTION::CORE_POSE GetCorePoseType() const { return m_corePose; }
  // Seconds; -1 before Init.
  float GetDuration() const { return m_duration; }
  // The X-Y distance the root covers in one play of the clip.
  float GetDistance() const { return m_distance; }
  // Units per second; 0 for a clip without duration.
  float GetAverageSpeed() const { return m_duration > 0.0f ? m_distance / m_duration : 0.0f; }
  // True: the leg before the corner; false: the leg after it.
  float GetLegLength(bool before) const { return before ? m_legBefore : m_legAfter; }
  const CMatrix& GetNormalisingMatrix() const { return m_normalising; }
  int GetSampleCount() const { return m_sampleCount; }

  // Samples run at 30 a second.
  static float IndexToTime(int i) { return float(i) * 0.033333335f; }
  static int TimeToIndex(float t) { return int(t * 29.999998f + 0.5f); }

  void AddGroupAnim(unsigned int clipId, LOCOMOTION::AIM_DIRECTION aim) { m_groupAnims.push_back({aim, clipId}); }
  const std::list<GroupAnim>& GetGroupAnims() const { return m_groupAnims; }
  // The clip to play for an aim direction; the clip's own when no variant aims that way (0 when
  // the set has no clips at all).
  unsigned int GetControlCRC(LOCOMOTION::AIM_DIRECTION aim, VARIANTS_MODE mode) const;

  void SetStartAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION aim) {
    m_startAim = aim;
    m_startAimSet = 1;
  }
  void SetEndAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION aim) {
    m_endAim = aim;
    m_endAimSet = 1;
  }
  // False when no requirement was set.
  bool GetStartAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION& aim) const;
  bool GetEndAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION& aim) const;

  // (x, y) into the clip's normalised space; z kept.
  void RemapPositionToNormalizedSpace(CVector3& p) const;
  // The clip's progress through its own turn (rotation, a root heading of the clip) applied to the
  // turn from a to b.
  void RemapOrientationToDestinationSpace(float a, float b, float& rotation) const;

  static bool IsATurnAnimation(LOCOMOTION::LOCOMOTION_TYPE type) {
    return type < LOCOMOTION::Move || type > LOCOMOTION::Exit;
  }

 private:
  struct RootSample {
    CVector2 position;
    float rotation;
  };
  void MeasureStraightClip(const RootSample& first, const RootSample& last);
  void MeasureTurnClip(const RootSample& first, const RootSample& last);

  unsigned int m_clipId = 0;
  LOCOMOTION::LOCOMOTION_TYPE m_type = LOCOMOTION::Move;
  LOCOMOTION::MOTION_SPEED m_speed = LOCOMOTION::Run;
  LOCOMOTION::TURN_DIRECTION m_direction = LOCOMOTION::Left;
  LOCOMOTION::TURN_ANGLE m_angle = LOCOMOTION::TURN_ANGLE_90;
  LOCOMOTION::CORE_POSE m_corePose = LOCOMOTION::RUN;
  float m_duration = -1.0f;
  float m_distance = 0.0f;
  float m_legBefore = 0.0f;
  float m_legAfter = 0.0f;
  CMatrix m_normalising;
  float m_headingStart = 0.0f;
  float m_headingEnd = 0.0f;
  std::list<GroupAnim> m_groupAnims;
  LOCOMOTION::AIM_DIRECTION m_startAim = LOCOMOTION::AIM_DIRECTION_NONE;
  int32_t m_startAimSet = 0;
  LOCOMOTION::AIM_DIRECTION m_endAim = LOCOMOTION::AIM_DIRECTION_NONE;
  int32_t m_endAimSet = 0;
  int32_t m_sampleCount = 0;
};
