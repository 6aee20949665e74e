// Holds only what the render nodes' fades and the game objects need so far.
#include "gfx/objectfademanager.h"

#include <algorithm>

void CObjectFadeManager::Start(EState state, float duration, float delay) {
  m_state = state;
  m_duration = duration;
  m_delay = delay;
  m_elapsed = 0.0f;
}

void CObjectFadeManager::Update(float dt) {
  m_elapsed += dt;
  if (m_state == FADE_IN && m_elapsed > m_duration) m_state = FADE_NONE;
}

bool CObjectFadeManager::AreFading() const { return m_state != FADE_NONE && m_elapsed > m_delay * m_duration; }

bool CObjectFadeManager::HalfDone() const { return m_elapsed > (m_delay + (1.0f - m_delay) * 0.5f) * m_duration; }

void CObjectFadeManager::SetAlphaBase(float alpha) { m_alphaBase = std::clamp(alpha, 0.0f, 1.0f); }

float CObjectFadeManager::FadeValue() const {
  if (m_state == FADE_NONE) return m_alphaBase;
  const float span = (1.0f - m_delay) * m_duration;
  // A fade with nothing left after its delay is complete at once.
  const float c = span > 0.0f ? std::clamp((m_elapsed - m_delay * m_duration) / span, 0.0f, 1.0f) : 1.0f;
  return m_state == FADE_IN ? c * m_alphaBase : (1.0f - c) * m_alphaBase;
}
