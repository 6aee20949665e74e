#pragma once
// The choreographer client through which the rig manager plays a rig's animation package with no
// character: it has a skeleton and nothing else, so every placement reads zero and every script
// value 0.

#include "anim/pose/choreographer.h"

class RigManagerChoreographerClient : public Dornal::Anim::Pose::ChoreographerClient {
 public:
  explicit RigManagerChoreographerClient(Dornal::Character::Skeleton* skeleton = nullptr) : m_pSkeleton(skeleton) {}
  Dornal::Character::Skeleton* GetSkeleton() override { return m_pSkeleton; }
  void GetPosition(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  float GetOrientation() const override { return 0.0f; }
  void SetPosition(const CVector3& /*position*/) override {}
  void SetOrientation(float /*heading*/) override {}
  // The matrix is left as it is.
  void GetTMLocalToWorld(CMatrix& /*out*/) const override {}
  float GetValue(const char* /*name*/) const override { return 0.0f; }
  int32_t EvaluateScript(const char* /*text*/, unsigned /*length*/, const char* /*name*/) override { return 0; }
  float EvaluateExpr(LuaScript& /*expression*/, const char* /*name*/) override { return 0.0f; }

  Dornal::Character::Skeleton* m_pSkeleton;
};
