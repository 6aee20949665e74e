#pragma once
// The rigid bodies of props: one physics-kit body per static, dump or smart object, built from
// the prop's oriented box as a sphere, capsule or box, from a custom collision definition
// streamed with the level, or from an XML shape asset. The instance moves and key-frames the
// body, sets its collision id, mass, friction, restitution and pushability, and answers which
// impact information belongs to each part of a compound shape.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"
#include "physics/collisionid.h"

class hkRigidBody;
class hkWorld;
class SceneNode;

namespace Physics::StaticObject {

// What a bullet hit on one part of a custom or XML body shows and sounds like; hung in the user
// data of the part's shape, owned by the instance and freed with the body.
struct CollisionPartInfo {
  uint32_t tag;
  uint32_t impactParticle;
  uint32_t impactSound;  // surface sound number
  uint32_t impactDecal;
};

class CollisionInstance {
 public:
  enum Shape : int { SHAPE_SPHERE = 0, SHAPE_CAPSULE = 1, SHAPE_BOX = 2, SHAPE_CUSTOM = 3 };
  struct Attributes {
    float mass;
    float friction;
    float restitution;
    uint32_t pushable;
  };
  // The prop's oriented box: centre ± a ± b ± c, the centre an offset from the object's origin.
  struct Extents {
    CVector3 centre;
    CVector3 a;
    CVector3 b;
    CVector3 c;
  };

  CollisionInstance() = default;
  CollisionInstance(const CollisionInstance&) = delete;
  CollisionInstance& operator=(const CollisionInstance&) = delete;
  ~CollisionInstance() { Destroy(); }

  // Replaces any body this instance had with one placed by `world` and standing for `owner`.
  // Shape 3 with a definition name builds the definition's shapes, or the XML asset of that
  // name when no definition was streamed, or the box when neither exists; other shapes build
  // from the extents. False, with no body, when there is no physics world.
  bool Create(const Extents& extents, const Attributes& attributes, Shape shape, const CMatrix& world, unsigned nameCrc,
              SceneNode* owner);
  void Destroy();
  // Frees the part infos and takes the body out of its world.
  void DeleteRigidBody();

  // Without a body every operation below does nothing: outputs stay as they were, answers are
  // 0 or null.

  // Drives the body to the target over the coming step (1/inverseTimeStep seconds); the first
  // call that finds it there stops it.
  void ApplyKeyFrame(const CVector3& position, const CQuaternion& rotation, float inverseTimeStep);
  void ApplyKeyFrame(const CMatrix& m, float inverseTimeStep);

  void SetCollisionFilterInfo(EClsnId id);
  // 1 simulated, 6 key-framed, 7 fixed.
  void SetMotionType(int type);
  void ApplyForce(const CVector3& force);

  void GetTransform(CMatrix& m) const;
  // Neither moves a fixed body that is in a world.
  void SetTransform(const CMatrix& m);
  void SetPosition(const CVector3& position);

  void SetAttributes(const Attributes& attributes);
  void GetAttributes(Attributes& attributes) const;
  void SetIsPushable(bool on);
  bool IsPushable() const;

  void GetAabb(CVector3& min, CVector3& max) const;
  // The child count of a compound body, 1 for a body of one shape.
  int GetNumParts() const;
  // The impact information of part i (the shape key of a hit); null for default shapes.
  const CollisionPartInfo* GetPart(int i) const;

  // Null while there is no body.
  hkRigidBody* GetBody() const { return m_pBody; }
  int GetMotionType() const;
  // CLSN_ID_NONE without a body.
  EClsnId GetCollisionFilterInfo() const;
  // (0, 0, 0) without a body.
  CVector3 GetLinearVelocity() const;
  bool IsActive() const;
  void ForceActivate();
  void ApplyPointImpulse(const CVector3& impulse, const CVector3& point);

 private:
  hkRigidBody* m_pBody = nullptr;  // the world holds the body's reference, we hold one too
  int32_t m_keyFraming = 0;        // the last ApplyKeyFrame moved the body
  hkWorld* m_pWorld = nullptr;     // the world the body was added to
};

}  // namespace Physics::StaticObject
