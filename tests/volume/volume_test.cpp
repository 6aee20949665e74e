/*
 * Checks how spheres, boxes and frustums answer collision queries against each other and against
 * points, segments and planes, using shapes small enough to work out by hand. A query returns 1
 * for apart, 2 for intersecting and 0 for a pair it does not define; when asked for contacts it
 * can also fill the caller's CCollision with normal, point, depth and fraction. Contacts come from
 * one pool shared by the CCollision objects and go back when their owner is destroyed, so the pool
 * test's opening count relies on earlier tests having let theirs go.
 */
#include "volume/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/scenenode.h"

namespace {

// Compares each component on its own, so a failure shows which of them is off, though it is
// reported at these lines and not at the caller's.
void ExpectNear(const CVector3& a, const CVector3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The normal is stored as given, so pass a unit vector. The tests measure height above the plane
// as normal · point - d, and the side behind the plane counts as solid.
CPlane Plane(const CVector3& n, float d) {
  CPlane p{};
  p.normal = n;
  p.distance = d;
  return p;
}

// Takes half sizes, not full ones, and leaves the axes as the constructor set them; the tests
// using it count on those being the world axes.
CVolBox Box(const CVector3& centre, const CVector3& half) {
  CVolBox b;
  b.m_vCentre = centre;
  b.m_vExtents = half;
  return b;
}

TEST(VolumeSphereTest, SpheresTouchingAreApartOverlappingIntersect) {
  CVolSphere a(CVector3(0, 0, 0), 1.0f);
  CCollision c;
  EXPECT_EQ(a.TestCollision(CVolSphere(CVector3(2, 0, 0), 1.0f), c, true), 1);
  EXPECT_EQ(c.m_nContacts, 0);
  EXPECT_EQ(c.m_eResult, 1u);
  EXPECT_EQ(a.TestCollision(CVolSphere(CVector3(1.5f, 0, 0), 1.0f), c, true), 2);
  // Fatal on purpose: the lines below dereference the first contact.
  ASSERT_EQ(c.m_nContacts, 1);
  ExpectNear(c.m_pContacts->m_vNormal, CVector3(1, 0, 0));
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(1, 0, 0));
  EXPECT_NEAR(c.m_pContacts->m_fDepth, -0.5f, 1e-6f);
  EXPECT_EQ(c.m_eResult, 2u);
  // Without findContacts only the answer.
  CCollision quiet;
  EXPECT_EQ(a.TestCollision(CVector3(0.5f, 0, 0), quiet, false), 2);
  EXPECT_EQ(quiet.m_nContacts, 0);
  EXPECT_EQ(quiet.m_eResult, 0u);
}

// The centre is 0.5 above the plane and the radius 1, so the depth is 0.5 - 1 = -0.5. The normal
// is the plane's reversed, pointing from the sphere into the plane.
TEST(VolumeSphereTest, PlaneTest) {
  CVolSphere s(CVector3(0, 0, 0.5f), 1.0f);
  CCollision c;
  EXPECT_EQ(s.TestCollision(Plane(CVector3(0, 0, 1), 0.0f), c, true), 2);
  ExpectNear(c.m_pContacts->m_vNormal, CVector3(0, 0, -1));
  EXPECT_NEAR(c.m_pContacts->m_fDepth, -0.5f, 1e-6f);
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(0, 0, 1.0f));
  EXPECT_EQ(CVolSphere(CVector3(0, 0, 2), 1.0f).TestCollision(Plane(CVector3(0, 0, 1), 0.0f), c, false), 1);
}

