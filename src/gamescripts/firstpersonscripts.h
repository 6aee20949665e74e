// Holds only what the first-person weapon objects' binding and their tests need so far (the
// mounted-gun, map, inventory and tank-gun scripts; the firearms' and the grenade's scripts are
// whole).
#pragma once

#include <cstdint>
#include <vector>

#include "gamescripts/grenadescript.h"
#include "gamescripts/weaponscript.h"
#include "statemachine/eventreceiver.h"

class BSObject;
class PlayerArms;
class PlayerWeaponObject;

// What the behaviour scripts of the first-person weapons share until their state tables are
// built: the owners the binding gives them, the ids of the events that reach them, and the
// weapon's ready flags, raised when the weapon is started or switched in (events 2 and 14) and
// lowered when it is switched out (13); a scoped weapon's scope settles on aiming (8) and
// unsettles on the end of it (9).
class FirstPersonScript : public IEventReceiver {
 public:
  explicit FirstPersonScript(BSObject* object) : m_pBSObject(object) {}
  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) {
    m_pWeapon = weapon;
    m_pArms = arms;
  }
  PlayerWeaponObject* GetWeaponObject() const { return m_pWeapon; }
  PlayerArms* GetArms() const { return m_pArms; }
  void HandleEventOrMessage(IEvent& event) override;
  BSObject* GetBSObject() const override { return m_pBSObject; }
  const std::vector<uint32_t>& GetEvents() const { return m_events; }

 private:
  BSObject* m_pBSObject;
  PlayerWeaponObject* m_pWeapon = nullptr;
  PlayerArms* m_pArms = nullptr;
  std::vector<uint32_t> m_events;
};

// "MMGScript", 0x500f4f9a: the mounted machine gun.
class MMGScript : public FirstPersonScript {
 public:
  using FirstPersonScript::FirstPersonScript;
};
// "MapScript", 0x9312a35f: the map in the player's hands.
class MapScript : public FirstPersonScript {
 public:
  using FirstPersonScript::FirstPersonScript;
};
// "InventoryScript", 0xc54cfb0e: carried items used with the fire control.
class InventoryScript : public FirstPersonScript {
 public:
  using FirstPersonScript::FirstPersonScript;
};
// "TankMainGunScript", 0x89b5775e: the main gun of a tank the player commands.
class TankMainGunScript : public FirstPersonScript {
 public:
  using FirstPersonScript::FirstPersonScript;
};

// Keeps the classes' records in the program; returns how many there are.
int FirstPersonScripts_ReferenceClasses();
