/*
 * Builds the Bullet shape behind each kit shape and answers box and ray queries against a single
 * shape outside any world. Each constructor corrects its input first, then stores the Bullet shape
 * in m_impl, which getAabb and castRay read. Transform and list shapes hold counted references on
 * their children, because their compounds point straight at the children's Bullet shapes. A list
 * also registers its compound with every transform child it places; setTransform walks those
 * entries, and the list's destructor takes them out again.
 */
#include "platform/physkit/hkshape.h"

#include <utility>

#include "platform/physkit/hkraycast.h"
#include "platform/physkit/physkit_local.h"

namespace physkit {
namespace {

// A transform shape is a compound of one child; lists that hold it place its child with the
// same transform in their own compound, and are told when it changes.
struct TransformShapeImpl : OwnedShapeImpl {
  using OwnedShapeImpl::OwnedShapeImpl;
  btCompoundShape* compound() const { return static_cast<btCompoundShape*>(m_shape.get()); }
  // The list's compound and the child index in it, one entry per placement, so a shape listed
  // twice has two. The compounds are not owned; an entry must be gone before its compound is
  // deleted.
  std::vector<std::pair<btCompoundShape*, int>> m_placements;
};

struct ListShapeImpl : OwnedShapeImpl {
  ListShapeImpl(const hkListShape* owner, btCompoundShape* shape) : OwnedShapeImpl(owner, shape), m_list(owner) {}
  // The compound's child index is the key itself; the first argument plays no part.
  hkShapeKey keyFor(int, int index) const override {
    return index >= 0 && index < m_list->getNumChildShapes() ? static_cast<hkShapeKey>(index) : HK_INVALID_SHAPE_KEY;
  }
  // A transform child is looked through to the shape it wraps.
  const hkShape* leafFor(hkShapeKey key) const override {
    const hkShape* child = m_list->getChildShape(key);
    return wrapperFor(key) ? static_cast<const hkTransformShape*>(child)->getChildShape() : child;
  }
  // Null means the child is its own leaf. A transform shape without a child counts as that too, so
  // leafFor answers the wrapper rather than null.
  const hkShape* wrapperFor(hkShapeKey key) const override {
    const hkShape* child = m_list->getChildShape(key);
    bool wraps = child && child->getType() == HK_SHAPE_TRANSFORM &&
                 static_cast<const hkTransformShape*>(child)->getChildShape() != nullptr;
    return wraps ? child : nullptr;
  }
  // Not a counted reference: the list owns this object, and a reference back would keep the list
  // alive for good.
  const hkListShape* m_list;
};

hkReal checkedRadius(hkReal radius, const char* what) {
  if (std::isfinite(radius) && radius > 0.0f) return radius;
  debugPrint("physkit: %s radius %f replaced by 0.01\n", what, static_cast<double>(radius));
  return 0.01f;
}

}  // namespace
}  // namespace physkit

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

// Destructors that must free m_impl earlier set it to null, which makes this second delete
// harmless.
hkShape::~hkShape() { delete m_impl; }

void hkShape::getAabb(const hkTransform& localToWorld, hkReal tolerance, hkAabb& out) const {
  btVector3 lo, hi;
  if (m_type == HK_SHAPE_CAPSULE) {
    // The simulation's form pads its box by a collision margin; a capsule's own box is exact.
    const auto* capsule = static_cast<const hkCapsuleShape*>(this);
    btVector3 a = toBt(localToWorld.transformPoint(capsule->getVertex(0)));
    btVector3 b = toBt(localToWorld.transformPoint(capsule->getVertex(1)));
    btVector3 r(capsule->getRadius(), capsule->getRadius(), capsule->getRadius());
    // Corner-wise minimum and maximum of the two ends, then widened by the radius: ends at z 0 and
    // 2 with radius 0.5 span -0.5 to 2.5.
    lo = a;
    lo.setMin(b);
    hi = a;
    hi.setMax(b);
    lo -= r;
    hi += r;
  } else {
    m_impl->bt()->getAabb(toBt(localToWorld), lo, hi);
  }
  btVector3 grow(tolerance, tolerance, tolerance);
  out.m_min = fromBt(lo - grow);
  out.m_max = fromBt(hi + grow);
}

