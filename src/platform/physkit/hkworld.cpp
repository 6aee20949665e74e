#include "platform/physkit/hkworld.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <LinearMath/btTransformUtil.h>

#include "platform/physkit/physkit_contacts_local.h"
#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

namespace physkit {

namespace {

// Room in the broad phase; one entry is kept back by the broad phase itself.
constexpr int kMaxObjects = 16000;
// Extra contact points tried around a new convex contact (see WorldImpl).
constexpr int kMultipointIterations = 3;

thread_local PairContext t_pair;
thread_local bool t_pairSet = false;

const hkCollisionFilter* filterOf(const hkWorldObject* object) {
  hkWorld* world = object ? object->getWorld() : nullptr;
  return world ? world->getCollisionFilter() : nullptr;
}

}  // namespace

// Outside the file-local names: the world record holds one.
// Asks the world's filter about every pair the broad phase finds.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const hkWorldObject* oa = ownerOf(a);
    const hkWorldObject* ob = ownerOf(b);
    if (!oa || !ob) return false;
    // Two bodies that never move never meet.
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    const hkCollisionFilter* filter = filterOf(oa);
    return !filter || filter->isCollisionEnabled(*oa->getCollidable(), *ob->getCollidable());
  }
};

namespace {

// Phantoms take no part in contacts; other pairs are handed to the narrow phase with the pair
// made known to the mesh's per-triangle filter.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  const hkWorldObject* oa = ownerOf(a);
  const hkWorldObject* ob = ownerOf(b);
  if (!oa || !ob) return;
  if (oa->getWorldObjectType() == HK_WORLD_OBJECT_PHANTOM || ob->getWorldObjectType() == HK_WORLD_OBJECT_PHANTOM)
    return;
  t_pair = PairContext{a, b, filterOf(oa)};
  t_pairSet = true;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  t_pairSet = false;
}

// Welds contacts with the triangles of welded meshes: a contact on a seam between two triangles
// takes the face normal instead of the edge's, so bodies do not catch on seams. The simulation
// keeps a mesh as the second body of its contacts with convex bodies.
bool weldContact(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                 const btCollisionObjectWrapper* w1, int partId1, int index1) {
  if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(point, w1, w0, partId1, index1);
  }
  return true;
}

// True when a child shape of a list body in the pair being checked may meet the other body: the
// world's filter is asked for every child of the list that is this shape (a shape may be a child
// twice), against the other body's root, and one yes is enough. Shapes that are no list's child
// are let through.
bool childAllowed(const btCollisionShape* child, const PairContext& pair) {
  const btCollisionObject* sides[2] = {pair.m_a, pair.m_b};
  for (int s = 0; s < 2; ++s) {
    const hkWorldObject* owner = ownerOf(sides[s]);
    const hkWorldObject* other = ownerOf(sides[1 - s]);
    const hkShape* shape = owner ? owner->getCollidable()->getShape() : nullptr;
    if (!other || !shape || shape->getType() != HK_SHAPE_LIST) continue;
    const auto* list = static_cast<const hkListShape*>(shape);
    const auto* compound = static_cast<const btCompoundShape*>(list->getImpl()->bt());
    bool found = false;
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
      if (compound->getChildShape(i) != child) continue;
      found = true;
      auto key = static_cast<hkShapeKey>(i);
      LeafBody leaf(owner->getCollidable(), key);
      if (static_cast<const hkShapeCollectionFilter*>(pair.m_filter)
              ->isCollisionEnabled(hkCollisionInput(), *other->getCollidable(), leaf.body(), *list, key))
        return true;
    }
    if (found) return false;
  }
  return true;
}

// The simulation asks before it tests a child of a compound against another shape (or child).
bool filterListChildren(const btCollisionShape* shape0, const btCollisionShape* shape1) {
  const PairContext* pair = currentPair();
  if (!pair || !pair->m_filter) return true;
  return childAllowed(shape0, *pair) && childAllowed(shape1, *pair);
}

}  // namespace

