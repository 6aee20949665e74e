#pragma once
// The three message lines of a player view: the newest entries of the view's text messages, one
// font object each, stacked 20 units apart under the element.

#include "userinterface/hudobject.h"

class TextMessageHandler;

namespace hud {

class HudTextDisplay : public HudObject {
 public:
  static constexpr int kNumLines = 3;
  static constexpr float kLineSpacing = 20.0f;

  explicit HudTextDisplay(int id) : HudObject(id) {}

  // Makes the lines in the active display (nothing, with a debug print, without one), placed at
  // the top centre of the view with the offset.
  void Init(const char* font, int size, const CVector3& offset);
  // Line i shows the (i + 1)-th newest message: its text while active, "" once inactive; a line
  // without a message keeps what it showed.
  void Update(float dt, IAvatarContext* avatar) override;
  void Draw() override { HudObject::Draw(); }

  // Null before Init or outside 0 to 2.
  FontObject* GetLine(int i) const { return i >= 0 && i < kNumLines ? m_lines[i] : nullptr; }

 private:
  // The handler of the avatar's view, or of the shared display when there is no avatar; null
  // when neither exists.
  static const TextMessageHandler* MessageSource(IAvatarContext* avatar);

  FontObject* m_lines[kNumLines] = {};
};

}  // namespace hud