// The segment is 8 long and reaches the surface after 3, hence the fraction 3/8. The depth is 3 -
// 8 = -5, the entry distance less the full length.
TEST(VolumeSphereTest, SegmentEntersAtTheNearSide) {
  CVolSphere s(CVector3(0, 0, 0), 1.0f);
  CCollision c;
  EXPECT_EQ(s.TestCollision(CLine3(CVector3(-4, 0, 0), CVector3(4, 0, 0)), c, true), 2);
  EXPECT_NEAR(c.m_fFraction, 3.0f / 8.0f, 1e-5f);
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(-1, 0, 0));
  ExpectNear(c.m_pContacts->m_vNormal, CVector3(-1, 0, 0));
  EXPECT_NEAR(c.m_pContacts->m_fDepth, -5.0f, 1e-5f);
  CCollision miss;
  EXPECT_EQ(s.TestCollision(CLine3(CVector3(-4, 2, 0), CVector3(4, 2, 0)), miss, true), 1);
  // The endless line would hit, but the segment stops at x = -2, one short of the sphere.
  EXPECT_EQ(s.TestCollision(CLine3(CVector3(-4, 0, 0), CVector3(-2, 0, 0)), miss, true), 1);
}

// The flag m_bRayTest, set before the call, decides what a start inside the sphere records: with
// it a contact at fraction 0 and depth 0, without it the result 2 and no contact.
TEST(VolumeSphereTest, SegmentStartingInside) {
  CVolSphere s(CVector3(0, 0, 0), 1.0f);
  CCollision ray;
  ray.m_bRayTest = 1;
  EXPECT_EQ(s.TestCollision(CLine3(CVector3(0, 0, 0), CVector3(4, 0, 0)), ray, true), 2);
  EXPECT_EQ(ray.m_fFraction, 0.0f);
  ASSERT_EQ(ray.m_nContacts, 1);
  EXPECT_EQ(ray.m_pContacts->m_fDepth, 0.0f);
  CCollision plain;
  EXPECT_EQ(s.TestCollision(CLine3(CVector3(0, 0, 0), CVector3(4, 0, 0)), plain, true), 2);
  EXPECT_EQ(plain.m_nContacts, 0);
  EXPECT_EQ(plain.m_eResult, 2u);
}

TEST(VolumeBoxTest, BoxAgainstSphereAndPoint) {
  CVolBox box = Box(CVector3(0, 0, 0), CVector3(1, 1, 1));
  CCollision c;
  EXPECT_EQ(box.TestCollision(CVolSphere(CVector3(1.5f, 0, 0), 1.0f), c, true), 2);
  ExpectNear(c.m_pContacts->m_vNormal, CVector3(1, 0, 0));
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(1, 0, 0));
  EXPECT_NEAR(c.m_pContacts->m_fDepth, -0.5f, 1e-6f);
  EXPECT_EQ(box.TestCollision(CVolSphere(CVector3(2, 2, 0), 1.0f), c, false), 1);  // corner: sqrt 2 - 1 apart
  // A point within 0.005 of the box is inside.
  EXPECT_EQ(box.TestCollision(CVector3(1.004f, 0, 0), c, false), 2);
  EXPECT_EQ(box.TestCollision(CVector3(1.006f, 0, 0), c, false), 1);
}

// Through an IVolume reference the sphere cannot know the other shape, so the query is passed on
// to the box with the roles exchanged. The nodes are exchanged too, so that m_pNodeA belongs to
// the box; callers must read the nodes back after the call.
TEST(VolumeBoxTest, DoubleDispatchSwapsTheNodes) {
  SceneNode a, b;
  CVolBox box = Box(CVector3(0, 0, 0), CVector3(1, 1, 1));
  CVolSphere sphere(CVector3(1.5f, 0, 0), 1.0f);
  CCollision c;
  c.m_pNodeA = &a;
  c.m_pNodeB = &b;
  const IVolume& asVolume = box;
  EXPECT_EQ(sphere.TestCollision(asVolume, c, true), 2);
  EXPECT_EQ(c.m_pNodeA, &b);
  EXPECT_EQ(c.m_pNodeB, &a);
}

