/*
 * Tests an oriented box, held as a centre, three axes and half sizes along them, against the other
 * volume types, and derives its bounds and visibility. A test against an unknown volume swaps the
 * nodes and calls back into the other volume, whose overload for boxes then does the work. Results
 * pass through Report or Apart, which touch the recorded result and the contacts when findContacts
 * is set. Box against box looks for a separating axis, and segments are clipped against the three
 * pairs of faces.
 */
#include <cfloat>
#include <cmath>

#include "display/drawcontext.h"
#include "volume/volume.h"
#include "volume/volume_local.h"

using namespace vol;

namespace {

constexpr float kPointRadius = 0.005f;
constexpr float kParallel = 0.000001f;
constexpr float kEdgeEpsilon = 0.00001f;

int Report(CCollision& collision, bool findContacts, int result, const CVector3& normal, const CVector3& point,
           float depth) {
  if (findContacts) {
    collision.RaiseResult(static_cast<uint32_t>(result));
    // Volumes that are apart raise the result but use up no pool record.
    if (result == CLSN_RESULT_INTERSECTING) {
      SClsnContact c{};
      c.m_vNormal = normal;
      c.m_vPoint = point;
      c.m_fDepth = depth;
      collision.AddContact(c);
    }
  }
  return result;
}

int Apart(CCollision& collision, bool findContacts) {
  if (findContacts) collision.RaiseResult(CLSN_RESULT_APART);
  return CLSN_RESULT_APART;
}

// Half size of a box projected on axis L.
float ProjectedHalfSize(const CVolBox& box, const CVector3& L) {
  float r = 0.0f;
  for (int i = 0; i < 3; ++i) r += Comp(box.m_vExtents, i) * std::fabs(box.m_vAxis[i].Dot(L));
  return r;
}

}  // namespace

IVolume* CVolBox::Create() const { return new CVolBox(); }

void CVolBox::TransformedCopy(const IVolume& source, const CMatrix& m) {
  // The cast is unchecked, so source must be a box. Unit takes any scale in m out of the axes and
  // the half sizes are copied unchanged, so scaling moves the centre without resizing the box.
  const CVolBox& b = static_cast<const CVolBox&>(source);
  m_vExtents = b.m_vExtents;
  for (int i = 0; i < 3; ++i) m_vAxis[i] = Unit(TransformDirection(b.m_vAxis[i], m));
  m_vCentre = TransformPoint(b.m_vCentre, m);
}

int CVolBox::TestCollision(const IVolume& other, CCollision& collision, bool findContacts) const {
  // The other volume becomes the one whose test runs, so the nodes change places to stay matched
  // with the contact's point of view.
  collision.SwapOrder();
  return other.TestCollision(*this, collision, findContacts);
}

int CVolBox::TestCollision(const CVolSphere& sphere, CCollision& collision, bool findContacts) const {
  CVector3 d = Sub(sphere.m_vCentre, m_vCentre);
  float sum = 0.0f;
  bool outside = false;
  float largestInside = -FLT_MAX;
  CVector3 normal(0.0f, 0.0f, 0.0f);
  CVector3 point = m_vCentre;
  for (int i = 0; i < 3; ++i) {
    float local = d.Dot(m_vAxis[i]);
    // How far the sphere's centre lies beyond the faces on this axis, negative between them. With
    // half sizes 1 and a local centre of (2,0,0) the values are 1, -1, -1, so the distance is 1
    // less the radius; for (0.9,0,0) the largest negative value, -0.1, stands for the nearest
    // face.
    float o = std::fabs(local) - Comp(m_vExtents, i);
    float p = local;
    if (o > 0.0f) {
      outside = true;
      sum += o * o;
      normal = Add(normal, Mul(m_vAxis[i], Sgn(local) * o));
      // Clamping to the face makes point the spot on the box nearest the sphere's centre; a centre
      // inside keeps its own position.
      p = Sgn(local) * Comp(m_vExtents, i);
    } else if (o > largestInside) {
      largestInside = o;
    }
    point = Add(point, Mul(m_vAxis[i], p));
  }
  float dist = (outside ? std::sqrt(sum) : largestInside) - sphere.m_fRadius;
  int result = dist < 0.0f ? CLSN_RESULT_INTERSECTING : CLSN_RESULT_APART;
  return Report(collision, findContacts, result, Unit(normal), point, dist);
}

int CVolBox::TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const {
  // The small radius lets a point just outside a face, by less than 0.005, still count as a hit.
  return TestCollision(CVolSphere(point, kPointRadius), collision, findContacts);
}

