#include "platform/physkit/hkcharacterproxy.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "platform/physkit/hkworld.h"
#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

namespace {

// The mass the proxy pushes bodies with, in kilograms.
constexpr hkReal kPushMass = 100.0f;
// The fastest the solver moves the proxy out of something it overlaps, in m/s.
constexpr hkReal kMaxRecoverySpeed = 10.0f;
constexpr int kSolverIterations = 10;
// Up to this many planes the solver searches for the nearest allowed velocity; beyond, it relaxes.
constexpr int kMaxSearchedPlanes = 24;
// cos 85 degrees: a surface leaning further from the support direction cannot hold the proxy.
constexpr hkReal kCosineOfSteepest = 0.0872f;

hkVector4 velocityOf(const hkCollidable* collidable, const hkVector4& point) {
  const hkRigidBody* body = hkGetRigidBody(collidable);
  if (!body || body->isFixed()) return hkVector4();
  hkVector4 arm;
  arm.setSub4(point, body->getCenterOfMassInWorld());
  hkVector4 spin;
  spin.setCross(body->getAngularVelocity(), arm);
  hkVector4 v = body->getLinearVelocity();
  v.add4(spin);
  return v;
}

// A plane the velocity must keep to: v . n >= m_min.
struct VelocityPlane {
  hkVector4 m_normal;
  hkReal m_min;
};

// Towards a plane at distance d the proxy may close in by at most d over the step; out of an
// overlap it moves at the recovery speed at most. Planes of no direction bind nothing.
std::vector<VelocityPlane> velocityPlanes(const hkSimplexSolverInput& in) {
  std::vector<VelocityPlane> planes;
  for (int i = 0; i < in.m_numConstraints; ++i) {
    const hkSurfaceConstraintInfo& c = in.m_constraints[i];
    hkVector4 n = c.m_plane;
    n(3) = 0.0f;
    if (n.lengthSquared3() < 1e-12f) continue;
    hkReal allowed = std::min(-c.m_plane(3) / in.m_deltaTime, kMaxRecoverySpeed);
    planes.push_back({n, allowed + c.m_velocity.dot3(n)});
  }
  return planes;
}

bool keepsToAll(const std::vector<VelocityPlane>& planes, const hkVector4& v) {
  for (const VelocityPlane& p : planes) {
    if (v.dot3(p.m_normal) < p.m_min - 1e-4f) return false;
  }
  return true;
}

// The velocity nearest to v that lies on the given planes (1 to 3 of them): v plus a mix of
// their normals. False when the planes do not meet in one line or point.
bool onPlanes(const hkVector4& v, const VelocityPlane* const* planes, int count, hkVector4& out) {
  double g[3][3] = {};
  double r[3] = {};
  for (int i = 0; i < count; ++i) {
    r[i] = planes[i]->m_min - v.dot3(planes[i]->m_normal);
    for (int j = 0; j < count; ++j) g[i][j] = planes[i]->m_normal.dot3(planes[j]->m_normal);
  }
  // Gaussian elimination with partial pivoting on the Gram matrix.
  for (int col = 0; col < count; ++col) {
    int pivot = col;
    for (int row = col + 1; row < count; ++row) {
      if (std::abs(g[row][col]) > std::abs(g[pivot][col])) pivot = row;
    }
    if (std::abs(g[pivot][col]) < 1e-6) return false;
    std::swap(g[pivot], g[col]);
    std::swap(r[pivot], r[col]);
    for (int row = col + 1; row < count; ++row) {
      const double f = g[row][col] / g[col][col];
      for (int k = col; k < count; ++k) g[row][k] -= f * g[col][k];
      r[row] -= f * r[col];
    }
  }
  double mix[3] = {};
  for (int row = count - 1; row >= 0; --row) {
    double sum = r[row];
    for (int k = row + 1; k < count; ++k) sum -= g[row][k] * mix[k];
    mix[row] = sum / g[row][row];
  }
  out = v;
  for (int i = 0; i < count; ++i) out.addMul4(static_cast<hkReal>(mix[i]), planes[i]->m_normal);
  return true;
}

// Pushes the velocity onto each plane it breaks in turn, for sets of planes too large to search.
hkVector4 relaxVelocity(const std::vector<VelocityPlane>& planes, hkVector4 v) {
  for (int iteration = 0; iteration < kSolverIterations; ++iteration) {
    bool changed = false;
    for (const VelocityPlane& p : planes) {
      hkReal along = v.dot3(p.m_normal) / p.m_normal.lengthSquared3();
      hkReal wanted = p.m_min / p.m_normal.lengthSquared3();
      if (along < wanted - 1e-6f) {
        v.addMul4(wanted - along, p.m_normal);
        changed = true;
      }
    }
    if (!changed) break;
  }
  return v;
}

// The allowed velocity nearest to the wanted one: the wanted velocity projected onto the planes
// that hold it back, found among every set of up to three planes. A proxy pressed into a crease
// of two planes slides along the crease, and into a corner of three it stops.
hkVector4 solveVelocity(const hkSimplexSolverInput& in) {
  const std::vector<VelocityPlane> planes = velocityPlanes(in);
  hkVector4 v = in.m_velocity;
  v(3) = 0.0f;
  if (keepsToAll(planes, v)) return v;
  const int n = static_cast<int>(planes.size());
  if (n > kMaxSearchedPlanes) return relaxVelocity(planes, v);

  hkVector4 best;
  hkReal bestChange = -1.0f;
  auto consider = [&](std::initializer_list<const VelocityPlane*> set) {
    hkVector4 candidate;
    if (!onPlanes(v, set.begin(), static_cast<int>(set.size()), candidate) || !keepsToAll(planes, candidate)) return;
    hkVector4 change;
    change.setSub4(candidate, v);
    if (bestChange < 0.0f || change.lengthSquared3() < bestChange) {
      bestChange = change.lengthSquared3();
      best = candidate;
    }
  };
  for (int i = 0; i < n; ++i) {
    consider({&planes[i]});
    for (int j = i + 1; j < n; ++j) {
      consider({&planes[i], &planes[j]});
      for (int k = j + 1; k < n; ++k) consider({&planes[i], &planes[j], &planes[k]});
    }
  }
  if (bestChange < 0.0f) return relaxVelocity(planes, v);
  best(3) = 0.0f;
  return best;
}

// The proxies by their phantoms, so a contact with a phantom can name the proxy it moves. The
// kit runs on one thread.
std::unordered_map<const hkPhantom*, hkCharacterProxy*>& proxiesByPhantom() {
  static std::unordered_map<const hkPhantom*, hkCharacterProxy*> s_proxies;
  return s_proxies;
}

hkCharacterProxy* proxyOf(const hkCollidable* collidable) {
  const hkPhantom* phantom = hkGetPhantom(collidable);
  if (!phantom) return nullptr;
  auto it = proxiesByPhantom().find(phantom);
  return it == proxiesByPhantom().end() ? nullptr : it->second;
}

bool samePoint(const hkRootCdPoint& a, const hkRootCdPoint& b) {
  return a.m_rootCollidableB == b.m_rootCollidableB && a.m_shapeKeyB == b.m_shapeKeyB;
}

bool holds(const hkArray<hkRootCdPoint>& points, const hkRootCdPoint& p) {
  for (const hkRootCdPoint& q : points) {
    if (samePoint(p, q)) return true;
  }
  return false;
}

}  // namespace

