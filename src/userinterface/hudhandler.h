#pragma once
// The reader of the HUD art and layout files: the handler of their root element <HUD>. Art
// elements fill the shared sprite registry; colour elements set the multiplayer colours; object
// elements build HUD objects into the active heads-up display (CHeadsUpDisplay::ms_pActiveHUD).
// Its two callbacks are declared with the other game-data handlers (loading/xml/xmlgamecallbacks.h).

#include "loading/xml/xmlgamecallbacks.h"

namespace hud {
class AnimatedSpriteObject;
class DemoChargeMeter;
class HealthMeter;
class OverheatMeter;
class RallyMeter;
class SpriteAnimation;
}  // namespace hud

namespace Xml::HudHandler {

// Key of the root element, CRC-32 of "HUD".
inline constexpr unsigned kRootKey = 0x37B529F2;

// The type of the group element open, 0 outside any group.
extern int m_curHUDType;
// The element of that kind open, null outside it.
extern hud::AnimatedSpriteObject* m_pCurAnimSprite;
extern hud::SpriteAnimation* m_pCurSpriteAnimation;
extern hud::HealthMeter* m_pCurHealthMeter;
extern hud::OverheatMeter* m_pCurOverheatMeter;
extern hud::RallyMeter* m_pCurRallyMeter;
extern hud::DemoChargeMeter* m_pCurDemoChargeMeter;

// The alignment flag word of an element: screen flags (HudObject::SCREEN_*) when linkText is
// empty, parent flags (HudObject::PARENT_*) otherwise. Per axis the first token of ALIGNMENT in
// priority order counts; the boolean attributes add their flags on top.
int GetAlignFlags(const char** atts, const char* linkText);

}  // namespace Xml::HudHandler