int CVolBox::TestCollision(const CVolBox& box, CCollision& collision, bool findContacts) const {
  const CVector3 D = Sub(box.m_vCentre, m_vCentre);
  float best = 0.0f;
  float sigma = 0.0f;
  int bestAxis = -1;  // 0-2 this box's faces, 3-5 the other's, 6-14 edge pairs i * 3 + j
  for (int axis = 0; axis < 15; ++axis) {
    CVector3 L;
    if (axis < 3) {
      L = m_vAxis[axis];
    } else if (axis < 6) {
      L = box.m_vAxis[axis - 3];
    } else {
      // Axis 10, for example, gives 4 / 3 = 1 and 4 % 3 = 1, the cross product of both boxes'
      // second axes.
      L = Cross(m_vAxis[(axis - 6) / 3], box.m_vAxis[(axis - 6) % 3]);
    }
    float proj = D.Dot(L);
    // Parallel edges have a zero cross product. Without this skip s would be 0 - 0 = 0 and the
    // boxes would be reported apart. A real axis with a zero projection cannot separate them, so
    // nothing is lost.
    if (axis >= 6 && proj == 0.0f) continue;
    float s = std::fabs(proj) - (ProjectedHalfSize(*this, L) + ProjectedHalfSize(box, L));
    // One axis with a gap proves the boxes apart, and boxes that just touch count as apart too.
    if (s >= 0.0f) return Apart(collision, findContacts);
    if (bestAxis < 0 || s < best) {
      best = s;
      bestAxis = axis;
      sigma = Sgn(proj);
    }
  }
  if (!findContacts) return CLSN_RESULT_INTERSECTING;

  const CVector3* A = m_vAxis;
  const CVector3* B = box.m_vAxis;
  CVector3 normal, point;
  if (bestAxis < 3) {
    const int i = bestAxis;
    normal = Mul(A[i], sigma);
    point = box.m_vCentre;
    // Each step along B[j] goes against the normal, which ends at the other box's corner reaching
    // farthest towards this box.
    for (int j = 0; j < 3; ++j) point = Add(point, Mul(B[j], -sigma * Sgn(A[i].Dot(B[j])) * Comp(box.m_vExtents, j)));
  } else if (bestAxis < 6) {
    const int j = bestAxis - 3;
    normal = Mul(B[j], sigma);
    point = m_vCentre;
    // The mirrored case: this box's own corner that lies farthest along the normal.
    for (int i = 0; i < 3; ++i) point = Add(point, Mul(A[i], sigma * Sgn(A[i].Dot(B[j])) * Comp(m_vExtents, i)));
  } else {
    const int i = (bestAxis - 6) / 3, j = (bestAxis - 6) % 3;
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    normal = Mul(Unit(Cross(A[i], B[j])), sigma);
    // For right-handed axes, A[i1] dotted with A[i] x B[j] equals minus A[i2] dotted with B[j].
    // The signs use this to find the middle of this box's edge farthest along the normal, and
    // below, of the other box's edge farthest against it.
    float a1 = -sigma * Sgn(A[i2].Dot(B[j])) * Comp(m_vExtents, i1);
    float a2 = sigma * Sgn(A[i1].Dot(B[j])) * Comp(m_vExtents, i2);
    CVector3 PA = Add(m_vCentre, Add(Mul(A[i1], a1), Mul(A[i2], a2)));
    float b1 = -sigma * Sgn(A[i].Dot(B[j2])) * Comp(box.m_vExtents, j1);
    float b2 = sigma * Sgn(A[i].Dot(B[j1])) * Comp(box.m_vExtents, j2);
    CVector3 PB = Add(box.m_vCentre, Add(Mul(B[j1], b1), Mul(B[j2], b2)));
    float r = A[i].Dot(B[j]);
    CVector3 d = Sub(PB, PA);
    float denom = 1.0f - r * r;
    // Closest point between the two edge lines, measured along A[i] from PA. With perpendicular
    // edges r is 0 and t is simply the part of d along A[i]; nearly parallel edges would divide by
    // almost zero, so the edge's middle is kept.
    float t = std::fabs(denom) <= kEdgeEpsilon ? 0.0f : (A[i].Dot(d) - r * B[j].Dot(d)) / denom;
    point = Add(PA, Mul(A[i], t));
  }
  return Report(collision, true, CLSN_RESULT_INTERSECTING, normal, point, best);
}