bool hkShape::castRay(const hkShapeRayCastInput& input, hkShapeRayCastOutput& results) const {
  if (!physkit::isCastableRay(input.m_from, input.m_to)) return false;
  hkWorldRayCastInput rayInput;
  rayInput.m_from = input.m_from;
  rayInput.m_to = input.m_to;
  rayInput.m_filterInfo = input.m_filterInfo;
  struct Nearest : hkRayHitCollector {
    void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
      // Only a strictly nearer hit replaces the kept one; lowering the early-out fraction makes
      // each later hit beat it.
      if (hit.m_hitFraction >= m_earlyOutHitFraction) return;
      m_earlyOutHitFraction = hit.m_hitFraction;
      m_hit = hit;
      m_key = body.getShapeKey();
      m_found = true;
    }
    hkShapeRayCastCollectorOutput m_hit;
    hkShapeKey m_key = HK_INVALID_SHAPE_KEY;
    bool m_found = false;
  } nearest;
  // Starting from the caller's fraction drops hits beyond it: with 0.4 passed in, a hit at 0.4 or
  // 0.7 leaves results untouched.
  nearest.m_earlyOutHitFraction = results.m_hitFraction;

  hkCollidable collidable(nullptr, this);
  btCollisionObject object;
  object.setCollisionShape(m_impl->bt());
  // The ray is already in the shape's frame, so the shape stands at the origin.
  btTransform identity = btTransform::getIdentity();
  physkit::RayBridge bridge(rayInput, nullptr, input.m_rayShapeCollectionFilter, nearest, &collidable);
  btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), toBt(input.m_from)),
                                  btTransform(btQuaternion::getIdentity(), toBt(input.m_to)), &object, m_impl->bt(),
                                  identity, bridge);
  if (!nearest.m_found) return false;
  // The cast copies just the collector part; the key belongs to the derived output and is set
  // separately.
  static_cast<hkShapeRayCastCollectorOutput&>(results) = nearest.m_hit;
  results.m_shapeKey = nearest.m_key;
  return true;
}

hkSphereShape::hkSphereShape(hkReal radius)
    : hkShape(HK_SHAPE_SPHERE), m_radius(physkit::checkedRadius(radius, "sphere")) {
  m_impl = new physkit::OwnedShapeImpl(this, new btSphereShape(m_radius));
}

hkBoxShape::hkBoxShape(const hkVector4& halfExtents, hkReal convexRadius) : hkShape(HK_SHAPE_BOX) {
  hkReal smallest = 1e30f;
  for (int i = 0; i < 3; ++i) {
    hkReal e = halfExtents(i);
    // Negative, zero and non-finite extents all end here, so the stored extents are the ones
    // Bullet gets.
    if (!std::isfinite(e) || e < 0.001f) {
      debugPrint("physkit: box half extent %f replaced by 0.001\n", static_cast<double>(e));
      e = 0.001f;
    }
    m_halfExtents(i) = e;
    smallest = std::min(smallest, e);
  }
  auto* box = new btBoxShape(toBt(m_halfExtents));
  // The rounding must fit inside the box; a little of it keeps contacts steady even when none
  // is asked for.
  hkReal radius = std::isfinite(convexRadius) ? std::max(convexRadius, 0.01f) : 0.01f;
  // Extents 1, 0.005 and 2 with a convex radius of 0.05 give a margin of 0.005. Bullet takes the
  // margin off the inner box, which a larger one would turn negative.
  radius = std::min(radius, smallest);
  box->setMargin(radius);
  m_impl = new physkit::OwnedShapeImpl(this, box);
}

hkCapsuleShape::hkCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius)
    : hkShape(HK_SHAPE_CAPSULE),
      m_vertexA(vertexA),
      m_vertexB(vertexB),
      m_radius(physkit::checkedRadius(radius, "capsule")) {
  if (!physkit::isFinite(vertexA) || !physkit::isFinite(vertexB)) {
    debugPrint("physkit: capsule end that is not finite replaced by the origin\n");
    // Each end is judged alone, so a good end keeps its place.
    if (!physkit::isFinite(m_vertexA)) m_vertexA.setZero4();
    if (!physkit::isFinite(m_vertexB)) m_vertexB.setZero4();
  }
  // Two spheres with their hull are exactly the capsule, whatever the segment's direction.
  btVector3 centres[2] = {toBt(m_vertexA), toBt(m_vertexB)};
  btScalar radii[2] = {m_radius, m_radius};
  m_impl = new physkit::OwnedShapeImpl(this, new btMultiSphereShape(centres, radii, 2));
}

