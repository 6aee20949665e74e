#pragma once
// A hot spot: a short-lived danger area that computer soldiers react to, a live grenade on the
// ground or an armed demolition charge. The object that creates the danger makes the point with
// new and calls Init, which hands it to the HotSpotManager: from then on the manager owns it and
// destroys it when its lifetime runs out or the level is reset. The creator keeps at most a weak
// reference, and may give the point up early with MarkForDestruction.

#include <cstdint>

#include "ai/runtimerig.h"
#include "corelib/math_vector.h"
#include "scene/observer.h"
#include "scene/weakptr.h"

class SceneNode;

class HotSpotPoint : public ISubject {
 public:
  // The kinds of danger (CRC-32 of their names); 0 in a query means any kind.
  static constexpr uint32_t kTypeGrenade = 0xa55dda2d;     // "Grenade"
  static constexpr uint32_t kTypeDemoCharge = 0xb73a8280;  // "DemoCharge"
  // The rig a grenade's spot carries for the soldiers that react to it by hand.
  static constexpr uint32_t kGrenadeRigType = 0x588d66d7;
  static constexpr float kSecondsPerFrame = 1.0f / 59.94f;

  // An inactive point: nothing registered, no rig.
  HotSpotPoint() = default;
  // Destroys the rig and leaves the manager's table if still in it.
  ~HotSpotPoint() override;

  // Stores the values, watches the owner and registers with the manager. A rig of rigType (0:
  // none) is made, placed at the position and filed in the navigation areas. When the manager is
  // full the point is refused: it stays inactive, makes no rig, and is handed to the destructor
  // queue, so a weak reference to it reads null once the queue has run.
  void Init(const CVector3& position, float radius, uint32_t type, float lifetime, SceneNode* owner, uint32_t rigType);
  // Ages the point by that many frames.
  void Update(float frames) { m_fLifetime -= frames * kSecondsPerFrame; }
  bool HasExpired() const { return m_fLifetime <= 0.0f; }
  // A point given up by its creator stops being a danger at once: it leaves the manager before
  // joining the destructor queue.
  void MarkForDestruction(int frames) override;
  // Points are made with new; the destructor queue and the manager free them here.
  void Destroy() override { delete this; }

  AI::RuntimeRig::IRigInstance* GetRig() const { return m_rig.Get(); }
  SceneNode* GetOwner() const { return m_owner.Get(); }

  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_fRadius = 0.0f;
  uint32_t m_type = 0;
  float m_fLifetime = 0.0f;  // seconds left
  WeakPtr<SceneNode> m_owner;
  int32_t m_active = 0;

 private:
  void CreateRig(uint32_t rigType);

  // Cleared by the rig manager should it destroy the rig first (its reset takes every rig made at
  // run time).
  AI::RuntimeRig::RigHandle m_rig;
};
