#pragma once
// The first-person weapon definitions of a level: each "PlayerWeaponType" resource of the level's
// stream becomes one PlayerWeaponDefStruct (first-person model, dropped-weapon model, animation
// folder, muzzle and shell effects, view and pickup values, and the weapon properties block that
// the enemies' weapon definitions share), found by the CRC-32 of the resource's name.

#include <cstdint>
#include <memory>

#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "player/definitionassets_local.h"
#include "weapons/weapon.h"

class CStaticMesh;
namespace Dornal::Anim::Pose {
class Mesh;
}
namespace Dornal::Character {
class SkeletonData;
}

namespace ResourceManager {

struct PlayerWeaponDefStruct {
  static constexpr int kMaxMuzzleParticles = 2;

  uint32_t m_defId = 0;  // CRC-32 of the resource name
  uint32_t m_typeId = 0;
  int32_t m_skinnedMeshSize = 0;
  CStaticMesh* m_pDroppedMesh = nullptr;  // owned; made when the resource ends
  int32_t m_value5a17a6d0 = 0;
  int32_t m_value79ff9500 = 0;
  float m_fov = 0.0f;
  int32_t m_ammoCount = 0;  // rounds the weapon gives when picked up from the world
  int32_t m_valueE690b5dc = 0;
  uint32_t m_displayNameId = 0;  // string-table id
  int32_t m_valueAdfa8e57 = 0;
  int32_t m_sightType = 0;  // 3: telescopic scope
  uint32_t m_shellObjectId = 0;
  uint32_t m_lastShellObjectId = 0;
  CVector3 m_shellVelocityMin{0.0f, 0.0f, 0.0f};  // units per frame
  CVector3 m_shellVelocityMax{0.0f, 0.0f, 0.0f};
  CVector3 m_shellRotationMin{0.0f, 0.0f, 0.0f};  // radians
  CVector3 m_shellRotationMax{0.0f, 0.0f, 0.0f};
  uint32_t m_muzzleLightId = 0;
  uint32_t m_muzzleFlashPropId = 0;
  uint32_t m_muzzleParticles[kMaxMuzzleParticles] = {};
  int32_t m_numMuzzleParticles = 0;
  float m_muzzleFlashScale = 0.0f;
  uint32_t m_deathDropPropId = 0;  // thrown-object definition dropped from a dying body's hand
  int32_t m_pickupValues[4] = {};
  float m_scopeFovMin = 0.0f;  // degrees
  float m_scopeFovMax = 0.0f;
  void* m_pAimOverlay = nullptr;  // asset
  float m_keptValues[3] = {};
  int32_t m_fixedView = 0;  // 1: drawn with the fixed 35 degree base view
  float m_aimFov = 0.0f;    // degrees
  // Entry 2 is the rally factor; the others are kept.
  float m_viewValues[5] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  uint32_t m_ironSightPartId = 0;
  uint32_t m_hipPartId = 0;
  int32_t m_meshActorId = 0;
  const char* m_animFolder = nullptr;  // in the game's level string table
  int32_t m_value7a368cab = 0;
  Dornal::Character::SkeletonData* m_pSkeleton = nullptr;
  int32_t m_skeletonSize = 0;
  std::shared_ptr<Dornal::Anim::Pose::Mesh> m_skinnedMesh;
  float m_movementSpeedModifier = 1.0f;
  float m_turnSpeedModifier = 1.0f;
  float m_valueF8e773dc = 0.0f;
  uint32_t m_thirdPersonMuzzleParticles[kMaxMuzzleParticles] = {};
  int32_t m_numThirdPersonMuzzleParticles = 0;
  uint32_t m_thirdPersonMuzzleFlashPropId = 0;
  WeaponProperties m_props;

  float GetRallyFactor() const { return m_viewValues[2]; }
};

// Reads "PlayerWeaponType" resources into records sized by the announced count.
class PlayerWeaponHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // The most textures and static meshes one resource may name; further ones are ignored.
  static constexpr int kMaxAssets = DefinitionAssets::kMaxAssets;
  // Where the animation folders' texts are kept.
  static constexpr uint32_t kAnimFolderTable = 0xa4eaad95;

  PlayerWeaponHandler() = default;
  ~PlayerWeaponHandler() override;
  PlayerWeaponHandler(const PlayerWeaponHandler&) = delete;
  PlayerWeaponHandler& operator=(const PlayerWeaponHandler&) = delete;

  // Frees the records of an earlier stream, then makes room for the announced count.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A resource beyond the announced count is refused (debug print) and skipped whole.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;

  // Null when not found or when there are no records.
  PlayerWeaponDefStruct* FindDefinition(unsigned id) const;
  PlayerWeaponDefStruct* GetPlayerWeaponDef(int id) const { return FindDefinition(unsigned(id)); }
  int GetNumDefinitions() const { return m_current; }
  // Frees every record, the last first (dropped-weapon model, then skinned mesh reference).
  void Shutdown();

 private:
  void Reset();
  void ResetDefStruct(PlayerWeaponDefStruct& def);
  PlayerWeaponDefStruct* Current() const { return m_current < m_count ? &m_pDefs[m_current] : nullptr; }
  void FixupMeshes(PlayerWeaponDefStruct& def);
  static void SetAnimFolder(PlayerWeaponDefStruct& def, const Field& field);

  DefinitionAssets m_textures;
  DefinitionAssets m_staticMeshes;
  PlayerWeaponDefStruct* m_pDefs = nullptr;
  int32_t m_count = 0;
  int32_t m_current = 0;
};

}  // namespace ResourceManager
