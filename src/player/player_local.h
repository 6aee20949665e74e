#pragma once
// What the player module's own files share and no other module includes.

#include "corelib/math_vector.h"
#include "scene/scenenode.h"

// Where the node stands in the world.
inline CVector3 WorldPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}
