/*
 * Builds the stream resources of a ragdoll: its definition, its rigid bodies, and the constraints
 * and hinges that join them. Constraints name bodies by key, so a body's key and the bodyA and
 * bodyB of its joints must agree. SoldierRagdollResources uses the body and constraint builders to
 * make a whole simple soldier from three measurements.
 */
#include "writers/resourcestream/ragdolltypes.h"

#include <span>

#include "corelib/crc32.h"

namespace tools {

namespace {

// Used for type and field names alike, so the spelling of each string literal decides the id in
// the stream.
uint32_t Id(const char* name) { return Qel::CRC32::CalcString(name); }

// The array's length decides how many floats are written, so changing a desc's array size changes
// the stored field.
void Floats(StreamResource& r, const char* field, std::span<const float> values) {
  r.fields.push_back(FloatsField(Id(field), values));
}

}  // namespace

// The resource id is hashed from the name here, whereas the body, constraint and hinge builders
// take desc.key as the finished id.
StreamResource RagdollDefinitionResource(const RagdollDefinitionDesc& desc) {
  // The three values are written under the ids the game reads; their names are not known.
  return {Id(desc.name.c_str()),
          Id("RagdollDefinitionType"),
          {IntField(0xC8DFBFA6, desc.first), IntField(0xA108FE75, desc.second), IntField(0x014467A5, desc.third)}};
}

StreamResource RagdollBodyResource(const RagdollBodyDesc& desc) {
  StreamResource r{desc.key, Id("RagdollRigidBodyInfoType"), {}};
  r.fields.push_back(FloatField(Id("mass"), desc.mass));
  r.fields.push_back(FloatField(Id("radius"), desc.radius));
  r.fields.push_back(FloatField(Id("linearDamping"), desc.linearDamping));
  r.fields.push_back(FloatField(Id("angularDamping"), desc.angularDamping));
  // Friction and restitution are left out when unset, which differs from writing 0.
  if (desc.friction) r.fields.push_back(FloatField(Id("friction"), *desc.friction));
  if (desc.restitution) r.fields.push_back(FloatField(Id("restitution"), *desc.restitution));
  Floats(r, "vertexA", desc.vertexA);
  Floats(r, "vertexB", desc.vertexB);
  Floats(r, "position", desc.position);
  Floats(r, "rotation", desc.rotation);
  // Extra fields come last and are not compared with those above, so they can repeat an id.
  for (const StreamField& f : desc.extra) r.fields.push_back(f);
  return r;
}

// Unlike the body builder, this one has no optional fields: each limit is written whatever its
// value.
StreamResource RagdollConstraintResource(const RagdollConstraintDesc& desc) {
  StreamResource r{desc.key, Id("RagdollConstraintInfoType"), {}};
  r.fields.push_back(CRCField(Id("bodyA"), desc.bodyA));
  r.fields.push_back(CRCField(Id("bodyB"), desc.bodyB));
  Floats(r, "pivotInA", desc.pivotInA);
  Floats(r, "pivotInB", desc.pivotInB);
  Floats(r, "planeAxisInA", desc.planeAxisInA);
  Floats(r, "planeAxisInB", desc.planeAxisInB);
  Floats(r, "twistAxisInA", desc.twistAxisInA);
  Floats(r, "twistAxisInB", desc.twistAxisInB);
  r.fields.push_back(FloatField(Id("coneMinAngle"), desc.coneMinAngle));
  r.fields.push_back(FloatField(Id("planeMinAngle"), desc.planeMinAngle));
  r.fields.push_back(FloatField(Id("planeMaxAngle"), desc.planeMaxAngle));
  r.fields.push_back(FloatField(Id("twistMinAngle"), desc.twistMinAngle));
  r.fields.push_back(FloatField(Id("twistMaxAngle"), desc.twistMaxAngle));
  r.fields.push_back(FloatField(Id("maxFrictionTorque"), desc.maxFrictionTorque));
  return r;
}

// Has one pair of angle limits in place of the cone, plane and twist limits, and describes its
// axes by an axle and perpendiculars in each body.
StreamResource RagdollHingeResource(const RagdollHingeDesc& desc) {
  StreamResource r{desc.key, Id("RagdollLimitedHingeConstraintInfo"), {}};
  r.fields.push_back(CRCField(Id("bodyA"), desc.bodyA));
  r.fields.push_back(CRCField(Id("bodyB"), desc.bodyB));
  Floats(r, "pivotInA", desc.pivotInA);
  Floats(r, "pivotInB", desc.pivotInB);
  Floats(r, "axleInA", desc.axleInA);
  Floats(r, "axleInB", desc.axleInB);
  Floats(r, "perpToAxleInA1", desc.perpToAxleInA1);
  Floats(r, "perpToAxleInA2", desc.perpToAxleInA2);
  Floats(r, "perpToFreeAxisInB", desc.perpToFreeAxisInB);
  r.fields.push_back(FloatField(Id("minAngle"), desc.minAngle));
  r.fields.push_back(FloatField(Id("maxAngle"), desc.maxAngle));
  r.fields.push_back(FloatField(Id("maxFrictionTorque"), desc.maxFrictionTorque));
  return r;
}

// The order matters: SoldierRagdollResources refers to these bodies by index.
const std::array<uint32_t, 11>& SoldierRagdollBodyKeys() {
  static const std::array<uint32_t, 11> kKeys = {0x148C574C, 0x2F60B8AD, 0xB557886C, 0xE4B351C4, 0xD352B657, 0x7A9B2FB8,
                                                 0x43474C53, 0x3E5BEDD0, 0x83856B3D, 0x073C5C8B, 0xE787F2DE};
  return kKeys;
}

// Key i belongs to the i-th pair of bodies in SoldierRagdollResources, so both must be reordered
// together.
const std::array<uint32_t, 10>& SoldierRagdollJointKeys() {
  static const std::array<uint32_t, 10> kKeys = {0x541D680E, 0xFE4EA569, 0x37E5A942, 0xC24D7939, 0x37E74549,
                                                 0x2111342E, 0xD074C3BB, 0x9A6C44FA, 0x5770E030, 0x9052E054};
  return kKeys;
}

std::vector<StreamResource> SoldierRagdollResources(float length, float radius, float mass) {
  // Joint i joins body kParent[i] (its first joint's body, B) and body kChild[i] (A).
  static const int kFirst[10] = {0, 1, 0, 0, 1, 1, 7, 9, 3, 4};
  // The pairs form a tree rooted at body 0: every other body appears exactly once in this row, and
  // a joint's first body is either 0 or the second of an earlier joint. Joint 6, for example,
  // hangs body 8 on body 7, which joint 4 hung on body 1.
  static const int kSecond[10] = {1, 2, 3, 4, 7, 9, 8, 10, 5, 6};
  const std::array<uint32_t, 11>& bodies = SoldierRagdollBodyKeys();
  const std::array<uint32_t, 10>& joints = SoldierRagdollJointKeys();
  std::vector<StreamResource> out;
  for (uint32_t key : bodies) {
    RagdollBodyDesc body;
    body.key = key;
    body.mass = mass;
    body.radius = radius;
    body.vertexA = {0.0f, 0.0f, radius};
    // The two points lie one radius inside the ends, so the rounded shape spans 0 to length along
    // z. Length 0.4 and radius 0.1 give points at 0.1 and 0.3; a length below twice the radius
    // would swap their order.
    body.vertexB = {0.0f, 0.0f, length - radius};
    out.push_back(RagdollBodyResource(body));
  }
  for (int i = 0; i < 10; ++i) {
    RagdollConstraintDesc joint;
    joint.key = joints[size_t(i)];
    joint.bodyA = bodies[size_t(kSecond[i])];
    joint.bodyB = bodies[size_t(kFirst[i])];
    joint.pivotInA = {0.0f, 0.0f, 0.0f, 0.0f};
    // Puts the second body's origin at the far end of the first, at z = length in that body's own
    // space. Bodies sharing a parent, such as 1, 3 and 4 on body 0, all attach at the same point.
    joint.pivotInB = {0.0f, 0.0f, length, 0.0f};
    out.push_back(RagdollConstraintResource(joint));
  }
  // Holds 21 resources, the 11 bodies ahead of the 10 joints that name them.
  return out;
}

}  // namespace tools
