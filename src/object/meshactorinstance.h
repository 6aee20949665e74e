#pragma once
// Mesh actors: short-lived effect objects that play a scripted gag at a place in the world. An
// actor may show the static mesh of a mesh-actor definition, whose attach points the gag's
// actions use, and a pooled actor can give itself back when its gag completes.

#include <cstdint>

#include "ai_script/gagactor.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "object/gameobjectfactory.h"
#include "scene/scenenode.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"

class CStaticMesh;

namespace MeshActor {

// What becomes of a pooled actor when its gag completes.
enum CompletionAction : int32_t { kKeepOnCompletion = 0, kDestroyOnCompletion = 1 };
// Whether the actor adds itself to the scene when it is executed.
enum SceneAction : int32_t { kAddToScene = 0, kStayOutOfScene = 1 };

class Instance : public SceneNode, public IGagActor, public IEventReceiver {
 public:
  // The timer event that ends a delay between two gag actions.
  static constexpr uint32_t kEventWaitTimerExpired = 0xF9FA9C95;  // "WaitTimerExpired"
  static constexpr uint32_t kFlagPending = 1u << 31;
  static constexpr uint32_t kFlagAddToScene = 1u << 30;

  Instance(int gagId, SceneAction scene);
  // An actor that went into the scene leaves it.
  ~Instance() override;

  // Adds the actor to the scene the first time (when asked to) and starts its gag. A pooled
  // actor whose gag completes at once has given itself back before this returns.
  void Execute();
  // Shows the mesh of that definition key; an unknown key keeps the mesh shown so far.
  void Link(int key);
  // The attach point of the shown mesh with that name CRC: 1 with its matrix (in the mesh's
  // frame) in `out`, else 0 and `out` untouched.
  int GetAttachPointMatrix(unsigned int id, CMatrix& out) override;
  const IEventReceiver* GetEventReceiver() const override { return this; }
  IEventReceiver* GetEventReceiver() override { return this; }
  // The pool part of a pooled actor; null for one that is not pooled.
  virtual IGameObject* GetGameObject() { return nullptr; }

  void StopGag() override;
  MeshActor::Instance* GetMeshActor() override { return this; }
  SceneNode* GetSceneNode() override { return this; }
  void GetPosition(CVector3& out) override;
  void GetMatrix(CMatrix& out) override;
  // 0 goes on with the gag's next action now; any other time waits for the timer's
  // "WaitTimerExpired".
  void NextActionDelayed(float frames) override;

  // The awaited timer event moves a running gag on; other events are not for the actor.
  void HandleEventOrMessage(IEvent& event) override;

  int GetGagId() const { return m_gagId; }
  uint32_t GetFlags() const { return m_flags; }
  bool IsPending() const { return (m_flags & kFlagPending) != 0; }
  CStaticMesh* GetStaticMesh() const { return m_pStaticMesh; }
  uint32_t GetAwaitedEventId() const { return m_awaitedEventId; }

 protected:
  // The one timer of the actor: a subclass that waits on its own (a launch delay) shares it
  // with the delayed gag actions.
  ESM::Timer& GetTimer() { return m_timer; }

 private:
  bool WasAddedToScene() const { return (m_flags & kFlagAddToScene) && !(m_flags & kFlagPending); }

  int m_gagId;
  ESM::Timer m_timer;
  uint32_t m_flags;
  CStaticMesh* m_pStaticMesh = nullptr;
  uint32_t m_awaitedEventId = 0;
};

// The pooled form that the manager hands out.
class GameObjectInstance : public Instance, public IGameObject {
 public:
  GameObjectInstance(int gagId, SceneAction scene, CompletionAction completion)
      : Instance(gagId, scene), m_destroyOnCompletion(completion == kDestroyOnCompletion ? 1 : 0) {}

  IGameObject* GetGameObject() override { return this; }
  // An actor made to go when its gag is done returns to its pool.
  void GagComplete() override;
  // Back to the pool now, or, while the scene is locked (its queued tree changes may still name
  // this node), through the destructor queue after the unlock.
  void ReturnToPool();
  // The destructor queue's call.
  void Destroy() override { IGO_Destroy(); }

  bool DestroysOnCompletion() const { return m_destroyOnCompletion != 0; }

 private:
  int32_t m_destroyOnCompletion;
};

}  // namespace MeshActor