// Separations are centre distance less both half sizes: 1.5 - 2 = -0.5 on x, 0.2 - 2 = -1.8 on y
// and 0.1 - 2 = -1.9 on z.
TEST(VolumeBoxTest, BoxAgainstBoxOnFaceAndApart) {
  CVolBox a = Box(CVector3(0, 0, 0), CVector3(1, 1, 1));
  CVolBox b = Box(CVector3(1.5f, 0.2f, 0.1f), CVector3(1, 1, 1));
  CCollision c;
  EXPECT_EQ(a.TestCollision(b, c, true), 2);
  ASSERT_EQ(c.m_nContacts, 1);
  // The axis with the smallest (most negative) separation wins: z, the first of the deepest.
  ExpectNear(c.m_pContacts->m_vNormal, CVector3(0, 0, 1));
  EXPECT_NEAR(c.m_pContacts->m_fDepth, -1.9f, 1e-5f);
  // The vertex of b deepest towards a along that axis (axes of b at right angles count 0).
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(1.5f, 0.2f, 0.1f - 1.0f));
  CVolBox far = Box(CVector3(2.0f, 0, 0), CVector3(1, 1, 1));
  EXPECT_EQ(a.TestCollision(far, c, false), 1);  // touching faces: apart
  // A rotated box whose corner reaches in only along the face diagonal.
  CVolBox turned = Box(CVector3(2.3f, 0, 0), CVector3(1, 1, 1));
  const float s = std::sqrt(0.5f);
  // Both axes turn together by 45 degrees, so they stay unit length and at right angles. The box
  // then reaches s + s = 1.414 along x instead of 1; unturned, it would be apart at 2.3.
  turned.m_vAxis[0] = CVector3(s, s, 0);
  turned.m_vAxis[1] = CVector3(-s, s, 0);
  EXPECT_EQ(a.TestCollision(turned, c, false), 2);  // 2.3 - 1 < sqrt 2
  turned.m_vCentre = CVector3(2.5f, 0, 0);
  EXPECT_EQ(a.TestCollision(turned, c, false), 1);
}

// From x = -3 to 1 the segment is 4 long and meets the face at -1 after 2, so the fraction is 0.5.
// The depth here is a positive 2, unlike the negative one the sphere gives for a segment.
TEST(VolumeBoxTest, SegmentSlabs) {
  CVolBox box = Box(CVector3(0, 0, 0), CVector3(1, 1, 1));
  CCollision c;
  EXPECT_EQ(box.TestCollision(CLine3(CVector3(-3, 0, 0), CVector3(1, 0, 0)), c, true), 2);
  EXPECT_NEAR(c.m_fFraction, 0.5f, 1e-6f);
  ExpectNear(c.m_pContacts->m_vNormal, CVector3(-1, 0, 0));
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(-1, 0, 0));
  EXPECT_NEAR(c.m_pContacts->m_fDepth, 2.0f, 1e-6f);
  // Parallel to a slab and outside it: a miss whatever the other axes say.
  CCollision miss;
  EXPECT_EQ(box.TestCollision(CLine3(CVector3(-3, 1.5f, 0), CVector3(3, 1.5f, 0)), miss, true), 1);
  EXPECT_EQ(miss.m_eResult, 1u);
  // Starting inside: the exit face.
  CCollision inside;
  // A box reports where the segment leaves, z = 1 of 4 or 0.25, while a sphere in the same
  // situation reports fraction 0.
  inside.m_bRayTest = 1;
  EXPECT_EQ(box.TestCollision(CLine3(CVector3(0, 0, 0), CVector3(0, 0, 4)), inside, true), 2);
  EXPECT_NEAR(inside.m_fFraction, 0.25f, 1e-6f);
  ExpectNear(inside.m_pContacts->m_vNormal, CVector3(0, 0, 1));
  EXPECT_EQ(inside.m_pContacts->m_fDepth, 0.0f);
}

