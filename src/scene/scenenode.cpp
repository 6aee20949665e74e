/*
 * Keeps a node's world and parent-relative matrices in step and moves the node between parents.
 * Matrices use row vectors: rows 0 to 2 are right, front and up, row 3 is the position, and world
 * = local * parent. SetTMLocalToWorld turns a world matrix into a local one and hands it to
 * SetTMLocalToParent, which has UpdateLocalToWorld rebuild this node and its subtree. Reparenting
 * goes through CScene, also when a dying parent notifies its children through HandleEvent.
 */
#include "scene/scenenode.h"

#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "statemachine/eventreceiver.h"

namespace {

void SetIdentity(CMatrix& m) { m.GetSlot(0); }

}  // namespace

SceneNode::SceneNode() {
  SetIdentity(m_TMLocalToWorld);
  SetIdentity(m_TMLocalToParent);
}

SceneNode::~SceneNode() { CScene::ForgetEntries(*this); }

void SceneNode::MarkForDestruction(int frames) {
  // A pool past its recycle ratio asks the same oldest object again until it is gone; a second
  // mark would tell the observers twice.
  if (CDestructorQueue::IsQueued(this)) return;
  if (m_pSubject) {
    m_pSubject->RemoveObserver(*this);
    m_pSubject = nullptr;
  }
  // Observers are told while this node still has its parent link, which a child's HandleEvent
  // reads to find its grandparent; leaving the tree first could lose it.
  ISubject::MarkForDestruction(frames);
  CScene::Remove(*this);
}

void SceneNode::BeginUpdate(float /*ticks*/) {
  if (CScene::s_normalize) {
    m_TMLocalToWorld.Orthonormalize();
    m_TMLocalToParent.Orthonormalize();
  }
}

void SceneNode::GetCentroid(CVector3& out) const { out = m_TMLocalToWorld.GetRow(3); }

void SceneNode::SetTMLocalToParent(const CMatrix& local) {
  m_TMLocalToParent = local;
  UpdateLocalToWorld();
}

void SceneNode::SetTMLocalToWorld(const CMatrix& world) {
  if (!m_pParent || m_pParent->IsTheRootNode()) {
    SetTMLocalToParent(world);
    return;
  }
  CMatrix inverse;
  // Solves world = local * parent for local. With an unrotated parent at (10, 0, 0), a world
  // position of (12, 0, 0) gives the local position (2, 0, 0).
  inverse.FastInverse(m_pParent->m_TMLocalToWorld);
  CMatrix local;
  local.Multiply(world, inverse);
  SetTMLocalToParent(local);
}

void SceneNode::UpdateLocalToWorld() {
  if (!m_pParent || m_pParent->IsTheRootNode()) {
    m_TMLocalToWorld = m_TMLocalToParent;
  } else {
    CMatrix parent = m_pParent->m_TMLocalToWorld;
    // Only the offset passes through the parent's matrix; the axes stay those of the local matrix,
    // so a turning parent does not turn the node.
    if (m_eInherit == InheritFromParent::POSITION_ONLY) {
      float pos[3];
      MATRIX4_vect3mult3(m_TMLocalToParent.m[3], parent.m, pos);
      m_TMLocalToWorld = m_TMLocalToParent;
      m_TMLocalToWorld.SetPos(CVector3(pos[0], pos[1], pos[2]));
    } else {
      m_TMLocalToWorld.Multiply(m_TMLocalToParent, parent);
    }
  }
  // Runs once this node's matrix is final and before the children, which read it as their
  // parent's.
  if (m_pfnLocalToWorldUpdated) m_pfnLocalToWorldUpdated(*this);
  for (SceneNode* child = m_pFirstChild; child; child = child->m_pNextSibling) child->UpdateLocalToWorld();
}

void SceneNode::Transform(const CMatrix& m) {
  CMatrix world;
  // The right-hand factor acts last, in world axes about the world origin: a half turn about z
  // takes a node at (5, 0, 0) to (-5, 0, 0).
  world.Multiply(m_TMLocalToWorld, m);
  SetTMLocalToWorld(world);
}

void SceneNode::PreTransform(const CMatrix& m) {
  CMatrix world;
  world.Multiply(m, m_TMLocalToWorld);
  SetTMLocalToWorld(world);
}

