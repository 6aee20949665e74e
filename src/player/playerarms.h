#pragma once
// The first-person arms (and upper body) a human player sees: an animated object made from a
// "PlayerArmsType" definition by the animated-object factory. The weapon scripts play its hands
// animations ("<folder>Hands:<name>", whole skeleton) and spine animations ("Spine:<name>", on
// the spine partition); the player hangs its camera and weapon from its joints.

#include <cstdint>
#include <memory>

#include "character/skeleton.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/animobject.h"
#include "player/definitionassets_local.h"

class Player;
class PlayerWeaponObject;
class SceneNode;
namespace Dornal::Anim::Pose {
class Mesh;
}
namespace Dornal::Character {
class SkeletonData;
}

namespace ResourceManager {

struct PlayerArmsDefStruct {
  uint32_t m_defId = 0;  // CRC-32 of the resource name
  uint32_t m_typeId = 0;
  char m_animFolder[32] = {};  // kept; the hands animations use the weapon's folder
  int32_t m_value4 = 0;        // kept
  Dornal::Character::SkeletonData* m_pSkeleton = nullptr;
  int32_t m_skeletonSize = 0;
  int32_t m_skinnedMeshSize = 0;
  int32_t m_resetWord = 0;
  std::shared_ptr<Dornal::Anim::Pose::Mesh> m_skinnedMesh;
};

// Reads "PlayerArmsType" resources into records sized by the announced count.
class PlayerArmsHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // The most textures one resource may name; further ones are ignored (debug print).
  static constexpr int kMaxTextures = DefinitionAssets::kMaxAssets;

  PlayerArmsHandler() = default;
  ~PlayerArmsHandler() override;
  PlayerArmsHandler(const PlayerArmsHandler&) = delete;
  PlayerArmsHandler& operator=(const PlayerArmsHandler&) = delete;

  // Frees the records of an earlier stream, then makes room for the announced count.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A resource beyond the announced count is refused (debug print) and skipped whole.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  // Binds the resource's textures to its skinned mesh.
  void EndResource(const Id& type, int id) override;
  // The handler keeps no data blocks: always null.
  void* Allocate(const Id& /*type*/, int /*id*/, int /*size*/) override { return nullptr; }

  // Null when no record read so far has that id.
  PlayerArmsDefStruct* GetPlayerArmsDef(int id) const;
  int GetNumDefinitions() const { return m_current; }
  // Releases the meshes, the last record first, and frees the records.
  void Shutdown();

 private:
  PlayerArmsDefStruct* Current() const { return m_current < m_count ? &m_pDefs[m_current] : nullptr; }

  DefinitionAssets m_textures;
  // Never filled by arms resources; cleared with every resource.
  DefinitionAssets m_staticMeshes;
  PlayerArmsDefStruct* m_pDefs = nullptr;
  int32_t m_count = 0;
  int32_t m_current = 0;
};

}  // namespace ResourceManager

class PlayerArms : public CAnimObject {
 public:
  // Where a spine animation plays; every other partition value means the whole skeleton.
  static constexpr int kPartitionSpine = 2;
  static constexpr int kSpinePartitionId = 100;

  // The spine joints; initialised by each arms' Init on its own skeleton.
  static Dornal::Character::Skeleton::Partition m_partitionSpine;
  // Creates the definition handler once and registers it under "PlayerArmsType".
  static void InitClass();
  // Frees the level's definitions (the handler stays registered).
  static void ShutdownHandler();
  // The level's definition of that id; null when absent or before InitClass.
  static ResourceManager::PlayerArmsDefStruct* FindDefinition(unsigned id);
  // The handler, or null before InitClass.
  static ResourceManager::PlayerArmsHandler* GetHandler();

  PlayerArms() = default;
  ~PlayerArms() override = default;

  // The definition of that id; false (no definition kept) for an unknown one.
  bool InitProperties(int id);
  // Places the arms in bins 34 and 35 of their player's viewport, sets up the partitions, joins
  // the scene and starts the idle spine animation.
  void Init(int unused, SceneNode* owner);
  using CAnimObject::Init;

  // "<weapon folder>Hands:<name>" on the whole skeleton, whatever the partition.
  int PlayAnimation(PlayerWeaponObject* weapon, const char* name, int partition, int doneEvent, float blendTime);
  // "Spine:<name>"; on the spine partition it always cuts in (blend time 0).
  int PlaySpineAnimation(const char* name, int partition, int doneEvent, float blendTime);
  // A missing state prints "Missing state: %s !" and the current animation goes on. Returns 0.
  int SetAnimationState(const char* state, int doneEvent, int partition, float blendTime, bool flag);

  // The joint's matrix in the arms' frame, or null when the skeleton has no such joint.
  const CMatrix* GetBoneMatrix(unsigned jointCrc) const;
  // By joint name: false (out untouched) when the skeleton has no such joint.
  bool GetBoneMatrix(const char* joint, CMatrix& out) const;
  bool GetBonePosition(const char* joint, CVector3& out) const;
  using CAnimObject::GetAttachPointMatrix;
  bool GetAttachPointMatrix(const char* joint, CMatrix& out);
  CVector3 GetVectorValue(const char* /*name*/) const { return CVector3(0.0f, 0.0f, 0.0f); }

  // Back to the animated-object factory.
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  void PostUpdate(float ticks) override;
  // The arms' own script, then their owner: the arms' animation events reach the player.
  void TriggerScriptEvent(int event, void* data) override;
  PlayerArms* AsPlayerArms() override { return this; }
  const PlayerArms* AsPlayerArms() const override { return this; }
  // The level's reaction scripting, with the arms as the current client.
  int32_t EvaluateScript(const char* text, unsigned length, const char* name) override;
  float EvaluateExpr(LuaScript& expression, const char* name) override;

  // The player whose arms these are; null for another owner or none.
  Player* GetPlayer() const;
  void SetPlayer(Player* player);
  SceneNode* GetOwner() const { return m_pOwner; }
  const ResourceManager::PlayerArmsDefStruct* GetDefinition() const { return m_pDefinition; }

  // The animation playback multiplier the player's movement sets.
  float m_playbackMultiplier = 1.0f;
  // Shown or hidden by the arms' animation, together with the weapon's two display words.
  int32_t m_displayWord = 0;
  // While set the arms are not drawn.
  int32_t m_hidden = 0;

 private:
  void InitHandPartitions();
  void InitPartitionPose(const Dornal::Character::Skeleton::Partition* partition, bool repeat);
  // The owner is a multiplayer player whose death camera runs.
  bool OwnerInDeathCamera() const;

  // Hands the choreographer's "state done" to one of the object's done-callbacks.
  class DoneReceiver : public Dornal::Task {
   public:
    void HandleMessage() override {
      if (m_pDone) m_pDone->Execute();
    }
    StateDone* m_pDone = nullptr;
  };

  const ResourceManager::PlayerArmsDefStruct* m_pDefinition = nullptr;
  // Animations played on the spine partition report here.
  StateDone m_spineDone;
  DoneReceiver m_handsReceiver;
  DoneReceiver m_spineReceiver;
  SceneNode* m_pOwner = nullptr;
};
