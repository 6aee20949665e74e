/*
 * Drives one soldier's animation and works out where each step puts him. Init binds the skeleton
 * and builds the joint partitions that all soldiers share for their levels of detail. AddTask and
 * SetRagdoll choose what plays, with the controller standing between the choreographer and the
 * caller's observer. Update then refreshes head, lips and aim, evaluates the pose and returns a
 * position and heading, taken from the planner, the ragdoll, the anchor or the root motion. The
 * owner supplies the current place and heading, with neutral answers when there is none.
 */
#include "anim/soldieranimationcontroller.h"

#include <string_view>

#include "ai/aiobject.h"
#include "anim/locomotionbank.h"
#include "anim/pose/ragdoll.h"
#include "scene/scenenode.h"

using Dornal::Anim::Control::HeadTrackController;
using Dornal::Anim::Control::LipSyncController;

namespace {

// Partitions of the levels of detail: id 1, blended.
constexpr int kLODPartitionId = 1;

// The joints kept at level of detail 1; level 2 drops the fore and upper arm twists and the
// balls of the feet; the billboards keep only the root and the anchor.
const char* const kLOD2Joints[] = {
    "character_root",
    "JO_pelvis",
    "JO_lumbar1",
    "JO_lumbar2",
    "JO_thoracic",
    "JO_neck",
    "JO_head",
    "JO_clavicleScapula_L",
    "JO_shoulder_L",
    "JO_elbow_L",
    "JO_wrist_L",
    "JO_object_L",
    "JO_loarm_L",
    "JO_uparm_L",
    "JO_clavicleScapula_R",
    "JO_shoulder_R",
    "JO_elbow_R",
    "JO_wrist_R",
    "JO_object_R",
    "JO_loarm_R",
    "JO_uparm_R",
    "JO_hip_L",
    "JO_knee_L",
    "JO_ankle_L",
    "JO_ball_L",
    "JO_hip_R",
    "JO_knee_R",
    "JO_ankle_R",
    "JO_ball_R",
    "JO_anchor",
    "JO_csw",
    "JO_helmet",
    "JO_aim",
    "JO_eyeLid_L",
    "JO_eyeLid_R",
    "JO_bonehead",
};
const char* const kLOD3Dropped[] = {"JO_loarm_L", "JO_uparm_L", "JO_loarm_R", "JO_uparm_R", "JO_ball_L", "JO_ball_R"};
const char* const kBillboardJoints[] = {"character_root", "JO_anchor"};

// Compares the text, since equal string literals in different arrays need not share an address.
bool Dropped(const char* name) {
  for (const char* dropped : kLOD3Dropped)
    if (std::string_view(name) == dropped) return true;
  return false;
}

}  // namespace

// Shared by all controllers; the flag and joint count below tell Init whether they fit the
// skeleton at hand.
SoldierAnimationController::Partition SoldierAnimationController::m_PartitionLOD2;
SoldierAnimationController::Partition SoldierAnimationController::m_PartitionLOD3;
SoldierAnimationController::Partition SoldierAnimationController::m_PartitionLODBillboard;
bool SoldierAnimationController::s_partitionsBuilt = false;
int SoldierAnimationController::s_partitionJoints = 0;

// The lip sync controller is made only in Init, so code that uses it tests for null first.
SoldierAnimationController::SoldierAnimationController(Dornal::Anim::Pose::ChoreographerClient* owner)
    : m_pOwner(owner),
      m_pHeadTrack(new HeadTrackController(m_choreographer)),
      m_pRagdoll(new Dornal::Anim::Control::RagdollController(m_choreographer)) {}

SoldierAnimationController::~SoldierAnimationController() {
  delete m_pHeadTrack;
  delete m_pLipSync;
  delete m_pRagdoll;
  m_observer.Reset();
}

void SoldierAnimationController::Init(const Dornal::Character::SkeletonData& data) {
  // The skeleton must be bound before the choreographer and the locomotion bank are given it, and
  // before its joint count is compared below.
  m_skeleton.Bind(&data);
  m_choreographer.SetSkeleton(&m_skeleton);
  // The bank is loaded while this soldier's choreographer is in use; StopUse must follow to close
  // the bracket.
  m_choreographer.StartUse();
  LocomotionBank::GetInstance().Load(&m_skeleton);
  m_choreographer.StopUse();
  // A skeleton of another shape would read joints past its own from partitions built over another.
  if (!s_partitionsBuilt || s_partitionJoints != m_skeleton.GetNumJoints()) BuildLODPartitions(m_skeleton);
  // Frees the controller of an earlier Init, so calling Init again does not leak it.
  delete m_pLipSync;
  m_pLipSync = new LipSyncController(m_choreographer);
}

