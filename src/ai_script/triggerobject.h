#pragma once
// Trigger objects: one per property record of the level, in record order (trigger object i and
// property record i describe the same placed object), each with the live behaviour object made
// for it, if any.

#include <cstdint>

#include "ai_script/flexprop.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class BSObject;

// Key of a level object's broadcast-group list (also its categories).
inline constexpr uint32_t kBroadcastGroupsKey = 0xac016bc1;

class TriggerObject {
 public:
  static constexpr uint32_t kFlagCreated = 0x40000000;
  static constexpr int kMaxTriggers = 2000;

  void Reset();

  const char* GetName() const { return m_prop.GetName(); }
  void GetPosition(CVector3& out) const { m_prop.GetPosition(out); }
  void GetMatrix(CMatrix& out) const { m_prop.GetMatrix(out); }
  // The placement with its position set to zero.
  void GetRotationMatrix(CMatrix& out) const;
  const FlexPropList* GetList(uint32_t key) const { return m_prop.GetList(int(key)); }
  const FlexPropList* GetList(const char* fieldName) const;
  bool HasField(uint32_t key) const { return m_prop.IsFieldValid(int(key)); }
  const char* GetTheClassName() const { return m_prop.GetTheClassName(); }

  // The field as a 32-bit key: a text gives its CRC-32, a file name the CRC of its base name,
  // anything else the stored value (0 when absent).
  uint32_t GetEnum(uint32_t key) const;
  uint32_t GetCRC(uint32_t key) const { return GetEnum(key); }
  uint32_t GetCRC(const char* fieldName) const;
  uint32_t GetCRCString(uint32_t key) const;

  // The script class field's text when it is a text, else the property class name.
  const char* GetScript() const;
  // The property class name when the script class field is a text, else null.
  const char* GetChildScript() const;
  uint32_t GetChildType() const;
  uint32_t GetNativeBindingType() const;
  static bool IsValidClassName(const char* name) { return name && name[0]; }

  bool IsPlayerSpawnPoint() const;
  bool IsBasicTrigger() const;
  bool IsBlitzkriegTrigger() const;
  bool IsFlagSpawnPoint() const;
  bool IsMPObject() const;
  bool IsInCategory(uint32_t key) const { return GetList(kBroadcastGroupsKey)->Contains(int(key)); }

  const FlexProp& GetFlexProp() const { return m_prop; }
  BSObject* GetBSObject() const { return m_pBSObject; }

  // Sends event 81 (save now) to every trigger object's behaviour object, in array order.
  static void Save();

  uint32_t m_flags = 0;
  BSObject* m_pBSObject = nullptr;
  FlexProp m_prop;
};

extern TriggerObject g_pTriggerObjects[TriggerObject::kMaxTriggers];

int GetNumTriggers();
// Both null when there are none.
TriggerObject* GetTriggersBegin();
TriggerObject* GetTriggersEnd();
// Entry i (0 to count - 1); null when there are none or i is outside.
TriggerObject* GetTrigger(int i);

// One trigger object per property record (at most 2000; more are left out with a debug print),
// and their behaviour objects. Run after the property block loads and on a level restart.
void InitializeTriggers();
// Resets every trigger object, releases the start-up store and forgets the player starts.
void ShutdownAllTriggers();

// CRC-32 of the last path component without its extension ("a/b.c/d" -> "d"); 0 for "".
uint32_t GetBaseNameCRC(const char* path);
void GetEulerDirectionFromTrigger(const TriggerObject* trigger, float& x, float& y, float& z);
