// Holds only what the interpreter and its tests call so far.
#pragma once
// VyxCIH: the script value of a placed character (a clip-instance holder, type indices 12 to
// 19 by kind). It is collected, never queued on the release vector, and made with a GC-root
// count of 1. Sprites and movies own a member table whose __proto__ link is the MovieClip
// prototype; the other kinds have none.

#include <cstdint>

#include "uimovie/qelstring.h"
#include "uimovie/vyxvalue.h"

class VyxNativeHash;
struct VyxCharacter;

class VyxCIH : public VyxValueGC {
 public:
  // Removal states of holderFlags bits 12-13.
  enum RemovalState : int { kLive = 0, kZombie = 1, kRemoved = 2 };

  // A live holder of kind `type` (12-19) under `parent` (counted; null for a level root).
  VyxCIH(VyxVirtualFunctionTable_Indices type, VyxCIH* parent, const char* name);
  ~VyxCIH() override;

  // A zombie keeps its last reference: the zombie vector holds it.
  void Release() override;
  VyxNativeHash* GetNativeHashVirtual() override { return isUndefined() ? nullptr : m_members; }
  bool ContainsNativeHashVirtual() override { return GetNativeHashVirtual() != nullptr; }
  bool getHasClass() override { return (m_holderFlags & kHasClassBit) != 0; }
  void setHasClass(int hasClass) override;
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  // The holder value behind `v`, or null when `v` is not a holder.
  static VyxCIH* FromValue(VyxValue* v);

  VyxCIH* getParent() const { return m_parent; }
  const QelStringC& getName() const { return m_name; }
  // The nearest defined movie (18) or bare holder (19) from this holder up; null when none.
  VyxCIH* getRootAnimation();

  // The character record its character instance shows; null when the clip has no character
  // instance (it was unloaded).
  VyxCharacter* getCharacter() const { return m_character; }
  void setCharacter(VyxCharacter* character) { m_character = character; }

  int getRemovalState() const { return (m_holderFlags >> kRemovalShift) & 3; }
  void setRemovalState(int state);
  unsigned getZombieCount() const { return m_zombieCount; }
  void incZombieCount() { ++m_zombieCount; }
  void decZombieCount() {
    if (m_zombieCount) --m_zombieCount;
  }

  // A member of this clip changed: the event-method bindings of its instance follow it (they
  // come with the character instances).
  void updateObjectMethods(const QelStringC* name, int removing);

 private:
  static constexpr int kRemovalShift = 12;
  static constexpr uint16_t kRemovalMask = 3u << kRemovalShift;
  static constexpr uint16_t kHasClassBit = 1u << 14;

  QelStringC m_name;
  VyxCIH* m_parent;
  VyxNativeHash* m_members = nullptr;
  VyxCharacter* m_character = nullptr;
  uint16_t m_zombieCount = 0;
  uint16_t m_holderFlags = 0;
};
