/*
 * Flattens collision definitions into one list of stream resources in two passes: first each
 * definition with its shape counts, then the shapes. A shape gets the type id for its kind, the
 * fields of that kind, and then the fields common to all kinds. Resources do not nest, so a shape
 * points back to its definition through a field holding the definition's name CRC.
 */
#include "writers/customcollision.h"

namespace tools {

namespace {

enum : uint32_t {
  kNumBoxes = 0x8A72039F,
  kNumSpheres = 0xAD843A07,
  kNumCapsules = 0xB66E2CF6,
  kNumConvexHulls = 0x8CF32744,
  kCustomCollision = 0x11F75418,
  kTag = 0x0389B783,
  kImpactParticle = 0x79C2E90E,
  kImpactSound = 0x6D08866D,
  kImpactDecal = 0x419D66A4,
  kPosition = 0x462CE4F5,
  kRotation = 0x297C98F1,
  kWidth = 0x8C1A452F,
  kHeight = 0xF54DE50F,
  kLength = 0x017D9EB2,
  kRadius = 0x3B7C6E5A,
  kVertexCount = 0x2A8562FA,
  kPlaneCount = 0x8862C4E4,
  kVertex = 0xE9F17935,
  kPlane = 0xC1B32D80,
};

// Sums the comparison, 1 or 0, over the shapes, so a kind that does not occur is still written
// with a count of 0.
int32_t CountOf(const CollisionDefinitionDesc& d, CollisionShapeKind kind) {
  int32_t n = 0;
  for (const auto& s : d.shapes) n += s.kind == kind;
  return n;
}

// Kinds other than the first three fall to the convex hull type, so a new kind needs a case here
// as well as in AddOwnFields.
uint32_t TypeOf(CollisionShapeKind kind) {
  switch (kind) {
    case CollisionShapeKind::kBox:
      return kBoxCollisionType;
    case CollisionShapeKind::kSphere:
      return kSphereCollisionType;
    case CollisionShapeKind::kCapsule:
      return kCapsuleCollisionType;
    default:
      return kConvexHullCollisionType;
  }
}

void AddOwnFields(const CollisionShapeDesc& s, std::vector<StreamField>& f) {
  switch (s.kind) {
    case CollisionShapeKind::kBox:
      f.push_back(FloatField(kWidth, s.size[0]));
      f.push_back(FloatField(kHeight, s.size[1]));
      f.push_back(FloatField(kLength, s.size[2]));
      break;
    case CollisionShapeKind::kSphere:
      f.push_back(FloatField(kRadius, s.size[0]));
      break;
    case CollisionShapeKind::kCapsule:
      f.push_back(FloatField(kRadius, s.size[0]));
      // A capsule's length comes from size[1], while a box has its length in size[2], under the
      // same field id.
      f.push_back(FloatField(kLength, s.size[1]));
      break;
    case CollisionShapeKind::kConvexHull:
      // The counts come before the repeated vertex and plane fields, which follow in vector order.
      f.push_back(IntField(kVertexCount, int32_t(s.vertices.size())));
      f.push_back(IntField(kPlaneCount, int32_t(s.planes.size())));
      for (const auto& v : s.vertices) f.push_back(FloatsField(kVertex, v));
      for (const auto& p : s.planes) f.push_back(FloatsField(kPlane, p));
      break;
  }
}

}  // namespace

std::vector<StreamResource> CustomCollisionResources(const std::vector<CollisionDefinitionDesc>& definitions,
                                                     uint32_t firstShapeId) {
  std::vector<StreamResource> out;
  for (const auto& d : definitions) {
    out.push_back({d.nameCrc,
                   kCustomCollisionType,
                   {IntField(kNumBoxes, CountOf(d, CollisionShapeKind::kBox)),
                    IntField(kNumSpheres, CountOf(d, CollisionShapeKind::kSphere)),
                    IntField(kNumCapsules, CountOf(d, CollisionShapeKind::kCapsule)),
                    IntField(kNumConvexHulls, CountOf(d, CollisionShapeKind::kConvexHull))}});
  }
  // Numbering runs on across definitions: from 1, with two shapes in the first definition and
  // three in the second, the second's shapes get 3, 4 and 5.
  uint32_t id = firstShapeId;
  for (const auto& d : definitions) {
    for (const auto& s : d.shapes) {
      StreamResource r{id++, TypeOf(s.kind), {}};
      AddOwnFields(s, r.fields);
      r.fields.push_back(CRCField(kCustomCollision, d.nameCrc));
      r.fields.push_back(CRCField(kTag, s.tag));
      r.fields.push_back(CRCField(kImpactParticle, s.impactParticle));
      r.fields.push_back(CRCField(kImpactSound, s.impactSound));
      r.fields.push_back(CRCField(kImpactDecal, s.impactDecal));
      r.fields.push_back(FloatsField(kPosition, s.position));
      if (s.rotation) r.fields.push_back(FloatsField(kRotation, *s.rotation));
      out.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace tools
