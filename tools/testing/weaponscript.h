#pragma once
// A first-person weapon object's behaviour script for suites that drive the weapon through the
// player: the firearms' script made by its class's create callback over a level object of the
// suite's own, bound to the weapon as the weapon's binding binds it. The level object's holder
// keeps the ids of the events handed to the script. Keep it alive while the weapon may hear
// events.

#include <cstdint>
#include <vector>

#include "ai_script/bsobject.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/weaponscript.h"
#include "player/playerweaponobject.h"

namespace testing_support {

class WeaponScriptFor {
 public:
  explicit WeaponScriptFor(PlayerWeaponObject& weapon, PlayerArms* arms = nullptr) : m_weapon(weapon) {
    m_object.m_pStateMachines = &m_machines;
    m_object.m_type = BSObject::TYPE_STATE_MACHINES;
    WeaponScriptManager(&m_object, WeaponScript::kClassKey, BSOBJECT_CREATE, nullptr);
    Script().SetOwners(&weapon, arms);
    weapon.SetScript(&m_object);
  }
  ~WeaponScriptFor() {
    if (m_weapon.GetScriptObject() == &m_object) m_weapon.SetScript(nullptr);
    WeaponScriptManager(&m_object, WeaponScript::kClassKey, BSOBJECT_DESTROY, nullptr);
  }
  WeaponScriptFor(const WeaponScriptFor&) = delete;
  WeaponScriptFor& operator=(const WeaponScriptFor&) = delete;

  WeaponScript& Script() { return *static_cast<WeaponScript*>(m_machines.GetStateMachine(0)); }
  const std::vector<int>& Events() const { return m_machines.m_events; }
  BSObject& Object() { return m_object; }

 private:
  // Notes each event on its way to the script.
  class RecordingMachines : public StateMachines {
   public:
    RecordingMachines() : StateMachines("WeaponScript") {}
    bool TriggerEvent(uint32_t id, void* data, BSObject* other, BSObject* self) override {
      m_events.push_back(int(id));
      return StateMachines::TriggerEvent(id, data, other, self);
    }
    std::vector<int> m_events;
  };

  PlayerWeaponObject& m_weapon;
  RecordingMachines m_machines;
  BSObject m_object;
};

}  // namespace testing_support
