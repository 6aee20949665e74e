/*
 * Runs the life of one effect actor. Execute enters the scene if asked and starts the gag; a
 * delayed action arms the actor's timer and records the event id it waits for, and
 * HandleEventOrMessage advances the gag when that id comes back. The flags remember whether there
 * is a scene entry to undo.
 */
#include "object/meshactorinstance.h"

#include "object/meshactormanager.h"
#include "scene/scene.h"
#include "statemachine/event.h"
#include "staticmesh/staticmesh.h"

namespace MeshActor {

Instance::Instance(int gagId, SceneAction scene)
    : m_gagId(gagId), m_flags(kFlagPending | (scene == kAddToScene ? kFlagAddToScene : 0u)) {}

Instance::~Instance() {
  if (WasAddedToScene()) CScene::Remove(*this);
}

void Instance::Execute() {
  if ((m_flags & kFlagPending) && (m_flags & kFlagAddToScene)) CScene::Add(*this);
  // Cleared before StartGag because a gag that completes at once can destroy this actor, so no
  // member may be touched after that call.
  m_flags &= ~kFlagPending;
  StartGag(m_gagId, 0);
}

void Instance::Link(int key) {
  if (CStaticMesh* mesh = Manager::GetStaticMesh(key)) m_pStaticMesh = mesh;
}

int Instance::GetAttachPointMatrix(unsigned int id, CMatrix& out) {
  if (!m_pStaticMesh) return 0;
  return m_pStaticMesh->FindAttachPoint(id, out) ? 1 : 0;
}

void Instance::StopGag() {
  EndGag();
  m_timer.Cancel();
  m_awaitedEventId = 0;
}

void Instance::GetPosition(CVector3& out) {
  const CMatrix& world = GetTMLocalToWorld();
  out = CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
}

void Instance::GetMatrix(CMatrix& out) { out = GetTMLocalToWorld(); }

// The delay is in frames, as every gag actor's is: the gags' wait action hands its time over in
// frames.
void Instance::NextActionDelayed(float frames) {
  if (frames == 0.0f) {
    NextAction();
    return;
  }
  // Awaited before arming: a time below 0 fires inside Reset.
  m_awaitedEventId = kEventWaitTimerExpired;
  m_timer.Reset(frames, kEventWaitTimerExpired, this);
}

void Instance::HandleEventOrMessage(IEvent& event) {
  if (!GetCurrentGag() || m_awaitedEventId == 0 || event.GetUID() != m_awaitedEventId) return;
  // Cleared before NextAction, which may run another delayed action and record a new id; clearing
  // afterwards would wipe it and stall the gag.
  m_awaitedEventId = 0;
  NextAction();
}

void GameObjectInstance::GagComplete() {
  if (m_destroyOnCompletion) ReturnToPool();
}

void GameObjectInstance::ReturnToPool() {
  if (CScene::IsLocked())
    MarkForDestruction(1);
  else
    IGO_Destroy();
}

}  // namespace MeshActor
