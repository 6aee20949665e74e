#pragma once
// Bounding volumes: spheres, oriented boxes and view frustums. Volumes test each other by
// double dispatch and test points, segments and planes. Every test answers 1 (apart) or 2
// (intersecting); with findContacts it also raises the collision's result and, for 2, adds a
// contact (except where a class says otherwise).

#include "corelib/math_matrix.h"
#include "corelib/math_plane.h"
#include "corelib/math_vector.h"
#include "volume/collision.h"
#include "volume/line3_local.h"

class CDrawContext;
class CVolBox;
class CVolSphere;

class IVolume {
 public:
  virtual ~IVolume() = default;
  // A new default volume of the same class (the caller owns it).
  virtual IVolume* Create() const = 0;
  // This becomes `source` (of the same class) transformed by m.
  virtual void TransformedCopy(const IVolume& source, const CMatrix& m) = 0;
  virtual int TestCollision(const IVolume& other, CCollision& collision, bool findContacts) const = 0;
  virtual int TestCollision(const CVolBox& box, CCollision& collision, bool findContacts) const = 0;
  virtual int TestCollision(const CVolSphere& sphere, CCollision& collision, bool findContacts) const = 0;
  virtual int TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const = 0;
  virtual int TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const = 0;
  virtual int TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const = 0;
  virtual bool TestVisibility(CDrawContext& context) const = 0;
  virtual void GetExtents(CVector3& min, CVector3& max) const = 0;
  virtual float GetRadius() const { return -1.0f; }
  virtual void SetRadius(float /*radius*/) {}
};

class CVolSphere : public IVolume {
 public:
  CVolSphere() = default;
  CVolSphere(const CVector3& centre, float radius) : m_fRadius(radius), m_vCentre(centre) {}

  IVolume* Create() const override;
  void TransformedCopy(const IVolume& source, const CMatrix& m) override;
  int TestCollision(const IVolume& other, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVolBox& box, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVolSphere& sphere, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const override;
  // Sets the context's clip flag of every frustum plane the sphere reaches beyond and its
  // projected rectangle; visible unless wholly outside a plane.
  bool TestVisibility(CDrawContext& context) const override;
  void GetExtents(CVector3& min, CVector3& max) const override;
  float GetRadius() const override { return m_fRadius; }
  void SetRadius(float radius) override { m_fRadius = radius; }

  float m_fRadius = 0.0f;
  CVector3 m_vCentre{0.0f, 0.0f, 0.0f};

 private:
  void StoreProjectedRect(CDrawContext& context) const;
};

class CVolBox : public IVolume {
 public:
  CVolBox() = default;

  IVolume* Create() const override;
  void TransformedCopy(const IVolume& source, const CMatrix& m) override;
  int TestCollision(const IVolume& other, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVolBox& box, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVolSphere& sphere, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const override;
  // Clears the context's clip flags; visible unless wholly outside a frustum plane.
  bool TestVisibility(CDrawContext& context) const override;
  void GetExtents(CVector3& min, CVector3& max) const override;
  // Centre between the corners, half extents along the current axes; then the axes are
  // renormalised.
  void SetCorners(const CVector3& a, const CVector3& b);

  CVector3 m_vExtents{0.5f, 0.5f, 0.5f};  // half extents along the box's own axes
  CVector3 m_vAxis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  CVector3 m_vCentre{0.0f, 0.0f, 0.0f};
};

class CVolFrustum : public IVolume {
 public:
  enum { PLANE_NEAR, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_TOP, PLANE_BOTTOM, NUM_PLANES };

  CVolFrustum();
  // Copies the six planes only.
  CVolFrustum(const CVolFrustum& other);
  CVolFrustum& operator=(const CVolFrustum&) = delete;

  IVolume* Create() const override;
  void TransformedCopy(const IVolume& source, const CMatrix& m) override;
  // Not defined for a frustum: prints a message and answers 0.
  int TestCollision(const IVolume& other, CCollision& collision, bool findContacts) const override;
  // The box and sphere tests add no contact.
  int TestCollision(const CVolBox& box, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CVolSphere& sphere, CCollision& collision, bool findContacts) const override;
  // The frustum's bounding sphere stands in for the point, segment and plane tests.
  int TestCollision(const CVector3& point, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CLine3& line, CCollision& collision, bool findContacts) const override;
  int TestCollision(const CPlane& plane, CCollision& collision, bool findContacts) const override;
  // The context's sphere test on the bounding sphere.
  bool TestVisibility(CDrawContext& context) const override;
  void GetExtents(CVector3& min, CVector3& max) const override;
  float GetRadius() const override { return m_fRadius; }

  // Sizes at distance 1 along +y; zero sizes become 0.1, a negative near 0.1, a far below
  // the near one near + 1.
  void Set(float width, float height, float nearDist, float farDist);
  void Transform(const CMatrix& m);

  CVector3 m_vApex{0.0f, 0.0f, 0.0f};
  CVector3 m_vAhead{0.0f, 0.0f, 0.0f};
  CVector3 m_vLocalCentre{0.0f, 0.0f, 0.0f};
  CVector3 m_vCentre{0.0f, 0.0f, 0.0f};
  CPlane m_Planes[NUM_PLANES];
  float m_fRadius = 0.0f;
  float m_fWidth = 0.0f;
  float m_fHeight = 0.0f;
  float m_fNear = 0.0f;
  float m_fFar = 0.0f;

 private:
  CVolSphere BoundingSphere() const { return CVolSphere(m_vCentre, m_fRadius); }
};

// Where the line meets the plane (nearly parallel lines: t = 1 when the start lies nearly on
// the plane, else -1). Always true; caches the line's length.
bool FindIntersection(const CPlane& plane, const CLine3& line, CVector3& out);
