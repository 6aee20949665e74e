// Holds only what start-up and the level and frame loops call so far.
#include "scene/motiondata.h"

void MotionData::InitClass() {}
void MotionData::Reset() {}
void MotionData::Shutdown() {}
