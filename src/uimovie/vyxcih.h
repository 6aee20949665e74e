// Holds only what the interpreter, the linker and their tests call so far.
#pragma once
// VyxCIH: the script value of a placed character (a clip-instance holder, type indices 12 to
// 19 by kind). It is collected, never queued on the release vector, and made with a GC-root
// count of 1. Sprites and movies own a member table whose __proto__ link is the MovieClip
// prototype; the other kinds have none.

#include <cstdint>

#include "uimovie/qelstring.h"
#include "uimovie/vyxvalue.h"

class VyxNativeHash;
class VyxCharacterInst;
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
  // The character instance the holder owns; null when it has none.
  VyxCharacterInst* getInstance() const { return m_instance; }
  // Takes ownership of `instance` (the holder must have none) and shows its character.
  void setInstance(VyxCharacterInst* instance);
  // A kind change (12-19); sprites and movies get their member table.
  void setType(VyxVirtualFunctionTable_Indices type);
  int getDepth() const { return m_depth; }
  void setDepth(int depth) { m_depth = depth; }
  // Moves the holder under `parent` (counted; null for a level root).
  void setParent(VyxCIH* parent);

  // Empties the holder: its instance is destroyed, or, for a movie other than level 0's that
  // scripts still use, the holder becomes a zombie on the zombie vector and keeps it. Nothing
  // for a zombie or an undefined holder.
  void ClearCIH(bool runUnload);
  // Advances a defined sprite or movie by one frame.
  void tick();

  int getRemovalState() const { return (m_holderFlags >> kRemovalShift) & 3; }
  void setRemovalState(int state);
  unsigned getZombieCount() const { return m_zombieCount; }
  void incZombieCount() { ++m_zombieCount; }
  // The zombies nobody uses any more go when a count reaches 0.
  void decZombieCount();
  // Destroys the character instance (the holder's GC-root count becomes 0).
  void DestroyInstance();

  // A member of this clip changed: the event-method bindings of its instance follow it (they
  // come with the character instances).
  void updateObjectMethods(const QelStringC* name, int removing);

 private:
  // The zombie test of emptying: true when the holder went onto the zombie vector.
  bool BecomesZombie();

  static constexpr int kRemovalShift = 12;
  static constexpr uint16_t kRemovalMask = 3u << kRemovalShift;
  static constexpr uint16_t kHasClassBit = 1u << 14;

  QelStringC m_name;
  VyxCIH* m_parent;
  VyxNativeHash* m_members = nullptr;
  VyxCharacter* m_character = nullptr;
  VyxCharacterInst* m_instance = nullptr;
  int m_depth = 0;
  uint16_t m_zombieCount = 0;
  uint16_t m_holderFlags = 0;
};