const PairContext* currentPair() { return t_pairSet ? &t_pair : nullptr; }

void setCurrentPair(const PairContext* pair) {
  t_pairSet = pair != nullptr;
  if (pair) t_pair = *pair;
}

// The simulation with a hook between finding contacts and solving them: contact points are
// recorded for the listeners then, while the approach speeds are still those before impact.
class KitSimulation : public btDiscreteDynamicsWorld {
 public:
  KitSimulation(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                btCollisionConfiguration* config, ContactRecorder& recorder)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), m_recorder(recorder) {}

  void performDiscreteCollisionDetection() override {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    m_recorder.record(*getDispatcher());
  }

  // Files a body that changed kind (fixed, key-framed, simulated) where one of its new kind
  // would have been filed when added, without taking it out of the broad phase.
  void refileBody(btRigidBody* body) {
    bool listed = m_nonStaticRigidBodies.findLinearSearch(body) < m_nonStaticRigidBodies.size();
    if (body->isStaticObject() && listed) m_nonStaticRigidBodies.remove(body);
    if (!body->isStaticObject() && !listed) m_nonStaticRigidBodies.push_back(body);
    bool dynamic = !body->isStaticOrKinematicObject();
    if (dynamic && !(body->getFlags() & BT_DISABLE_WORLD_GRAVITY)) body->setGravity(m_gravity);
    btBroadphaseProxy* proxy = body->getBroadphaseHandle();
    proxy->m_collisionFilterGroup = dynamic ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    proxy->m_collisionFilterMask =
        dynamic ? btBroadphaseProxy::AllFilter : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
  }

 private:
  ContactRecorder& m_recorder;
};

struct WorldImpl {
  explicit WorldImpl(const hkWorldCinfo& info);

  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  std::unique_ptr<btAxisSweep3> m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  ContactRecorder m_recorder;
  PairFilter m_pairFilter;
  std::unique_ptr<KitSimulation> m_simulation;
  std::vector<hkWorldObject*> m_objects;
  std::vector<hkConstraint*> m_constraints;
  std::vector<hkAction*> m_actions;
  bool m_deactivation = true;
};

WorldImpl::WorldImpl(const hkWorldCinfo& info) : m_deactivation(info.m_enableDeactivation) {
  hkVector4 lo = info.m_broadPhaseWorldMin;
  hkVector4 hi = info.m_broadPhaseWorldMax;
  bool ok = isFinite(lo) && isFinite(hi);
  for (int i = 0; ok && i < 3; ++i) ok = lo(i) < hi(i);
  if (!ok) {
    debugPrint("physkit: broad-phase box refused; the +-2500 cube is used\n");
    lo.set(-2500, -2500, -2500);
    hi.set(2500, 2500, 2500);
  }
  // Several contact points from the first frame of a contact: a body landing flat on triangles
  // must not be set spinning by a single first point.
  m_config.setConvexConvexMultipointIterations(kMultipointIterations, kMultipointIterations);
  m_dispatcher.setNearCallback(nearCallback);
  gContactAddedCallback = weldContact;
  gContactDestroyedCallback = ContactRecorder::pointDestroyed;
  gCompoundChildShapePairCallback = filterListChildren;
  gCompoundCompoundChildShapePairCallback = filterListChildren;
  m_broadphase = std::make_unique<btAxisSweep3>(toBt(lo), toBt(hi), static_cast<unsigned short>(kMaxObjects + 2));
  m_simulation = std::make_unique<KitSimulation>(&m_dispatcher, m_broadphase.get(), &m_solver, &m_config, m_recorder);
  m_simulation->getPairCache()->setOverlapFilterCallback(&m_pairFilter);
  btContactSolverInfo& solverInfo = m_simulation->getSolverInfo();
  solverInfo.m_numIterations = std::max(info.m_solverIterations, 1);
  solverInfo.m_tau = info.m_solverTau;
  solverInfo.m_damping = info.m_solverDamp;
}

