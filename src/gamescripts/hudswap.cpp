/*
 * Switches which of two HUD elements is visible when a level object is activated. Activation moves
 * the object from InActive to Active, and that transition's action reads both element names from
 * the object's properties and passes their CRC-32 ids to the active HUD's manager. Deactivation
 * changes the state alone.
 */
#include "gamescripts/hudswap_local.h"

#include "corelib/crc32.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudmanager.h"

namespace {

const BSObjectClassInfo s_hudSwapClass(HudSwap::kClassKey, HudSwapLifeManager, BSObject::TYPE_STATE_MACHINES);

using T = HudSwap;

// A missing name still names an element: the CRC-32 of "".
int ElementId(const char* name) { return int(Qel::CRC32::CalcString(name ? name : "")); }

}  // namespace

const HudSwap::Transition HudSwap::s_transitions_InActive[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Active, T::Action_Activate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// There is no row for kActivate here, so a second activation swaps nothing until kDeactivate has
// brought the object back to InActive.
const HudSwap::Transition HudSwap::s_transitions_Active[] = {
    {ScriptEvent::kDeactivate, nullptr, &s_state_InActive, T::Action_DeActivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const HudSwap::State HudSwap::s_state_InActive = {"InActive", nullptr, s_transitions_InActive,
                                                  nullptr,    nullptr, nullptr};
const HudSwap::State HudSwap::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};

HudSwap::HudSwap(BSObject* object) : LSMContextBase(object, &s_state_InActive) {}

// Without an active HUD the swap is dropped, yet the object still becomes Active. Hiding comes
// last, so if both properties name the same element, it ends up hidden.
void HudSwap::Swap() const {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) return;
  const FlexProp props = ScriptProps(m_pBSObject);
  HudManager& manager = hud->GetHudManager();
  manager.SetObjectVisibility(ElementId(props.GetString(int(kShowKey))), HudManager::HUD_SHOW);
  manager.SetObjectVisibility(ElementId(props.GetString(int(kHideKey))), HudManager::HUD_HIDE);
}

void HudSwap::Action_Activate(Context& c, const IEvent&, const Transition&) { static_cast<HudSwap&>(c).Swap(); }

void HudSwap::Action_DeActivate(Context&, const IEvent&, const Transition&) {}

bool HudSwapLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<HudSwap>(object, classKey, msg, data);
}

int HudSwap_ReferenceClass() { return s_hudSwapClass.m_crc == HudSwap::kClassKey ? 1 : 0; }
