/*
 * Registers a part that an element made for itself and links it under that element, or destroys it
 * when no display is active.
 */
#include "userinterface/hudchild_local.h"

#include "corelib/sysprint.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudobject.h"

namespace hud {

bool AdoptChild(HudObject& parent, HudObject* child, int alignFlags) {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) {
    SysPrintMsg("HUD: no heads-up display for the part 0x%x of 0x%x\n", unsigned(child->GetId()),
                unsigned(parent.GetId()));
    delete child;
    return false;
  }
  hud->AddHudObject(child, HudManager::HUD_MODE_NORMAL);
  // Link takes ids, not pointers, so the child is registered with the display first.
  hud->GetHudManager().Link(parent.GetId(), child->GetId(), alignFlags, 0);
  return true;
}

}  // namespace hud
