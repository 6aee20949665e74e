// Holds only what the gag actions and the multiplayer round need so far.
#include "userinterface/hudspecialtextobject.h"

namespace hud {

void HudSpecialTextObject::SetDisplayMsg(const char* text, const char* text2, unsigned /*flags*/, float seconds,
                                         EIconTranslation /*icon*/, HudObject* /*owner*/) {
  m_text = text ? text : "";
  m_text2 = text2 ? text2 : "";
  m_seconds = text ? seconds : 0.0f;
}

}  // namespace hud
