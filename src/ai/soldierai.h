#pragma once
// The brain of one computer-controlled soldier. The soldier object makes it, calls Init once at
// placement and Update every frame, forwards its level of detail, and destroys it with itself.
// Each frame the brain runs health, timers, targeting, weapon control, action clean-up, tactic
// choice and the action run, in that order.

#include <cstdint>
#include <memory>

#include "ai/aiactionlist.h"
#include "ai/aiobject.h"
#include "ai/archetypemanager.h"
#include "ai/gpsmanager.h"
#include "ai/health.h"
#include "ai/hotspotcontroller_local.h"
#include "ai/meleecontroller_local.h"
#include "ai/pathfindercontroller_local.h"
#include "ai/runtimerig.h"
#include "ai/tacticmanager.h"
#include "ai/targetingsystem.h"
#include "ai/timercontroller_local.h"
#include "ai/weaponcontroller.h"
#include "scene/observer.h"

class BSObject;
class CSoldierObject;
struct FlexPropList;
namespace Dornal::Anim::Pose {
class CharacterState;
}

// The record a soldier is defined by; the key comes first and names the soldier.
struct SoldierDefinition {
  uint32_t key = 0;
};

class SoldierAI : public AI::IAIObject, public ISubject {
 public:
  enum Team : int32_t { kNoTeam = 0, kAllied = 1, kAxis = 2, kTeamUnset = 255 };
  enum Flags : uint32_t { kFlagHasBeenHit = 0x80000000u, kFlagIsDying = 0x40000000u };
  // The voice call the soldier behind the last damage makes as its victim fades.
  static constexpr int32_t kVoiceCallKill = 22;
  // The protocol of the hit-reaction action: a hit while it plays does not cut it short.
  static constexpr unsigned kHitReactionProtocol = 0xb7c04189u;
  // The group message a dying soldier sends ("IDied").
  static constexpr uint32_t kMessageIDied = 0x92e4c843u;
  // The collision id of a dying soldier.
  static constexpr int32_t kDyingCollisionId = 19;
  // Boolean placement property: only players can hurt this soldier.
  static constexpr uint32_t kPropertyOnlyPlayersHurt = 0x71d2091bu;
  static constexpr float kDegreesToRadians = 0.017453294f;

  SoldierAI() = default;
  ~SoldierAI() override = default;

  // Without an archetype in the level the brain stays inert (its update does nothing); a debug
  // print says so once.
  void Init(SceneNode& object, unsigned int squadId, unsigned int archetypeKey) override;
  void Update(float frames) override;
  void SerializeSaveData() override {}
  SceneNode* GetGameObject() override { return m_pGameObject; }
  AI::Pathfinding::PathfinderController* Pathfinding() override { return &m_pathfinder; }
  TacticsList* Tactics() override { return m_pTactics; }
  void SetTactics(TacticsList* tactics) override { m_pTactics = tactics; }
  AIActionList* Actions() override { return &m_actions; }
  TargetingSystem* Targeting() override { return &m_targeting; }
  GpsMemberController* GetSquadMemberController() override { return m_pSquadMember.get(); }
  AI::RuntimeRig::RigController* GetRigController() override { return &m_rigController; }
  AI::Life::Health* GetHealthController() override { return &m_health; }
  HotSpotController* GetHotSpotController() override { return &m_hotSpots; }
  AI::TimerController* GetTimerController() override { return &m_timers; }
  const AI::Pathfinding::PathfinderController* Pathfinding() const override { return &m_pathfinder; }
  const AIActionList* Actions() const override { return &m_actions; }
  const TargetingSystem* Targeting() const override { return &m_targeting; }
  const AI::Life::Health* GetHealthController() const override { return &m_health; }
  const Archetype* GetArchetype() override { return m_pArchetype; }
  SoldierAI* AsSoldierAI() override { return this; }
  // Fades the body, has the soldier behind the last damage call out and shows the death message.
  void StartDeathFadeOut(float time) override;
  // Hides the body and hands the soldier's level object to the delayed destruction; once per
  // brain, however often it is asked.
  void EndDeathFadeOut() override;
  // Drops the queued actions, unless the soldier is dying.
  void InterruptAI() override;
  const char* GetName() const override { return nullptr; }
  // The held rig's position, else the soldier's.
  void GetStablePosition(CVector3& out) override;
  // 0 without a squad.
  float GetDistanceToMicroObjectiveSquared() override;
  CVector3 GetVisionPoint() override;
  ITactic* GetCurrentTactic() override { return m_pCurrentTactic; }
  // At level 2 a dying soldier is removed at once.
  void SetAILOD(AI_LOD lod) override;
  AI_LOD GetAILOD() const override { return m_lod; }
  int GetTeam() const override { return m_team; }
  // A hit retargets an attacker of another team and interrupts, unless a hit reaction plays on
  // a soldier that still has health.
  void SetHasBeenHit(bool hit) override;
  bool GetHasBeenHit() const override { return (m_flags & kFlagHasBeenHit) != 0; }
  // Dying starts once: a second call while dying changes nothing.
  void SetIsDying(bool dying) override;
  bool GetIsDying() const override { return (m_flags & kFlagIsDying) != 0; }
  bool GetCanGoProne() const override { return m_pArchetype && m_pArchetype->m_bCanGoProne; }
  bool GetIsNemesis() const override { return m_pArchetype && m_pArchetype->m_bIsNemesis; }
  float GetAccuracy() const override { return m_fAccuracyAngle * m_fAccuracyFactor; }

