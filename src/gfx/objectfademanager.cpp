/*
 * Derives a fading object's alpha from a restartable clock: callers start a fade, advance it with
 * Update, and FadeValue computes the alpha afresh from the elapsed time at each call.
 */
#include "gfx/objectfademanager.h"

#include <algorithm>

void CObjectFadeManager::Start(EState mode, float duration, float delay) {
  m_mode = mode;
  m_duration = duration;
  m_delay = delay;
  m_elapsed = 0.0f;
}

void CObjectFadeManager::Update(float seconds) {
  if (m_mode == FADE_NONE) return;
  m_elapsed += seconds;
  // A fade-out must keep its mode here: idle would make FadeValue return the full base and the
  // object would reappear.
  if (m_mode == FADE_IN && m_elapsed > m_duration) m_mode = FADE_NONE;
}

bool CObjectFadeManager::AreFading() const { return m_mode != FADE_NONE && m_elapsed > m_delay * m_duration; }

bool CObjectFadeManager::HalfDone() const { return m_elapsed > (m_delay + (1.0f - m_delay) * 0.5f) * m_duration; }

void CObjectFadeManager::SetAlphaBase(float alpha) { m_alphaBase = std::clamp(alpha, 0.0f, 1.0f); }

float CObjectFadeManager::Progress() const {
  const float start = m_delay * m_duration;
  if (m_elapsed <= start) return 0.0f;
  // Duration 2 and delay 0.25 give a start of 0.5 and a length of 1.5, so 1.25 seconds elapsed
  // yields 0.5.
  const float length = (1.0f - m_delay) * m_duration;
  // A blend of no length is complete the moment the clock passes its start.
  if (!(length > 0.0f)) return 1.0f;
  return std::clamp((m_elapsed - start) / length, 0.0f, 1.0f);
}

float CObjectFadeManager::FadeValue() const {
  if (m_mode == FADE_NONE) return m_alphaBase;
  const float p = Progress();
  return m_mode == FADE_IN ? p * m_alphaBase : (1.0f - p) * m_alphaBase;
}
