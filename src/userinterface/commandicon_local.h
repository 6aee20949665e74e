#pragma once
// The squad command icons: four order icons registered with the view, active only while the
// player has a squad under combat control. One of them may be the current icon, which the
// element updates, fades and draws itself; nothing in the game chooses one yet, so the four are
// shown by the view like any layout object.

#include "userinterface/hudobject.h"

class SpriteObject;

namespace hud {

// The icons' object ids, which are also their HUD art ids.
inline constexpr unsigned iconPieceNames[4] = {0x8dca8ecf, 0x307c44f8, 0x7d3eb4b0, 0x1f1a3a52};

class CommandIcon : public HudObject {
 public:
  static constexpr int kNumIcons = 4;
  // Alpha a fading current icon loses per second.
  static constexpr float kFadePerSecond = 85.0f;

  explicit CommandIcon(int id) : HudObject(id) {}

  // After the layout set size and colour: the four icons under this element, shown; inactive.
  // Nothing without an active display.
  void Initialize();
  // Checks the squad every frame: active exactly while it has a soldier under combat control.
  void Update(float dt, IAvatarContext* ctx) override;
  // Only the current icon, while active.
  void Draw() override;
  // Shows or hides the current icon only (the display hides it while the player looks through a
  // scope).
  void SetVisibility(bool visible, childrenOption option = CHILDREN_TOO) override;
  void HandleFading(float seconds);

  bool IsActive() const { return m_active; }
  // Null outside 0 to 3 and before Initialize.
  SpriteObject* GetIcon(int i) const { return i >= 0 && i < kNumIcons ? m_icons[i] : nullptr; }

 private:
  SpriteObject* m_current = nullptr;
  SpriteObject* m_icons[kNumIcons] = {};
  float m_fadeAlpha = 0.0f;
  bool m_active = false;
};

}  // namespace hud
