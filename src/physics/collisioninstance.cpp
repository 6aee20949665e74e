// Holds only what dump objects, destructables and smart objects need so far.
#include "physics/collisioninstance.h"

#include <algorithm>

#include "corelib/sysprint.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"

namespace Physics::StaticObject {

namespace {}  // namespace

bool CollisionInstance::Create(const Extents& extents, const Attributes& attributes, Shape shape, const CMatrix& m,
                               unsigned /*customId*/, SceneNode* owner) {
  Destroy();
  m_transform = m;
  m_attributes = attributes;
  hkShape* kitShape = nullptr;
  const CVector3& h = extents.half;
  if (shape == SHAPE_BOX)
    kitShape = new hkBoxShape(hkVector4(h.x, h.y, h.z));
  else if (shape == SHAPE_SPHERE)
    kitShape = new hkSphereShape(std::max({h.x, h.y, h.z}));
  if (!kitShape) {
    SysPrintMsg("CollisionInstance::Create: shape %d cannot be made\n", int(shape));
    return false;
  }
  hkRigidBodyCinfo info;
  info.m_shape = kitShape;
  info.m_position = hkVector4(m.m[3][0], m.m[3][1], m.m[3][2]);
  info.m_mass = attributes.mass;
  info.m_friction = attributes.friction;
  info.m_restitution = attributes.restitution;
  m_pBody = new hkRigidBody(info);
  kitShape->removeReference();
  m_pBody->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(owner)));
  if (g_phkWorld) g_phkWorld->addEntity(m_pBody);
  return true;
}

void CollisionInstance::Destroy() {
  if (!m_pBody) return;
  if (m_pBody->getWorld()) m_pBody->getWorld()->removeEntity(m_pBody);
  m_pBody->removeReference();
  m_pBody = nullptr;
}

void CollisionInstance::SetMotionType(int type) {
  if (m_pBody) m_pBody->setMotionType(hkMotionType(type));
}

int CollisionInstance::GetMotionType() const { return m_pBody ? int(m_pBody->getMotionType()) : 0; }

void CollisionInstance::GetTransform(CMatrix& out) const {
  out = m_transform;
  if (!m_pBody) return;
  hkVector4 p = m_pBody->getPosition();
  out.SetPos(CVector3(p(0), p(1), p(2)));
}

void CollisionInstance::SetTransform(const CMatrix& m) {
  m_transform = m;
  if (m_pBody) m_pBody->setPosition(hkVector4(m.m[3][0], m.m[3][1], m.m[3][2]));
}

void CollisionInstance::ApplyKeyFrame(const CMatrix& m, float /*inverseTimeStep*/) { SetTransform(m); }

CVector3 CollisionInstance::GetLinearVelocity() const {
  if (!m_pBody) return CVector3(0.0f, 0.0f, 0.0f);
  hkVector4 v = m_pBody->getLinearVelocity();
  return CVector3(v(0), v(1), v(2));
}

bool CollisionInstance::IsActive() const { return m_pBody && m_pBody->isActive(); }

void CollisionInstance::ForceActivate() {
  if (m_pBody) m_pBody->forceActivate();
}

void CollisionInstance::ApplyPointImpulse(const CVector3& impulse, const CVector3& point) {
  if (m_pBody)
    m_pBody->applyPointImpulse(hkVector4(impulse.x, impulse.y, impulse.z), hkVector4(point.x, point.y, point.z));
}

}  // namespace Physics::StaticObject
