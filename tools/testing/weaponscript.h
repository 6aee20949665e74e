#pragma once
// A first-person weapon object's behaviour script for suites that drive the weapon through the
// player: the firearms' script made by its class's create callback over a level object of the
// suite's own, bound to the weapon as the weapon's binding binds it. It keeps the ids of the
// events that reach it. Keep it alive while the weapon may hear events.

#include <cstdint>
#include <vector>

#include "ai_script/bsobject.h"
#include "gamescripts/firstpersonscripts.h"
#include "gamescripts/scriptclass.h"
#include "player/playerweaponobject.h"

namespace testing_support {

class WeaponScriptFor {
 public:
  explicit WeaponScriptFor(PlayerWeaponObject& weapon, PlayerArms* arms = nullptr) : m_weapon(weapon) {
    m_object.m_pStateMachines = &m_machines;
    m_object.m_type = BSObject::TYPE_STATE_MACHINES;
    ScriptObjectLifeManager<WeaponScript>(&m_object, kWeaponScriptKey, BSOBJECT_CREATE, nullptr);
    Script().SetOwners(&weapon, arms);
    weapon.SetScript(&m_object);
  }
  ~WeaponScriptFor() {
    if (m_weapon.GetScriptObject() == &m_object) m_weapon.SetScript(nullptr);
    ScriptObjectLifeManager<WeaponScript>(&m_object, kWeaponScriptKey, BSOBJECT_DESTROY, nullptr);
  }
  WeaponScriptFor(const WeaponScriptFor&) = delete;
  WeaponScriptFor& operator=(const WeaponScriptFor&) = delete;

  WeaponScript& Script() { return *static_cast<WeaponScript*>(m_machines.GetStateMachine(0)); }
  std::vector<int> Events() {
    const std::vector<uint32_t>& ids = Script().GetEvents();
    return std::vector<int>(ids.begin(), ids.end());
  }
  BSObject& Object() { return m_object; }

 private:
  static constexpr uint32_t kWeaponScriptKey = 0xa49e450d;
  PlayerWeaponObject& m_weapon;
  StateMachines m_machines{"WeaponScript"};
  BSObject m_object;
};

}  // namespace testing_support
