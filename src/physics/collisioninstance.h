// Holds only what dump objects and destructables need so far.
#pragma once

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class hkRigidBody;
class SceneNode;

namespace Physics::StaticObject {

// The rigid body of a static, dump or smart object, in the level's physics world while there is
// one. The stand-in makes spheres and boxes, placed at the matrix's position.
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

  CollisionInstance() = default;
  CollisionInstance(const CollisionInstance&) = delete;
  CollisionInstance& operator=(const CollisionInstance&) = delete;
  ~CollisionInstance() { Destroy(); }

  // Replaces any body this instance had. False (debug print, no body) for the shapes the
  // stand-in cannot make.
  bool Create(const Extents& extents, const Attributes& attributes, Shape shape, const CMatrix& m, unsigned customId,
              SceneNode* owner);
  void Destroy();
  // Null while there is no body.
  hkRigidBody* GetBody() const { return m_pBody; }

 private:
  hkRigidBody* m_pBody = nullptr;
};

}  // namespace Physics::StaticObject