btDiscreteDynamicsWorld* simulationOf(const hkWorld* world) {
  return world ? world->getImpl()->m_simulation.get() : nullptr;
}

void insertRigidBody(const hkWorld& world, btRigidBody* body) {
  WorldImpl* impl = world.getImpl();
  impl->m_simulation->addRigidBody(body);
  if (!impl->m_deactivation && !body->isStaticOrKinematicObject()) body->forceActivationState(DISABLE_DEACTIVATION);
}

namespace {

struct ProxiesNear : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    m_objects.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<btCollisionObject*> m_objects;
};

}  // namespace

void changeBodyKind(const hkWorld& world, btRigidBody* body) {
  WorldImpl* impl = world.getImpl();
  impl->m_simulation->refileBody(body);
  if (!impl->m_deactivation && !body->isStaticOrKinematicObject()) body->forceActivationState(DISABLE_DEACTIVATION);
  // The broad phase judges a pair when two boxes begin to overlap. The body's pairs are judged
  // again for its new kind: those it may no longer have go (their points with them), those it
  // may have now come; the others, and their contact points, stay.
  btBroadphaseProxy* self = body->getBroadphaseHandle();
  ProxiesNear near;
  impl->m_broadphase->aabbTest(self->m_aabbMin, self->m_aabbMax, near);
  btOverlappingPairCache* pairs = impl->m_simulation->getPairCache();
  for (btCollisionObject* object : near.m_objects) {
    btBroadphaseProxy* other = object->getBroadphaseHandle();
    if (object == body || !other) continue;
    bool wanted = impl->m_pairFilter.needBroadphaseCollision(self, other);
    bool present = pairs->findPair(self, other) != nullptr;
    if (present && !wanted) pairs->removeOverlappingPair(self, other, &impl->m_dispatcher);
    if (!present && wanted) pairs->addOverlappingPair(self, other);
  }
}

void queryPair(const hkWorld& world, btCollisionObject* a, btCollisionObject* b,
               btCollisionWorld::ContactResultCallback& result) {
  WorldImpl* impl = world.getImpl();
  // A query wants the closest points only; the extra points the simulation gathers for resting
  // bodies would cost most of a character's step. The setting reaches only the algorithms made
  // now, those of this query.
  impl->m_config.setConvexConvexMultipointIterations(0, 0);
  impl->m_simulation->contactPairTest(a, b, result);
  impl->m_config.setConvexConvexMultipointIterations(kMultipointIterations, kMultipointIterations);
}

void refreshBounds(const hkWorld* world, btCollisionObject* object) {
  if (world) world->getImpl()->m_simulation->updateSingleAabb(object);
}

}  // namespace physkit

namespace {

// The phantoms among the objects, each with a reference taken: listeners told about overlaps
// may change the world while the caller walks this list.
std::vector<hkPhantom*> phantomsOf(const std::vector<hkWorldObject*>& objects) {
  std::vector<hkPhantom*> phantoms;
  for (hkWorldObject* object : objects) {
    if (object->getWorldObjectType() != HK_WORLD_OBJECT_PHANTOM) continue;
    object->addReference();
    phantoms.push_back(static_cast<hkPhantom*>(object));
  }
  return phantoms;
}

}  // namespace

hkWorld::hkWorld(const hkWorldCinfo& info) : m_gravity(info.m_gravity) {
  if (!physkit::isFinite(m_gravity)) {
    debugPrint("physkit: gravity that is not finite replaced by zero\n");
    m_gravity.setZero4();
  }
  m_impl = new physkit::WorldImpl(info);
  m_impl->m_simulation->setGravity(toBt(m_gravity));
  setCollisionFilter(nullptr);
}

