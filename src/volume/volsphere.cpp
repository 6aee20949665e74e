/*
 * Tests a sphere against the other volume types and works out its visibility, screen rectangle and
 * bounds. The sphere, point, plane and segment tests are solved here, while boxes and unknown
 * volumes swap the nodes and run the other volume's test. The gap is the distance less the radii,
 * so negative means overlap and exact touching counts as apart in the sphere, point and plane
 * tests. Results go through Report, except for a segment that starts inside, which raises the
 * result without a contact.
 */
#include <cmath>

#include "display/drawcontext.h"
#include "volume/volume.h"
#include "volume/volume_local.h"

using namespace vol;

namespace {

constexpr float kEpsilon = 0.00001f;

// Records the result; adds the contact for an intersection.
int Report(CCollision& collision, bool findContacts, int result, const SClsnContact& contact) {
  if (findContacts) {
    collision.RaiseResult(static_cast<uint32_t>(result));
    if (result == CLSN_RESULT_INTERSECTING) collision.AddContact(contact);
  }
  return result;
}

// A view-space point through the projection; a point on the eye plane (w = 0) is not divided.
void ProjectPoint(const CMatrix& p, float x, float y, float z, float out[2]) {
  // Points are row vectors here: the translation sits in row 3 and w comes from column 3.
  const float cx = x * p.m[0][0] + y * p.m[1][0] + z * p.m[2][0] + p.m[3][0];
  const float cy = x * p.m[0][1] + y * p.m[1][1] + z * p.m[2][1] + p.m[3][1];
  const float cw = x * p.m[0][3] + y * p.m[1][3] + z * p.m[2][3] + p.m[3][3];
  const float s = cw == 0.0f ? 1.0f : 1.0f / cw;
  out[0] = cx * s;
  out[1] = cy * s;
}

SClsnContact Contact(const CVector3& normal, const CVector3& point, float depth) {
  SClsnContact c{};
  c.m_vNormal = normal;
  c.m_vPoint = point;
  c.m_fDepth = depth;
  return c;
}

}  // namespace

IVolume* CVolSphere::Create() const { return new CVolSphere(); }

void CVolSphere::TransformedCopy(const IVolume& source, const CMatrix& m) {
  const CVolSphere& s = static_cast<const CVolSphere&>(source);
  m_vCentre = TransformPoint(s.m_vCentre, m);
  // The length of the first row serves as the scale for all directions, so m should scale
  // uniformly.
  m_fRadius = s.m_fRadius * CVector3(m.m[0][0], m.m[0][1], m.m[0][2]).Length();
}

int CVolSphere::TestCollision(const IVolume& other, CCollision& collision, bool findContacts) const {
  collision.SwapOrder();
  return other.TestCollision(*this, collision, findContacts);
}

int CVolSphere::TestCollision(const CVolBox& box, CCollision& collision, bool findContacts) const {
  // The box does the calculation, so the contact is described from its side and the nodes are
  // exchanged to match.
  collision.SwapOrder();
  return box.TestCollision(*this, collision, findContacts);
}

int CVolSphere::TestCollision(const CVolSphere& sphere, CCollision& collision, bool findContacts) const {
  CVector3 v = Sub(sphere.m_vCentre, m_vCentre);
  float pen = v.Length() - (m_fRadius + sphere.m_fRadius);
  CVector3 normal = Unit(v);
  int result = pen < 0.0f ? CLSN_RESULT_INTERSECTING : CLSN_RESULT_APART;
  // Radii 2 and 1 with centres 2.5 apart along x give a depth of -0.5 and a contact 2 units from
  // this centre, on this sphere's surface.
  return Report(collision, findContacts, result, Contact(normal, Add(m_vCentre, Mul(normal, m_fRadius)), pen));
}

int CVolSphere::TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const {
  return TestCollision(CVolSphere(point, 0.0f), collision, findContacts);
}

int CVolSphere::TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const {
  // The plane bounds a solid half space: a sphere far behind it has a strongly negative value and
  // still intersects.
  float s = plane.normal.Dot(m_vCentre) - plane.distance - m_fRadius;
  int result = s < 0.0f ? CLSN_RESULT_INTERSECTING : CLSN_RESULT_APART;
  return Report(collision, findContacts, result,
                Contact(Mul(plane.normal, -1.0f), Sub(m_vCentre, Mul(plane.normal, s)), s));
}

