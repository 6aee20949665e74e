#pragma once

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "physics/collisionid.h"

class hkSimpleShapePhantom;
class hkWorld;

namespace Physics::StaticObject {

// The sphere phantom of a dropped item or thrown projectile: a volume of the level's physics
// world in which the player's pickup queries find its owner. Without a world it stays inert.
class PhantomInstance {
 public:
  PhantomInstance() = default;
  PhantomInstance(const PhantomInstance&) = delete;
  PhantomInstance& operator=(const PhantomInstance&) = delete;
  ~PhantomInstance() { Destroy(); }

  // A phantom for a sphere of `radius` placed by the matrix, standing for `owner` (the scene
  // node); it replaces any phantom this instance had.
  void Create(float radius, const CMatrix& m, void* owner);
  void Destroy();
  void SetCollisionFilterInfo(EClsnId id);
  // Heights below -5000 are raised to it.
  void SetPosition(const CVector3& p);
  void RemoveOwnerRefernce();
  // Null while there is no phantom.
  hkSimpleShapePhantom* GetPhantom() const { return m_pPhantom; }

 private:
  hkSimpleShapePhantom* m_pPhantom = nullptr;
  hkWorld* m_pWorld = nullptr;  // the world the phantom was added to
};

}  // namespace Physics::StaticObject
