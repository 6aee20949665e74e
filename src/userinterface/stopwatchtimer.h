#pragma once
// The stopwatch of a player view: a clock face with a sweeping hand and an arc meter. When it
// starts it slides beside the compass; while it runs it ticks every quarter second and plays a
// closing sound once 3.25 s before the end. Its time is in seconds; dt in frames.

#include <cstdint>

#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "userinterface/hudobject.h"

class SpriteObject;

namespace hud {

class Meter;

namespace StopWatchColors {
inline constexpr CColor MeterColor{128, 32, 32, 255};
}

class StopWatchTimer : public HudObject {
 public:
  static constexpr uint32_t kTickSound[2] = {0x0356f236, 0x7ee1bef7};
  static constexpr uint32_t kEndSound = 0xd435be9c;
  static constexpr float kTickSeconds = 0.25f;
  static constexpr float kEndWarningSeconds = 3.25f;
  static constexpr float kDefaultSeconds = 6.0f;

  explicit StopWatchTimer(int id = 0) : HudObject(id) {}

  // The face and the hand, under the stopwatch; the hand scaled as the face is.
  void CreateSprites(unsigned int face, unsigned int hand);
  // The bar (in practice an arc meter), under the stopwatch, full at once.
  void SetMeter(Meter* meter);
  // Seconds of 0 or less mean 6. Stopped, back in its layout place.
  void SetupStopWatchTimer(const CVector3& soundPosition, float seconds);
  void SetStopWatchTime(float seconds, bool run) {
    m_time = seconds;
    m_running = run;
  }
  void SetTimerVisibility(bool visible);
  // From the layout: the slide beside the compass (ANIMATE) and the ticking (SOUND).
  void SetSlides(bool slides) { m_slides = slides; }
  void SetTicks(bool ticks) { m_ticks = ticks; }
  void SetTimerOffset(const CVector3& offset) { m_timerOffset = offset; }

  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override;

  float GetTime() const { return m_time; }
  bool IsRunning() const { return m_running; }
  bool IsFinished() const { return m_finished; }
  float GetSlide() const { return m_slide; }
  float GetDegreesPerSecond() const { return m_degreesPerSecond; }
  const CVector3& GetSoundPosition() const { return m_soundPosition; }
  Meter* GetMeter() const { return m_meter; }
  SpriteObject* GetFace() const { return m_face; }
  SpriteObject* GetHand() const { return m_hand; }

 protected:
  // Heard at the sound position.
  virtual void PlayTickSound(unsigned int alias);

 private:
  void UpdateStopWatchTimer(float dt);
  void HandleStopWatchTicks(float dt);
  void UpdateStopWatchAppearance();
  void PlaceSlid();

  Meter* m_meter = nullptr;
  SpriteObject* m_face = nullptr;
  SpriteObject* m_hand = nullptr;
  CVector3 m_soundPosition{0.0f, 0.0f, 0.0f};
  CVector3 m_slideTarget{0.0f, 0.0f, 0.0f};
  CVector3 m_timerOffset{0.0f, 0.0f, 0.0f};
  float m_slide = 0.0f;
  float m_time = 0.0f;
  float m_degreesPerSecond = 360.0f / kDefaultSeconds;
  float m_tickCountdown = 0.0f;
  bool m_running = false;
  int32_t m_tickParity = 0;
  bool m_finished = false;
  bool m_slides = true;
  bool m_ticks = true;
  // Without the compass's bead parent there is nowhere to slide to.
  bool m_hasSlideTarget = false;
};

}  // namespace hud
