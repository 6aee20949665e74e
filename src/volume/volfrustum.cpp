/*
 * Holds a view frustum as planes with outward normals, so a positive distance to one of them means
 * outside. Set builds the planes in local space, with the apex at the origin and the view along
 * +y, and Transform then moves them in place. Because of that, Set has to run again before a new
 * placement, or the transforms add up. Boxes and spheres are tested against the planes; points,
 * segments and planes go to the bounding sphere.
 */
#include <cmath>

#include "corelib/sysprint.h"
#include "display/drawcontext.h"
#include "volume/volume.h"
#include "volume/volume_local.h"

using namespace vol;

namespace {

// About the sine of a tenth of a degree: lines nearer than that to parallel miss the plane.
constexpr float kParallelSine = 0.0017453280f;

CPlane MakePlane(const CVector3& normal, float distance) {
  CPlane p{};
  // The distance is not rescaled along with the normal, so it must already fit the unit normal;
  // the side planes pass through the apex and use 0.
  p.normal = Unit(normal);
  p.distance = distance;
  return p;
}

}  // namespace

CVolFrustum::CVolFrustum() {
  for (CPlane& p : m_Planes) p = CPlane{};
}

CVolFrustum::CVolFrustum(const CVolFrustum& other) : IVolume() {
  for (int i = 0; i < NUM_PLANES; ++i) m_Planes[i] = other.m_Planes[i];
}

IVolume* CVolFrustum::Create() const { return new CVolFrustum(); }

void CVolFrustum::TransformedCopy(const IVolume& source, const CMatrix& m) {
  const CVolFrustum& f = static_cast<const CVolFrustum&>(source);
  for (int i = 0; i < NUM_PLANES; ++i) {
    m_Planes[i] = f.m_Planes[i];
    m_Planes[i].Transform(m);
  }
}

int CVolFrustum::TestCollision(const IVolume& /*other*/, CCollision& /*collision*/, bool /*findContacts*/) const {
  SysPrintMsg("Undefined: CVolFrustum::TestCollision(const IVolume& volume, CCollision& context, bool findContacts)\n");
  return CLSN_RESULT_NONE;
}

int CVolFrustum::TestCollision(const CVolBox& box, CCollision& /*collision*/, bool /*findContacts*/) const {
  for (const CPlane& plane : m_Planes) {
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i) reach += Comp(box.m_vExtents, i) * std::fabs(plane.normal.Dot(box.m_vAxis[i]));
    // Checks the frustum's own planes and no edge directions, so a box near a corner can count as
    // intersecting while just outside.
    if (plane.normal.Dot(box.m_vCentre) - plane.distance > reach) return CLSN_RESULT_APART;
  }
  return CLSN_RESULT_INTERSECTING;
}

int CVolFrustum::TestCollision(const CVolSphere& sphere, CCollision& /*collision*/, bool /*findContacts*/) const {
  const float r = sphere.GetRadius();
  for (const CPlane& plane : m_Planes) {
    float s = plane.normal.Dot(sphere.m_vCentre) - plane.distance;
    if (s > r) return CLSN_RESULT_APART;
    if (s > -r && s < r) return CLSN_RESULT_INTERSECTING;
  }
  return CLSN_RESULT_INTERSECTING;
}

int CVolFrustum::TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const {
  return BoundingSphere().TestCollision(point, collision, findContacts);
}

int CVolFrustum::TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const {
  return BoundingSphere().TestCollision(line, collision, findContacts);
}

int CVolFrustum::TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const {
  return BoundingSphere().TestCollision(plane, collision, findContacts);
}

bool CVolFrustum::TestVisibility(CDrawContext& context) const { return context.IsSphereInView(m_vCentre, m_fRadius); }

void CVolFrustum::GetExtents(CVector3& min, CVector3& max) const { BoundingSphere().GetExtents(min, max); }

void CVolFrustum::Set(float width, float height, float nearDist, float farDist) {
  if (width == 0.0f) width = 0.1f;
  if (height == 0.0f) height = 0.1f;
  // The near distance is corrected before the far one is compared with it: -1 and -5 become 0.1
  // and 1.1.
  if (nearDist < 0.0f) nearDist = 0.1f;
  if (farDist < nearDist) farDist = nearDist + 1.0f;
  m_fWidth = width;
  m_fHeight = height;
  m_fNear = nearDist;
  m_fFar = farDist;
  m_Planes[PLANE_NEAR] = MakePlane(CVector3(0.0f, -1.0f, 0.0f), -nearDist);
  m_Planes[PLANE_FAR] = MakePlane(CVector3(0.0f, 1.0f, 0.0f), farDist);
  // Outside means x < -width / 2 * y, so width and height are the full opening at distance 1: a
  // width of 2 reaches 10 to each side at y = 10.
  m_Planes[PLANE_LEFT] = MakePlane(CVector3(-1.0f, -width * 0.5f, 0.0f), 0.0f);
  m_Planes[PLANE_RIGHT] = MakePlane(CVector3(1.0f, -width * 0.5f, 0.0f), 0.0f);
  m_Planes[PLANE_TOP] = MakePlane(CVector3(0.0f, -height * 0.5f, 1.0f), 0.0f);
  m_Planes[PLANE_BOTTOM] = MakePlane(CVector3(0.0f, -height * 0.5f, -1.0f), 0.0f);
  m_vLocalCentre = CVector3(0.0f, nearDist + (farDist - nearDist) * 0.5f, 0.0f);
  // The far corner where the left and bottom planes meet the far plane.
  CLine3 edge(CVector3(0.0f, 0.0f, 0.0f), Cross(m_Planes[PLANE_BOTTOM].normal, m_Planes[PLANE_LEFT].normal));
  CVector3 corner;
  FindIntersection(m_Planes[PLANE_FAR], edge, corner);
  // Width 2, height 2, near 0 and far 10 give the corner (-10,10,-10), the centre (0,5,0) and the
  // radius 15. The other far corners are equally distant and the near ones no farther, so the
  // sphere encloses the frustum.
  m_fRadius = Sub(corner, m_vLocalCentre).Length();
}

void CVolFrustum::Transform(const CMatrix& m) {
  for (CPlane& plane : m_Planes) {
    plane.Transform(m);
    // The tests compare plane distances with radii and half sizes, which needs unit normals even
    // after a scaling matrix.
    plane.Normalize();
  }
  m_vApex = TransformPoint(CVector3(0.0f, 0.0f, 0.0f), m);
  m_vAhead = TransformPoint(CVector3(0.0f, 1.0f, 0.0f), m);
  m_vCentre = TransformPoint(m_vLocalCentre, m);
}

bool FindIntersection(const CPlane& plane, const CLine3& line, CVector3& out) {
  const CVector3& p0 = line.m_vStart;
  const CVector3& dir = line.m_vDir;
  float nd = plane.normal.Dot(dir);
  float t;
  // The dot product grows with the line's length, so the limit is scaled by it and depends on the
  // angle alone.
  if (std::fabs(nd) > kParallelSine * line.GetLength()) {
    // t is not limited to 0..1. Set relies on this, as its edge line is at most one unit long and
    // the far corner can lie well beyond its end.
    t = (plane.distance - plane.normal.Dot(p0)) / nd;
  } else {
    t = std::fabs(plane.normal.Dot(p0)) <= kParallelSine * p0.Length() ? 1.0f : -1.0f;
  }
  out = Add(p0, Mul(dir, t));
  return true;
}
