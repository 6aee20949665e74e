// Holds only what start-up, the level loop, smart-object definitions, skinned drawing and the hit
// boxes call so far.
#include "character/skeleton.h"

namespace Dornal::Character {

void Skeleton::Startup() {}
void Skeleton::Shutdown() {}

// The joints are not read yet: the data is handed on as it lies in the asset.
SkeletonData* Skeleton::Load(void* data, int size) {
  if (!data || size <= 0) return nullptr;
  return static_cast<SkeletonData*>(data);
}

int Skeleton::AddJoint(const char* name, const CMatrix& matrix) {
  m_names.emplace_back(name ? name : "");
  m_joints.push_back(matrix);
  return int(m_joints.size()) - 1;
}

void Skeleton::SetMatrix(int joint, const CMatrix& matrix) {
  if (joint >= 0 && joint < GetNumJoints()) m_joints[size_t(joint)] = matrix;
}

const CMatrix* Skeleton::GetMatrix(int bone) const {
  if (bone < 0 || bone >= GetNumJoints()) return nullptr;
  return &m_joints[size_t(bone)];
}

int Skeleton::FindJoint(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i] == name) return int(i);
  return -1;
}

const CMatrix* Skeleton::GetMatrices(const void* /*mask*/) const {
  return m_joints.empty() ? nullptr : m_joints.data();
}

}  // namespace Dornal::Character
