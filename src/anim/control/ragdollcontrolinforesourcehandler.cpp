/*
 * Builds the level's ragdoll prototypes from a stream of resource callbacks. BeginResource puts
 * the key in a scratch record for the type, ProcessField fills that record, mostly through tables
 * of field ids and member pointers, and EndResource turns it into a physics object or a definition
 * entry. Constraints and hinges look up their two bodies as soon as they end, so those bodies must
 * have ended earlier in the stream. The maps own one reference to each stored object until
 * Shutdown releases them.
 */
#include "anim/control/ragdollcontrolinforesourcehandler.h"

#include "anim/control/ragdollcontrolinfo.h"
#include "corelib/sysprint.h"
#include "platform/physkit/hkshape.h"
#include "system/stringtable.h"

namespace Dornal::Anim::Control {

namespace {

using Field = Velmora::ResourceManager::Field;

// A field the tools write with no name; it carries nothing the ragdolls use.
constexpr uint32_t kIgnoredField = 0x696A1A63;

// Each row pairs a field id with the scratch member it fills, so another float field needs a
// member and a row, but no new branch.
template <class Scratch>
struct FloatEntry {
  uint32_t id;
  float Scratch::*member;
};

// elements: 3 reads x, y and z and sets w to 0; 4 reads all four.
template <class Scratch>
struct VectorEntry {
  uint32_t id;
  hkVector4 Scratch::*member;
  int elements;
};

// Keys of other resources, such as a joint's two bodies, arrive as CRCs and stay plain numbers
// until the build step looks them up.
template <class Scratch>
struct CrcEntry {
  uint32_t id;
  uint32_t Scratch::*member;
};

hkVector4 ReadVector(const Field& field, int elements) {
  hkVector4 v;
  for (int i = 0; i < elements; ++i) v(i) = field.GetFloat32(uint32_t(i));
  return v;
}

// True when the table has the field (and it was stored).
template <class Scratch, size_t NF, size_t NV, size_t NC>
bool Store(Scratch& scratch, const Field& field, const FloatEntry<Scratch> (&floats)[NF],
           const VectorEntry<Scratch> (&vectors)[NV], const CrcEntry<Scratch> (&crcs)[NC]) {
  // The tables are searched in turn and the first match wins; the comma expression in each return
  // stores the value and then yields true. The matching table decides how the field is read, so an
  // id must stand in the table of its own value type.
  const uint32_t id = field.GetID();
  for (const auto& e : floats) {
    if (e.id == id) return scratch.*e.member = field.GetFloat32(), true;
  }
  for (const auto& e : vectors) {
    if (e.id == id) return scratch.*e.member = ReadVector(field, e.elements), true;
  }
  for (const auto& e : crcs) {
    if (e.id == id) return scratch.*e.member = field.GetCRC(), true;
  }
  return false;
}

void PrintUnexpected(const char* populate, uint32_t id) {
  if (id == kIgnoredField) return;
  // The lookup may find no name, so the print below puts a literal in place of a null pointer,
  // which %s must not receive.
  const char* text = System::StringTable::Find(int32_t(id));
  SysPrintMsg("ProcessField()::%s - Unexpected field %08x (%s)\n", populate, id, text ? text : "(null)");
}

// The mapped values are pointers, so a missing key can be answered with null, without adding an
// entry as operator[] would.
template <class Map>
typename Map::mapped_type Find(const Map& map, unsigned key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// The first object under a key stays; a later one is dropped.
template <class Map, class Object>
void InsertFirst(Map& map, uint32_t key, Object* object) {
  // try_emplace leaves an existing entry alone and reports false, and the new object then gives up
  // its creation reference. With key 7 defined twice, the map keeps the first object and the
  // second is released.
  if (!map.try_emplace(key, object).second) object->removeReference();
}

// Gives up the map's one reference per entry, then clears the map so that no pointer to a released
// object can be found.
template <class Map>
void ReleaseAll(Map& map) {
  for (auto& entry : map) entry.second->removeReference();
  map.clear();
}

}  // namespace

RagdollControlInfoResourceHandler::RagdollControlInfoResourceHandler() { RegisterTypes(); }

RagdollControlInfoResourceHandler::~RagdollControlInfoResourceHandler() { Shutdown(); }

bool RagdollControlInfoResourceHandler::RegisterTypes() {
  bool all = true;
  // Register stands to the left of the &&, so the remaining types are still registered after one
  // has failed.
  for (uint32_t type : {kDefinitionType, kRigidBodyType, kConstraintType, kLimitedHingeType})
    all = Velmora::ResourceManager::Register(*this, Id(type)) && all;
  return all;
}

// Counts are added up, so a type announced in two batches of 3 and 2 ends at 5. The definition
// count sizes the reservation in BeginResource.
void RagdollControlInfoResourceHandler::Notify(const Id& type, const NotifyParams& params) {
  switch (type.GetValue()) {
    case kDefinitionType:
      m_numDefinitions += params.count;
      break;
    case kRigidBodyType:
      m_numRigidBodies += params.count;
      break;
    case kConstraintType:
      m_numConstraints += params.count;
      break;
    case kLimitedHingeType:
      m_numLimitedHinges += params.count;
      break;
    default:
      break;
  }
}

bool RagdollControlInfoResourceHandler::BeginResource(const Id& type, int id) {
  // Runs for the first resource after construction or Shutdown, which clears the flag. Only
  // definitions announced before this point count towards the reservation.
  if (!m_started) {
    m_started = 1;
    m_definitions.clear();
    // Counts come from the stream: a negative or absurd one only means less room up front.
    if (m_numDefinitions > 0 && m_numDefinitions <= 4096) m_definitions.reserve(size_t(m_numDefinitions));
  }
  // Bodies and joints are keyed by the unsigned form of the id, while a definition keeps the
  // signed one. The bits are the same: an id of -1 becomes the key 0xFFFFFFFF.
  const uint32_t key = uint32_t(id);
  // Only the key is written here; the other members still hold what the previous resource of the
  // type left until their fields arrive.
  switch (type.GetValue()) {
    case kDefinitionType:
      m_definition.key = id;
      break;
    case kRigidBodyType:
      m_rigidBody.key = key;
      break;
    case kConstraintType:
      m_constraint.key = key;
      break;
    case kLimitedHingeType:
      m_hinge.key = key;
      break;
    default:
      break;
  }
  return true;
}

void RagdollControlInfoResourceHandler::ProcessField(const Id& type, int, const Field& field) {
  switch (type.GetValue()) {
    case kDefinitionType:
      PopulateRagdoll(field);
      break;
    case kRigidBodyType:
      PopulateRigidBody(field);
      break;
    case kConstraintType:
      PopulateRagdollConstraint(field);
      break;
    case kLimitedHingeType:
      PopulateLimitedHingeConstraint(field);
      break;
    default:
      break;
  }
}

void RagdollControlInfoResourceHandler::PopulateRagdoll(const Field& field) {
  switch (field.GetID()) {
    case 0xC8DFBFA6:
      m_definition.first = field.GetInt32();
      break;
    case 0xA108FE75:
      m_definition.second = field.GetInt32();
      break;
    case 0x014467A5:
      m_definition.third = field.GetInt32();
      break;
    default:
      PrintUnexpected("PopulateRagdoll", field.GetID());
      break;
  }
}

void RagdollControlInfoResourceHandler::PopulateRigidBody(const Field& field) {
  using S = RigidBodyScratch;
  static const FloatEntry<S> kFloats[] = {
      {0x6C035B66, &S::mass},           {0x3B7C6E5A, &S::radius},   {0xA818DE36, &S::linearDamping},
      {0x9FAA813C, &S::angularDamping}, {0x120C180B, &S::friction}, {0x4FA8209D, &S::restitution},
  };
  static const VectorEntry<S> kVectors[] = {
      {0x8583ABD1, &S::vertexA, 3}, {0x1C8AFA6B, &S::vertexB, 3}, {0x462CE4F5, &S::position, 3}};
  // No body field is a CRC, but Store needs an array and C++ has no empty ones. This row must
  // never match, because its member pointer is null; the test for id 0 before Store sees to that.
  static const CrcEntry<S> kCrcs[1] = {{0, nullptr}};
  // Handled apart from the tables because the target is the vector inside a quaternion, not an
  // hkVector4 member of the record.
  if (field.GetID() == 0x297C98F1) {  // "rotation", in the kit's component order
    m_rigidBody.rotation.m_vec = ReadVector(field, 4);
    return;
  }
  if (field.GetID() != 0 && Store(m_rigidBody, field, kFloats, kVectors, kCrcs)) return;
  PrintUnexpected("PopulateRigidBody", field.GetID());
}

void RagdollControlInfoResourceHandler::PopulateRagdollConstraint(const Field& field) {
  using S = ConstraintScratch;
  // All four components of pivots and axes are kept as read; the axes are scaled to unit length
  // when the joint is built.
  static const FloatEntry<S> kFloats[] = {
      {0xA7C5C771, &S::coneMinAngle},  {0x49728F6F, &S::planeMinAngle}, {0xAF12208E, &S::planeMaxAngle},
      {0x27691124, &S::twistMinAngle}, {0xC109BEC5, &S::twistMaxAngle}, {0x439E936F, &S::maxFrictionTorque},
  };
  static const VectorEntry<S> kVectors[] = {
      {0x70F6FF24, &S::pivotInA, 4},     {0xE9FFAE9E, &S::pivotInB, 4},     {0x5A95B28C, &S::planeAxisInA, 4},
      {0xC39CE336, &S::planeAxisInB, 4}, {0x2A0D1E1B, &S::twistAxisInA, 4}, {0xB3044FA1, &S::twistAxisInB, 4},
  };
  static const CrcEntry<S> kCrcs[] = {{0xF66DE420, &S::bodyA}, {0x6F64B59A, &S::bodyB}};
  if (field.GetID() != 0 && Store(m_constraint, field, kFloats, kVectors, kCrcs)) return;
  PrintUnexpected("PopulateRagdollConstraint", field.GetID());
}

void RagdollControlInfoResourceHandler::PopulateLimitedHingeConstraint(const Field& field) {
  using S = HingeScratch;
  // The ids of the pivots, the friction torque and the two bodies are the same as in the ragdoll
  // constraint's tables.
  static const FloatEntry<S> kFloats[] = {
      {0x057E900F, &S::minAngle}, {0xE31E3FEE, &S::maxAngle}, {0x439E936F, &S::maxFrictionTorque}};
  static const VectorEntry<S> kVectors[] = {
      {0x70F6FF24, &S::pivotInA, 4},          {0xE9FFAE9E, &S::pivotInB, 4},       {0x82080B9E, &S::axleInA, 4},
      {0x1B015A24, &S::axleInB, 4},           {0x25C362D0, &S::perpToAxleInA1, 4}, {0xBCCA336A, &S::perpToAxleInA2, 4},
      {0x8FFFCE71, &S::perpToFreeAxisInB, 4},
  };
  static const CrcEntry<S> kCrcs[] = {{0xF66DE420, &S::bodyA}, {0x6F64B59A, &S::bodyB}};
  if (field.GetID() != 0 && Store(m_hinge, field, kFloats, kVectors, kCrcs)) return;
  PrintUnexpected("PopulateLimitedHingeConstraint", field.GetID());
}

// A record is complete only when its resource ends, so objects are built here. The order in which
// the fields arrive therefore does not matter.
void RagdollControlInfoResourceHandler::EndResource(const Id& type, int) {
  switch (type.GetValue()) {
    case kDefinitionType:
      m_definitions.push_back(m_definition);
      break;
    case kRigidBodyType:
      BuildRigidBody();
      break;
    case kConstraintType:
      BuildRagdollConstraint();
      break;
    case kLimitedHingeType:
      BuildLimitedHinge();
      break;
    default:
      break;
  }
}

void RagdollControlInfoResourceHandler::BuildRigidBody() {
  const RigidBodyScratch& r = m_rigidBody;
  hkRigidBodyCinfo info;
  // These are starting values: mass, both dampings, friction and motion type are replaced below,
  // while restitution and quality type go into the body as set here.
  info.m_mass = -1.0f;
  info.m_linearDamping = 0.0f;
  info.m_angularDamping = 0.05f;
  info.m_friction = 0.5f;
  info.m_restitution = 0.4f;
  info.m_qualityType = 2;
  info.m_motionType = hkMotionType(0);

  hkCapsuleShape* shape = new hkCapsuleShape(r.vertexA, r.vertexB, r.radius);
  info.m_shape = shape;
  info.m_mass = r.mass;
  info.m_linearDamping = r.linearDamping;
  info.m_angularDamping = r.angularDamping;
  info.m_friction = r.friction;
  // The authored restitution is read and deliberately not applied: every part bounces at 0.4.
  info.m_motionType = HK_MOTION_SIMULATED;
  // Needs the finished shape and the mass, and has to complete the info before the body is
  // constructed from it.
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, r.mass, info);