// The box spans z from 1.5 - 2 = -0.5 to 3.5, so its lowest corners are 0.5 below the plane. The
// contact point is such a corner lifted onto the plane.
TEST(VolumeBoxTest, PlaneExtentsAndCorners) {
  CVolBox box = Box(CVector3(0, 0, 1.5f), CVector3(1, 1, 2));
  CCollision c;
  EXPECT_EQ(box.TestCollision(Plane(CVector3(0, 0, 1), 0.0f), c, true), 2);
  EXPECT_NEAR(c.m_pContacts->m_fDepth, -0.5f, 1e-6f);
  ExpectNear(c.m_pContacts->m_vPoint, CVector3(-1, -1, 0));  // the first deepest corner
  CVector3 lo, hi;
  box.GetExtents(lo, hi);
  ExpectNear(lo, CVector3(-1, -1, -0.5f));
  ExpectNear(hi, CVector3(1, 1, 3.5f));
  CVolBox set;
  set.SetCorners(CVector3(-1, -2, -3), CVector3(3, 2, 1));
  ExpectNear(set.m_vCentre, CVector3(1, 0, -1));
  ExpectNear(set.m_vExtents, CVector3(2, 2, 2));
}

// IVolume::TransformedCopy, as objects keep a world box beside their local one: the copy's
// centre and axes go through the matrix, its half sizes stay; a sphere's centre moves.
TEST(VolumeBoxTest, TransformedCopiesFollowTheMatrix) {
  // The centre (1, 0, 0) turns to (0, ±1, 0) and then shifts to (10, ±1, 0). The half sizes 1 and
  // 2 swap world axes, which gives spans of 4 in x and 2 in y.
  CVolBox local = Box(CVector3(1, 0, 0), CVector3(1, 2, 3));
  CMatrix m;
  m.BuildRot(CVector3(0, 0, 1), float(M_PI / 2));
  m.SetPos(CVector3(10, 0, 0));
  CVolBox world;
  world.TransformedCopy(local, m);
  ExpectNear(world.m_vExtents, CVector3(1, 2, 3));
  CVector3 lo, hi;
  world.GetExtents(lo, hi);
  // The box's x axis now runs along y (either way round, by the matrix's handedness).
  EXPECT_NEAR(hi.x - lo.x, 4.0f, 1e-4f);
  EXPECT_NEAR(hi.y - lo.y, 2.0f, 1e-4f);
  EXPECT_NEAR(hi.z - lo.z, 6.0f, 1e-4f);
  EXPECT_NEAR(world.m_vCentre.x, 10.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(world.m_vCentre.y), 1.0f, 1e-4f);

  CVolSphere sphere, moved;
  // A centre on the rotation axis is left in place by the turn, so only the shift by 10 shows.
  sphere.m_vCentre = CVector3(0, 0, 1);
  sphere.SetRadius(2.0f);
  moved.TransformedCopy(sphere, m);
  ExpectNear(moved.m_vCentre, CVector3(10, 0, 1));
  EXPECT_FLOAT_EQ(moved.GetRadius(), 2.0f);
}

// Width, height and near distance fall back to 0.1. The far distance is derived from the repaired
// near one, 0.1 + 1 = 1.1, so near has to be settled first.
TEST(VolumeFrustumTest, SetRepairsBadSizes) {
  CVolFrustum f;
  f.Set(0, 0, -1, -5);
  EXPECT_FLOAT_EQ(f.m_fWidth, 0.1f);
  EXPECT_FLOAT_EQ(f.m_fHeight, 0.1f);
  EXPECT_FLOAT_EQ(f.m_fNear, 0.1f);
  EXPECT_FLOAT_EQ(f.m_fFar, 1.1f);
}

