#pragma once
// The D-pad menu of multiplayer quick chat: four labels, one per D-pad direction, show the
// current page of the quick-chat tree. A direction opens a page or, on a message, sends it to
// the team with its voice line, flashes the sender's bead on the teammates' compasses and closes
// the menu.

#include "userinterface/commintent_local.h"
#include "userinterface/spriteobject.h"

class FontObject;
class HudManager;

// The D-pad directions of quick chat: direction i stands for slot i of a menu page and for the
// pad's quick-chat command 37 + i.
namespace Direction {
enum Type : int {};
inline constexpr int kNumDirections = 4;
}  // namespace Direction

namespace hud {

class DPadMenu : public SpriteObject {
 public:
  // The layout's label texts of directions 0 to 3.
  static constexpr int kLabelIds[Direction::kNumDirections] = {int(0x9f8a841c), int(0xe3472d52), int(0x462fe7d2),
                                                               int(0xf912f34f)};
  // The white flash of the sender's bead: its length and period in seconds.
  static constexpr float kFlashSeconds = 2.5f;
  static constexpr float kFlashPeriodSeconds = 0.2f;

  explicit DPadMenu(int id) : SpriteObject(id) {}
  ~DPadMenu() override;

  // After the layout was read: the labels and a menu manager at the tree's root; disabled.
  void Initialize(HudManager& manager);
  void Enable();
  // Hidden, and back at the root page.
  void Disable();
  // `used` is true only when the press completed a message (which closes the menu).
  void SendDirectionPressed(Direction::Type direction, IAvatarContext* sender, bool& used);
  // While enabled the labels show the current page's slots.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { SpriteObject::Draw(); }

  bool IsEnabled() const { return m_enabled; }
  CommIntent::Manager* GetMenuManager() const { return m_menu; }
  FontObject* GetLabel(int direction) const;

 private:
  bool m_enabled = false;
  FontObject* m_labels[Direction::kNumDirections] = {};
  CommIntent::Manager* m_menu = nullptr;
};

}  // namespace hud
