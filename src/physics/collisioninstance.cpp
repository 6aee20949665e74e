// Prop bodies. Bodies go only into the level's world while there is one, and leave only the
// world they went into; the instance keeps a reference of its own so a world released first
// cannot leave it holding a freed body.
#include "physics/collisioninstance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/xml/gameparser.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "physics/physkithandler_local.h"
#include "physics/staticobjectdefinition.h"
#include "platform/physkit/hkconvexverticesshape.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "system/alloc.h"

namespace Physics::StaticObject {

namespace {

using ShapeRecord = CustomCollisionResouceHandler::ShapeBase;

constexpr float kMinBoxHalfExtent = 0.01f;
constexpr float kDefaultBoxConvexRadius = 0.1f;
constexpr float kLinearDamping = 0.0f;
constexpr float kAngularDamping = 0.05f;
constexpr int kDeactivatorType = 2;
constexpr int kCollisionResponse = 1;
constexpr hkUint16 kContactCallbackDelay = 0xFFFF;
// A key-framed body closer than this (squared distance) and turned less than this (|q.q' - 1|)
// is at its target.
constexpr float kMoveDistanceSquared = 0.0001f;
constexpr float kMoveRotation = 0.01f;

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

CollisionPartInfo* NewPartInfo(const ShapeRecord& record) {
  return new CollisionPartInfo{record.m_tag, record.m_impactParticle, record.m_impactSound, record.m_impactDecal};
}

// A shape of a custom definition, wrapped in a transform shape unless it sits at the origin
// unturned; its part information goes into the inner shape's user data. The stored rotation is
// already the kit's. A record that never got a rotation keeps the all-zero quaternion, which
// the kit's rotation takes as the identity.
hkShape* CreateShape(hkShape* shape, const ShapeRecord& record, const CVector3& position, const CQuaternion& rotation) {
  AllocLabel label("StaticObjectCollision - CreateShape");
  shape->setUserData(reinterpret_cast<hkUlong>(NewPartInfo(record)));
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

hkShape* ConvexHull(const float* vertices, int count) {
  hkStridedVertices strided;
  strided.m_vertices = count > 0 ? vertices : nullptr;
  strided.m_numVertices = count;
  strided.m_striding = 16;
  hkArray<hkVector4> planes;
  hkGeometryUtil::computePlanesFromVertices(strided, planes);
  return new hkConvexVerticesShape(strided, planes);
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
    const float* vertices = hull.m_vertices.empty() ? nullptr : &hull.m_vertices[0].m_x;
    out.push_back(CreateShape(ConvexHull(vertices, int(hull.m_vertices.size())), hull, CVector3(0.0f, 0.0f, 0.0f),
                              CQuaternion(1.0f, 0.0f, 0.0f, 0.0f)));
  }
}

// One list shape of the children; the list holds them.
hkShape* ListOf(std::vector<hkShape*>& children) {
  hkShape* list = new hkListShape(children.data(), int(children.size()));
  for (hkShape* child : children) child->removeReference();
  return list;
}

hkShape* CreateCustomShape(const CustomCollisionDefinition& d) {
  AllocLabel label("StaticObjectCollision - CreateCustomRigidBody");
  std::vector<hkShape*> children;
  AddBoxes(d.m_boxes, children);
  AddSpheres(d.m_spheres, children);
  AddCapsules(d.m_capsules, children);
  AddConvexHulls(d.m_convexHulls, children);
  return ListOf(children);
}

CVector3 Sum(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
float LengthSquared(const CVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The capsule lies along the longest half-axis; its radius is the length of the other two
// summed. The half segment may come out negative for a squat box: the ends then swap.
hkShape* DefaultCapsule(const CollisionInstance::Extents& e) {
  const CVector3* axes[3] = {&e.a, &e.b, &e.c};
  int longest = 0;
  for (int i = 1; i < 3; ++i)
    if (LengthSquared(*axes[i]) > LengthSquared(*axes[longest])) longest = i;
  const float radius = Sum(*axes[(longest + 1) % 3], *axes[(longest + 2) % 3]).Length();
  const float h = (axes[longest]->Length() - 2.0f * radius) * 0.5f;
  return new hkCapsuleShape(hkVector4(0.0f, 0.0f, h), hkVector4(0.0f, 0.0f, -h), radius);
}

hkShape* CreateDefaultShape(const CollisionInstance::Extents& e, CollisionInstance::Shape shape) {
  AllocLabel label("StaticObjectCollision - CreateDefaultRigidBody");
  if (shape == CollisionInstance::SHAPE_SPHERE) return new hkSphereShape(Sum(Sum(e.a, e.b), e.c).Length());
  if (shape == CollisionInstance::SHAPE_CAPSULE) return DefaultCapsule(e);
  return new hkBoxShape(hkVector4(std::max(e.a.Length(), kMinBoxHalfExtent), std::max(e.b.Length(), kMinBoxHalfExtent),
                                  std::max(e.c.Length(), kMinBoxHalfExtent)),
                        kDefaultBoxConvexRadius);
}

hkShape* XmlShape(const Xml::PhysKitShapeRecord& r) {
  switch (r.m_uType) {
    case Xml::PhysKitHandler::kSphere:
      return new hkSphereShape(r.m_fRadius);
    case Xml::PhysKitHandler::kCapsule: {
      const float h = (r.m_fHeight - 2.0f * r.m_fRadius) * 0.5f;
      return new hkCapsuleShape(hkVector4(0.0f, 0.0f, h), hkVector4(0.0f, 0.0f, -h), r.m_fRadius);
    }
    case Xml::PhysKitHandler::kConvexHull:
      return ConvexHull(&r.m_aVertices[0][0], std::clamp(int(r.m_nVertices), 0, Xml::PhysKitShapeRecord::kMaxVertices));
    default:
      return new hkBoxShape(hkVector4(r.m_fWidth * 0.5f, r.m_fLength * 0.5f, r.m_fHeight * 0.5f), 0.0f);
  }
}

// The shapes of the parsed table, each wrapped with the record's rotation (already the kit's,
// all zero when none was given: the identity) and translation; hulls stay where they are.
void AddXmlShapes(std::vector<hkShape*>& out) {
  const unsigned count = std::min(Xml::PhysKitHandler::GetNumberOfShapes(), Xml::PhysKitHandler::kMaxShapes);
  for (unsigned i = 0; i < count; ++i) {
    const Xml::PhysKitShapeRecord& r = Xml::PhysKitHandler::GetPhysKitShapeData()[i];
    hkShape* shape = XmlShape(r);
    shape->setUserData(reinterpret_cast<hkUlong>(new CollisionPartInfo{r.m_uTag, 0, 0, 0}));
    hkTransform placed = hkTransform::getIdentity();
    if (r.m_uType != Xml::PhysKitHandler::kConvexHull)
      placed.set(hkQuaternion(r.m_aRotation[0], r.m_aRotation[1], r.m_aRotation[2], r.m_aRotation[3]),
                 hkVector4(r.m_aTranslation[0], r.m_aTranslation[1], r.m_aTranslation[2], 0.0f));
    out.push_back(new hkTransformShape(shape, placed));
    shape->removeReference();  // the wrapper holds it
  }
}

// The shapes of the XML asset of that name; null (debug print) when there is no such asset or
// it gives no shapes, so that the caller builds the box.
hkShape* CreateShapeFromXml(unsigned nameCrc) {
  AllocLabel label("StaticObjectCollision - CreateRigidBodyFromXML");
  uint32_t size = 0;
  const auto* text = static_cast<const char*>(Loading::ResourceManager::DefaultType::FindAsset(nameCrc, &size));
  if (!text) {
    SysPrintMsg("CollisionInstance: no custom collision or XML shape asset %08x; a box stands in\n", nameCrc);
    return nullptr;
  }
  Xml::PhysKitHandler::ResetPhysKitShapeData();
  Xml::BufferReader(text, int(size), Xml::PARSE_FINAL);
  std::vector<hkShape*> children;
  AddXmlShapes(children);
  Xml::PhysKitHandler::ResetPhysKitShapeData();
  if (children.empty()) {
    SysPrintMsg("CollisionInstance: XML shape asset %08x has no shapes; a box stands in\n", nameCrc);
    return nullptr;
  }
  return ListOf(children);
}

const CustomCollisionDefinition* FindDefinition(unsigned nameCrc) {
  return g_pCustomCollisionResourceHandler ? g_pCustomCollisionResourceHandler->GetDefinitionByNameCrc(nameCrc)
                                           : nullptr;
}

// The body's shape, and whether it is placed at the object's origin (custom definitions) rather
// than at the extents' centre.
struct BuiltShape {
  hkShape* shape;
  bool atOrigin;
};

BuiltShape BuildShape(const CollisionInstance::Extents& extents, CollisionInstance::Shape shape, unsigned nameCrc) {
  if (shape == CollisionInstance::SHAPE_CUSTOM && nameCrc != 0) {
    if (const CustomCollisionDefinition* definition = FindDefinition(nameCrc))
      return {CreateCustomShape(*definition), true};
    if (hkShape* xml = CreateShapeFromXml(nameCrc)) return {xml, false};
    shape = CollisionInstance::SHAPE_BOX;
  }
  return {CreateDefaultShape(extents, shape), false};
}

hkRigidBodyCinfo BodyInfo(hkShape* shape, const hkVector4& position, const CMatrix& world,
                          const CollisionInstance::Attributes& a) {
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_position = position;
  CQuaternion q;
  q.SetFromMatrix(world);
  info.m_rotation = ToKit(q);
  info.m_friction = a.friction;
  info.m_restitution = a.restitution;
  info.m_linearDamping = kLinearDamping;
  info.m_angularDamping = kAngularDamping;
  info.m_motionType = HK_MOTION_DYNAMIC;
  info.m_rigidBodyDeactivatorType = kDeactivatorType;
  info.m_collisionResponse = kCollisionResponse;
  info.m_processContactCallbackDelay = kContactCallbackDelay;
  info.m_collisionFilterInfo = 0;  // the owner sets its collision id afterwards
  info.m_mass = a.mass;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, a.mass, info);
  return info;
}

// Moving a sleeping body needs it awake; every body in a world belongs to one of its
// simulation islands.
void WakeIfAsleep(hkRigidBody& body) {
  if (!body.isActive() && body.getWorld()) body.forceActivate();
}

// The kit form of a rotation, normalised; a zero quaternion stays zero.
hkQuaternion KitRotation(const CQuaternion& rotation) {
  hkQuaternion q = ToKit(rotation);
  q.normalize();
  return q;
}

}  // namespace

bool CollisionInstance::Create(const Extents& extents, const Attributes& attributes, Shape shape, const CMatrix& world,
                               unsigned nameCrc, SceneNode* owner) {
  AllocLabel label("StaticObjectCollision - Create");
  if (m_pBody) DeleteRigidBody();
  m_keyFraming = 0;
  // Without a world there is nothing to collide with: the instance stays without a body.
  if (!g_phkWorld) return false;
  const BuiltShape built = BuildShape(extents, shape, nameCrc);
  // The centre offset is in the object's own axes, so it turns with the object: the body's centre
  // then lies on the mesh centre whichever way the object faces.
  hkVector4 position(world.m[3][0], world.m[3][1], world.m[3][2]);
  if (!built.atOrigin) {
    const float centre[3] = {extents.centre.x, extents.centre.y, extents.centre.z};
    float placed[3];
    MATRIX4_vect3mult3(centre, world.m, placed);
    position = hkVector4(placed[0], placed[1], placed[2]);
  }
  const hkRigidBodyCinfo info = BodyInfo(built.shape, position, world, attributes);
  m_pBody = new hkRigidBody(info);
  built.shape->removeReference();  // the body holds it
  if (attributes.pushable) m_pBody->addProperty(kPushableProperty, hkPropertyValue(hkUint32(1)));
  if (!g_phkWorld->addEntity(m_pBody)) {
    DeleteRigidBody();
    return false;
  }
  m_pWorld = g_phkWorld;
  m_pBody->addProperty(kOwnerProperty, hkPropertyValue(static_cast<const void*>(owner)));
  return true;
}

void CollisionInstance::Destroy() {
  if (m_pBody) DeleteRigidBody();
}

void CollisionInstance::DeleteRigidBody() {
  if (!m_pBody) return;
  for (int i = 0, n = GetNumParts(); i < n; ++i) delete GetPart(i);
  if (m_pWorld && m_pBody->getWorld() == m_pWorld) m_pWorld->removeEntity(m_pBody);
  m_pBody->removeReference();
  m_pBody = nullptr;
  m_pWorld = nullptr;
  m_keyFraming = 0;
}

void CollisionInstance::ApplyKeyFrame(const CVector3& position, const CQuaternion& rotation, float inverseTimeStep) {
  if (!m_pBody) return;
  const hkVector4 target = ToKit(position);
  const hkQuaternion targetRotation = KitRotation(rotation);
  hkVector4 offset;
  offset.setSub4(target, m_pBody->getPosition());
  const float turn = targetRotation.m_vec.dot4(m_pBody->getRotation().m_vec);
  const bool moving = offset.lengthSquared3() > kMoveDistanceSquared || std::fabs(turn - 1.0f) > kMoveRotation;
  if (moving) {
    hkKeyFrameUtility::applyHardKeyFrame(target, targetRotation, inverseTimeStep, m_pBody);
  } else if (m_keyFraming) {
    WakeIfAsleep(*m_pBody);
    m_pBody->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f));
    m_pBody->setAngularVelocity(hkVector4(0.0f, 0.0f, 0.0f));
  }
  m_keyFraming = moving ? 1 : 0;
}