hkCharacterProxy::hkCharacterProxy(const hkCharacterProxyCinfo& info)
    : m_phantom(info.m_shapePhantom),
      m_velocity(info.m_velocity),
      m_up(info.m_up),
      m_keepDistance(std::max(info.m_keepDistance, 0.0f)),
      m_userPlanes(std::max(info.m_userPlanes, 0)),
      m_dynamicFriction(info.m_dynamicFriction),
      m_staticFriction(info.m_staticFriction) {
  if (!m_phantom) {
    debugPrint("physkit: character proxy without a phantom\n");
    return;
  }
  m_phantom->addReference();
  m_phantom->setPosition(info.m_position);
  proxiesByPhantom().emplace(m_phantom, this);
}

hkCharacterProxy::~hkCharacterProxy() {
  forgetContacts();
  if (!m_phantom) return;
  auto it = proxiesByPhantom().find(m_phantom);
  if (it != proxiesByPhantom().end() && it->second == this) proxiesByPhantom().erase(it);
  m_phantom->removeReference();
}

void hkCharacterProxy::forgetContacts() {
  for (const hkRootCdPoint& p : m_reported) p.m_rootCollidableB->getOwner()->removeReference();
  m_reported.clear();
}

void hkCharacterProxy::reportContacts(const hkArray<hkRootCdPoint>& manifold) {
  hkArray<hkRootCdPoint> now;
  for (const hkRootCdPoint& p : manifold) {
    if (holds(now, p)) continue;
    now.pushBack(p);
    p.m_rootCollidableB->getOwner()->addReference();
  }
  // Listeners may release what they are told of; the references keep it until all are told.
  hkArray<hkRootCdPoint> before;
  std::swap(before, m_reported);
  m_reported = now;
  for (const hkRootCdPoint& p : before) {
    if (holds(now, p)) continue;
    for (int l = 0; l < m_listeners.getSize(); ++l) m_listeners[l]->contactPointRemovedCallback(p);
  }
  for (const hkRootCdPoint& p : now) {
    if (holds(before, p)) continue;
    for (int l = 0; l < m_listeners.getSize(); ++l) m_listeners[l]->contactPointAddedCallback(p);
  }
  for (const hkRootCdPoint& p : before) p.m_rootCollidableB->getOwner()->removeReference();
  for (const hkRootCdPoint& p : manifold) {
    hkCharacterProxy* other = proxyOf(p.m_rootCollidableB);
    if (!other || other == this) continue;
    for (int l = 0; l < m_listeners.getSize(); ++l)
      m_listeners[l]->characterInteractionCallback(this, other, p.m_contact);
  }
}

