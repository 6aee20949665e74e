// Holds only what dump objects need so far.
#include "physics/phantominstance.h"

#include "physics/physkitbase.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkworld.h"

namespace Physics::StaticObject {

namespace {}  // namespace

void PhantomInstance::Create(float radius, const CMatrix& m, void* owner) {
  Destroy();
  hkAabb box;
  box.m_min = hkVector4(m.m[3][0] - radius, m.m[3][1] - radius, m.m[3][2] - radius);
  box.m_max = hkVector4(m.m[3][0] + radius, m.m[3][1] + radius, m.m[3][2] + radius);
  m_pPhantom = new hkAabbPhantom(box);
  m_pPhantom->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(owner)));
  if (g_phkWorld) g_phkWorld->addPhantom(m_pPhantom);
}

void PhantomInstance::Destroy() {
  if (!m_pPhantom) return;
  if (m_pPhantom->getWorld()) m_pPhantom->getWorld()->removePhantom(m_pPhantom);
  m_pPhantom->removeReference();
  m_pPhantom = nullptr;
}

}  // namespace Physics::StaticObject
