// Holds only what start-up, the level and frame loops and smart-object definitions call so far.
#include "scene/motiondata.h"

#include <deque>

namespace {

// The level's motions; a deque keeps their addresses fixed as it grows.
std::deque<MotionData>& LevelMotions() {
  static std::deque<MotionData> s_motions;
  return s_motions;
}

}  // namespace

void MotionData::InitClass() {}
void MotionData::Reset() {}
void MotionData::Shutdown() { LevelMotions().clear(); }

MotionData* MotionData::CreateMotionData(unsigned char* data) {
  if (!data) return nullptr;
  MotionData& motion = LevelMotions().emplace_back();
  motion.m_data = data;
  return &motion;
}
