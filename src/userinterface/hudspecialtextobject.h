// Holds only what the gag actions and the multiplayer round need so far.
#pragma once

#include <string>

#include "userinterface/hudobject.h"

namespace hud {

enum EIconTranslation : int { ICON_NONE = 0 };

// A text shown over the player's view for a while (mission complete, mission failed...).
class HudSpecialTextObject : public HudObject {
 public:
  explicit HudSpecialTextObject(int id = 0) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

  // Shows the text (and a second line when given) for `seconds`. A null text clears it.
  void SetDisplayMsg(const char* text, const char* text2, unsigned flags, float seconds, EIconTranslation icon,
                     HudObject* owner);
  const std::string& GetText() const { return m_text; }
  float GetTime() const { return m_seconds; }

 private:
  std::string m_text;
  std::string m_text2;
  float m_seconds = 0.0f;
};

}  // namespace hud
