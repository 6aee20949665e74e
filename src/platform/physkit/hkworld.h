// The physics world: holds entities and phantoms, steps the simulation, casts rays and asks its
// collision filter about every pair and ray.
#pragma once

#include "platform/physkit/hkaction.h"
#include "platform/physkit/hkconstraint.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkraycast.h"
#include "platform/physkit/hkrigidbody.h"

namespace physkit {
struct WorldImpl;
}

// Members as the program's set-up names them. The simulation honours the gravity, the
// broad-phase box, the solver iterations, tau and damping, and enableDeactivation; the others
// are kept for the set-up and tune nothing here.
struct hkWorldCinfo {
  hkVector4 m_gravity{0.0f, 0.0f, -9.8f};
  hkBool m_enableSimulationIslands = true;
  int m_broadPhaseQuerySize = 1024;
  hkVector4 m_broadPhaseWorldMin{-2500.0f, -2500.0f, -2500.0f};
  hkVector4 m_broadPhaseWorldMax{2500.0f, 2500.0f, 2500.0f};
  int m_broadPhaseNumMarkers = 0;
  hkReal m_solverTau = 0.6f;
  hkReal m_solverDamp = 1.0f;
  int m_solverIterations = 4;
  hkBool m_enableBackstepping = false;
  hkReal m_backstepAllowPenetrationDepth = -0.03f;
  hkReal m_backstepIncrementalPenetration = 0.3f;
  hkReal m_minimumDivisibleDeltaTime = 0.001f;
  hkReal m_collisionTolerance = 0.1f;
  hkBool m_useTims = true;
  hkReal m_convexManifoldWeldTolerance = 0.05f;
  hkReal m_convexManifoldDriftTolerance = 0.2f;
  hkReal m_convexWelderCullingPlaneTolerance = 0.01f;
  hkReal m_convexWelderAcosTolerance = 0.999f;
  hkBool m_boxBoxUseAggresiveCompletion = true;
  hkReal m_iterativeLinearCastEarlyOutDistance = 0.01f;
  int m_iterativeLinearCastMaxIterations = 20;
  hkBool m_enableDeactivation = true;
  hkReal m_highFrequencyDeactivationPeriod = 0.2f;
  hkReal m_lowFrequencyDeactivationPeriod = 10.0f;
};

// The world's collision dispatcher; every agent the simulation has is always registered.
class hkCollisionDispatcher;

class hkAgentRegisterUtil {
 public:
  static void registerAllAgents(hkCollisionDispatcher*) {}
};

class hkWorld : public hkReferencedObject {
 public:
  // A broad-phase box whose minimum is not below its maximum on every axis is reported and
  // replaced by the +-2500 cube.
  explicit hkWorld(const hkWorldCinfo& info);

  const hkVector4& getGravity() const { return m_gravity; }
  // The broad-phase box the world was made with (after any replacement).
  void getBroadPhaseExtents(hkVector4& min, hkVector4& max) const;

  // The world takes a reference on the filter and drops the one it held; null installs the
  // filter that lets everything meet. Pairs already found are judged again when asked.
  void setCollisionFilter(hkCollisionFilter* filter, bool runUpdateCollisionFilterOnWorld = true);
  const hkCollisionFilter* getCollisionFilter() const { return m_filter; }
  hkCollisionDispatcher* getCollisionDispatcher() { return nullptr; }

  // The world takes a reference. Null, an object in a world already, or one more object than
  // the 16,000 a world holds is refused (null returned) with a debug print.
  hkEntity* addEntity(hkEntity* entity);
  hkPhantom* addPhantom(hkPhantom* phantom);
  // Drops the world's reference (which may delete the object). An object not in this world is
  // refused with a debug print.
  bool removeEntity(hkEntity* entity);
  bool removePhantom(hkPhantom* phantom);

  // Judges the object's pairs again after its collision filter word changed.
  void updateCollisionFilterOnEntity(hkEntity* entity, bool fullCheck = true);
  void updateCollisionFilterOnPhantom(hkPhantom* phantom, bool fullCheck = true);

  // Hits go to the collector; see hkRayHitCollector. A ray of zero length or with a coordinate
  // that is not finite hits nothing.
  void castRay(const hkWorldRayCastInput& input, hkRayHitCollector& collector) const;

  // What a shape placed by the transform, with the filter word, would touch or overlap: the
  // world's objects near it that the filter lets meet that word, each tested by penetration,
  // handed to the collector once per leaf (body A is the query's own collidable, which has no
  // owner) until its early-out is set. A null shape or a transform that is not finite finds
  // nothing.
  void getPenetrations(const hkShape* shape, const hkTransform& transform, hkUint32 filterInfo,
                       hkCdBodyPairCollector& collector) const;

  // One step of the given length. A step that is not positive and finite does nothing.
  void stepDeltaTime(hkReal seconds);

  int getNumEntities() const;
  int getNumPhantoms() const;

  // The world takes a reference. Refused (null returned, debug print): null, a constraint that
  // was refused when made, one in a world already, or one whose bodies are not both in this
  // world. A body that leaves the world takes its constraints out with it.
  hkConstraint* addConstraint(hkConstraint* constraint);
  // Drops the world's reference. A constraint not in this world is refused (false).
  bool removeConstraint(hkConstraint* constraint);
  int getNumConstraints() const;

  // The world takes a reference. Refused (null returned, debug print): null, an action that was
  // refused when made, one in a world already, or one whose body is not in this world. A body
  // that leaves the world takes its actions out with it. Actions run at the start of each step,
  // in the order they were added, on the steps in which their body is active.
  hkAction* addAction(hkAction* action);
  // Drops the world's reference. An action not in this world is refused (false).
  bool removeAction(hkAction* action);
  int getNumActions() const;

  physkit::WorldImpl* getImpl() const { return m_impl; }

 protected:
  ~hkWorld() override;

 private:
  bool addObject(hkWorldObject* object);
  bool removeObject(hkWorldObject* object);
  void updateFilterOnObject(hkWorldObject* object);
  void removeConstraintsOf(const hkRigidBody* body);
  void removeActionsOf(const hkEntity* entity);
  void applyActions(hkReal seconds);

  physkit::WorldImpl* m_impl = nullptr;
  hkCollisionFilter* m_filter = nullptr;
  hkVector4 m_gravity;
};