void CollisionInstance::ApplyKeyFrame(const CMatrix& m, float inverseTimeStep) {
  CQuaternion rotation;
  rotation.SetFromMatrix(m);
  ApplyKeyFrame(CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), rotation, inverseTimeStep);
}

void CollisionInstance::SetCollisionFilterInfo(EClsnId id) {
  if (!m_pBody) return;
  m_pBody->getCollidableRw()->setCollisionFilterInfo(hkUint32(id));
  if (hkWorld* world = m_pBody->getWorld()) world->updateCollisionFilterOnEntity(m_pBody, true);
}

void CollisionInstance::SetMotionType(int type) {
  if (m_pBody) m_pBody->setMotionType(hkMotionType(type));
}

void CollisionInstance::ApplyForce(const CVector3& force) {
  if (!m_pBody) return;
  WakeIfAsleep(*m_pBody);
  m_pBody->applyForce(ToKit(force));
}

void CollisionInstance::GetTransform(CMatrix& m) const {
  if (m_pBody) m = FromKit(m_pBody->getTransform());
}

void CollisionInstance::SetTransform(const CMatrix& m) {
  if (!m_pBody) return;
  WakeIfAsleep(*m_pBody);
  m_pBody->setTransform(ToKit(m));
}

void CollisionInstance::SetPosition(const CVector3& position) {
  if (!m_pBody) return;
  WakeIfAsleep(*m_pBody);
  m_pBody->setPosition(ToKit(position));
}