TEST(VolumeFrustumTest, SpheresAndBoxesApartOrIntersecting) {
  CVolFrustum f;
  f.Set(2.0f, 2.0f, 1.0f, 10.0f);  // 90 degrees wide and high, along +y
  CMatrix identity;
  identity.GetSlot(0);
  f.Transform(identity);
  ExpectNear(f.m_vCentre, CVector3(0, 5.5f, 0));
  // The bounding sphere is centred midway between near and far, (1 + 10) / 2 = 5.5, and reaches
  // the far corners: 10 to the side, 10 up and 4.5 ahead.
  EXPECT_NEAR(f.m_fRadius, std::sqrt(10.0f * 10.0f * 2 + 4.5f * 4.5f), 1e-3f);
  CCollision c;
  struct Case {
    CVector3 centre;
    float radius;
    int result;
  };
  // The side planes lie at 45 degrees, so the last sphere is (6 - 5) / sqrt 2 = 0.71 from the top
  // plane, less than its radius. The fourth case shows that a hit is a cautious answer: the first
  // plane straddled settles it.
  const Case cases[] = {
      {{0, 5, 0}, 1.0f, 2},    // inside
      {{0, -5, 0}, 1.0f, 1},   // wholly behind the near plane
      {{0, 20, 0}, 1.0f, 1},   // beyond the far plane
      {{-20, 1, 0}, 1.0f, 2},  // straddles the near plane first, though beyond the left one
      {{-20, 5, 0}, 1.0f, 1},  // wholly beyond the left plane
      {{0, 5, 6}, 1.0f, 2},    // straddles the top plane
  };
  for (const Case& k : cases) {
    EXPECT_EQ(f.TestCollision(CVolSphere(k.centre, k.radius), c, true), k.result) << k.centre.x << " " << k.centre.y;
  }
  // Frustum queries add no contacts, even when asked for them.
  EXPECT_EQ(c.m_nContacts, 0);
  EXPECT_EQ(f.TestCollision(Box(CVector3(0, 5, 0), CVector3(1, 1, 1)), c, true), 2);
  EXPECT_EQ(f.TestCollision(Box(CVector3(0, -5, 0), CVector3(1, 1, 1)), c, true), 1);
  // The corner nearest the view is (7, 6), still outside the right plane x = y.
  EXPECT_EQ(f.TestCollision(Box(CVector3(8, 5, 0), CVector3(1, 1, 1)), c, true), 1);
  // Frustum against a volume of unknown class is not defined.
  const IVolume& sphere = CVolSphere(CVector3(0, 5, 0), 1.0f);
  EXPECT_EQ(f.TestCollision(sphere, c, true), 0);
}

TEST(VolumeFrustumTest, TransformMovesPlanesAndApex) {
  CVolFrustum f;
  f.Set(2.0f, 2.0f, 1.0f, 10.0f);
  CMatrix m;
  m.BuildTrans(CVector3(100, 0, 0));
  f.Transform(m);
  ExpectNear(f.m_vApex, CVector3(100, 0, 0));
  ExpectNear(f.m_vAhead, CVector3(100, 1, 0));
  CCollision c;
  EXPECT_EQ(f.TestCollision(CVolSphere(CVector3(100, 5, 0), 1.0f), c, false), 2);
  EXPECT_EQ(f.TestCollision(CVolSphere(CVector3(0, 5, 0), 1.0f), c, false), 1);
  // Points, segments and planes meet the frustum's bounding sphere.
  EXPECT_EQ(f.TestCollision(CVector3(100, 5.5f, 0), c, false), 2);
  EXPECT_EQ(f.TestCollision(CVector3(100, 5.5f + f.m_fRadius + 0.1f, 0), c, false), 1);
  EXPECT_EQ(f.TestCollision(CLine3(CVector3(0, 5.5f, 0), CVector3(200, 5.5f, 0)), c, false), 2);
  // The centre's height above this plane is the radius plus 1, so the sphere clears it. In the
  // next check it is minus that, deep in the solid side.
  EXPECT_EQ(f.TestCollision(Plane(CVector3(1, 0, 0), 100.0f - f.m_fRadius - 1.0f), c, false), 1);
  EXPECT_EQ(f.TestCollision(Plane(CVector3(1, 0, 0), 100.0f + f.m_fRadius + 1.0f), c, false), 2);  // wholly behind
  CVolFrustum copy(f);
  EXPECT_EQ(copy.TestCollision(CVolSphere(CVector3(100, 5, 0), 1.0f), c, false), 2);
  EXPECT_EQ(copy.m_fRadius, 0.0f);  // the copy takes the planes only
}

