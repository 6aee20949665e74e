// Holds only what the multiplayer avatar needs so far.
#pragma once

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class CWeapon;
class DamageEvent;
class IAvatarContext;

// The two third-person bodies of one multiplayer player. The stand-in makes no bodies: it keeps
// what it was told last, so that the player's forwarding can be seen.
class CAvatarBodyPair {
 public:
  // The General's own body, whatever the skin.
  static constexpr uint32_t kGeneralSkin = 0x234643ed;
  static constexpr int kClassGeneral = 4;

  // Keeps the skin and the class; true (the stand-in has no pool to run out of).
  bool Alloc(int mpClass, unsigned char side, uint32_t skin);
  void Release() { m_allocated = false; }
  void InitSkin(IAvatarContext* /*avatar*/, int playerIndex) { m_skinPlayerIndex = playerIndex; }
  void SetMPClass(int mpClass) { m_mpClass = mpClass; }
  // The General's body while class 4 is chosen, else the skin kept from Alloc.
  uint32_t GetSkin() const { return m_mpClass == kClassGeneral ? kGeneralSkin : m_skin; }
  void Respawn() { ++m_respawns; }

  void SetAimTarget(const CVector3& target) { m_aimTarget = target; }
  void SetAvatarTMLocalToWorld(const CMatrix& m) {
    m_world = m;
    ++m_worldUpdates;
  }
  void TriggerEvent(int event) { m_lastEvent = event; }
  void SetAvatarWeapon(CWeapon* weapon) { m_weapon = weapon; }
  void SetAvatarStance(int stance) { m_stance = stance; }
  void SetAvatarJumping(bool jumping) { m_jumping = jumping; }
  void SetAvatarIronSights(bool on) { m_ironSights = on; }
  void SetAvatarPeekLean(float peek, float lean) {
    m_peek = peek;
    m_lean = lean;
  }
  void SetAvatarDamageEvent(const DamageEvent& /*event*/) { ++m_damageEvents; }
  void AvatarEjectHelmet(const CVector3& /*direction*/) { ++m_helmetEjections; }
  void SetStaticCameraInUse(bool on) { m_staticCamera = on; }
  // No bodies, no joint: false and `out` untouched.
  bool GetWorldThoracicJointPosition(CVector3& /*out*/) const { return false; }
  void AttachFlag(unsigned int model) { m_flagModel = model; }
  void DetachFlag() { m_flagModel = 0; }
  void SetPenetrationFadeValue(float fade) { m_fade = fade; }

  bool IsAllocated() const { return m_allocated; }
  int GetMPClass() const { return m_mpClass; }
  int GetRespawnCount() const { return m_respawns; }
  int GetWorldUpdateCount() const { return m_worldUpdates; }
  const CMatrix& GetWorld() const { return m_world; }
  const CVector3& GetAimTarget() const { return m_aimTarget; }
  int GetLastEvent() const { return m_lastEvent; }
  unsigned int GetAttachedFlag() const { return m_flagModel; }
  float GetPenetrationFadeValue() const { return m_fade; }
  int GetHelmetEjectionCount() const { return m_helmetEjections; }
  bool IsStaticCameraInUse() const { return m_staticCamera; }
  int GetStance() const { return m_stance; }
  bool IsJumping() const { return m_jumping; }
  bool IsIronSights() const { return m_ironSights; }
  float GetPeek() const { return m_peek; }
  float GetLean() const { return m_lean; }

 private:
  bool m_allocated = false;
  int m_mpClass = -1;
  uint32_t m_skin = 0;
  int m_skinPlayerIndex = -1;
  int m_respawns = 0;
  CMatrix m_world = CMatrix().GetSlot(0);
  int m_worldUpdates = 0;
  CVector3 m_aimTarget{0.0f, 0.0f, 0.0f};
  int m_lastEvent = -1;
  CWeapon* m_weapon = nullptr;
  int m_stance = 2;
  bool m_jumping = false;
  bool m_ironSights = false;
  float m_peek = 0.0f;
  float m_lean = 0.0f;
  int m_damageEvents = 0;
  bool m_staticCamera = false;
  unsigned int m_flagModel = 0;
  float m_fade = 1.0f;
  int m_helmetEjections = 0;
};
