// Holds only what start-up, the level and frame loops, the gag actions and the multiplayer
// round call so far.
#include "input/inputmanager.h"

#include "corelib/pad.h"
#include "platform/pad/pad.h"

KEYMAP g_keymap = {0xffff, 0};
CInputManager g_inputMgr;

namespace {
// Every digital button and the start button.
constexpr uint32_t kAnyButton = 0x1f7f;
constexpr float kSecondsPerFrame = 1.0f / 59.94f;

bool ValidPad(int pad) { return pad >= 0 && pad < CInputManager::kNumPads; }
}  // namespace

void CInputManager::Init() {}
void CInputManager::SetKeymap(int /*pad*/, KEYMAP* /*keymap*/) {}

void CInputManager::Update(float dt) {
  PAD_update();
  for (int pad = 0; pad < kNumPads; ++pad) {
    Feedback& f = m_feedback[pad];
    if (f.left <= 0.0f) continue;
    f.left -= dt * kSecondsPerFrame;
    if (f.left > 0.0f) continue;
    f.left = 0.0f;
    PADControlMotor(pad, PAD_MOTOR_STOP);
  }
}

void CInputManager::Reset() {}

void CInputManager::SetBlockVibrations(bool block, int pad) {
  if (ValidPad(pad)) m_blocked[pad] = block;
}

void CInputManager::SetFeedback(int pad, int motorSet, int motor, float strength, float seconds) {
  if (!ValidPad(pad)) return;
  Feedback& f = m_feedback[pad];
  f = Feedback{motorSet, motor, strength, seconds, 0.0f};
  const bool rumble = strength > 0.0f && seconds > 0.0f && !m_blocked[pad];
  if (rumble) f.left = seconds;
  PADControlMotor(pad, rumble ? PAD_MOTOR_RUMBLE : PAD_MOTOR_STOP);
}

const CInputManager::Feedback* CInputManager::GetFeedback(int pad) const {
  return ValidPad(pad) ? &m_feedback[pad] : nullptr;
}

bool CInputManager::GetInputAnyDevice() { return PAD_scan(kAnyButton) != 0; }
bool CInputManager::IsReady(int pad) { return PAD_active(pad) != 0; }
void CInputManager::Unload() {}