hkWorld::~hkWorld() {
  while (!m_impl->m_actions.empty()) removeAction(m_impl->m_actions.back());
  while (!m_impl->m_constraints.empty()) removeConstraint(m_impl->m_constraints.back());
  while (!m_impl->m_objects.empty()) removeObject(m_impl->m_objects.back());
  m_impl->m_recorder.discard();
  delete m_impl;
  m_filter->removeReference();
}

void hkWorld::getBroadPhaseExtents(hkVector4& min, hkVector4& max) const {
  btVector3 lo;
  btVector3 hi;
  m_impl->m_broadphase->getBroadphaseAabb(lo, hi);
  min = fromBt(lo);
  max = fromBt(hi);
}

void hkWorld::setCollisionFilter(hkCollisionFilter* filter, bool runUpdateCollisionFilterOnWorld) {
  hkCollisionFilter* next = filter ? filter : new hkNullCollisionFilter;
  if (filter) filter->addReference();
  if (m_filter) m_filter->removeReference();
  m_filter = next;
  if (runUpdateCollisionFilterOnWorld) {
    for (hkWorldObject* object : m_impl->m_objects) updateFilterOnObject(object);
  }
}

bool hkWorld::addObject(hkWorldObject* object) {
  if (!object || object->getWorld()) {
    debugPrint("physkit: object refused: %s\n", object ? "it is in a world already" : "null");
    return false;
  }
  if (m_impl->m_objects.size() >= static_cast<size_t>(physkit::kMaxObjects)) {
    debugPrint("physkit: object refused: the world holds %d objects already\n", physkit::kMaxObjects);
    return false;
  }
  object->addReference();
  object->setWorld(this);
  m_impl->m_objects.push_back(object);
  btCollisionObject* simulated = object->getImpl()->m_object.get();
  if (btRigidBody* body = btRigidBody::upcast(simulated)) {
    physkit::insertRigidBody(*this, body);
  } else {
    m_impl->m_simulation->addCollisionObject(simulated, btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);
    static_cast<hkPhantom*>(object)->updateOverlaps();
  }
  return true;
}

bool hkWorld::removeObject(hkWorldObject* object) {
  if (!object || object->getWorld() != this) {
    debugPrint("physkit: object refused: it is not in this world\n");
    return false;
  }
  btCollisionObject* simulated = object->getImpl()->m_object.get();
  if (btRigidBody* body = btRigidBody::upcast(simulated)) {
    removeConstraintsOf(static_cast<hkRigidBody*>(object));
    removeActionsOf(static_cast<hkEntity*>(object));
    m_impl->m_simulation->removeRigidBody(body);
  } else {
    m_impl->m_simulation->removeCollisionObject(simulated);
  }
  std::erase(m_impl->m_objects, object);
  object->setWorld(nullptr);
  // Out of the world first, so the phantoms' listeners see a world without it.
  if (object->getWorldObjectType() == HK_WORLD_OBJECT_PHANTOM) static_cast<hkPhantom*>(object)->forgetAllOverlaps();
  for (hkPhantom* phantom : phantomsOf(m_impl->m_objects)) {
    phantom->forgetOverlap(object);
    phantom->removeReference();
  }
  object->removeReference();
  return true;
}

hkEntity* hkWorld::addEntity(hkEntity* entity) { return addObject(entity) ? entity : nullptr; }

hkPhantom* hkWorld::addPhantom(hkPhantom* phantom) { return addObject(phantom) ? phantom : nullptr; }

bool hkWorld::removeEntity(hkEntity* entity) { return removeObject(entity); }

bool hkWorld::removePhantom(hkPhantom* phantom) { return removeObject(phantom); }

void hkWorld::removeConstraintsOf(const hkRigidBody* body) {
  std::vector<hkConstraint*> attached;
  for (hkConstraint* c : m_impl->m_constraints) {
    if (c->getRigidBodyA() == body || c->getRigidBodyB() == body) attached.push_back(c);
  }
  for (hkConstraint* c : attached) removeConstraint(c);
}

