/*
 * The longer operations of the vector, quaternion, rotation and transform types. Results that
 * stand for points or directions leave with w set to 0, whatever w the input carried.
 */
#include "platform/physkit/hkmath.h"

void hkQuaternion::normalize() {
  hkReal len2 = m_vec.dot4(m_vec);
  if (len2 > 0.0f) m_vec.mul4(1.0f / std::sqrt(len2));
}

void hkRotation::setIdentity() {
  m_col[0].set(1, 0, 0);
  m_col[1].set(0, 1, 0);
  m_col[2].set(0, 0, 1);
}

void hkRotation::setCols(const hkVector4& c0, const hkVector4& c1, const hkVector4& c2) {
  m_col[0] = c0;
  m_col[1] = c1;
  m_col[2] = c2;
}

void hkRotation::set(const hkQuaternion& qIn) {
  hkQuaternion q = qIn;
  q.normalize();
  hkReal x = q(0), y = q(1), z = q(2), w = q(3);
  // normalize leaves a zero quaternion at zero, so it has to be caught here.
  if (x == 0 && y == 0 && z == 0 && w == 0) {
    setIdentity();
    return;
  }
  // A quarter turn about z has z = w = 0.7071, which makes this column (0, 1, 0): x is carried
  // onto y.
  m_col[0].set(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
  m_col[1].set(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
  m_col[2].set(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
}

hkVector4 hkRotation::multiply(const hkVector4& v) const {
  hkVector4 r;
  r.setMul4(v(0), m_col[0]);
  r.addMul4(v(1), m_col[1]);
  r.addMul4(v(2), m_col[2]);
  r(3) = 0.0f;
  return r;
}

hkVector4 hkTransform::transformPoint(const hkVector4& p) const {
  hkVector4 r = m_rotation.multiply(p);
  r.add4(m_translation);
  r(3) = 0.0f;
  return r;
}

const hkTransform& hkTransform::getIdentity() {
  // Built on the first call, so it is ready even for code that runs during static initialisation.
  static const hkTransform s_identity = [] {
    hkTransform t;
    t.setIdentity();
    return t;
  }();
  return s_identity;
}
