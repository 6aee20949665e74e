// Holds only what the first-person weapon objects' binding and their tests need so far (the
// mounted-gun, map, inventory and tank-gun scripts).
#include "gamescripts/firstpersonscripts.h"

#include "ai_script/bsobject.h"
#include "gamescripts/grenadescript.h"
#include "gamescripts/scriptclass.h"
#include "player/playerweaponobject.h"
#include "statemachine/event.h"

namespace {

enum : uint32_t { kEventStart = 2, kEventAim = 8, kEventStopAim = 9, kEventSwitchOut = 13, kEventSwitchIn = 14 };

const BSObjectClassInfo s_mmgScriptClass(0x500f4f9a, ScriptObjectLifeManager<MMGScript>, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_mapScriptClass(0x9312a35f, ScriptObjectLifeManager<MapScript>, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_inventoryScriptClass(0xc54cfb0e, ScriptObjectLifeManager<InventoryScript>,
                                               BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_tankMainGunScriptClass(0x89b5775e, ScriptObjectLifeManager<TankMainGunScript>,
                                                 BSObject::TYPE_STATE_MACHINES);

}  // namespace

void FirstPersonScript::HandleEventOrMessage(IEvent& event) {
  const uint32_t id = event.GetUID();
  m_events.push_back(id);
  if (!m_pWeapon) return;
  switch (id) {
    case kEventStart:
    case kEventSwitchIn:
      m_pWeapon->m_ready = 1;
      m_pWeapon->m_switchReady = 1;
      break;
    case kEventSwitchOut:
      m_pWeapon->m_ready = 0;
      break;
    case kEventAim:
      if (m_pWeapon->m_sightType == PlayerWeaponObject::kTelescopicSight) m_pWeapon->m_scopeSettled = 1;
      break;
    case kEventStopAim:
      m_pWeapon->m_scopeSettled = 0;
      break;
    default:
      break;
  }
}

int FirstPersonScripts_ReferenceClasses() {
  const BSObjectClassInfo* classes[] = {&s_mmgScriptClass, &s_mapScriptClass, &s_inventoryScriptClass,
                                        &s_tankMainGunScriptClass};
  return int(sizeof classes / sizeof classes[0]) + WeaponScript_ReferenceClass() + GrenadeScript_ReferenceClass();
}
