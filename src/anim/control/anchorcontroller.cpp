/*
 * Corrects the animation's proposed place and heading so that the anchor joint stays where
 * RequestAnchor put it. Each evaluation builds the joint's animated world transform, swaps in the
 * held parts from m_anchor, and solves back for the character. m_anchor is rewritten on each
 * constrained call, so its unheld part follows the animation.
 */
#include "anim/control/anchorcontroller_local.h"

#include "anim/control/characterspace_local.h"
#include "anim/pose/choreographer.h"
#include "gfxlib/profile.h"

using Dornal::Anim::Control::HeadingOf;

void AnchorController::RequestAnchor(const CVector3& position, float heading, ConstraintPolicy policy) {
  m_anchor.BuildRotZ(heading);
  m_anchor.SetPos(position);
  m_policy = policy;
}

void AnchorController::DetermineConstrainedPositionAndOrientation(float dt,
                                                                  Dornal::Anim::Pose::Choreographer& choreographer,
                                                                  const CVector3& proposedPosition,
                                                                  float proposedHeading, CVector3& position,
                                                                  float& heading) {
  QPROFILE("AnchorBoneEval");
  if (m_policy == kConstrainNothing) {
    position = proposedPosition;
    heading = proposedHeading;
    return;
  }
  // The character where the animation would put it, and its anchor joint in the world.
  CMatrix proposed;
  proposed.BuildRotZ(proposedHeading);
  proposed.SetPos(proposedPosition);
  CMatrix bone;
  choreographer.GetAnchorBoneTransform(bone);
  CMatrix animated;
  animated.Multiply(bone, proposed);

  const bool holdHeading = m_policy == kConstrainHeading || m_policy == kConstrainPositionAndHeading;
  const bool holdPosition = m_policy == kConstrainPosition || m_policy == kConstrainPositionAndHeading;
  CMatrix anchor;
  // Only the turn about z is kept; the joint's tilt is dropped before the anchor is stored and
  // solved.
  anchor.BuildRotZ(HeadingOf(holdHeading ? m_anchor : animated));
  anchor.SetPos((holdPosition ? m_anchor : animated).GetRow(3));
  m_anchor = anchor;

  // The character that puts the anchor joint there.
  CMatrix boneInverse;
  boneInverse.GetSlot(0);
  boneInverse.Inverse(bone);
  CMatrix constrained;
  // Undoes the joint's offset: bone times this result gives anchor again.
  constrained.Multiply(boneInverse, anchor);
  heading = HeadingOf(constrained);

  const CVector3 target = constrained.GetRow(3);
  CVector3 delta;
  delta.Sub(target, proposedPosition);
  const float slide = kSlideSpeed * dt;
  if (delta.Length() < slide) {
    position = target;
    return;
  }
  // With dt 0.05 the slide is 0.2: a delta of (3, 0, 4) has length 5 and shrinks to (0.12, 0,
  // 0.16), yet z takes the full 4 at once.
  delta.SetLength(slide);
  CVector3 slid;
  slid.Add(proposedPosition, delta);
  position = CVector3(slid.x, slid.y, target.z);
}