hkVector4 hkCharacterProxy::getPosition() const {
  return m_phantom ? m_phantom->getTransform().getTranslation() : hkVector4();
}

void hkCharacterProxy::setPosition(const hkVector4& position) {
  if (m_phantom && physkit::isFinite(position)) m_phantom->setPosition(position);
}

void hkCharacterProxy::addCharacterProxyListener(hkCharacterProxyListener* listener) {
  if (!listener) return;
  for (hkCharacterProxyListener* l : m_listeners) {
    if (l == listener) return;
  }
  m_listeners.pushBack(listener);
}

void hkCharacterProxy::removeCharacterProxyListener(hkCharacterProxyListener* listener) {
  for (int i = 0; i < m_listeners.getSize(); ++i) {
    if (m_listeners[i] == listener) {
      m_listeners.removeAtAndCopy(i);
      return;
    }
  }
}

void hkCharacterProxy::collectContacts(hkReal reach, hkArray<hkRootCdPoint>& manifold) const {
  hkWorld* world = m_phantom ? m_phantom->getWorld() : nullptr;
  if (!world) return;
  const hkCollidable* self = m_phantom->getCollidable();
  physkit::findContacts(*world, m_phantom->getImpl()->m_object.get(), *self, reach,
                        [&](const physkit::ContactFound& found) {
                          hkRootCdPoint& p = manifold.expandOne();
                          p.m_contact.m_position = found.m_position;
                          p.m_contact.m_normal = found.m_normal;
                          p.m_contact.m_distance = found.m_distance;
                          p.m_rootCollidableA = self;
                          p.m_rootCollidableB = found.m_other->getCollidable();
                          p.m_shapeKeyB = found.m_otherKey;
                          return true;
                        });
}

