// Holds only what the pad controller, the heads-up display, the player's state machine and the
// triggers that offer actions need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"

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
  static constexpr uint32_t kClearedPriority = 10;
  static constexpr int kNumTypes = 18;

  // The values of a free slot; the position is left as it was.
  void Clear();
  // Copies at most 127 characters; null gives an empty prompt.
  void SetPromptText(const char* text);
  // The HUD art of the kind of action; 0 for a kind outside the table.
  static uint32_t CSAGetIconCRC(int type);

  int32_t m_id = 0;  // 0: none
  // Smaller is more important; only up to kClearedPriority can be chosen.
  uint32_t m_priority = kClearedPriority;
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
  bool m_inFrontOnly = false;
  char m_promptText[kPromptCapacity] = {};
  uint32_t m_key = 0;  // read by whoever carries the action out
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  CVector3 m_direction{0.0f, 1.0f, 0.0f};
  float m_coneAngle = 0.0f;  // radians; 0 tests no cone
  int32_t m_dirty = 0;
};

// The actions offered to one player, by the offerer's id.
class CSAList {
 public:
  static constexpr int kNumSlots = 16;

  // Replaces the entry of the same id in place, else takes the first free slot. False for id 0
  // or a null entry, and when every slot is taken (the entry is dropped).
  bool AddEntry(const CSAEntry& entry);
  // Clears the first entry of the id; false when there is none (id 0 names none).
  bool RemoveEntry(int32_t id);
  void ClearAll();
  // Null for id 0 or an id not offered.
  CSAEntry* FindEntry(int32_t id);
  const CSAEntry* FindEntry(int32_t id) const;
  int GetCount() const { return m_count; }

 private:
  int m_count = 0;
  CSAEntry m_entries[kNumSlots];
};
