// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#include "gfx/motionblur.h"

void MotionBlur::Update(float /*dt*/) {}
void MotionBlur::Pause() {}
void MotionBlur::StopFrameBlur() {}
void MotionBlur::SetFrameBlur(float /*strength*/, float /*rampIn*/, float /*rampOut*/, float /*hold*/) {}