hkTransformShape::hkTransformShape(const hkShape* child, const hkTransform& transform)
    : hkShape(HK_SHAPE_TRANSFORM), m_child(child), m_transform(transform) {
  if (!m_child) debugPrint("physkit: transform shape without a child\n");
  if (m_child) m_child->addReference();
  auto* compound = new btCompoundShape(false, 1);
  // The empty shape keeps child 0 present, which setTransform and the list constructor both rely
  // on.
  compound->addChildShape(toBt(m_transform), m_child ? m_child->getImpl()->bt() : physkit::emptyShape());
  m_impl = new physkit::TransformShapeImpl(this, compound);
}

hkTransformShape::~hkTransformShape() {
  // The compound goes before the reference, since dropping the last one would free the Bullet
  // shape it points at.
  delete m_impl;
  m_impl = nullptr;
  if (m_child) m_child->removeReference();
}

void hkTransformShape::setTransform(const hkTransform& transform) {
  // Kept as well for lists built later, which read it through getTransform.
  m_transform = transform;
  auto* impl = static_cast<physkit::TransformShapeImpl*>(m_impl);
  btTransform t = toBt(transform);
  impl->compound()->updateChildTransform(0, t, true);
  for (auto& [list, index] : impl->m_placements) list->updateChildTransform(index, t, true);
}

hkListShape::hkListShape(const hkShape* const* children, int numChildren) : hkShapeCollection(HK_SHAPE_LIST) {
  auto* compound = new btCompoundShape(true, std::max(numChildren, 0));
  for (int i = 0; children && i < numChildren; ++i) {
    const hkShape* child = children[i];
    if (!child) {
      debugPrint("physkit: null child %d of a list shape skipped\n", i);
      continue;
    }
    child->addReference();
    m_children.pushBack({child, 0});
    // Taken from the compound, not from i, so keys stay dense after a skipped null: A, null, B get
    // keys 0 and 1. m_children and the compound must keep the same order.
    int index = compound->getNumChildShapes();
    if (child->getType() == HK_SHAPE_TRANSFORM) {
      // Placed directly, so the list's child index is the key the simulation reports.
      auto* ts = static_cast<const hkTransformShape*>(child);
      auto* tsImpl = static_cast<physkit::TransformShapeImpl*>(ts->getImpl());
      compound->addChildShape(toBt(ts->getTransform()), tsImpl->compound()->getChildShape(0));
      tsImpl->m_placements.emplace_back(compound, index);
    } else {
      compound->addChildShape(btTransform::getIdentity(), child->getImpl()->bt());
    }
  }
  m_impl = new physkit::ListShapeImpl(this, compound);
}

hkListShape::~hkListShape() {
  auto* compound = static_cast<btCompoundShape*>(m_impl->bt());
  // Unregister while the children and the compound still exist; a transform child may outlive this
  // list, and its setTransform would otherwise write to a deleted compound.
  for (const Child& c : m_children) {
    if (c.m_shape->getType() != HK_SHAPE_TRANSFORM) continue;
    auto* tsImpl = static_cast<physkit::TransformShapeImpl*>(c.m_shape->getImpl());
    std::erase_if(tsImpl->m_placements, [compound](const auto& p) { return p.first == compound; });
  }
  // Deleted before the references are dropped, as the compound points at the children's Bullet
  // shapes.
  delete m_impl;
  m_impl = nullptr;
  for (const Child& c : m_children) c.m_shape->removeReference();
}

const hkShape* hkListShape::getChildShape(hkShapeKey key) const {
  return key < static_cast<hkShapeKey>(m_children.getSize()) ? m_children[static_cast<int>(key)].m_shape : nullptr;
}

hkUint32 hkListShape::getCollisionFilterInfo(hkShapeKey key) const {
  return key < static_cast<hkShapeKey>(m_children.getSize()) ? m_children[static_cast<int>(key)].m_filterInfo : 0;
}

// Just stores the word; pairs the broad phase has already judged are not judged again here.
void hkListShape::setCollisionFilterInfo(hkShapeKey key, hkUint32 filterInfo) {
  if (key < static_cast<hkShapeKey>(m_children.getSize())) m_children[static_cast<int>(key)].m_filterInfo = filterInfo;
}
