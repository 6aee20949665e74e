#pragma once
// The ragdoll prototypes of the level: capsule bodies and joints built from the level's resource
// stream, fetched by key when a character falls as a ragdoll.

#include <cstdint>

#include "platform/physkit/hkconstraint.h"
#include "platform/physkit/hkrigidbody.h"

namespace Dornal::Anim::Control {

class RagdollControlInfoResourceHandler;

class RagdollControlInfo {
 public:
  static constexpr float m_kSphereRadius = 0.01f;
  static constexpr float m_kSphereFriction = 1.0f;
  static constexpr float m_kSphereMass = 0.0f;
  static constexpr float m_kRigidBodyAngularDamping = 0.05f;

  // Builds the singleton and its resource handler once (the handler registers its types).
  static void InitClass();
  // The singleton, built on first use.
  static RagdollControlInfo* Instance();
  // Level end: every prototype and definition is released; the still poses kept for ragdolls go
  // with the level's skeletons.
  static void Shutdown();

  // The prototypes, still owned by the handler; null for a key the level did not define.
  hkRigidBody* GetRigidBody(unsigned key) const;
  hkRagdollConstraint* GetRagdollConstraint(unsigned key) const;
  // Copies of the prototypes' construction infos; false, `out` untouched, for a missing key.
  bool GetRigidBodyInfo(unsigned key, hkRigidBodyCinfo& out) const;
  bool GetRagdollConstraintInfo(unsigned key, hkRagdollConstraintCinfo& out) const;

  // The handler the resource manager feeds; null before InitClass.
  static RagdollControlInfoResourceHandler* GetHandler();

  static RagdollControlInfo* m_sRagdollControllerInfo;

 private:
  RagdollControlInfo() = default;
  void Init() {}
};

// Scales all four components so that x, y and z have length 1; a zero axis stays zero.
void NormaliseAxis(hkVector4& axis);

}  // namespace Dornal::Anim::Control
