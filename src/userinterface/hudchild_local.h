#pragma once
// The parts an element makes for itself (texts, sprites, bars) join the active display like any
// layout object and hang under the element.

class HudObject;

namespace hud {

// Parent alignment of a part centred on its element both ways.
inline constexpr int kCentredOnParent = 0x42;

// Registers `child` with the active display (normal mode) and links it under `parent` with the
// alignment. Without an active display the child is destroyed and false returned: the caller
// must then forget it.
bool AdoptChild(HudObject& parent, HudObject* child, int alignFlags);

}  // namespace hud