int CVolSphere::TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const {
  const CVector3& p0 = line.m_vStart;
  const CVector3& dir = line.m_vDir;
  CVector3 m = Sub(p0, m_vCentre);
  float a = dir.Dot(dir);
  float b = 2.0f * dir.Dot(m);
  // Start of the quadratic a t^2 + b t + k = 0 for the crossings. Radius 1 at the origin and a
  // segment from x = -3 to 1 give a = 16, b = -24, k = 8, a discriminant of 64 and crossings at
  // 0.5 and 1. A negative k means the segment starts inside.
  float k = m.Dot(m) - m_fRadius * m_fRadius;

  // Handled apart because the formulas below divide by a.
  if (a <= kEpsilon) {
    // A point: the point test, with the contact at the segment's end.
    collision.m_fFraction = 1.0f;
    float pen = m.Length() - m_fRadius;
    CVector3 normal = Unit(m);
    int result = pen < 0.0f ? CLSN_RESULT_INTERSECTING : CLSN_RESULT_APART;
    return Report(collision, findContacts, result, Contact(normal, line.m_vEnd, pen));
  }

  float t = 0.0f;
  float disc = b * b - 4.0f * a * k;
  if (disc < 0.0f) return Report(collision, findContacts, CLSN_RESULT_APART, SClsnContact{});
  if (disc <= kEpsilon) {
    t = -b / (2.0f * a);
  } else {
    float root = std::sqrt(disc);
    float t1 = (-b - root) / (2.0f * a);
    float t2 = (-b + root) / (2.0f * a);
    // As a is positive, t1 is the earlier crossing. The segment misses if it ends before t1 or
    // starts after t2.
    if (t1 > 1.0f || t2 < 0.0f) return Report(collision, findContacts, CLSN_RESULT_APART, SClsnContact{});
    if (t1 >= 0.0f) {
      t = t1;
    } else if (collision.m_bRayTest) {
      // A ray that starts inside hits at its own start, with fraction 0.
      t = 0.0f;
    } else {
      // The segment starts inside: intersecting, without a contact.
      if (findContacts) collision.RaiseResult(CLSN_RESULT_INTERSECTING);
      // m_fFraction keeps its earlier value here, as it does on the misses below the point case.
      return CLSN_RESULT_INTERSECTING;
    }
  }
  // Needed for the tangent case, whose single root has not been checked against the segment's ends
  // yet.
  if (t < 0.0f || t > 1.0f) return Report(collision, findContacts, CLSN_RESULT_APART, SClsnContact{});
  collision.m_fFraction = t;
  CVector3 hit = Add(p0, Mul(dir, t));
  // Minus the length of segment left after the hit: in the example above, entry at x = -1 and end
  // at x = 1 give -2.
  float depth = collision.m_bRayTest ? 0.0f : -Sub(line.m_vEnd, hit).Length();
  return Report(collision, findContacts, CLSN_RESULT_INTERSECTING, Contact(Unit(Sub(hit, m_vCentre)), hit, depth));
}

bool CVolSphere::TestVisibility(CDrawContext& context) const {
  StoreProjectedRect(context);
  uint32_t clip = 0;
  bool visible = true;
  // The loop does not stop at the first rejecting plane, because the clip flags need a bit for
  // each plane the sphere reaches across. With radius 1, s = 0.5 sets the bit and stays visible,
  // while s = 2 sets it and hides the sphere.
  for (int i = 0; i < CDrawContext::kNumFrustumPlanes; ++i) {
    const CPlane& plane = context.GetFrustumPlane(i);
    const float s = plane.normal.Dot(m_vCentre) - plane.distance;
    if (s + m_fRadius > 0.0f) clip |= 1u << i;
    if (s - m_fRadius > 0.0f) visible = false;
  }
  context.SetClipFlags(clip);
  return visible;
}

// The screen rectangle of the sphere: its centre taken into view space, the corners
// centre -+ r in x and y projected.
void CVolSphere::StoreProjectedRect(CDrawContext& context) const {
  float view[3];
  // Reads the centre as three consecutive floats starting at x.
  MATRIX4_vect3mult3(&m_vCentre.x, context.GetViewMatrix().m, view);
  float lo[2];
  float hi[2];
  ProjectPoint(context.GetProjectionMatrix(), view[0] - m_fRadius, view[1] - m_fRadius, view[2], lo);
  ProjectPoint(context.GetProjectionMatrix(), view[0] + m_fRadius, view[1] + m_fRadius, view[2], hi);
  // A projection that flips an axis swaps the two corners, so each side is sorted before it is
  // stored.
  context.SetProjectedRect(std::fmin(lo[0], hi[0]), std::fmin(lo[1], hi[1]), std::fmax(lo[0], hi[0]),
                           std::fmax(lo[1], hi[1]));
}

void CVolSphere::GetExtents(CVector3& min, CVector3& max) const {
  CVector3 r(m_fRadius, m_fRadius, m_fRadius);
  min = Sub(m_vCentre, r);
  max = Add(m_vCentre, r);
}
