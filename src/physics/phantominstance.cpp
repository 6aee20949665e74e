// Sphere phantoms with an owner. Removal goes only to the world the phantom was added to.
#include "physics/phantominstance.h"

#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"

namespace Physics::StaticObject {

namespace {
constexpr float kLowestHeight = -5000.0f;
}  // namespace

void PhantomInstance::Create(float radius, const CMatrix& m, void* owner) {
  Destroy();
  if (!g_phkWorld) return;
  hkShape* sphere = new hkSphereShape(radius);
  auto* phantom = new hkSimpleShapePhantom(sphere, ToKit(m), hkUint32(CLSN_ID_PLAYER_ONLY));
  sphere->removeReference();  // the phantom holds it
  g_phkWorld->addPhantom(phantom);
  phantom->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(owner)));
  // The world's reference keeps the phantom while it is in the world; ours keeps it until Destroy.
  m_pPhantom = phantom;
  m_pWorld = g_phkWorld;
}

void PhantomInstance::Destroy() {
  if (!m_pPhantom) return;
  if (m_pWorld && m_pPhantom->getWorld() == m_pWorld) m_pWorld->removePhantom(m_pPhantom);
  m_pPhantom->removeReference();
  m_pPhantom = nullptr;
  m_pWorld = nullptr;
}

void PhantomInstance::SetCollisionFilterInfo(EClsnId id) {
  if (!m_pPhantom) return;
  m_pPhantom->getCollidableRw()->setCollisionFilterInfo(hkUint32(id));
  if (m_pPhantom->getWorld()) m_pPhantom->getWorld()->updateCollisionFilterOnPhantom(m_pPhantom);
}

void PhantomInstance::SetPosition(const CVector3& p) {
  if (!m_pPhantom) return;
  m_pPhantom->setPosition(hkVector4(p.x, p.y, p.z < kLowestHeight ? kLowestHeight : p.z, 0.0f));
}

void PhantomInstance::RemoveOwnerRefernce() {
  if (m_pPhantom && m_pPhantom->hasProperty(Physics::kOwnerProperty))
    m_pPhantom->removeProperty(Physics::kOwnerProperty);
}

}  // namespace Physics::StaticObject
