// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#include "gfx/motionblur.h"

bool MotionBlur::s_frameBlur = false;

void MotionBlur::Update(float /*dt*/) {}
void MotionBlur::Pause() {}
void MotionBlur::StopFrameBlur() { s_frameBlur = false; }
void MotionBlur::SetFrameBlur(float /*strength*/, float /*rampIn*/, float /*rampOut*/, float /*hold*/) {
  s_frameBlur = true;
}
