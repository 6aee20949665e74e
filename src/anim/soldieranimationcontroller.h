#pragma once
// The animation of one soldier: its skeleton and choreographer, the small controllers that aim,
// anchor, track the head and open the jaw, and the turn of the root motion the animations report
// into the soldier's new place and heading. The soldier calls Update once a frame; its AI's
// actions, the locomotion planners and the level of detail steer it between updates.

#include <cstdint>

#include "anim/control/aimingcontrol.h"
#include "anim/control/anchorcontroller_local.h"
#include "anim/control/headtrackcontroller_local.h"
#include "anim/control/lipsynccontroller_local.h"
#include "anim/control/ragdollcontroller.h"
#include "anim/locomotion_local.h"
#include "anim/pose/choreographer.h"
#include "anim/reflexobserver_local.h"
#include "character/skeleton.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "scene/skinnedrendernode.h"
#include "scene/weakptr.h"

namespace AI {
class IAIObject;
}

class SoldierAnimationController : public Dornal::Reflex::IReflexObserver,
                                   public Dornal::Anim::Pose::ChoreographerClient {
 public:
  using Observer = Dornal::Reflex::IReflexObserver;
  using Partition = Dornal::Character::Skeleton::Partition;

  // The soldier's client answers what the choreographer asks of the character (its place,
  // variables and scripts); not owned, and null answers nothing.
  explicit SoldierAnimationController(Dornal::Anim::Pose::ChoreographerClient* owner = nullptr);
  ~SoldierAnimationController() override;
  SoldierAnimationController(const SoldierAnimationController&) = delete;
  SoldierAnimationController& operator=(const SoldierAnimationController&) = delete;

  // Binds the skeleton, loads the locomotion bank for it, builds the shared level-of-detail
  // partitions on the first call in the process, and sets up the jaw.
  void Init(const Dornal::Character::SkeletonData& data);
  // 0 animates every joint; 1 to 4 only those of the level's partition; other values keep the
  // partition. The level is stored in every case.
  void SetLodLevel(CSkinnedRenderNode::SKIN_LOD lod);
  int GetLodLevel() const { return m_lod; }

  // Releases the anchor and the planner's hold on the soldier; the choreographer blends over
  // blendTime only at full detail and cuts at every other level. False when the choreographer has
  // no task for the pair: the animation playing goes on.
  bool AddTask(unsigned state, unsigned substate, Observer* observer, float blendTime);
  // The full-body task ended: the ragdoll ends with it and the observer hears of it; nothing
  // happens without an observer.
  void OnPlaybackCycleEnd() override;
  void SetRagdoll(const CVector3& origin, Observer* observer, bool impulseAllBodies, float bodyImpulse,
                  unsigned hitJoint, float hitImpulse, const Partition* partition);
  // Where a locomotion planner puts the soldier; the height stays the soldier's own.
  void SetNpcPositionOrientation(AI::IAIObject* ai, const CVector3& position, float heading);
  // Takes effect once the animation leading into the rig has finished, or at once after
  // ActivateAnchor; the next AddTask releases it.
  void RequestAnchor(const CVector3& position, float heading, AnchorController::ConstraintPolicy policy);
  void ActivateAnchor() { m_anchorActive = 1; }
  void ResetRigIsRequested();

  void EnableHeadTracking();
  void DisableHeadTracking();
  // World space.
  void SetLookAtPosition(const CVector3& position);
  bool IsHeadTrackingEnabled() const { return m_pHeadTrack->IsActive(); }
  const CVector3& GetLookAtPosition() const { return m_pHeadTrack->GetLookAtPosition(); }
  // 0 closes the jaw, 1 opens it; nothing before Init.
  void SetJawValue(float value);
  // The jaw's target; 0 before Init.
  float GetJawValue() const { return m_pLipSync ? m_pLipSync->GetTargetJawValue() : 0.0f; }

  // The frame: the soldier's new place and heading (radians). The last argument is not used.
  void Update(float dt, CVector3& position, float& heading, bool unused = false);

  // Set while a locomotion planner moves the soldier itself.
  void SetLocomotionOverride(bool on) { m_locomotionOverride = on ? 1 : 0; }
  bool IsLocomotionOverride() const { return m_locomotionOverride != 0; }
  bool IsRagdoll() const { return m_ragdoll != 0; }
  bool IsAnchorRequested() const { return m_anchorRequested != 0; }
  bool IsAnchorActive() const { return m_anchorActive != 0; }
  Observer* GetReflexObserver() const { return m_observer.Get(); }
  Dornal::Anim::Pose::Choreographer& GetChoreographer() { return m_choreographer; }
  AimingControl& GetAimingControl() { return m_aiming; }
  AnchorController& GetAnchorController() { return m_anchor; }
  Dornal::Anim::Control::LipSyncController* GetLipSyncController() const { return m_pLipSync; }
  const CVector3& GetPlannerPosition() const { return m_plannerPosition; }
  float GetPlannerHeading() const { return m_plannerHeading; }

  static float GetSoldierSkeletonScale() { return 1.092f; }

  // What a walk leaves for the next: its last heading, core pose and aim direction.
  using LocomotionPersistantInfo = ::LocomotionPersistantInfo;
  LocomotionPersistantInfo m_locomotionPersistantInfo;
  LocomotionPersistantInfo& GetLocomotionPersistantInfo() { return m_locomotionPersistantInfo; }

  // --- What the choreographer asks: the skeleton is this controller's, the rest the owner's.
  Dornal::Character::Skeleton* GetSkeleton() override { return &m_skeleton; }
  void GetPosition(CVector3& out) const override;
  float GetOrientation() const override;
  void SetPosition(const CVector3& position) override;
  void SetOrientation(float heading) override;
  void GetTMLocalToWorld(CMatrix& out) const override;
  float GetValue(const char* name) const override;
  int32_t EvaluateScript(const char* text, unsigned length, const char* name) override;
  float EvaluateExpr(LuaScript& expression, const char* name) override;

  // The joint sets of levels of detail 1, 2, and 3 and 4, shared by every soldier.
  static const Partition& GetLODPartition(int lod);

 private:
  static void BuildLODPartitions(Dornal::Character::Skeleton& skeleton);
  void DetermineNewPositionAndOrientationBasedOnAnimationRootDeltas(const CVector3& rootDelta, float headingDelta,
                                                                    CVector3& position, float& heading) const;

  Dornal::Anim::Pose::Choreographer m_choreographer{this};
  Dornal::Anim::Pose::ChoreographerClient* m_pOwner;
  Dornal::Anim::Control::HeadTrackController* m_pHeadTrack;
  Dornal::Anim::Control::LipSyncController* m_pLipSync = nullptr;
  Dornal::Anim::Control::RagdollController* m_pRagdoll;
  AimingControl m_aiming{m_choreographer};
  AnchorController m_anchor;
  int32_t m_locomotionOverride = 0;
  int32_t m_ragdoll = 0;
  int32_t m_anchorRequested = 0;
  int32_t m_anchorActive = 0;
  CVector3 m_plannerPosition{0.0f, 0.0f, 0.0f};
  float m_plannerHeading = 0.0f;
  Dornal::Character::Skeleton m_skeleton;
  WeakPtr<Observer> m_observer;
  int32_t m_lod = CSkinnedRenderNode::SKIN_LOD_4;

  static Partition m_PartitionLOD2;
  static Partition m_PartitionLOD3;
  static Partition m_PartitionLODBillboard;
  static bool s_partitionsBuilt;
  // The joint count of the skeleton the shared partitions were built over.
  static int s_partitionJoints;
};