// Built once, against the first soldier's skeleton: every soldier skeleton has the same joints
// in the same order (a skeleton of another joint count builds them again).
void SoldierAnimationController::BuildLODPartitions(Dornal::Character::Skeleton& skeleton) {
  m_PartitionLOD2.Initialize(&skeleton, kLODPartitionId, true);
  m_PartitionLOD3.Initialize(&skeleton, kLODPartitionId, true);
  m_PartitionLODBillboard.Initialize(&skeleton, kLODPartitionId, true);
  // One list fills two partitions: all 36 names go into the first, and the 30 left after the six
  // dropped ones go into the second.
  for (const char* joint : kLOD2Joints) {
    m_PartitionLOD2.AddJoint(joint);
    if (!Dropped(joint)) m_PartitionLOD3.AddJoint(joint);
  }
  for (const char* joint : kBillboardJoints) m_PartitionLODBillboard.AddJoint(joint);
  s_partitionsBuilt = true;
  s_partitionJoints = skeleton.GetNumJoints();
}

const SoldierAnimationController::Partition& SoldierAnimationController::GetLODPartition(int lod) {
  // 1 or less gives the fullest partition, 2 the one without the dropped joints, and 3 or more the
  // billboard one.
  return lod <= 1 ? m_PartitionLOD2 : lod == 2 ? m_PartitionLOD3 : m_PartitionLODBillboard;
}

// The shared partitions were built over another soldier's skeleton data, which may be gone: the
// skeleton's own partition is bound to its own data and takes their joints by index.
void SoldierAnimationController::SetLodLevel(CSkinnedRenderNode::SKIN_LOD lod) {
  m_lod = lod;
  Partition& own = m_skeleton.GetLODPartition();
  if (lod == CSkinnedRenderNode::SKIN_LOD_0) {
    // Full detail needs no mask: the skeleton's own partition is emptied and none is active.
    own = Partition();
    m_skeleton.SetActivePartition(nullptr);
    return;
  }
  // A level outside the known range is remembered in m_lod but leaves the active partition as it
  // was.
  if (lod < CSkinnedRenderNode::SKIN_LOD_1 || lod > CSkinnedRenderNode::SKIN_LOD_4) return;
  own.Initialize(&m_skeleton, kLODPartitionId, true);
  // Copying indices rather than names works because the shared partitions are rebuilt when the
  // joint count differs and soldier skeletons list their joints in the same order.
  for (int joint : GetLODPartition(lod).GetMask()) own.GetMask().Add(joint);
  m_skeleton.SetActivePartition(&own);
}

bool SoldierAnimationController::AddTask(unsigned state, unsigned substate, Observer* observer, float blendTime) {
  // A new task takes over from the planner and from any anchor, so their flags are cleared before
  // it starts.
  m_locomotionOverride = 0;
  m_anchorRequested = 0;
  m_anchorActive = 0;
  // Set before the task is added, so a cycle end raised during that call would already reach the
  // new observer.
  m_observer.Set(observer);
  // The controller registers itself, not the caller's observer, so that OnPlaybackCycleEnd can
  // clear the ragdoll flag before passing the notice on. Away from full detail the blend time is 0
  // and the task cuts in at once.
  return m_choreographer.AddTask(state, substate, static_cast<Observer*>(this),
                                 m_lod == CSkinnedRenderNode::SKIN_LOD_0 ? blendTime : 0.0f);
}

void SoldierAnimationController::OnPlaybackCycleEnd() {
  Observer* observer = m_observer.Get();
  if (!observer) return;
  // Cleared before the call, because the observer may start a new ragdoll from inside it and that
  // flag must survive.
  m_ragdoll = 0;
  observer->OnPlaybackCycleEnd();
}

void SoldierAnimationController::SetRagdoll(const CVector3& origin, Observer* observer, bool impulseAllBodies,
                                            float bodyImpulse, unsigned hitJoint, float hitImpulse,
                                            const Partition* partition) {
  // Without every prototype the death animation plays on, and its root motion stays a motion
  // rather than becoming the soldier's place.
  m_ragdoll = Dornal::Anim::Pose::Ragdoll::PrototypesPresent() ? 1 : 0;
  // When no ragdoll can run, the observer of the task still playing stays in place. The request
  // itself goes to the ragdoll controller either way.
  if (m_ragdoll) m_observer.Set(observer);
  m_pRagdoll->SetRagdoll(origin, observer, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse, partition);
}

void SoldierAnimationController::SetNpcPositionOrientation(AI::IAIObject* ai, const CVector3& position, float heading) {
  // Only x and y come from the planner when the soldier has a scene node: a planned height of 0
  // with the node at 2 is stored as 2. The result is just kept here, and Update returns it while
  // the locomotion override is set.
  SceneNode* body = ai ? ai->GetGameObject() : nullptr;
  const float height = body ? body->GetTMLocalToWorld().m[3][2] : position.z;
  m_plannerPosition = CVector3(position.x, position.y, height);
  m_plannerHeading = heading;
}

void SoldierAnimationController::RequestAnchor(const CVector3& position, float heading,
                                               AnchorController::ConstraintPolicy policy) {
  // Only notes the request; Update applies the anchor once the choreographer is no longer busy, or
  // at once if an anchor is already active.
  m_anchorRequested = 1;
  m_anchor.RequestAnchor(position, heading, policy);
}

void SoldierAnimationController::ResetRigIsRequested() {
  m_anchorRequested = 0;
  m_anchorActive = 0;
}

