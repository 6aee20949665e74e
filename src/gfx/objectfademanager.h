// The fade-in / fade-out timer that objects and rigid render nodes embed to appear or disappear
// smoothly: the first part of the duration (delay fraction x duration) holds the starting alpha,
// the rest blends linearly to the other end.
#pragma once

class CObjectFadeManager {
 public:
  enum EState : int { FADE_NONE = 0, FADE_IN = 1, FADE_OUT = 2 };

  // A new start restarts the clock in either direction.
  void StartFadeIn(float duration, float delay) { Start(FADE_IN, duration, delay); }
  void StartFadeOut(float duration, float delay) { Start(FADE_OUT, duration, delay); }
  // Nothing while no fade runs. A fade-in ends once the elapsed time passes its duration; a
  // fade-out stays at its end, fully faded.
  void Update(float seconds);
  // A fade runs and its blend has begun (the delay is over).
  bool AreFading() const;
  // Past the middle of the blend. Like Done, it reads the timer only, so it keeps answering
  // from the last fade's clock once no fade runs.
  bool HalfDone() const;
  // The elapsed time passed the duration (false before any fade started).
  bool Done() const { return m_elapsed > m_duration; }
  // The alpha base when idle; else the blend's progress, rising (in) or falling (out), times the
  // base. A blend of no length jumps at its end.
  float FadeValue() const;
  EState GetState() const { return m_mode; }
  // The alpha the fade scales, limited to [0, 1].
  void SetAlphaBase(float alpha);
  float GetAlphaBase() const { return m_alphaBase; }

 private:
  void Start(EState mode, float duration, float delay);
  // The blend's progress p, 0 to 1.
  float Progress() const;

  EState m_mode = FADE_NONE;
  float m_alphaBase = 1.0f;
  float m_elapsed = 0.0f;   // seconds since the fade started
  float m_duration = 0.0f;  // seconds
  float m_delay = 0.0f;     // fraction of the duration
};