  virtual WeaponController* WeaponSystem() { return &m_weaponController; }
  const WeaponController* WeaponSystem() const { return &m_weaponController; }
  virtual bool GetSupportsAgony() const { return m_pArchetype && m_pArchetype->m_bSupportsAgony; }
  virtual BSObject* GetScriptObject() const { return m_pScriptObject; }
  // The groups its level object puts the soldier in, which interaction and gun points match
  // against; null when it has none.
  const FlexPropList* GetSoldierGroups() const;
  // The game object's position, kept in the brain's cache.
  virtual const CVector3& GetPosition() const;
  // Null without a soldier object.
  virtual Dornal::Anim::Pose::CharacterState* GetCharacterState();

  // The squad's member controller replaces the one held.
  void JoinSquad(unsigned int squadId);
  CSoldierObject* GetSoldierObject() const;
  void SetAccuracyFactor(float factor) { m_fAccuracyFactor = factor; }
  // Null while the soldier has no definition.
  const SoldierDefinition* GetSoldierDefinition() const { return m_pDefinition; }

  AI::TimerController m_timers;
  SceneNode* m_pGameObject = nullptr;
  BSObject* m_pScriptObject = nullptr;
  const Archetype* m_pArchetype = nullptr;
  std::unique_ptr<GpsMemberController> m_pSquadMember;
  AI::MeleeController m_melee;
  mutable CVector3 m_position{0.0f, 0.0f, 0.0f};
  AI::Pathfinding::PathfinderController m_pathfinder;
  TacticsList* m_pTactics = nullptr;
  ITactic* m_pCurrentTactic = nullptr;
  TargetingSystem m_targeting;
  WeaponController m_weaponController;
  AI::RuntimeRig::RigControllerNPC m_rigController;
  AI::Life::Health m_health;
  HotSpotController m_hotSpots;
  AIActionList m_actions;
  AI_LOD m_lod = AI_LOD_FULL;
  int32_t m_team = kTeamUnset;
  float m_fAccuracyAngle = 0.0f;
  float m_fAccuracyFactor = 1.0f;
  int32_t m_burstSizeMin = 0;
  int32_t m_burstSizeMax = 0;
  float m_fWeaponWaitMin = -1.0f;
  float m_fWeaponWaitMax = -1.0f;
  uint32_t m_flags = 0;
  const SoldierDefinition* m_pDefinition = nullptr;

 private:
  void UpdateHealth(float seconds);
  void RetargetAttacker();
  void AnnounceDeath();
  bool m_bRemoved = false;  // EndDeathFadeOut has run
};