void SceneNode::Move(const CVector3& v) {
  // An UpdateLocalToWorld that comes before the local matrix is brought in line rebuilds the world
  // matrix and loses this step.
  for (int i = 0; i < 3; ++i) m_TMLocalToWorld.m[3][i] += (&v.x)[i];
}

void SceneNode::Rotate(const CVector3& axis, float angle) {
  CVector3 position = m_TMLocalToWorld.GetRow(3);
  m_TMLocalToWorld.SetPos(CVector3(0.0f, 0.0f, 0.0f));
  CMatrix rotation;
  rotation.BuildRot(axis, angle);
  CMatrix world;
  // The rotation stands on the left, so the axis is read in the node's own frame.
  world.Multiply(rotation, m_TMLocalToWorld);
  m_TMLocalToWorld = world;
  m_TMLocalToWorld.SetPos(position);
}

void SceneNode::Pitch(float a) { Rotate(CVector3(1.0f, 0.0f, 0.0f), -a); }
void SceneNode::Roll(float a) { Rotate(CVector3(0.0f, 1.0f, 0.0f), -a); }
void SceneNode::Yaw(float a) { Rotate(CVector3(0.0f, 0.0f, 1.0f), -a); }

void SceneNode::SetPosition(const CVector3& position) {
  m_TMLocalToWorld.SetPos(position);
  CMatrix world = m_TMLocalToWorld;
  SetTMLocalToWorld(world);
}

void SceneNode::SetBasis(const CVector3& right, const CVector3& front, const CVector3& up) {
  m_TMLocalToWorld.SetRight(right);
  m_TMLocalToWorld.SetFront(front);
  m_TMLocalToWorld.SetUp(up);
}

void SceneNode::Orthonormalize() {
  m_TMLocalToWorld.Orthonormalize();
  m_TMLocalToParent.Orthonormalize();
}

void SceneNode::HandleEvent(ISubject* subject, ESubjectEvent event) {
  if (event != SUBJECT_MARKED_FOR_DESTRUCTION || !m_pParent || subject != static_cast<ISubject*>(m_pParent)) return;
  SceneNode* grandparent = m_pParent->m_pParent;
  if (!grandparent) {
    m_pParent = nullptr;
  } else if (grandparent->IsTheRootNode()) {
    // Detach also resets the inherit mode to POSITION_AND_ORIENTATION, while the deeper case keeps
    // m_eInherit.
    Detach();
  } else {
    Attach(*grandparent, m_eInherit, KeepTransform::KEEP_WORLD);
  }
}

void SceneNode::Attach(SceneNode& parent, InheritFromParent::Type inherit, KeepTransform::Type keep) {
  CScene::Attach(*this, parent, inherit, keep, m_TMLocalToParent);
}

void SceneNode::Attach(SceneNode& parent, InheritFromParent::Type inherit, const CMatrix& localToParent) {
  CScene::Attach(*this, parent, inherit, KeepTransform::USE_LOCAL, localToParent);
}

void SceneNode::Attach(SceneNode& parent, InheritFromParent::Type inherit, unsigned int attachPoint) {
  CMatrix local;
  // The base GetAttachPointMatrix leaves its argument alone and its result is not checked here, so
  // the matrix needs a value beforehand.
  SetIdentity(local);
  parent.GetAttachPointMatrix(attachPoint, local);
  CScene::Attach(*this, parent, inherit, KeepTransform::USE_LOCAL, local);
}

void SceneNode::Detach() {
  CScene::Attach(*this, *CScene::GetRoot(), InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::KEEP_WORLD,
                 m_TMLocalToParent);
}

void SceneNode::GetRightward(CVector3& out) const { out = m_TMLocalToWorld.GetRow(0); }
void SceneNode::GetForward(CVector3& out) const { out = m_TMLocalToWorld.GetRow(1); }
void SceneNode::GetUpward(CVector3& out) const { out = m_TMLocalToWorld.GetRow(2); }

void SceneNode::SendEventToFamily(IEvent& event) {
  if (IEventReceiver* receiver = GetEventReceiver()) receiver->HandleEventOrMessage(event);
  for (SceneNode* child = m_pFirstChild; child; child = child->m_pNextSibling) child->SendEventToFamily(event);
}
