#pragma once
// Context-sensitive actions: what an object, a trigger, a mounted gun or the player itself offers
// the player's action button, and the player's list of those offers.

#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/weakptr.h"

class BSObject;
class Player;
class SceneNode;

// A context-sensitive action offered to the player (a door, a mounted gun, a pickup).
class CSAEntry {
 public:
  static constexpr int kPromptCapacity = 128;  // 127 characters and the terminator
  static constexpr uint32_t kClearedPriority = 10;
  static constexpr int kNumTypes = 18;
  // The script events an action's script object hears: the action button's level (held, not
  // held), the focus moving away and the player's death.
  static constexpr int kEventInputHeld = 76;
  static constexpr int kEventInputReleased = 77;
  static constexpr int kEventLostFocus = 78;
  static constexpr int kEventPlayerDied = 79;

  CSAEntry() = default;
  // The offer as given; the untyped pointer and the last flag are not kept. No node yet.
  CSAEntry(int id, unsigned priority, const char* text, unsigned icon, bool showText, bool inFrontOnly, int type,
           void* unused, const CVector3& position, const CVector3& direction, float coneAngle, BSObject* notify,
           bool unusedFlag);
  // A copy watches the same node as its source (both links clear when the node goes).
  CSAEntry(const CSAEntry& other) { *this = other; }
  CSAEntry& operator=(const CSAEntry& other);

  // The action-button level, every frame while the action is in focus. Only the demolition
  // charges listen: event 76 while held, else 77, at the action's script object.
  void UpdatePlayerCSAInput(Player* player, int value);
  // Only the demolition charges hear these (events 78 and 79 at the notify object).
  void NotifyOfLostFocus(Player* player);
  void NotifyOfPlayerDeath(Player* player);

  // The values of a free slot; the position is left as it was.
  void Clear();
  // Copies at most 127 characters; null gives an empty prompt.
  void SetPromptText(const char* text);
  // The HUD art of the kind of action; 0 for a kind outside the table.
  static uint32_t CSAGetIconCRC(int type);
  // The scene node the action concerns (a pickup, a grenade, a soldier); null once it is gone.
  SceneNode* GetNode() const { return m_node.Get(); }
  void SetNode(SceneNode* node) { m_node.Set(node); }
  // Whom the action's script events reach: the notify object, else the offerer's own script
  // object; null for neither.
  BSObject* GetScriptTarget() const;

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
  // The offerer's own script object, which the id stands for: it hears the action's events when
  // there is no notify object. An id is never turned back into an address.
  BSObject* m_pOwner = nullptr;
  uint32_t m_iconCrc = 0;  // the HUD art shown with the prompt
  bool m_showPrompt = false;
  bool m_inFrontOnly = false;
  char m_promptText[kPromptCapacity] = {};
  uint32_t m_key = 0;  // read by whoever carries the action out
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  // With a cone: the axis the cone opens along towards the viewer.
  CVector3 m_direction{0.0f, 1.0f, 0.0f};
  float m_coneAngle = 0.0f;  // radians; 0 tests no cone
  int32_t m_dirty = 0;

 private:
  bool IsDemoCharge() const { return m_type == CSA_DEMO_CHARGE || m_type == CSA_DEMO_CHARGE_DEFUSE; }

  WeakPtr<SceneNode> m_node;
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
  // The best action seen from `from` looking along `forward` (a unit vector): the smallest
  // priority (up to 10), then the one nearer the middle of the view, then the earlier slot.
  // In-front-only actions behind the viewer and cone actions seen from outside their cone are
  // passed over. Null when none qualifies.
  CSAEntry* FindHighestPriorityEntry(const CVector3& from, const CVector3& forward);
  // Mark every entry of the type, then clear those of the type still marked: offers that are
  // renewed in between survive.
  void DirtyAllEntries(int type);
  void RemoveDirtyEntries(int type);
  int GetCount() const { return m_count; }

 private:
  int m_count = 0;
  CSAEntry m_entries[kNumSlots];
};
