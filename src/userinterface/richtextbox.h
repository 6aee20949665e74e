#pragma once
// The rich-text box of the HUD. So far it holds the look-up that turns a controller command named
// in rich text ("[>command]") into the HUD art of the button bound to it on pad 0.

#include <cstdint>

namespace hud {

class RichTextBox {
 public:
  // The command is the CRC-32 of its name as the markup writes it; the result is the sprite id
  // of its button icon (a stand-in icon when nothing is bound or the button has no icon).
  static uint32_t LookupCommand(int command);
};

}  // namespace hud
