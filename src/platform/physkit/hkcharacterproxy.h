// The character proxy: moves a shape phantom through the world with a velocity, stopping and
// sliding on what it touches, and tells its listeners about contacts and pushed bodies.
#pragma once

#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkrigidbody.h"

class hkCharacterProxy;

// A contact of the proxy's phantom (body A) with another collidable (body B); the contact normal
// points from B towards the phantom.
struct hkRootCdPoint {
  hkContactPoint m_contact;
  const hkCollidable* m_rootCollidableA = nullptr;
  hkShapeKey m_shapeKeyA = HK_INVALID_SHAPE_KEY;
  const hkCollidable* m_rootCollidableB = nullptr;
  hkShapeKey m_shapeKeyB = HK_INVALID_SHAPE_KEY;
};

// One plane the solver keeps the proxy on the positive side of: m_plane holds the normal (xyz)
// and the distance the proxy may still travel towards it (w); m_velocity is the plane's own.
// The friction values are carried for listeners; the solver slides along planes freely.
struct hkSurfaceConstraintInfo {
  hkVector4 m_plane;
  hkVector4 m_velocity;
  hkReal m_staticFriction = 0.0f;
  hkReal m_extraUpStaticFriction = 0.0f;
  hkReal m_extraDownStaticFriction = 0.0f;
  hkReal m_dynamicFriction = 1.0f;
  int m_priority = 0;
};

// Constraint i belongs to manifold point i; listeners may append up to the proxy's user-plane
// count of constraints after them and raise m_numConstraints accordingly, never beyond
// m_maxNumConstraints (the room m_constraints has).
struct hkSimplexSolverInput {
  hkVector4 m_position;
  hkVector4 m_velocity;
  hkVector4 m_upVector;
  hkReal m_deltaTime = 0.0f;
  hkSurfaceConstraintInfo* m_constraints = nullptr;
  int m_numConstraints = 0;
  int m_maxNumConstraints = 0;
};

struct hkSurfaceInfo {
  enum SupportedState { UNSUPPORTED = 0, SLIDING = 1, SUPPORTED = 2 };
  SupportedState m_supportedState = UNSUPPORTED;
  hkVector4 m_surfaceNormal;
  hkVector4 m_surfaceVelocity;
};

struct hkCharacterObjectInteractionEvent {
  hkVector4 m_position;
  hkVector4 m_normal;             // from the body towards the proxy
  hkReal m_objectImpulse = 0.0f;  // size of the push the proxy would give
  hkReal m_timestep = 0.0f;
  hkRigidBody* m_body = nullptr;
};

// Arrives holding the impulse the proxy means to apply to the body; a listener may change it.
struct hkCharacterObjectInteractionResult {
  hkVector4 m_objectImpulse;
  hkVector4 m_impulsePosition;
};

// In every step the proxy tells its listeners, in this order: the contact points that left its
// manifold since the last step (removed) and those that came into it (added), a point being the
// other root collidable with its shape key; characterInteractionCallback for each point on
// another proxy's phantom; processConstraintsCallback; then objectInteractionCallback for each
// dynamic body it pushes.
class hkCharacterProxyListener {
 public:
  virtual ~hkCharacterProxyListener() = default;
  virtual void processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput& input) {
    (void)manifold;
    (void)input;
  }
  virtual void contactPointAddedCallback(const hkRootCdPoint&) {}
  virtual void contactPointRemovedCallback(const hkRootCdPoint&) {}
  virtual void characterInteractionCallback(hkCharacterProxy*, hkCharacterProxy*, const hkContactPoint&) {}
  virtual void objectInteractionCallback(hkCharacterProxy*, const hkCharacterObjectInteractionEvent&,
                                         hkCharacterObjectInteractionResult&) {}
};

struct hkCharacterProxyCinfo {
  hkVector4 m_position;
  hkVector4 m_velocity;
  hkReal m_dynamicFriction = 1.0f;  // handed on in the constraints
  hkReal m_staticFriction = 0.0f;   // handed on in the constraints
  hkVector4 m_up{0.0f, 0.0f, 1.0f};
  hkReal m_extraUpStaticFriction = 0.0f;    // kept for the set-up
  hkReal m_extraDownStaticFriction = 0.0f;  // kept for the set-up
  hkSimpleShapePhantom* m_shapePhantom = nullptr;
  hkReal m_keepDistance = 0.05f;
  hkReal m_characterRadius = 1.0f;  // kept for the set-up
  int m_userPlanes = 4;
  hkBool m_conservativeWalking = false;  // kept for the set-up
};

class hkCharacterProxy : public hkReferencedObject {
 public:
  // Takes a reference on the phantom. A null phantom is reported; such a proxy never moves. A
  // proxy whose phantom is in no world moves freely by its velocity.
  explicit hkCharacterProxy(const hkCharacterProxyCinfo& info);

  hkVector4 getPosition() const;
  // Moves the proxy and its phantom at once.
  void setPosition(const hkVector4& position);
  const hkVector4& getLinearVelocity() const { return m_velocity; }
  void setLinearVelocity(const hkVector4& velocity) { m_velocity = velocity; }
  hkSimpleShapePhantom* getShapePhantom() const { return m_phantom; }

  // What the proxy touches in the direction (unit length). The surfaces facing against it give
  // the normal (their mean): SUPPORTED when that normal leans less than 85 degrees from the
  // opposite of the direction, SLIDING when it leans more, UNSUPPORTED when nothing faces it.
  // How steep a surface may be to stand on is the caller's judgement.
  void checkSupport(const hkVector4& direction, hkSurfaceInfo& info) const;
  // One step: finds the contacts, lets the listeners see and change the constraints, solves the
  // velocity against them, moves, and pushes dynamic bodies it walks into. A step that is not
  // positive does nothing.
  void integrate(const hkStepInfo& step);

  // Listeners are not owned; adding one twice is ignored.
  void addCharacterProxyListener(hkCharacterProxyListener* listener);
  void removeCharacterProxyListener(hkCharacterProxyListener* listener);

 protected:
  ~hkCharacterProxy() override;

 private:
  void collectContacts(hkReal reach, hkArray<hkRootCdPoint>& manifold) const;
  // Tells the listeners what left and came into the manifold, and what other proxies it touches.
  void reportContacts(const hkArray<hkRootCdPoint>& manifold);
  void forgetContacts();

  hkSimpleShapePhantom* m_phantom;
  hkVector4 m_velocity;
  hkVector4 m_up;
  hkReal m_keepDistance;
  int m_userPlanes;
  hkReal m_dynamicFriction;
  hkReal m_staticFriction;
  hkArray<hkCharacterProxyListener*> m_listeners;
  // The manifold's points as last reported, one per other collidable and key; each holds a
  // reference on the other's world object, so a point on an object that left the world and was
  // released can still be reported as removed.
  hkArray<hkRootCdPoint> m_reported;
};
