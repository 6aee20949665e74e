// Holds only what dump objects, destructables and smart objects need so far.
#include "physics/collisioninstance.h"

#include <algorithm>
#include <vector>

#include "corelib/sysprint.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "physics/staticobjectdefinition.h"
#include "platform/physkit/hkconvexverticesshape.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "system/alloc.h"

namespace Physics::StaticObject {

namespace {

using ShapeRecord = CustomCollisionResouceHandler::ShapeBase;

// Sets the allocation label for the scope and restores the previous one.
class AllocLabel {
 public:
  explicit AllocLabel(const char* label) : m_previous(ZNK_getallocid()) { ZNK_setallocid(label); }
  ~AllocLabel() { ZNK_setallocid(m_previous); }
  AllocLabel(const AllocLabel&) = delete;
  AllocLabel& operator=(const AllocLabel&) = delete;

 private:
  const char* m_previous;
};

// A shape of a custom definition, wrapped in a transform shape unless it sits at the origin
// unturned; its part information goes into the inner shape's user data. A record that never got
// a rotation keeps the all-zero quaternion, which the kit's rotation takes as the identity.
hkShape* CreateShape(hkShape* shape, const ShapeRecord& record, const CVector3& position, const CQuaternion& rotation) {
  AllocLabel label("StaticObjectCollision - CreateShape");
  shape->setUserData(reinterpret_cast<hkUlong>(
      new CollisionPartInfo{record.m_tag, record.m_impactParticle, record.m_impactSound, record.m_impactDecal}));
  const bool atOrigin = position.x == 0.0f && position.y == 0.0f && position.z == 0.0f;
  if (atOrigin && (rotation.w == 1.0f || rotation.w == -1.0f)) return shape;
  hkTransform t(hkQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), ToKit(position));
  hkShape* wrapper = new hkTransformShape(shape, t);
  shape->removeReference();  // the wrapper holds it
  return wrapper;
}

hkShape* CreateShape(hkShape* shape, const ShapeRecord& record) {
  return CreateShape(shape, record, record.m_position, record.m_rotation);
}

void AddBoxes(const CustomCollisionShapeList& list, std::vector<hkShape*>& out) {
  for (const ShapeRecord* r : list.shapes) {
    const auto& box = static_cast<const CustomCollisionResouceHandler::BoxShape&>(*r);
    out.push_back(CreateShape(
        new hkBoxShape(hkVector4(box.m_width * 0.5f, box.m_length * 0.5f, box.m_height * 0.5f), 0.0f), box));
  }
}

void AddSpheres(const CustomCollisionShapeList& list, std::vector<hkShape*>& out) {
  for (const ShapeRecord* r : list.shapes) {
    const auto& sphere = static_cast<const CustomCollisionResouceHandler::SphereShape&>(*r);
    out.push_back(CreateShape(new hkSphereShape(sphere.m_radius), sphere));
  }
}

void AddCapsules(const CustomCollisionShapeList& list, std::vector<hkShape*>& out) {
  for (const ShapeRecord* r : list.shapes) {
    const auto& capsule = static_cast<const CustomCollisionResouceHandler::CapsuleShape&>(*r);
    const float h = capsule.m_length * 0.5f - capsule.m_radius;
    out.push_back(CreateShape(new hkCapsuleShape(hkVector4(0, 0, h), hkVector4(0, 0, -h), capsule.m_radius), capsule));
  }
}

// Hulls are never moved: their vertices are already in the object's frame.
void AddConvexHulls(const CustomCollisionShapeList& list, std::vector<hkShape*>& out) {
  for (const ShapeRecord* r : list.shapes) {
    const auto& hull = static_cast<const CustomCollisionResouceHandler::ConvexHullShape&>(*r);
    hkStridedVertices vertices;
    vertices.m_vertices = hull.m_vertices.empty() ? nullptr : &hull.m_vertices[0].m_x;
    vertices.m_numVertices = int(hull.m_vertices.size());
    vertices.m_striding = sizeof(CVector4);
    hkArray<hkVector4> planes;
    hkGeometryUtil::computePlanesFromVertices(vertices, planes);
    out.push_back(CreateShape(new hkConvexVerticesShape(vertices, planes), hull, CVector3(0, 0, 0),
                              CQuaternion(1.0f, 0.0f, 0.0f, 0.0f)));
  }
}

hkShape* BuildCustomShape(const CustomCollisionDefinition& d) {
  AllocLabel label("StaticObjectCollision - CreateCustomRigidBody");
  std::vector<hkShape*> children;
  AddBoxes(d.m_boxes, children);
  AddSpheres(d.m_spheres, children);
  AddCapsules(d.m_capsules, children);
  AddConvexHulls(d.m_convexHulls, children);
  hkShape* list = new hkListShape(children.data(), int(children.size()));
  for (hkShape* child : children) child->removeReference();  // the list holds them
  return list;
}

hkShape* BuildDefaultShape(const CollisionInstance::Extents& extents, CollisionInstance::Shape shape) {
  AllocLabel label("StaticObjectCollision - CreateDefaultRigidBody");
  const CVector3& h = extents.half;
  if (shape == CollisionInstance::SHAPE_SPHERE) return new hkSphereShape(std::max({h.x, h.y, h.z}));
  if (shape == CollisionInstance::SHAPE_CAPSULE) return nullptr;
  return new hkBoxShape(hkVector4(std::max(h.x, 0.01f), std::max(h.y, 0.01f), std::max(h.z, 0.01f)));
}

const CustomCollisionDefinition* FindDefinition(unsigned nameCrc) {
  return g_pCustomCollisionResourceHandler && nameCrc
             ? g_pCustomCollisionResourceHandler->GetDefinitionByNameCrc(nameCrc)
             : nullptr;
}

}  // namespace

