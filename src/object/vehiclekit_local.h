// Small questions the vehicles ask of the physics kit's bodies and shapes.

#pragma once

#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"

namespace VehicleKit {

// A fixed body (no inverse mass) weighs 0.
inline hkReal MassOf(const hkRigidBody& body) {
  const hkReal inverse = body.getMassInv();
  return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

// The shape a transform wrapper stands for; any other shape (or null) is itself.
inline const hkShape* Unwrapped(const hkShape* shape) {
  if (shape && shape->getType() == HK_SHAPE_TRANSFORM)
    return static_cast<const hkTransformShape*>(shape)->getChildShape();
  return shape;
}

}  // namespace VehicleKit