int CVolBox::TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const {
  const CVector3& p0 = line.m_vStart;
  const CVector3& dir = line.m_vDir;
  float tmin = -FLT_MAX, tmax = FLT_MAX;
  CVector3 entry(0.0f, 0.0f, 0.0f), exit(0.0f, 0.0f, 0.0f);
  const CVector3 rel = Sub(p0, m_vCentre);
  for (int i = 0; i < 3; ++i) {
    float s = m_vAxis[i].Dot(rel);
    float f = m_vAxis[i].Dot(dir);
    float e = Comp(m_vExtents, i);
    if (std::fabs(f) <= kParallel) {
      // A segment parallel to these faces either lies outside them for its whole length or is not
      // limited by them.
      if (std::fabs(s) > e) return Apart(collision, findContacts);
      continue;
    }
    // With e = 1, s = -3 and f = 4 the faces are crossed at 0.5 and 1. The latest entry and the
    // earliest exit over the three axes bound the part inside the box.
    float t1 = (-e - s) / f, t2 = (e - s) / f;
    CVector3 n1 = Mul(m_vAxis[i], -1.0f), n2 = m_vAxis[i];
    float lo = t1, hi = t2;
    CVector3 nLo = n1, nHi = n2;
    if (t2 < t1) {
      lo = t2, hi = t1;
      nLo = n2, nHi = n1;
    }
    if (lo > tmin) tmin = lo, entry = nLo;
    if (hi < tmax) tmax = hi, exit = nHi;
  }
  if (tmin > tmax || tmin > 1.0f || tmax < 0.0f) return Apart(collision, findContacts);
  // A segment that starts inside has its entry behind the start, so the exit face supplies the
  // fraction and the normal.
  const bool entering = tmin >= 0.0f;
  const float t = entering ? tmin : tmax;
  // Written even when findContacts is false.
  collision.m_fFraction = t;
  float depth = collision.m_bRayTest ? 0.0f : Mul(dir, 1.0f - t).Length();
  return Report(collision, findContacts, CLSN_RESULT_INTERSECTING, entering ? entry : exit, Add(p0, Mul(dir, t)),
                depth);
}

int CVolBox::TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const {
  // Corner signs of (e0 A0, e1 A1, e2 A2), in this order.
  static const float kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, 1, 1},   {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}};
  float least = 0.0f;
  CVector3 deepest;
  for (int c = 0; c < 8; ++c) {
    CVector3 corner = m_vCentre;
    for (int i = 0; i < 3; ++i) corner = Add(corner, Mul(m_vAxis[i], kSigns[c][i] * Comp(m_vExtents, i)));
    float dist = plane.normal.Dot(corner) - plane.distance;
    // The first corner seeds the minimum, and on a tie the earlier corner in kSigns wins.
    if (c == 0 || dist < least) least = dist, deepest = corner;
  }
  int result = least < 0.0f ? CLSN_RESULT_INTERSECTING : CLSN_RESULT_APART;
  return Report(collision, findContacts, result, Mul(plane.normal, -1.0f), Sub(deepest, Mul(plane.normal, least)),
                least);
}

// The draw context carries no view frustum yet: a box counts as in view.
bool CVolBox::TestVisibility(CDrawContext& context) const {
  context.SetClipFlags(0);
  for (int i = 0; i < CDrawContext::kNumFrustumPlanes; ++i) {
    const CPlane& plane = context.GetFrustumPlane(i);
    float reach = 0.0f;
    for (int a = 0; a < 3; ++a) reach += std::fabs(Comp(m_vExtents, a) * plane.normal.Dot(m_vAxis[a]));
    // The frustum normals point out of the view: the box is rejected when even its nearest part
    // lies beyond one plane.
    if (plane.normal.Dot(m_vCentre) - plane.distance - reach > 0.0f) return false;
  }
  return true;
}

void CVolBox::GetExtents(CVector3& min, CVector3& max) const {
  CVector3 half(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    CVector3 a = Mul(m_vAxis[i], Comp(m_vExtents, i));
    // A unit cube turned 45 degrees about z, with half sizes 1, gets 0.707 + 0.707 = 1.414 in x
    // and y and 1 in z.
    half = Add(half, CVector3(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)));
  }
  min = Sub(m_vCentre, half);
  max = Add(m_vCentre, half);
}

// The axes must be set before, since the diagonal is measured along them, and b must lie on the
// positive side of a on each axis or a half size turns negative. With world axes, (0,0,0) and
// (2,4,6) give centre and half sizes (1,2,3).
void CVolBox::SetCorners(const CVector3& a, const CVector3& b) {
  m_vCentre = Mul(Add(a, b), 0.5f);
  CVector3 half = Sub(m_vCentre, a);
  m_vExtents = CVector3(m_vAxis[0].Dot(half), m_vAxis[1].Dot(half), m_vAxis[2].Dot(half));
  for (CVector3& axis : m_vAxis) axis = Unit(axis);
}
