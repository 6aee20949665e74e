/*
 * Keeps a reference to a body for as long as its action lives, and steers that body's spin to
 * swing one of its axes back to its world direction. Construction validates and normalises the
 * axes once; each step then relies on their unit length and changes only angular velocity.
 */
#include "platform/physkit/hkaction.h"

#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;

hkUnaryAction::hkUnaryAction(hkEntity* entity) : m_entity(entity) {
  if (m_entity) {
    m_entity->addReference();
  } else {
    debugPrint("physkit: unary action without a body refused\n");
    refuse();
  }
}

hkUnaryAction::~hkUnaryAction() {
  if (m_entity) m_entity->removeReference();
}

namespace {

// Nearly parallel axes leave no angle about the rotation axis to measure.
constexpr hkReal kParallelSine = 1e-3f;

bool usableAxes(hkVector4& rotationAxis, hkVector4& upAxis) {
  if (!physkit::isFinite(rotationAxis) || !physkit::isFinite(upAxis)) return false;
  if (rotationAxis.lengthSquared3() == 0.0f || upAxis.lengthSquared3() == 0.0f) return false;
  rotationAxis.normalize3();
  upAxis.normalize3();
  hkVector4 cross;
  // Both axes are unit length here, so the cross product's length is the sine of the angle between
  // them; opposite axes fail as well.
  cross.setCross(rotationAxis, upAxis);
  return cross.length3() > kParallelSine;
}

// v without its part along the unit axis, normalised; false when nothing is left.
bool flattenOnto(const hkVector4& axis, hkVector4& v) {
  // Removes exactly the axial part only if axis has unit length.
  v.addMul4(-axis.dot3(v), axis);
  if (v.lengthSquared3() < kParallelSine * kParallelSine) return false;
  v.normalize3();
  return true;
}

}  // namespace

hkReorientAction::hkReorientAction(hkRigidBody* body, const hkVector4& rotationAxis, const hkVector4& upAxis,
                                   hkReal strength, hkReal damping)
    : hkUnaryAction(body), m_rotationAxis(rotationAxis), m_upAxis(upAxis), m_strength(strength), m_damping(damping) {
  m_rotationAxis(3) = 0.0f;
  m_upAxis(3) = 0.0f;
  if (!usableAxes(m_rotationAxis, m_upAxis) || !std::isfinite(strength) || !std::isfinite(damping)) {
    debugPrint("physkit: reorient action with a zero or parallel axis or a value that is not finite refused\n");
    refuse();
  }
}

void hkReorientAction::applyAction(const hkStepInfo& stepInfo) {
  auto* body = static_cast<hkRigidBody*>(getEntity());
  if (!body || !body->isSimulated()) return;
  hkRotation rotation;
  rotation.set(body->getRotation());
  hkVector4 axis = rotation.multiply(m_rotationAxis);
  hkVector4 current = rotation.multiply(m_upAxis);
  hkVector4 target = m_upAxis;
  // When the turned axis lines up with the world target, no angle is left, and the step leaves the
  // spin undamped too.
  if (!flattenOnto(axis, current) || !flattenOnto(axis, target)) return;
  hkVector4 turn;
  turn.setCross(current, target);
  // Positive when a positive turn about axis brings current towards target.
  hkReal sine = axis.dot3(turn);
  hkVector4 spin = body->getAngularVelocity();
  // With strength 10, damping 2, 30 degrees to go, spin 1 and a 1/60 step: (5 - 2) / 60 = 0.05.
  hkReal change = (m_strength * sine - m_damping * axis.dot3(spin)) * stepInfo.m_deltaTime;
  spin.addMul4(change, axis);
  body->setAngularVelocity(spin);
}
