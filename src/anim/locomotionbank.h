#pragma once
// The one table of locomotion clips every planner draws on: forward cycles, single steps, pivot
// turns, linear entry and exit turns, entries and exits, by speed, turn direction and angle and
// core pose, each with its aiming variants. Loaded once a level for the soldier skeleton; its walk
// and run cycles fix the walk and run speeds and step lengths.

#include <cstdint>

#include "anim/locomotion_local.h"
#include "anim/locomotiondata_local.h"

namespace Dornal::Character {
class Skeleton;
}

class LocomotionBank {
 public:
  static constexpr int kMaxClipSets = 64;

  // Made on first call, gone at program exit.
  static LocomotionBank& GetInstance();
  // Level end: every clip set goes, and the next level loads the bank again.
  static void Shutdown();
  // The package the clips are sub-states of: CRC-32 of "Locomotion".
  static unsigned int GetPackageCRC() { return 0x83705A32u; }

  virtual ~LocomotionBank() { ClearLocomotionData(); }

  // Fills the bank for the skeleton once; nothing while it is loaded. A clip the package lacks
  // leaves its set out (debug print). Always true.
  bool Load(Dornal::Character::Skeleton* skeleton);
  bool IsLoaded() const { return m_loaded != 0; }
  void ClearLocomotionData();

  // Null when the clip is missing or the table is full.
  LocomotionData* AddLocomotionData(unsigned int clipId, Dornal::Character::Skeleton* skeleton,
                                    LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                                    LOCOMOTION::TURN_DIRECTION direction, LOCOMOTION::TURN_ANGLE angle,
                                    LOCOMOTION::CORE_POSE corePose);
  LocomotionData* AddLocomotionData(unsigned int clipId, Dornal::Character::Skeleton* skeleton,
                                    LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                                    LOCOMOTION::CORE_POSE corePose) {
    return AddLocomotionData(clipId, skeleton, type, speed, LOCOMOTION::Left, LOCOMOTION::TURN_ANGLE_90, corePose);
  }

  // Units per second; 0 for an unknown class (and for every class while no bank is loaded).
  float GetMotionSpeed(LOCOMOTION::MOTION_SPEED speed) const;
  // Run and walk only; 0 for the other classes.
  float GetStepLength(LOCOMOTION::MOTION_SPEED speed) const;
  static bool IsValidLocomotionCorePoseCRC(unsigned int corePose, LOCOMOTION::CORE_POSE kind);

  int GetCount() const { return m_count; }
  LocomotionData* GetLocomotionData(int index) const {
    return index >= 0 && index < m_count ? m_clipSets[index] : nullptr;
  }

  // The first set in table order that matches, or null.
  LocomotionData* SearchLocomotionData(unsigned int clipId) const;
  LocomotionData* SearchForwardMotionData(LOCOMOTION::MOTION_SPEED speed) const;
  LocomotionData* SearchForwardMotionPhaseAdjustData(LOCOMOTION::MOTION_SPEED speed) const;
  LocomotionData* SearchPivotTurnData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::TURN_DIRECTION direction,
                                      LOCOMOTION::TURN_ANGLE angle) const;
  LocomotionData* SearchLinearEntryTurnData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::TURN_DIRECTION direction,
                                            LOCOMOTION::TURN_ANGLE angle, LOCOMOTION::CORE_POSE corePose) const;
  LocomotionData* SearchLinearExitTurnData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::TURN_DIRECTION direction,
                                           LOCOMOTION::TURN_ANGLE angle, LOCOMOTION::CORE_POSE corePose) const;
  LocomotionData* SearchEntryData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::CORE_POSE corePose) const;
  LocomotionData* SearchExitData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::CORE_POSE corePose) const;

 private:
  LocomotionBank() = default;
  LocomotionBank(const LocomotionBank&) = delete;
  LocomotionBank& operator=(const LocomotionBank&) = delete;

  // Matching on the fields a search names; -1 matches anything.
  LocomotionData* Search(LOCOMOTION::LOCOMOTION_TYPE type, int speed, int direction, int angle, int corePose) const;

  int32_t m_loaded = 0;
  int32_t m_count = 0;
  LocomotionData* m_clipSets[kMaxClipSets] = {};
  float m_walkSpeed = 0.0f;
  float m_runSpeed = 0.0f;
  float m_walkStepLength = 0.0f;
  float m_runStepLength = 0.0f;
};
