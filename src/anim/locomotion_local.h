#pragma once
// The words every locomotion planner speaks: the kinds of locomotion clip, the speed classes, turn
// directions and angles, the core-pose kinds, the aim directions, and the small record in which a
// soldier's last walk leaves its heading, core pose and aim for the next.

#include <cstdint>

namespace LOCOMOTION {

// The kind of a locomotion clip or plan step. Everything below Move or above Exit is a turn.
enum LOCOMOTION_TYPE : int32_t {
  Turn = 1,             // pivot turn at a path corner while moving
  LinearStart = 2,      // start moving out of a core pose while turning towards the path
  LinearEnd = 3,        // stop into a core pose while turning to the end heading
  Move = 4,             // forward cycle
  MovePhaseAdjust = 5,  // a single step, where the second step of a cycle does not follow
  Entry = 6,            // start moving straight out of a core pose
  Exit = 7,             // stop straight into a core pose
};

// A speed class; LocomotionBank::GetMotionSpeed gives its units per second.
enum MOTION_SPEED : int32_t {
  MOTION_SPEED_0 = 0,  // run x 1.5
  MOTION_SPEED_1 = 1,  // run x 1.2
  MOTION_SPEED_2 = 2,  // run
  MOTION_SPEED_3 = 3,  // walk
  MOTION_SPEED_4 = 4,  // walk x 0.5
  Run = MOTION_SPEED_2,
  Walk = MOTION_SPEED_3,
};

enum TURN_DIRECTION : int32_t { Left = 0, Right = 1 };

// Up to 3 pi / 4, or more.
enum TURN_ANGLE : int32_t { TURN_ANGLE_90 = 0, TURN_ANGLE_180 = 1 };

// The kinds of core pose a walk may start or end in; every other core pose id is of kind NONE.
enum CORE_POSE : int32_t {
  CORE_POSE_0 = 0,  // standing aiming: 21
  CORE_POSE_1 = 1,  // standing alert: 51
  CORE_POSE_2 = 2,  // running: 721, 722
  CORE_POSE_3 = 3,
  STAND_AIM = CORE_POSE_0,
  STAND_ALERT = CORE_POSE_1,
  RUN = CORE_POSE_2,
  CORE_POSE_NONE = CORE_POSE_3,
};

// Where the aim points against the heading.
enum AIM_DIRECTION : int32_t {
  AIM_DIRECTION_NONE = 0,
  AIM_DIRECTION_FORWARD = 1,   // within pi / 4
  AIM_DIRECTION_BACKWARD = 2,  // beyond 3 pi / 4
  AIM_DIRECTION_LEFT = 3,      // pi / 4 to 3 pi / 4 counter-clockwise
  AIM_DIRECTION_RIGHT = 4,     // pi / 4 to 3 pi / 4 clockwise
  // Only asked for: a side or backward aim becomes forward, none and forward stay.
  AIM_DIRECTION_FORWARD_OR_NONE = 5,
};

}  // namespace LOCOMOTION

// What one walk leaves for the next.
class LocomotionPersistantInfo {
 public:
  void SetInfo(float heading, unsigned int corePose, LOCOMOTION::AIM_DIRECTION aim) {
    m_heading = heading;
    m_corePose = corePose;
    m_aim = aim;
    m_valid = 1;
  }
  void GetInfo(float& heading, unsigned int& corePose, LOCOMOTION::AIM_DIRECTION& aim) const {
    heading = m_heading;
    corePose = m_corePose;
    aim = m_aim;
  }
  bool IsInfoValid() const { return m_valid != 0; }

 private:
  float m_heading = 0.0f;
  unsigned int m_corePose = 0;
  LOCOMOTION::AIM_DIRECTION m_aim = LOCOMOTION::AIM_DIRECTION_NONE;
  int32_t m_valid = 0;
};
