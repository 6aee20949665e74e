// Holds only what the render nodes' fades, the game objects and the player need so far.
#pragma once

// A fade in or out over a duration, starting after a fraction of it.
class CObjectFadeManager {
 public:
  enum EState : int { FADE_NONE = 0, FADE_IN = 1, FADE_OUT = 2 };

  void StartFadeIn(float duration, float delay) { Start(FADE_IN, duration, delay); }
  void StartFadeOut(float duration, float delay) { Start(FADE_OUT, duration, delay); }
  // A fade-in ends once the elapsed time passes its duration; a fade-out stays at its end.
  void Update(float dt);
  bool AreFading() const;
  // Past the middle of the part of the fade that follows the delay.
  bool HalfDone() const;
  // The fade ran its whole duration (false before any fade started).
  bool Done() const { return m_duration > 0.0f && m_elapsed > m_duration; }
  // The alpha base when idle; else the fraction of the fade after the delay, rising (in) or
  // falling (out), times the base.
  float FadeValue() const;
  EState GetState() const { return m_state; }
  // The alpha the fade scales, limited to [0, 1].
  void SetAlphaBase(float alpha);
  float GetAlphaBase() const { return m_alphaBase; }

 private:
  void Start(EState state, float duration, float delay);

  EState m_state = FADE_NONE;
  float m_alphaBase = 1.0f;
  float m_elapsed = 0.0f;
  float m_duration = 0.0f;
  float m_delay = 0.0f;  // fraction of the duration
};
