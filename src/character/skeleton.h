// Holds only what start-up, the level loop, smart-object definitions, skinned drawing and the hit
// boxes call so far.
#pragma once

#include <string>
#include <vector>

#include "corelib/math_matrix.h"

namespace Dornal::Character {

// The joints of a skeleton, read from an asset (the asset table owns the bytes).
class SkeletonData;

// A posed skeleton: named joints, each with its matrix in model space (Y up).
class Skeleton {
 public:
  static void Startup();
  static void Shutdown();

  // The skeleton data over an asset; null for null data or a size of 0 or less.
  static SkeletonData* Load(void* data, int size);

  // Joints are built by whoever poses the skeleton; the index of the new joint.
  int AddJoint(const char* name, const CMatrix& matrix);
  // Ignored for a joint the skeleton does not have.
  void SetMatrix(int joint, const CMatrix& matrix);
  int GetNumJoints() const { return int(m_joints.size()); }

  // Gets the skinning matrices ready for a draw; counted, so a draw can be seen to ask for it.
  void PrepForSkinning() { ++m_prepCount; }
  int GetPrepCount() const { return m_prepCount; }

  // The joint's matrix in model space; null for a joint the skeleton does not have.
  const CMatrix* GetMatrix(int bone) const;
  // -1 when no joint has that name, or the skeleton has no joints.
  int FindJoint(const char* name) const;
  // One matrix per joint, in joint order; a null mask asks for all. Null without joints.
  const CMatrix* GetMatrices(const void* mask = nullptr) const;

 private:
  std::vector<std::string> m_names;
  std::vector<CMatrix> m_joints;
  int m_prepCount = 0;
};

}  // namespace Dornal::Character
