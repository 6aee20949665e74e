// Holds only what the animation reaction scripting and the level-of-detail manager need so far.
#pragma once

#include <cstdint>
#include <memory>

#include "ai/aiobject.h"
#include "character/skeleton.h"
#include "object/lodmanager.h"
#include "scene/scenenode.h"
#include "scene/skinnedrendernode.h"

class DamageEvent;
class Player;
class CAvatarBody;

// Hands the manager's levels to an avatar body.
class AvatarLODController : public LODController {
 public:
  // An avatar is never coarser than visual level 2 and its AI level is always full.
  explicit AvatarLODController(CAvatarBody& body) : m_body(body) {
    SetProceduralLOD(false);
    SetTopLevelLOD(false);
  }
  void GetPosition(CVector3& out) override;
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) override;
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) override;
  void SelectAILOD(AI::IAIObject::AI_LOD level) override;
  void ForceCurrentLODToHigh() override {}
  void Interrupt() override {}

 private:
  CAvatarBody& m_body;
};

// The body a multiplayer player is seen as. The stand-in keeps the values its owners store
// and the reaction scripting reads, and takes its levels of detail; it neither animates nor
// draws.
class CAvatarBody : public SceneNode {
 public:
  // The upper and lower body joints; built empty, filled by their owner.
  static Dornal::Character::Skeleton::Partition m_partitionUpper;
  static Dornal::Character::Skeleton::Partition m_partitionLower;

  CAvatarBody() = default;
  // Takes the body's controller out of the level-of-detail manager.
  ~CAvatarBody() override;
  CAvatarBody(const CAvatarBody&) = delete;
  CAvatarBody& operator=(const CAvatarBody&) = delete;

  CAvatarBody* AsAvatarBody() override { return this; }
  const CAvatarBody* AsAvatarBody() const override { return this; }
  LODController* GetLODController() override { return m_pLODController.get(); }

  Player* GetPlayer() const { return m_pPlayer; }
  void SetPlayer(Player* player) { m_pPlayer = player; }
  // The weapon kind CRC from the properties of the weapon the body shows.
  void SetAvatarWeapon(uint32_t weaponKindCrc) { m_weaponKindCrc = weaponKindCrc; }
  uint32_t GetAvatarWeaponKind() const { return m_weaponKindCrc; }
  void SetAvatarPeekLean(float lean) { m_peekLean = lean; }
  float GetAvatarPeek() const { return m_peekLean; }
  float GetAvatarLean() const { return m_peekLean; }

  // The skinned render node the body is drawn with (not owned), bound when its model loads.
  void SetSkinnedRenderNode(CSkinnedRenderNode* node) { m_pSkinnedRenderNode = node; }
  CSkinnedRenderNode* GetSkinnedRenderNode() const { return m_pSkinnedRenderNode; }
  // Only a body whose render node has all its mesh levels needs a controller; it is made and
  // registered once, while the manager exists.
  void InitLOD();
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level);
  // The body's skeleton and AI do not change with distance.
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD /*level*/) {}
  void SelectAILOD(AI::IAIObject::AI_LOD /*level*/) {}

  // Whether one of the body's hit locations lies on the segment from `from` to `to` (filling the
  // damage's hit location). The hit locations are not built yet: every segment meets the body;
  // the test is counted.
  bool CheckAvatarHitLocation(const CVector3& /*from*/, const CVector3& /*to*/, DamageEvent* /*damage*/,
                              CVector3& /*point*/, CVector3& /*normal*/) {
    ++m_numHitLocationChecks;
    return true;
  }
  int m_numHitLocationChecks = 0;

  int32_t m_lastHitDirection = 0;
  // A body is dead (not a target) from its making until its player respawns it.
  int32_t m_dead = 1;
  float m_movementDirection = 0.0f;  // radians
  float m_forwardBackwardBlend = 0.0f;
  float m_idleToMovingBlend = 0.0f;

 private:
  Player* m_pPlayer = nullptr;
  uint32_t m_weaponKindCrc = 0;
  float m_peekLean = 0.0f;
  CSkinnedRenderNode* m_pSkinnedRenderNode = nullptr;
  std::unique_ptr<AvatarLODController> m_pLODController;
};
