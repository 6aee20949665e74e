#include "object/motiondatascenenode.h"

#include "gfxlib/profile.h"

MotionDataSceneNode::MotionDataSceneNode() { m_startingLocalToParent.GetSlot(0); }

void MotionDataSceneNode::Destroy() { delete this; }

void MotionDataSceneNode::BeginUpdate(float ticks) {
  static qProfileScope s_scope("MotionData");
  qProfileEnter(s_scope);
  SceneNode::BeginUpdate(ticks);
  // Nothing left to move, or a once motion played out: the node has done its work.
  if (!GetFirstChild() || m_player.IsAtEnd()) {
    MarkForDestruction(1);
  } else if (m_player.GetMotion()) {
    m_player.Play(ticks);
    CMatrix local;
    ComposeLocalToParent(local);
    local.Orthonormalize();
    SetTMLocalToParent(local);
  }
  qProfileLeave();
}

void MotionDataSceneNode::ComposeLocalToParent(CMatrix& out) const {
  m_player.GetTransform(out);
  if (m_player.GetOrigin() != 1) return;
  // Row vectors: the left factor moves a point first. A pivoted motion turns about its pivot,
  // then the whole is placed at the start.
  CMatrix moved = out;
  if (m_player.HasPivot()) {
    CMatrix pivot, pivotInverse, aboutPivot;
    m_player.GetPivot(pivot);
    m_player.GetPivotInverse(pivotInverse);
    aboutPivot.Multiply(pivotInverse, out);
    moved.Multiply(aboutPivot, pivot);
  }
  out.Multiply(moved, m_startingLocalToParent);
}