bool CollisionInstance::Create(const Extents& extents, const Attributes& attributes, Shape shape, const CMatrix& m,
                               unsigned customId, SceneNode* owner) {
  AllocLabel label("StaticObjectCollision - Create");
  Destroy();
  m_transform = m;
  m_attributes = attributes;
  // Without a world there is nothing to collide with: the instance stays without a body.
  if (!g_phkWorld) return false;
  hkShape* kitShape = nullptr;
  const CustomCollisionDefinition* definition = shape == SHAPE_CUSTOM ? FindDefinition(customId) : nullptr;
  if (shape == SHAPE_CUSTOM && customId && !definition)
    SysPrintMsg("CollisionInstance::Create: no custom collision %08x; a box stands in\n", customId);
  kitShape = definition ? BuildCustomShape(*definition) : BuildDefaultShape(extents, shape);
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
  m_pWorld = g_phkWorld;
  m_pWorld->addEntity(m_pBody);
  return true;
}

void CollisionInstance::Destroy() {
  if (m_pBody) DeleteRigidBody();
}

void CollisionInstance::DeleteRigidBody() {
  if (!m_pBody) return;
  for (int i = 0, n = GetNumParts(); i < n; ++i) delete GetPart(i);
  // Only the world the body went into may remove it, and only while the body is still there.
  if (m_pWorld && m_pBody->getWorld() == m_pWorld) m_pWorld->removeEntity(m_pBody);
  m_pBody->removeReference();
  m_pBody = nullptr;
  m_pWorld = nullptr;
}

int CollisionInstance::GetNumParts() const {
  const hkShape* shape = m_pBody ? m_pBody->getCollidable()->getShape() : nullptr;
  if (!shape) return 0;
  if (shape->getType() == HK_SHAPE_LIST) return static_cast<const hkListShape*>(shape)->getNumChildShapes();
  return 1;
}

const CollisionPartInfo* CollisionInstance::GetPart(int i) const {
  const hkShape* shape = m_pBody ? m_pBody->getCollidable()->getShape() : nullptr;
  if (!shape) return nullptr;
  if (shape->getType() == HK_SHAPE_LIST) {
    if (i < 0 || i >= GetNumParts()) return nullptr;
    shape = static_cast<const hkListShape*>(shape)->getChildShape(hkShapeKey(i));
    if (shape && shape->getType() == HK_SHAPE_TRANSFORM)
      shape = static_cast<const hkTransformShape*>(shape)->getChildShape();
  }
  return shape ? reinterpret_cast<const CollisionPartInfo*>(shape->getUserData()) : nullptr;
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
