// Holds only what dump objects, destructables and smart objects need so far.
#pragma once

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "physics/collisionid.h"

class hkRigidBody;
class hkShape;
class hkWorld;
class SceneNode;
struct CustomCollisionDefinition;

namespace Physics::StaticObject {

// What a bullet hit on one part of a custom body shows and sounds like; hung in the user data of
// the part's shape, owned by the instance and freed with the body.
struct CollisionPartInfo {
  uint32_t tag;
  uint32_t impactParticle;
  uint32_t impactSound;  // surface sound number
  uint32_t impactDecal;
};

// The rigid body of a static, dump or smart object, in the level's physics world while there is
// one. The stand-in makes spheres, boxes and bodies of custom definitions, placed at the
// matrix's position; without a world it makes nothing.
class CollisionInstance {
 public:
  enum Shape : int { SHAPE_SPHERE = 0, SHAPE_CAPSULE = 1, SHAPE_BOX = 2, SHAPE_CUSTOM = 3 };
  struct Attributes {
    float mass;
    float friction;
    float restitution;
    float pushable;
  };
  // Half sizes along the object's axes; a sphere takes the largest as its radius.
  struct Extents {
    CVector3 half;
  };

  CollisionInstance() { m_transform.GetSlot(0); }
  CollisionInstance(const CollisionInstance&) = delete;
  CollisionInstance& operator=(const CollisionInstance&) = delete;
  ~CollisionInstance() { Destroy(); }

  // Replaces any body this instance had. False (debug print, no body) for the shapes the
  // stand-in cannot make, and without a world. A custom shape is built from the definition named
  // by `customId`; without one, a box.
  bool Create(const Extents& extents, const Attributes& attributes, Shape shape, const CMatrix& m, unsigned customId,
              SceneNode* owner);
  void Destroy();
  // Null while there is no body.
  hkRigidBody* GetBody() const { return m_pBody; }

  // The parts of a body built from a custom definition: child i of its list shape (1 for a
  // body of one shape); 0 without a body.
  int GetNumParts() const;
  // The impact information of part i (the shape key of a hit), or null: default shapes carry none.
  const CollisionPartInfo* GetPart(int i) const;
  void DeleteRigidBody();

  // The body's motion type (1 dynamic, 6 key-framed, 7 fixed); nothing without a body.
  void SetMotionType(int type);
  // 0 without a body.
  int GetMotionType() const;
  // The orientation last set and the body's position.
  void GetTransform(CMatrix& out) const;
  void SetTransform(const CMatrix& m);
  // Moves the body to the matrix over the coming step. The stand-in puts it there at once.
  void ApplyKeyFrame(const CMatrix& m, float inverseTimeStep);
  const Attributes& GetAttributes() const { return m_attributes; }
  void SetAttributes(const Attributes& attributes) { m_attributes = attributes; }
  void SetCollisionFilterInfo(EClsnId id) { m_eClsnId = id; }
  EClsnId GetCollisionFilterInfo() const { return m_eClsnId; }
  // (0, 0, 0) without a body.
  CVector3 GetLinearVelocity() const;
  bool IsActive() const;
  void ForceActivate();
  void ApplyPointImpulse(const CVector3& impulse, const CVector3& point);

 private:
  hkRigidBody* m_pBody = nullptr;
  CMatrix m_transform;
  Attributes m_attributes{1.0f, 1.0f, 0.0f, 1.0f};
  EClsnId m_eClsnId = CLSN_ID_NONE;
  hkWorld* m_pWorld = nullptr;  // the world the body was added to
};

}  // namespace Physics::StaticObject
