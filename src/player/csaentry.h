// Holds only what the pad controller, the heads-up display and the player's state machine need so
// far.
#pragma once

#include <cstdint>

class BSObject;
class Player;

// A context-sensitive action offered to the player (a door, a mounted gun, a pickup).
class CSAEntry {
 public:
  virtual ~CSAEntry() = default;
  // The use button's level every frame while the action is in focus, so that the action sees
  // how long it is held.
  virtual void UpdatePlayerCSAInput(Player* /*player*/, int /*value*/) {}

  static constexpr int kPromptCapacity = 128;  // 127 characters and the terminator

  int32_t m_id = 0;  // 0: none
  // The kind of action, which decides who carries it out (1-6 and 15: the offering object's
  // script alone).
  enum CSAType : int32_t {
    CSA_MOUNTED_GUN = 7,
    CSA_GEAR_PACK = 8,
    CSA_DROPPED_WEAPON = 9,
    CSA_KICK_GRENADE = 10,
    CSA_DEMO_CHARGE = 11,
    CSA_DEMO_CHARGE_DEFUSE = 12,
    CSA_DOCUMENT = 13,
    CSA_HEAL_ALLY = 14,
    CSA_MEDKIT = 16,
    CSA_CLASS_CHANGE = 17,
  };
  int32_t m_type = 0;
  // The script object that hears the action's script events; null for none.
  BSObject* m_pNotify = nullptr;
  uint32_t m_iconCrc = 0;  // the HUD art shown with the prompt
  bool m_showPrompt = false;
  char m_promptText[kPromptCapacity] = {};
};