void hkCharacterProxy::checkSupport(const hkVector4& direction, hkSurfaceInfo& info) const {
  info = hkSurfaceInfo();
  hkArray<hkRootCdPoint> manifold;
  collectContacts(2.0f * m_keepDistance + 0.01f, manifold);

  hkVector4 normalSum;
  hkVector4 velocitySum;
  int facing = 0;
  for (const hkRootCdPoint& p : manifold) {
    if (p.m_contact.m_normal.dot3(direction) >= -0.01f) continue;
    normalSum.add4(p.m_contact.m_normal);
    velocitySum.add4(velocityOf(p.m_rootCollidableB, p.m_contact.m_position));
    ++facing;
  }
  if (facing == 0) return;
  normalSum.normalize3();
  info.m_surfaceNormal = normalSum;
  info.m_surfaceVelocity.setMul4(1.0f / static_cast<hkReal>(facing), velocitySum);
  info.m_supportedState =
      -normalSum.dot3(direction) > kCosineOfSteepest ? hkSurfaceInfo::SUPPORTED : hkSurfaceInfo::SLIDING;
}

void hkCharacterProxy::integrate(const hkStepInfo& step) {
  hkReal dt = step.m_deltaTime;
  if (!m_phantom || !std::isfinite(dt) || dt <= 0.0f || !physkit::isFinite(m_velocity)) return;

  hkArray<hkRootCdPoint> manifold;
  collectContacts(m_keepDistance + m_velocity.length3() * dt + 0.01f, manifold);
  reportContacts(manifold);

  std::vector<hkSurfaceConstraintInfo> constraints(static_cast<size_t>(manifold.getSize() + m_userPlanes));
  for (int i = 0; i < manifold.getSize(); ++i) {
    hkSurfaceConstraintInfo& c = constraints[static_cast<size_t>(i)];
    const hkRootCdPoint& p = manifold[i];
    c.m_plane = p.m_contact.m_normal;
    c.m_plane(3) = p.m_contact.m_distance - m_keepDistance;
    c.m_velocity = velocityOf(p.m_rootCollidableB, p.m_contact.m_position);
    c.m_staticFriction = m_staticFriction;
    c.m_dynamicFriction = m_dynamicFriction;
  }
  hkSimplexSolverInput in;
  in.m_position = getPosition();
  in.m_velocity = m_velocity;
  in.m_upVector = m_up;
  in.m_deltaTime = dt;
  in.m_constraints = constraints.data();
  in.m_numConstraints = manifold.getSize();
  in.m_maxNumConstraints = static_cast<int>(constraints.size());
  for (int i = 0; i < m_listeners.getSize(); ++i) m_listeners[i]->processConstraintsCallback(manifold, in);
  in.m_numConstraints = std::clamp(in.m_numConstraints, 0, static_cast<int>(constraints.size()));
  in.m_deltaTime = dt;

  hkVector4 solved = solveVelocity(in);

  // Bodies the proxy walks into are pushed with the momentum it loses against them.
  for (int i = 0; i < manifold.getSize(); ++i) {
    const hkRootCdPoint& p = manifold[i];
    hkRigidBody* body = hkGetRigidBody(p.m_rootCollidableB);
    if (!body || !body->isSimulated()) continue;
    if (p.m_contact.m_distance - m_keepDistance > in.m_velocity.length3() * dt) continue;
    hkVector4 relative;
    relative.setSub4(in.m_velocity, velocityOf(p.m_rootCollidableB, p.m_contact.m_position));
    hkReal approach = -relative.dot3(p.m_contact.m_normal);
    if (approach <= 0.0f) continue;
    hkCharacterObjectInteractionEvent event;
    event.m_position = p.m_contact.m_position;
    event.m_normal = p.m_contact.m_normal;
    event.m_objectImpulse = approach * kPushMass;
    event.m_timestep = dt;
    event.m_body = body;
    hkCharacterObjectInteractionResult result;
    result.m_objectImpulse.setMul4(-event.m_objectImpulse, p.m_contact.m_normal);
    result.m_impulsePosition = p.m_contact.m_position;
    for (int l = 0; l < m_listeners.getSize(); ++l) m_listeners[l]->objectInteractionCallback(this, event, result);
    if (result.m_objectImpulse.lengthSquared3() > 0.0f)
      body->applyPointImpulse(result.m_objectImpulse, result.m_impulsePosition);
  }

  hkVector4 position = getPosition();
  position.addMul4(dt, solved);
  position(3) = 0.0f;
  setPosition(position);
  m_velocity = solved;
}