hkConstraint* hkWorld::addConstraint(hkConstraint* constraint) {
  const char* fault =
      !constraint              ? "null"
      : !constraint->isValid() ? "it was refused when made"
      : constraint->getWorld() ? "it is in a world already"
      : constraint->getRigidBodyA()->getWorld() != this || constraint->getRigidBodyB()->getWorld() != this
          ? "its bodies are not both in this world"
          : nullptr;
  if (fault) {
    debugPrint("physkit: constraint refused: %s\n", fault);
    return nullptr;
  }
  constraint->addReference();
  constraint->setWorld(this);
  m_impl->m_constraints.push_back(constraint);
  // Bodies joined at a pivot overlap there: they do not collide with each other.
  physkit::ConstraintImpl* joined = constraint->getImpl();
  m_impl->m_simulation->addConstraint(joined->m_constraint.get(), true);
  if (joined->m_second) m_impl->m_simulation->addConstraint(joined->m_second.get(), true);
  constraint->getRigidBodyA()->forceActivate();
  constraint->getRigidBodyB()->forceActivate();
  return constraint;
}

bool hkWorld::removeConstraint(hkConstraint* constraint) {
  if (!constraint || constraint->getWorld() != this) {
    debugPrint("physkit: constraint refused: it is not in this world\n");
    return false;
  }
  physkit::ConstraintImpl* joined = constraint->getImpl();
  if (joined->m_second) m_impl->m_simulation->removeConstraint(joined->m_second.get());
  m_impl->m_simulation->removeConstraint(joined->m_constraint.get());
  std::erase(m_impl->m_constraints, constraint);
  constraint->setWorld(nullptr);
  // The bodies it held together move apart from now on.
  constraint->getRigidBodyA()->forceActivate();
  constraint->getRigidBodyB()->forceActivate();
  constraint->removeReference();
  return true;
}

void hkWorld::removeActionsOf(const hkEntity* entity) {
  std::vector<hkAction*> attached;
  for (hkAction* a : m_impl->m_actions) {
    if (a->getEntity() == entity) attached.push_back(a);
  }
  for (hkAction* a : attached) removeAction(a);
}

hkAction* hkWorld::addAction(hkAction* action) {
  const char* fault = !action              ? "null"
                      : !action->isValid() ? "it was refused when made"
                      : action->getWorld() ? "it is in a world already"
                      : !action->getEntity() || action->getEntity()->getWorld() != this
                          ? "its body is not in this world"
                          : nullptr;
  if (fault) {
    debugPrint("physkit: action refused: %s\n", fault);
    return nullptr;
  }
  action->addReference();
  action->setWorld(this);
  m_impl->m_actions.push_back(action);
  return action;
}

bool hkWorld::removeAction(hkAction* action) {
  if (!action || action->getWorld() != this) {
    debugPrint("physkit: action refused: it is not in this world\n");
    return false;
  }
  std::erase(m_impl->m_actions, action);
  action->setWorld(nullptr);
  action->removeReference();
  return true;
}

int hkWorld::getNumActions() const { return static_cast<int>(m_impl->m_actions.size()); }

void hkWorld::applyActions(hkReal seconds) {
  hkStepInfo info;
  info.m_deltaTime = seconds;
  info.m_invDeltaTime = 1.0f / seconds;
  // An action may add or remove actions: those it removes are kept alive until the walk is over
  // and skipped, those it adds run from the next step.
  std::vector<hkAction*> actions = m_impl->m_actions;
  for (hkAction* a : actions) a->addReference();
  for (hkAction* a : actions) {
    if (a->getWorld() == this && a->getEntity()->isActive()) a->applyAction(info);
  }
  for (hkAction* a : actions) a->removeReference();
}

int hkWorld::getNumConstraints() const { return static_cast<int>(m_impl->m_constraints.size()); }