// a takes 200 contacts and b asks for 101, one more than the 100 left. AddContact copies its
// argument, so b's newest contact keeps depth 99 although the local one ends at 100.
TEST(CollisionTest, PoolOf300DropsTheRest) {
  const int before = CCollision::GetNumFreeContacts();
  EXPECT_EQ(before, CCollision::kPoolSize);
  {
    CCollision a, b;
    SClsnContact contact{};
    for (int i = 0; i < 200; ++i) a.AddContact(contact);
    for (int i = 0; i < 101; ++i) {
      contact.m_fDepth = float(i);
      b.AddContact(contact);
    }
    EXPECT_EQ(a.m_nContacts, 200);
    EXPECT_EQ(b.m_nContacts, 100);
    EXPECT_EQ(b.m_pContacts->m_fDepth, 99.0f);  // newest first; the 301st was dropped
    EXPECT_EQ(CCollision::GetNumFreeContacts(), 0);
  }
  // The inner block has ended, so both destructors have returned their contacts.
  EXPECT_EQ(CCollision::GetNumFreeContacts(), CCollision::kPoolSize);
}

// Supplies a fixed world velocity, so that BuildImpactMatrix can be tested without a physics body
// behind the node.
class MovingNode : public SceneNode {
 public:
  explicit MovingNode(const CVector3& v) : m_v(v) {}
  CVector3 GetWorldLinearVelocity() const override { return m_v; }
  CVector3 m_v;
};

// The velocity (0, 0, -2) mirrored about the normal and scaled to unit length gives up = (0, 0,
// 1). The matrix rows hold right, front, up and the contact point, in that order.
TEST(CollisionTest, ImpactMatrixReflectsTheSummedVelocity) {
  MovingNode a(CVector3(0, 0, -2)), b(CVector3(0, 0, 0));
  CCollision c;
  c.m_pNodeA = &a;
  c.m_pNodeB = &b;
  SClsnContact contact{};
  contact.m_vNormal = CVector3(0, 0, 1);
  contact.m_vPoint = CVector3(1, 2, 3);
  c.AddContact(contact);
  CMatrix m;
  ASSERT_TRUE(c.BuildImpactMatrix(m, 0));
  ExpectNear(CVector3(m.m[2][0], m.m[2][1], m.m[2][2]), CVector3(0, 0, 1));  // up: reflected
  ExpectNear(CVector3(m.m[1][0], m.m[1][1], m.m[1][2]), CVector3(0, 1, 0));  // front: up x X
  ExpectNear(CVector3(m.m[0][0], m.m[0][1], m.m[0][2]), CVector3(1, 0, 0));  // right: front x up
  ExpectNear(CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), CVector3(1, 2, 3));
  // Up along X takes the other branch.
  a.m_v = CVector3(-1, 0, 0);
  c.m_pContacts->m_vNormal = CVector3(1, 0, 0);
  ASSERT_TRUE(c.BuildImpactMatrix(m, 0));
  ExpectNear(CVector3(m.m[2][0], m.m[2][1], m.m[2][2]), CVector3(1, 0, 0));
  ExpectNear(CVector3(m.m[0][0], m.m[0][1], m.m[0][2]), CVector3(0, -1, 0));
  // Only contact 0 exists, so index 1 is refused.
  EXPECT_FALSE(c.BuildImpactMatrix(m, 1));
}

}  // namespace
