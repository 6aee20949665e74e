/*
 * Advances a time value, in motion frames, through one key-framed motion and samples position and
 * rotation at it. SetMotion comes first, since it rewinds the time and takes the playing rate from
 * the motion. Play then moves time on and applies the mode's rule at the ends; the getters only
 * read, so they show whatever time the last Play or Stop left.
 */
#include "object/motiondataplayer_local.h"

#include "scene/motiondata.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"

MotionDataPlayer::MotionDataPlayer() {
  m_pivot.GetSlot(0);
  m_pivotInverse.GetSlot(0);
}

void MotionDataPlayer::SetMotion(MotionData* motion) {
  m_pMotion = motion;
  // Needs the new motion in place, because Stop derives the rate from it.
  Stop();
  m_pivot.GetSlot(0);
  m_pivotInverse.GetSlot(0);
  if (!HasPivot()) return;
  m_pMotion->GetPivotRotation().GetMatrix(m_pivot);
  m_pivot.SetPos(m_pMotion->GetPivotPosition());
  // A pivot whose stored rotation is degenerate has no inverse; it then stays the identity.
  m_pivotInverse.Inverse(m_pivot);
}

void MotionDataPlayer::SetMotion(MotionData* motion, int mode, int method, IEventReceiver* receiver) {
  SetMotion(motion);
  SetMode(Mode(mode));
  SetMethod(Method(method));
  SetEventReceiver(receiver);
}

// A motion with 4 ticks per frame gives 0.25, so 8 ticks of Play move time on by 2 frames.
float MotionDataPlayer::FramesPerTick() const { return m_pMotion ? 1.0f / float(m_pMotion->GetTicksPerFrame()) : 1.0f; }

float MotionDataPlayer::NumFrames() const { return m_pMotion ? float(m_pMotion->GetNumFrames()) : 0.0f; }

void MotionDataPlayer::Stop() {
  m_time = 0.0f;
  m_rate = FramesPerTick();
}

IEventReceiver* MotionDataPlayer::SetEventReceiver(IEventReceiver* receiver) {
  IEventReceiver* previous = m_pReceiver;
  m_pReceiver = receiver;
  return previous;
}

void MotionDataPlayer::Play(float ticks) {
  if (!m_pMotion) return;
  m_time += m_rate * ticks;
  const float frames = NumFrames();
  switch (m_mode) {
    case kModeLoop:
      // Landing exactly on the last frame shows it; only going past it wraps.
      if (m_time > frames) {
        // Sent before the wrap, so a receiver that reads the time still sees it past the end. With
        // 30 frames, a time of 30.5 then becomes 0.5.
        SendEvent(kEventWrapped);
        m_time -= frames;
      }
      break;
    case kModePingPong:
      // The overshoot is kept: the next steps run back from where time went.
      if (m_time > frames) {
        SendEvent(kEventTurnedAtEnd);
        m_rate = -FramesPerTick();
      } else if (m_time < 0.0f) {
        SendEvent(kEventTurnedAtStart);
        m_rate = FramesPerTick();
      }
      break;
    default:
      // Time is not clamped, so the end is told on every later call too.
      if (m_time >= frames) SendEvent(kEventEndReached);
      break;
  }
}

// The mode test matters because a looping motion can rest exactly on its last frame without being
// finished.
bool MotionDataPlayer::IsAtEnd() const { return m_pMotion && m_mode == kModeOnce && m_time >= NumFrames(); }

int MotionDataPlayer::GetOrigin() const { return m_pMotion && m_pMotion->GetMotionRelative() ? 1 : 0; }

CVector3 MotionDataPlayer::GetPosition() const {
  if (!m_pMotion) return CVector3(0.0f, 0.0f, 0.0f);
  if (m_method == kMethodCatmullRom) return m_pMotion->GetPositionCatmullRom(m_time);
  return m_pMotion->GetPositionLinear(m_time);
}

CQuaternion MotionDataPlayer::GetRotation() const {
  if (!m_pMotion) return CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  return m_pMotion->GetRotationSlerp(m_time);
}

void MotionDataPlayer::GetTransform(CMatrix& out) const {
  GetRotation().GetMatrix(out);
  out.SetPos(GetPosition());
}

bool MotionDataPlayer::HasPivot() const { return m_pMotion && m_pMotion->HasPivot(); }

void MotionDataPlayer::SendEvent(Event event) {
  if (!m_pReceiver) return;
  // The event lives on the stack, so a receiver may use it only during the call.
  SimpleEvent e(event);
  m_pReceiver->HandleEventOrMessage(e);
}
