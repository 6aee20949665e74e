#pragma once
// Dump objects: pickups lying in the world (weapons, ammunition, health) dropped by soldiers or
// thrown out by scripts. Each holds a static object (with its optional physics body, contact
// listener and pickup phantom), an optional smart object as its look, and a copy of its pickup
// record, in one fixed container kept in age order so the oldest can be given up when the static
// objects run out.

#include <cstdint>

#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "object/pickupinfo.h"
#include "physics/collisioninstance.h"
#include "platform/physkit/hkentity.h"
#include "scene/weakptr.h"

class CHKDumpObjCListener;
class CStaticObject;
class hkRigidBody;
namespace SmartObject {
class Instance;
}

inline constexpr float g_fDumpObjectCollisionRadius = 0.25f;
// Sent to a pickup's notify object when the pickup goes.
inline constexpr uint32_t kEventPickupGone = 0x806fa3e2;
// Sent to a pickup's notify object, just before it goes, when a player takes it (only then).
inline constexpr uint32_t kEventPickupTaken = 0xE360809F;
// The smart-object definition that shows weapon drops, and the state key that marks its state 0
// as the ammunition look.
inline constexpr uint32_t kSOBWeaponDrop = 0x9b6ee3f6;
inline constexpr uint32_t kSOBAmmoFirstStateKey = 0xbe927287;

class DumpObject {
 public:
  static constexpr uint32_t kFlagPersistent = 1u << 31;  // never given up to make room
  static constexpr uint32_t kFlagInUse = 1u << 30;
  static constexpr uint32_t kFlagTouched = 1u << 29;      // kept for the player's pickup code
  static constexpr uint32_t kFlagTouchedLast = 1u << 28;  // kFlagTouched at the last record
  static constexpr uint32_t kFlagAxisItem = 1u << 27;     // dropped by an axis soldier

  // The weapon drop's smart-object states: the look of the weapon, and of its ammunition (shown
  // to a player who already carries the weapon). Set at each container reset.
  static int s_SOB_weapon_state_index;
  static int s_SOB_ammo_state_index;

  // Plays the drop's impact sound: weapon drops only, above 1.0 speed.
  void CollisionListenerCallback(int sound, float speed, const CVector3& position);

  CStaticObject* m_pStaticObject = nullptr;  // null while the slot is free
  // The drop's look, when it has one. Watched: it clears itself should the look be destroyed
  // first.
  SmartObject::Instance* GetSmartObject() const { return m_smartObject.Get(); }
  WeakPtr<SmartObject::Instance> m_smartObject;
  PickupInfo m_pickup;
  uint32_t m_flags = 0;
  // Frames the drop lies before it goes (the gear packs' 15 s), set by its creator after
  // CreateDumpObject; 0 lies until taken.
  float m_lifetime = 0.0f;
  BSGO_Dummy m_carrier;
  BSObject m_behaviour;
  CHKDumpObjCListener* m_pListener = nullptr;
  DumpObject* m_pPrev = nullptr;  // older
  DumpObject* m_pNext = nullptr;  // newer
};

// Calls the dump object once for the first contact point added after each contact-process
// callback.
class CHKDumpObjCListener : public hkCollisionListener {
 public:
  CHKDumpObjCListener(hkRigidBody* body, DumpObject* dump);
  ~CHKDumpObjCListener() override;
  void contactPointAddedCallback(hkContactPointAddedEvent& event) override;
  void contactProcessCallback(hkContactProcessEvent& event) override;
  void contactPointRemovedCallback() {}

 private:
  hkRigidBody* m_pBody;
  DumpObject* m_pDump;
  bool m_bPlayed = false;
};

class CDumpObjectContainer {
 public:
  static constexpr int kDefaultSize = 25;

  // Makes the array when there is none (size from the level data, 25 when that is 0), clears
  // every slot, empties the age list and takes the weapon drop's state indices from its
  // smart-object definition. False (debug print) when the array cannot be had.
  bool Reset();
  // Frees the array (level end).
  void Release();

  void AddDumpObject(DumpObject* dump);
  // Unlinks it, gives up its embedded parts and frees its slot.
  void DeleteDumpObject(DumpObject* dump);
  // Searches from the oldest; null when no dump object shows that static object.
  DumpObject* GetDumpObject(const CStaticObject* object) const;
  // The first slot not in use, now marked in use; null when all are.
  DumpObject* GetAvailableObject();
  void FreeDumpObject(DumpObject* dump);
  // Gives up the oldest dump object that is not persistent; false when there is none.
  bool DeleteOldest();
  // A weapon drop whose smart object has two states or more shows its ammunition when its weapon
  // is either of the two, else its weapon; other drops are left as they are.
  void UpdateWeaponAmmoSOB(DumpObject* dump, unsigned weaponA, unsigned weaponB);
  // With refresh set, re-chooses every weapon drop's look (UpdateWeaponAmmoSOB); clears every
  // drop's kFlagTouched.
  void UpdateDumpObjectFlags(bool refresh, unsigned weaponA, unsigned weaponB);
  void RecordLastCollisionState();
  DumpObject* GetFirstDumpObject() const { return m_pOldest; }
  int GetNumInUse() const { return m_nInUse; }
  int GetSize() const { return m_nSize; }

 private:
  void Unlink(DumpObject* dump);

  DumpObject* m_pArray = nullptr;
  int m_nSize = 0;
  DumpObject* m_pNewest = nullptr;
  DumpObject* m_pOldest = nullptr;
  int m_nInUse = 0;
};

extern CDumpObjectContainer g_DumpObjectContainer;

// The dump object or null: difficulty 3 keeps dump types 1 and 2, a full container, or no static
// object to be had (even after giving up the oldest). Every caller passes false for `spare`,
// which changes nothing.
DumpObject* CreateDumpObject(const CMatrix& placement, int staticObjectDef, bool persistent, bool physical,
                             BSObject* notify, int value, EPowerupType type, bool spare, CVector3* impulse,
                             bool pickupVolume, int smartObjectState);
// Copies the pickup of the dump object that shows the static object, or zeros.
void HitDumpObject(CStaticObject* object, PickupInfo* out);
void MarkDumpObjectForDestruction(DumpObject* dump);
void MarkDumpObjectForDestruction(CStaticObject* object);
// Frees the static object's volumes, deletes its dump object and hands it back to its factory.
void DestroyDumpObject(CStaticObject* object);
// Called by the static object factory when it runs out.
void DestroyOldestDumpObject();
void SetupPhysKitBodyParams(unsigned, Physics::StaticObject::CollisionInstance::Attributes& attributes);