void SoldierAnimationController::EnableHeadTracking() { m_pHeadTrack->SetActive(true); }
void SoldierAnimationController::DisableHeadTracking() { m_pHeadTrack->SetActive(false); }
void SoldierAnimationController::SetLookAtPosition(const CVector3& position) {
  m_pHeadTrack->SetLookAtPosition(position);
}

void SoldierAnimationController::SetJawValue(float value) {
  if (m_pLipSync) m_pLipSync->SetJawValue(value);
}

void SoldierAnimationController::Update(float dt, CVector3& position, float& heading, bool /*unused*/) {
  // The sources are tried in a fixed order: planner, ragdoll, anchor, then plain root motion. The
  // new place goes out through the references and is not written to the owner here.
  if (m_locomotionOverride) {
    // The planner evaluates the animation itself.
    position = m_plannerPosition;
    heading = m_plannerHeading;
    return;
  }
  CVector3 ownerPosition;
  GetPosition(ownerPosition);
  CMatrix characterToWorld;
  characterToWorld.BuildRotZ(GetOrientation());
  characterToWorld.SetPos(ownerPosition);
  // Head, lips and aim are updated before EvalPose, so that their values for this step are in
  // place when the pose is evaluated.
  m_pHeadTrack->Update(characterToWorld);
  if (m_pLipSync) m_pLipSync->Update();
  m_aiming.Update(characterToWorld);

  CVector3 rootDelta(0.0f, 0.0f, 0.0f);
  float headingDelta = 0.0f;
  m_choreographer.EvalPose(dt, rootDelta, headingDelta);
  if (m_ragdoll) {
    // With a ragdoll the choreographer's results are taken as the place and heading themselves,
    // not as changes to be added to the owner's.
    position = rootDelta;
    heading = headingDelta;
    return;
  }
  CVector3 proposed;
  float proposedHeading;
  DetermineNewPositionAndOrientationBasedOnAnimationRootDeltas(rootDelta, headingDelta, proposed, proposedHeading);
  // An active anchor keeps control even while the choreographer is busy; one merely requested
  // waits for it to finish.
  if (m_anchorRequested && (m_anchorActive || !m_choreographer.IsBusy())) {
    m_anchor.DetermineConstrainedPositionAndOrientation(dt, m_choreographer, proposed, proposedHeading, position,
                                                        heading);
    return;
  }
  position = proposed;
  heading = proposedHeading;
}

// The root's motion is in the character's space: turned by the owner's heading, added to its place.
void SoldierAnimationController::DetermineNewPositionAndOrientationBasedOnAnimationRootDeltas(const CVector3& rootDelta,
                                                                                              float headingDelta,
                                                                                              CVector3& position,
                                                                                              float& heading) const {
  CVector3 ownerPosition;
  GetPosition(ownerPosition);
  const float ownerHeading = GetOrientation();
  CMatrix turn;
  turn.BuildRotZ(ownerHeading);
  // Each component of the delta scales a row of the rotation: (2, 0, 0) moves the owner by twice
  // the first row. Height is added unturned, as the rotation is about z.
  position = CVector3(ownerPosition.x + rootDelta.x * turn.m[0][0] + rootDelta.y * turn.m[1][0],
                      ownerPosition.y + rootDelta.x * turn.m[0][1] + rootDelta.y * turn.m[1][1],
                      ownerPosition.z + rootDelta.z);
  // The sum is not wrapped: 3.0 plus 0.5 gives 3.5 radians.
  heading = ownerHeading + headingDelta;
}

// --- The owner's answers

void SoldierAnimationController::GetPosition(CVector3& out) const {
  // Without an owner the soldier is taken to stand at the origin, so Update still gives a defined
  // place.
  if (m_pOwner) {
    m_pOwner->GetPosition(out);
  } else {
    out = CVector3(0.0f, 0.0f, 0.0f);
  }
}

// A heading of 0 without an owner leaves the root's motion unturned.
float SoldierAnimationController::GetOrientation() const { return m_pOwner ? m_pOwner->GetOrientation() : 0.0f; }

void SoldierAnimationController::SetPosition(const CVector3& position) {
  // Ignored without an owner, since the controller keeps no place of its own.
  if (m_pOwner) m_pOwner->SetPosition(position);
}

void SoldierAnimationController::SetOrientation(float heading) {
  if (m_pOwner) m_pOwner->SetOrientation(heading);
}

void SoldierAnimationController::GetTMLocalToWorld(CMatrix& out) const {
  if (m_pOwner) {
    m_pOwner->GetTMLocalToWorld(out);
  } else {
    out.GetSlot(0);
  }
}

float SoldierAnimationController::GetValue(const char* name) const {
  // Without an owner named values, scripts and expressions all answer 0, so callers need no test
  // of their own.
  return m_pOwner ? m_pOwner->GetValue(name) : 0.0f;
}

int32_t SoldierAnimationController::EvaluateScript(const char* text, unsigned length, const char* name) {
  return m_pOwner ? m_pOwner->EvaluateScript(text, length, name) : 0;
}

float SoldierAnimationController::EvaluateExpr(LuaScript& expression, const char* name) {
  return m_pOwner ? m_pOwner->EvaluateExpr(expression, name) : 0.0f;
}