  hkRigidBody* body = new hkRigidBody(info);
  if (!body->isActive()) body->forceActivate();
  body->setPosition(r.position);
  body->setRotation(r.rotation);
  // The creation reference is dropped only after the body has been constructed from the info that
  // points at the shape.
  shape->removeReference();
  InsertFirst(m_rigidBodies, r.key, body);
}

void RagdollControlInfoResourceHandler::BuildRagdollConstraint() {
  const ConstraintScratch& c = m_constraint;
  hkRagdollConstraintCinfo info;
  // Both bodies are looked up before anything is allocated. If either is missing the joint is
  // skipped, and a later search for its key gives null unless another joint has taken that key.
  info.m_rigidBodyA = FindRigidBody(c.bodyA);
  info.m_rigidBodyB = FindRigidBody(c.bodyB);
  if (!info.m_rigidBodyA || !info.m_rigidBodyB) {
    SysPrintMsg("RagdollControlInfo: constraint %08x names a body the level lacks (%08x, %08x); not built\n", c.key,
                c.bodyA, c.bodyB);
    return;
  }
  info.m_pivotInA = c.pivotInA;
  info.m_pivotInB = c.pivotInB;
  info.m_planeAxisInA = c.planeAxisInA;
  info.m_planeAxisInB = c.planeAxisInB;
  info.m_twistAxisInA = c.twistAxisInA;
  info.m_twistAxisInB = c.twistAxisInB;
  // The copies in the info are scaled and the scratch record stays as read. An axis of (0, 0, 2)
  // becomes (0, 0, 1).
  NormaliseAxis(info.m_planeAxisInA);
  NormaliseAxis(info.m_planeAxisInB);
  NormaliseAxis(info.m_twistAxisInA);
  NormaliseAxis(info.m_twistAxisInB);
  info.m_coneMinAngle = c.coneMinAngle;
  info.m_planeMinAngle = c.planeMinAngle;
  info.m_planeMaxAngle = c.planeMaxAngle;
  info.m_twistMinAngle = c.twistMinAngle;
  info.m_twistMaxAngle = c.twistMaxAngle;
  info.m_maxFrictionTorque = c.maxFrictionTorque;
  InsertFirst(m_constraints, c.key, new hkRagdollConstraint(info));
}

void RagdollControlInfoResourceHandler::BuildLimitedHinge() {
  const HingeScratch& h = m_hinge;
  hkLimitedHingeConstraintCinfo info;
  info.m_rigidBodyA = FindRigidBody(h.bodyA);
  info.m_rigidBodyB = FindRigidBody(h.bodyB);
  if (!info.m_rigidBodyA || !info.m_rigidBodyB) {
    SysPrintMsg("RagdollControlInfo: hinge %08x names a body the level lacks (%08x, %08x); not built\n", h.key, h.bodyA,
                h.bodyB);
    return;
  }
  info.m_pivotInA = h.pivotInA;
  info.m_pivotInB = h.pivotInB;
  info.m_axleInA = h.axleInA;
  info.m_axleInB = h.axleInB;
  NormaliseAxis(info.m_axleInA);
  NormaliseAxis(info.m_axleInB);
  // Two of the hinge's axes in body A come from one stored perpendicular: scaled, it becomes the
  // second, and its cross product with the axle becomes the first. With perp (1, 0, 0) and axle
  // (0, 0, 1) the first is (0, -1, 0). The axle must be normalised before this, or its length
  // would carry into the product.
  hkVector4 perp = h.perpToAxleInA1;
  NormaliseAxis(perp);
  info.m_perpToAxleInA1.setCross(perp, info.m_axleInA);
  info.m_perpToAxleInA2 = perp;
  info.m_perpToAxleInB = h.perpToFreeAxisInB;
  info.m_minAngle = h.minAngle;
  info.m_maxAngle = h.maxAngle;
  info.m_maxFrictionTorque = h.maxFrictionTorque;
  InsertFirst(m_hinges, h.key, new hkLimitedHingeConstraint(info));
}

hkRigidBody* RagdollControlInfoResourceHandler::FindRigidBody(unsigned key) const { return Find(m_rigidBodies, key); }

hkRagdollConstraint* RagdollControlInfoResourceHandler::FindRagdollConstraint(unsigned key) const {
  return Find(m_constraints, key);
}

hkLimitedHingeConstraint* RagdollControlInfoResourceHandler::FindLimitedHinge(unsigned key) const {
  return Find(m_hinges, key);
}

void RagdollControlInfoResourceHandler::Shutdown() {
  // Swapping with an empty temporary also gives back the vector's storage, which clear would keep.
  std::vector<RagdollDefinitionInfo>().swap(m_definitions);
  m_numDefinitions = 0;
  // Constraints hold references to their bodies: they go first.
  ReleaseAll(m_constraints);
  ReleaseAll(m_hinges);
  ReleaseAll(m_rigidBodies);
  // Lets the next BeginResource set up the definition list afresh.
  m_started = 0;
}

}  // namespace Dornal::Anim::Control
