#pragma once
// The HUD timer of a player view: in multiplayer it shows the avatar's countdown as minutes and
// seconds; in single player it drives the view's stopwatch with it.

#include <cstdint>

#include "corelib/math_vector.h"
#include "userinterface/hudobject.h"

class FontObject;
class SpriteObject;

namespace hud {

class HudTimer : public HudObject {
 public:
  static constexpr int kTextId = int(0xe7ebffa0);

  explicit HudTimer(int id) : HudObject(id) {}

  // The text, under the timer; 1.
  int CreateTimer(const char* font, const CVector3& offset, int size);
  // The background joins the display under the timer first; the timer owns it from here.
  int CreateTimerWithBackground(const char* font, const CVector3& offset, int size, SpriteObject* background);
  void Update(float dt, IAvatarContext* avatar) override;
  void Draw() override { HudObject::Draw(); }

  FontObject* GetText() const { return m_text; }
  int GetMinutes() const { return m_minutes; }
  int GetSeconds() const { return m_seconds; }
  bool IsRunning() const { return m_running; }

 private:
  void ShowCountdown(float seconds);
  void DriveStopWatch(float seconds, IAvatarContext* avatar);

  FontObject* m_text = nullptr;
  int32_t m_minutes = 0;
  int32_t m_seconds = 0;
  bool m_running = true;
};

}  // namespace hud