void hkWorld::updateFilterOnObject(hkWorldObject* object) {
  if (!object || object->getWorld() != this) {
    debugPrint("physkit: filter update refused: the object is not in this world\n");
    return;
  }
  // A fresh broad-phase entry makes the filter judge all of the object's pairs again.
  m_impl->m_simulation->refreshBroadphaseProxy(object->getImpl()->m_object.get());
}

void hkWorld::updateCollisionFilterOnEntity(hkEntity* entity, bool) { updateFilterOnObject(entity); }

void hkWorld::updateCollisionFilterOnPhantom(hkPhantom* phantom, bool) { updateFilterOnObject(phantom); }

void hkWorld::castRay(const hkWorldRayCastInput& input, hkRayHitCollector& collector) const {
  if (!physkit::isCastableRay(input.m_from, input.m_to)) return;
  const hkRayShapeCollectionFilter* leafFilter = input.m_enableShapeCollectionFilter ? m_filter : nullptr;
  physkit::RayBridge bridge(input, m_filter, leafFilter, collector, nullptr);
  m_impl->m_simulation->rayTest(toBt(input.m_from), toBt(input.m_to), bridge);
}

void hkWorld::getPenetrations(const hkShape* shape, const hkTransform& transform, hkUint32 filterInfo,
                              hkCdBodyPairCollector& collector) const {
  if (!shape || !physkit::isFinite(transform)) {
    debugPrint("physkit: penetration query without a shape or with a transform that is not finite\n");
    return;
  }
  hkCollidable query(nullptr, shape);
  query.setCollisionFilterInfo(filterInfo);
  btCollisionObject object;
  object.setCollisionShape(shape->getImpl()->bt());
  object.setWorldTransform(toBt(transform));
  physkit::collectPenetrations(*this, &object, query, collector);
}

namespace {

// Key-framed bodies move with their velocities and are never pushed.
void moveKeyframedBodies(const std::vector<hkWorldObject*>& objects, hkReal seconds) {
  for (hkWorldObject* object : objects) {
    btRigidBody* body = object->getImpl()->body();
    if (!body || !body->isKinematicObject()) continue;
    btTransform next;
    btTransformUtil::integrateTransform(body->getWorldTransform(), body->getLinearVelocity(),
                                        body->getAngularVelocity(), seconds, next);
    // The simulation derives the kinematic velocity from the previous and the new transform.
    body->setInterpolationWorldTransform(body->getWorldTransform());
    body->setWorldTransform(next);
  }
}

}  // namespace

void hkWorld::stepDeltaTime(hkReal seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0f) {
    debugPrint("physkit: step of %f s ignored\n", static_cast<double>(seconds));
    return;
  }
  for (hkWorldObject* object : m_impl->m_objects) {
    if (object->getWorldObjectType() == HK_WORLD_OBJECT_RIGID_BODY) static_cast<hkEntity*>(object)->takeProcessTurn();
  }
  for (hkConstraint* c : m_impl->m_constraints) c->getImpl()->beforeStep(seconds);
  applyActions(seconds);
  moveKeyframedBodies(m_impl->m_objects, seconds);
  m_impl->m_simulation->stepSimulation(seconds, 0);
  m_impl->m_recorder.deliver();
  for (hkPhantom* phantom : phantomsOf(m_impl->m_objects)) {
    if (phantom->getWorld() == this) phantom->updateOverlaps();
    phantom->removeReference();
  }
}

int hkWorld::getNumEntities() const {
  return static_cast<int>(std::count_if(m_impl->m_objects.begin(), m_impl->m_objects.end(), [](const hkWorldObject* o) {
    return o->getWorldObjectType() == HK_WORLD_OBJECT_RIGID_BODY;
  }));
}

int hkWorld::getNumPhantoms() const { return static_cast<int>(m_impl->m_objects.size()) - getNumEntities(); }
