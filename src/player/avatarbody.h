// Holds only what the animation reaction scripting needs so far.
#pragma once

#include <cstdint>

#include "character/skeleton.h"
#include "scene/scenenode.h"

class Player;

// The body a multiplayer player is seen as. The stand-in keeps the values its owners store
// and the reaction scripting reads; it neither animates nor draws.
class CAvatarBody : public SceneNode {
 public:
  // The upper and lower body joints; built empty, filled by their owner.
  static Dornal::Character::Skeleton::Partition m_partitionUpper;
  static Dornal::Character::Skeleton::Partition m_partitionLower;
  CAvatarBody* AsAvatarBody() override { return this; }
  const CAvatarBody* AsAvatarBody() const override { return this; }

  Player* GetPlayer() const { return m_pPlayer; }
  void SetPlayer(Player* player) { m_pPlayer = player; }
  // The weapon kind CRC from the properties of the weapon the body shows.
  void SetAvatarWeapon(uint32_t weaponKindCrc) { m_weaponKindCrc = weaponKindCrc; }
  uint32_t GetAvatarWeaponKind() const { return m_weaponKindCrc; }
  void SetAvatarPeekLean(float lean) { m_peekLean = lean; }
  float GetAvatarPeek() const { return m_peekLean; }

  int32_t m_lastHitDirection = 0;
  float m_movementDirection = 0.0f;  // radians
  float m_forwardBackwardBlend = 0.0f;
  float m_idleToMovingBlend = 0.0f;

 private:
  Player* m_pPlayer = nullptr;
  uint32_t m_weaponKindCrc = 0;
  float m_peekLean = 0.0f;
};
