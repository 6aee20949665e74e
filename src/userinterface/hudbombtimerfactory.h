#pragma once
// Builds a view's air-strike timers and its animated bomb timer, and flies the animated timer
// into a bomb timer's place. One per view, made by each Initialize; it owns the flight.

#include <cstdint>

#include "userinterface/spriteelement_local.h"

class CHeadsUpDisplay;

namespace hud {

class AnimatedBombTimer;
class HudBombTimer;
class SpriteAnimation;

class HudBombTimerFactory {
 public:
  static constexpr int kMaxElements = 18;
  static constexpr int kAnimatedBombTimerId = int(0x5e532d44);
  static constexpr unsigned kFlightId = 0x8c3f0f01;

  HudBombTimerFactory() = default;
  ~HudBombTimerFactory();
  HudBombTimerFactory(const HudBombTimerFactory&) = delete;
  HudBombTimerFactory& operator=(const HudBombTimerFactory&) = delete;

  // Frame 0 is the last of the factory's elements (none: no frame).
  HudBombTimer* CreateBombTimer(int id);
  // Foreground the first element, background the last; `frames` is the flight's length.
  AnimatedBombTimer* CreateAnimatedBombTimer(int id, int frames);
  // Nothing without the view's animated bomb timer, its large bomb icon or a timer.
  void AnimateBombTimer(CHeadsUpDisplay* view, HudBombTimer* timer);

  // False when the list is full.
  bool AddElement(const SpriteElement& element);
  void SetBackground(int width, int height, int x, int y);
  int GetAnimationLength() const { return m_animationLength; }

 private:
  SpriteElement m_elements[kMaxElements];
  int32_t m_numElements = 0;
  int32_t m_animationLength = 0;
  int32_t m_backgroundWidth = 0;
  int32_t m_backgroundHeight = 0;
  int32_t m_backgroundX = 0;
  int32_t m_backgroundY = 0;
  SpriteAnimation* m_flight = nullptr;
};

}  // namespace hud
