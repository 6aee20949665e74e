#pragma once
// Bomb timers: a bomb site's or air strike's seconds left as a number on a sprite, and the
// animated bomb timer that flies from the large bomb icon into a bomb timer's place when a bomb
// is planted. Ticks are frames.

#include <cstdint>

#include "corelib/math_vector.h"
#include "userinterface/hudelements.h"
#include "userinterface/spriteobject.h"

class FontObject;

namespace hud {

class HudBombTimer : public SpriteObject {
 public:
  explicit HudBombTimer(int id) : SpriteObject(id) {}

  // The number text (named "<name>_<font>"), under the timer; `sprite` (0: none) as frame 0. 1.
  int CreateTimer(const char* name, const char* font, int size, const CVector3& offset, int sprite);
  // Never below 0.
  void SetNumTicks(float ticks) { m_ticks = ticks > 0.0f ? ticks : 0.0f; }
  float GetNumTicks() const { return m_ticks; }
  void Update(float dt, IAvatarContext* ctx) override;
  // Nothing while no time is left.
  void Draw() override;

  FontObject* GetText() const { return m_text; }
  bool IsShowing() const { return m_showing; }

 private:
  FontObject* m_text = nullptr;
  float m_ticks = 0.0f;
  bool m_showing = false;
};

class AnimatedBombTimer : public AnimatedSpriteObject {
 public:
  explicit AnimatedBombTimer(int id) : AnimatedSpriteObject(id) {}

  // The background in the timer's colour, the foreground in white, then the animated frames.
  void Draw() override;
  // Hides itself and shows the bomb timer it flew to.
  void OnEndAnimation() override;
  void SetBombTimer(HudBombTimer* timer) { m_bombTimer = timer; }
  void SetForeground(const SpriteElement& e) { m_foreground = e; }
  void SetBackground(const SpriteElement& e) { m_background = e; }
  void SetBackgroundTextureSize(int w, int h) {
    m_backgroundWidth = w;
    m_backgroundHeight = h;
  }
  void SetBackgroundOffset(int x, int y) {
    m_backgroundX = x;
    m_backgroundY = y;
  }

 private:
  // Draws `e` moved by (dx, dy) HUD units at the size, in the colour; the object is left as it was.
  void DrawElementAt(const SpriteElement& e, float dx, float dy, float w, float h, CColor colour);

  HudBombTimer* m_bombTimer = nullptr;
  SpriteElement m_foreground;
  SpriteElement m_background;
  int32_t m_backgroundWidth = 0;
  int32_t m_backgroundHeight = 0;
  int32_t m_backgroundX = 0;
  int32_t m_backgroundY = 0;
};

}  // namespace hud
