#pragma once
// The two third-person bodies of one multiplayer player. Only the current body follows the
// player; a respawn after a death moves to the other body, so the corpse can finish its ragdoll
// and fade where it fell while the new body already runs. The bodies come from the animated-object
// factory's pool, built from the player's skin, or from the General's own body while the player
// is a General.
//
// This header is included by the player's, so it names the player's types by their values
// (classes, stances and events as ints).

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class CAvatarBody;
class CWeapon;
class GameObjectFactory;
class IGameObject;
class DamageEvent;
class IAvatarContext;

class CAvatarBodyPair {
 public:
  // The animated-object definition of the General's body, whatever the skin.
  static constexpr uint32_t kGeneralSkin = 0x234643ed;
  static constexpr int kClassGeneral = 4;
  static constexpr int kNumBodies = 2;

  CAvatarBodyPair() = default;
  // Gives the bodies back to the factory.
  ~CAvatarBodyPair();
  CAvatarBodyPair(const CAvatarBodyPair&) = delete;
  CAvatarBodyPair& operator=(const CAvatarBodyPair&) = delete;

  // Two bodies of the skin (or the General's for class 4), both of class `mpClass`. True when
  // body 0 was made; body 1 may be missing when the pool ran out. `side` is not used.
  bool Alloc(int mpClass, unsigned char side, uint32_t skin);
  // Each body goes back to the factory; the current index is kept. A body its pool already took
  // back (a level restart empties the pools) is only forgotten.
  void Release();
  void InitSkin(IAvatarContext* avatar, int playerIndex);
  // Re-skins both bodies when the General is entered or left; nothing for the class they have.
  void SetMPClass(int mpClass);
  // The General's body while body 0 is a General, else the skin kept from Alloc.
  uint32_t GetSkin() const;
  // Empties the current body's hands; a dead current body is left to its fall and the other one
  // comes alive.
  void Respawn();

  // --- Forwarded to the current body; nothing without one.
  void SetAimTarget(const CVector3& target);
  void SetAvatarTMLocalToWorld(const CMatrix& m);
  void TriggerEvent(int event);
  void SetAvatarWeapon(CWeapon* weapon);
  void SetAvatarStance(int stance);
  void SetAvatarJumping(bool jumping);
  void SetAvatarIronSights(bool on);
  void SetAvatarPeekLean(float peek, float lean);
  void SetAvatarDamageEvent(const DamageEvent& event);
  // False and `out` untouched without a current body.
  bool GetWorldThoracicJointPosition(CVector3& out) const;

  void AvatarEjectHelmet(const CVector3& direction);
  void SetStaticCameraInUse(bool on);
  void AttachFlag(unsigned int model);
  void DetachFlag();
  void SetPenetrationFadeValue(float fade);

  bool IsAllocated() const { return m_bodies[0] != nullptr; }
  // 0 or 1: the body that follows the player.
  int GetCurrentIndex() const { return m_currentIndex; }
  // Null before Alloc, after Release, or for a body the pool could not give.
  CAvatarBody* GetBody(int index) const;
  CAvatarBody* GetCurrentBody() const { return GetBody(m_currentIndex); }
  // The current body's multiplayer class; -1 without one.
  int GetMPClass() const;

 private:
  // Whether body i still lives in the slot it was made in.
  bool IsStillLive(int index) const;

  CAvatarBody* m_bodies[kNumBodies] = {};
  // Where each body was made: its pool (null: a body of no pool), the object as the pool knows it
  // and its slot's serial, which tells it from an object made later in the same slot.
  struct MadeIn {
    GameObjectFactory* pool;
    const IGameObject* object;
    uint32_t serial;
  };
  MadeIn m_madeIn[kNumBodies] = {};
  int32_t m_currentIndex = 0;
  uint32_t m_skin = 0;
};
