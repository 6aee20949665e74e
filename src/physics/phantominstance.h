// Holds only what dump objects need so far.
#pragma once

#include "corelib/math_matrix.h"

class hkAabbPhantom;

namespace Physics::StaticObject {

// The pickup phantom of a dropped object: a volume of the level's physics world in which the
// player's pickup queries find the object. The stand-in makes the box around the sphere.
class PhantomInstance {
 public:
  PhantomInstance() = default;
  PhantomInstance(const PhantomInstance&) = delete;
  PhantomInstance& operator=(const PhantomInstance&) = delete;
  ~PhantomInstance() { Destroy(); }

  // A phantom for a sphere of `radius` at the matrix's position, standing for `owner` (the scene
  // node); it replaces any phantom this instance had and enters the world when there is one.
  void Create(float radius, const CMatrix& m, void* owner);
  void Destroy();
  // Null while there is no phantom.
  hkAabbPhantom* GetPhantom() const { return m_pPhantom; }

 private:
  hkAabbPhantom* m_pPhantom = nullptr;
};

}  // namespace Physics::StaticObject