void CollisionInstance::SetAttributes(const Attributes& attributes) {
  if (!m_pBody) return;
  hkRigidBodyCinfo info;
  m_pBody->getCinfo(info);
  info.m_mass = attributes.mass;
  info.m_friction = attributes.friction;
  info.m_restitution = attributes.restitution;
  m_pBody->updateFromCinfo(info);
  SetIsPushable(attributes.pushable != 0);
}

void CollisionInstance::GetAttributes(Attributes& attributes) const {
  if (!m_pBody) return;
  hkRigidBodyCinfo info;
  m_pBody->getCinfo(info);
  attributes.mass = info.m_mass;
  attributes.friction = info.m_friction;
  attributes.restitution = info.m_restitution;
  attributes.pushable = IsPushable() ? 1 : 0;
}

void CollisionInstance::SetIsPushable(bool on) {
  if (!m_pBody) return;
  const bool present = m_pBody->hasProperty(kPushableProperty);
  if (on && !present) m_pBody->addProperty(kPushableProperty, hkPropertyValue(hkUint32(1)));
  if (!on && present) m_pBody->removeProperty(kPushableProperty);
}

bool CollisionInstance::IsPushable() const { return m_pBody && m_pBody->hasProperty(kPushableProperty); }

void CollisionInstance::GetAabb(CVector3& min, CVector3& max) const {
  const hkShape* shape = m_pBody ? m_pBody->getCollidable()->getShape() : nullptr;
  if (!shape) return;
  hkAabb box;
  shape->getAabb(m_pBody->getTransform(), 0.0f, box);
  min = FromKit(box.m_min);
  max = FromKit(box.m_max);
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

int CollisionInstance::GetMotionType() const { return m_pBody ? int(m_pBody->getMotionType()) : 0; }

EClsnId CollisionInstance::GetCollisionFilterInfo() const {
  return m_pBody ? EClsnId(m_pBody->getCollidable()->getCollisionFilterInfo()) : CLSN_ID_NONE;
}

CVector3 CollisionInstance::GetLinearVelocity() const {
  return m_pBody ? FromKit(m_pBody->getLinearVelocity()) : CVector3(0.0f, 0.0f, 0.0f);
}

bool CollisionInstance::IsActive() const { return m_pBody && m_pBody->isActive(); }

void CollisionInstance::ForceActivate() {
  if (m_pBody) m_pBody->forceActivate();
}

void CollisionInstance::ApplyPointImpulse(const CVector3& impulse, const CVector3& point) {
  if (m_pBody) m_pBody->applyPointImpulse(ToKit(impulse), ToKit(point));
}

}  // namespace Physics::StaticObject
