#pragma once
// The health meter: a vertical bar coloured by the player's health. Below a quarter of full
// health it makes the bar and three more HUD objects blink and plays the low-health sound each
// time they brighten again.

#include <cstdint>

#include "corelib/color.h"
#include "userinterface/hudobject.h"

namespace hud {

class Meter;

inline constexpr CColor GreenHealthColor{32, 128, 32, 255};
inline constexpr CColor YellowHealthColor{253, 204, 132, 255};
inline constexpr CColor RedHealthColor{128, 32, 32, 255};
inline constexpr CColor DeadHealthColor{0, 0, 0, 255};

class HealthMeter : public HudObject {
 public:
  // The objects that blink with the bar; the middle one is the compass centre, whose alpha
  // times the low-health sound.
  static constexpr int kBlinkIds[3] = {int(0x1cf4668e), int(0xb12036bf), int(0x83316c75)};
  static constexpr int kCompassCentreId = int(0xb12036bf);
  static constexpr float kLowRatio = 0.25f;
  static constexpr float kYellowRatio = 0.75f;
  static constexpr float kHintRatio = 0.5f;
  static constexpr float kBlinkPeriod = 40.0f;
  static constexpr int kLowHealthSound = 24;
  static constexpr unsigned kHalfHealthHint = 0xfe8907e1;

  explicit HealthMeter(int id) : HudObject(id) {}

  // The bar, filled at once, under the meter. Without an active display the bar is destroyed.
  void SetMeter(Meter* bar);
  // Nothing at all (not even the base update) until a bar is set.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }
  void UpdateLowHealth(float ratio, IAvatarContext* ctx);

  Meter* GetMeter() const { return m_bar; }
  bool IsLow() const { return m_low; }

 private:
  Meter* m_bar = nullptr;
  bool m_low = false;
  uint8_t m_lastBlinkAlpha = 0;
  bool m_rising = false;
};

}  // namespace hud
