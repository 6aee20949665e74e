// Holds only what start-up and the level and frame loops call so far.
#include "gfx/motionblur.h"

void MotionBlur::Update(float /*dt*/) {}
void MotionBlur::Pause() {}
void MotionBlur::StopFrameBlur() {}
