/*
 * Declares a resource handler that collects one resource at a time in a scratch record per type
 * and keeps the finished objects in maps. For each resource the calls must come as BeginResource,
 * ProcessField for its fields, then EndResource, since the last one reads what the others stored.
 * Resources of one type cannot be interleaved, because they share a record. Lookups return
 * borrowed pointers that the handler may release at Shutdown.
 */
#pragma once
// Turns the level's four ragdoll resource types into physics-kit prototypes: capsule bodies,
// ragdoll (cone-twist) constraints and limited hinges by resource key, and the definition list.

#include <cstdint>
#include <map>
#include <vector>

#include "loading/resourcemanager/resourcemanager.h"
#include "platform/physkit/hkconstraint.h"
#include "platform/physkit/hkrigidbody.h"

namespace Dornal::Anim::Control {

// One entry of the definition list. Entries are appended in stream order and duplicates are kept,
// unlike bodies and joints, where the first under a key wins.
struct RagdollDefinitionInfo {
  int32_t key;
  int32_t first;
  int32_t second;
  int32_t third;
};

class RagdollControlInfoResourceHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;
  using NotifyParams = Velmora::ResourceManager::NotifyParams;

  static constexpr uint32_t kDefinitionType = 0xCD553E38;    // "RagdollDefinitionType"
  static constexpr uint32_t kRigidBodyType = 0x3B8E1EC4;     // "RagdollRigidBodyInfoType"
  static constexpr uint32_t kConstraintType = 0xE9C7E6DA;    // "RagdollConstraintInfoType"
  static constexpr uint32_t kLimitedHingeType = 0xDE2122FF;  // "RagdollLimitedHingeConstraintInfo"

  // Registers the four types.
  RagdollControlInfoResourceHandler();
  // Runs Shutdown, so prototypes still in the maps are released with the handler.
  ~RagdollControlInfoResourceHandler() override;
  // Copying is ruled out because the maps own references: two handlers with the same pointers
  // would release each object twice.
  RagdollControlInfoResourceHandler(const RagdollControlInfoResourceHandler&) = delete;
  RagdollControlInfoResourceHandler& operator=(const RagdollControlInfoResourceHandler&) = delete;

  // False for any type the resource manager would not give to this handler.
  bool RegisterTypes();

  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;
  void Notify(const Id& type, const NotifyParams& params) override;

  // Null for a missing key; the handler keeps its reference.
  hkRigidBody* FindRigidBody(unsigned key) const;
  // Knows cone-twist joints only; a hinge's key gives null here unless a ragdoll constraint shares
  // it, as each kind has its own map.
  hkRagdollConstraint* FindRagdollConstraint(unsigned key) const;
  hkLimitedHingeConstraint* FindLimitedHinge(unsigned key) const;
  // Releases every prototype and the definition list; the scratch records stay.
  void Shutdown();

  const std::vector<RagdollDefinitionInfo>& GetDefinitions() const { return m_definitions; }
  // The number announced through Notify, which can differ from the size of GetDefinitions while
  // the stream is still being read.
  int32_t GetAnnouncedDefinitions() const { return m_numDefinitions; }
  bool IsStarted() const { return m_started != 0; }

 private:
  // Holds plain values and no references, so it can be reused for one body after another.
  struct RigidBodyScratch {
    uint32_t key = 0;
    float mass = 0.0f, radius = 0.0f, linearDamping = 0.0f, angularDamping = 0.0f, friction = 0.0f, restitution = 0.0f;
    hkVector4 vertexA, vertexB, position;
    hkQuaternion rotation{0.0f, 0.0f, 0.0f, 0.0f};
  };
  struct ConstraintScratch {
    uint32_t key = 0;
    // Resource keys, turned into body pointers only when the joint is built.
    uint32_t bodyA = 0, bodyB = 0;
    hkVector4 pivotInA, pivotInB, planeAxisInA, planeAxisInB, twistAxisInA, twistAxisInB;
    float coneMinAngle = 0.0f, planeMinAngle = 0.0f, planeMaxAngle = 0.0f, twistMinAngle = 0.0f, twistMaxAngle = 0.0f,
          maxFrictionTorque = 0.0f;
  };
  struct HingeScratch {
    uint32_t key = 0;
    uint32_t bodyA = 0, bodyB = 0;
    hkVector4 pivotInA, pivotInB, axleInA, axleInB, perpToAxleInA1, perpToAxleInA2, perpToFreeAxisInB;
    float minAngle = 0.0f, maxAngle = 0.0f, maxFrictionTorque = 0.0f;
  };

  void PopulateRagdoll(const Field& field);
  void PopulateRigidBody(const Field& field);
  void PopulateRagdollConstraint(const Field& field);
  void PopulateLimitedHingeConstraint(const Field& field);
  void BuildRigidBody();
  void BuildRagdollConstraint();
  void BuildLimitedHinge();

  // Set by the first BeginResource and cleared by Shutdown.
  int32_t m_started = 0;
  int32_t m_numDefinitions = 0;
  int32_t m_numRigidBodies = 0;
  int32_t m_numConstraints = 0;
  int32_t m_numLimitedHinges = 0;
  RagdollDefinitionInfo m_definition{};
  RigidBodyScratch m_rigidBody;
  ConstraintScratch m_constraint;
  HingeScratch m_hinge;
  std::vector<RagdollDefinitionInfo> m_definitions;
  // Each map entry owns one reference, given up in Shutdown after those of the joints.
  std::map<uint32_t, hkRigidBody*> m_rigidBodies;
  std::map<uint32_t, hkRagdollConstraint*> m_constraints;
  std::map<uint32_t, hkLimitedHingeConstraint*> m_hinges;
};

}  // namespace Dornal::Anim::Control
