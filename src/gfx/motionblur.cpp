#include "gfx/motionblur.h"

#include <algorithm>
#include <limits>

#include "gfx/texturebuffer.h"
#include "gfxlib/rendercontext.h"

float MotionBlur::gCurrentAmount = 0.0f;
float MotionBlur::gTransitionTimer = 0.0f;
float MotionBlur::gDeltaAmount = 0.0f;
float MotionBlur::gAmount = 0.0f;
float MotionBlur::gRampIn = 0.0f;
float MotionBlur::gRampOut = 0.0f;
float MotionBlur::gDuration = 0.0f;
int32_t MotionBlur::gState = MotionBlur::STATE_IDLE;

namespace {

// The strongest blend the render context is given: the previous frame never replaces the new one.
constexpr float kMaxAmount = 0.95f;
// The render context always blends from its half-size copy of the frame.
constexpr bool kHalfSizeCopy = true;

// Within 0 to the strongest blend; a step of an instant request over no time (infinity x 0) gives
// no blur rather than NaN.
float ClampToShown(float amount) {
  if (!(amount >= 0.0f)) return 0.0f;
  return std::min(amount, kMaxAmount);
}

}  // namespace

void MotionBlur::ShowAmount(float amount) {
  if (QelGL::RenderContext* context = GCRenderUtil::CurrentScreenContext())
    context->GetScreenExtension().EnableMotionBlur(amount, kHalfSizeCopy);
}

void MotionBlur::SetFrameBlur(float amount, float rampIn, float rampOut, float duration) {
  if (rampIn + rampOut > duration) duration = rampIn + rampOut + 1.0f;
  // The target is kept within what can be shown: a target above it would never be reached, and
  // a timed request would then blur until the next one instead of ramping out.
  amount = std::min(amount, kMaxAmount);
  gAmount = amount;
  gRampIn = rampIn;
  gRampOut = rampOut;
  gDuration = duration;
  gState = STATE_RAMP_IN;
  gCurrentAmount = 0.0f;
  gTransitionTimer = rampIn;
  gDeltaAmount = rampIn != 0.0f ? amount / rampIn : amount;
  if (gDuration != 0.0f || gRampOut != 0.0f) return;
  // An instant request: reached at the next update and held there.
  if (amount == gCurrentAmount) {
    gState = STATE_IDLE;
    gDeltaAmount = 0.0f;
    gTransitionTimer = 0.0f;
  } else {
    gDeltaAmount = rampIn != 0.0f ? (amount - gCurrentAmount) / rampIn : std::numeric_limits<float>::infinity();
  }
}

void MotionBlur::StopFrameBlur() {
  gState = STATE_IDLE;
  gCurrentAmount = 0.0f;
  ShowAmount(0.0f);
}

void MotionBlur::Pause() { ShowAmount(0.0f); }

void MotionBlur::Update(float frames) {
  gCurrentAmount = ClampToShown(gCurrentAmount);
  ShowAmount(gCurrentAmount);
  switch (gState) {
    case STATE_RAMP_IN:
      gCurrentAmount += gDeltaAmount * frames;
      if (gCurrentAmount > gAmount) {
        gCurrentAmount = gAmount;
        gState = STATE_HOLD;
        gTransitionTimer = gDuration;
        gDeltaAmount = 0.0f;
        if (gDuration == 0.0f && gRampOut == 0.0f) gState = STATE_IDLE;
      }
      break;
    case STATE_HOLD:
      gTransitionTimer -= frames;
      if (gTransitionTimer <= 0.0f) {
        gState = STATE_RAMP_OUT;
        gTransitionTimer = gRampOut;
        gDeltaAmount = gRampOut != 0.0f ? -gAmount / gRampOut : -gAmount;
      }
      break;
    case STATE_RAMP_OUT:
      gCurrentAmount += gDeltaAmount * frames;
      if (gCurrentAmount < 0.0f) gState = STATE_IDLE;
      break;
    default:
      break;
  }
}
