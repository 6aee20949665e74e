#pragma once
// A skinned node's host for tests: fades, lighting switches and skeleton set by the test, the
// calls around the mesh's draw logged, and an optional soldier it answers as. With a skeleton,
// each draw is checked to find the skinning buffer filled (its first matrix the identity of a
// skeleton at its bind pose), and the buffer is cleared after it.

#include <cstring>
#include <string>
#include <vector>

#include "character/skeleton.h"
#include "object/soldierobject.h"
#include "scene/skinnedrendernodehost.h"

class TestSkinnedHost : public ISkinnedRenderNodeHost {
 public:
  TestSkinnedHost() { m_TMLocalToWorld.GetSlot(0); }

  Dornal::Character::Skeleton* GetSkeleton() const override { return m_pSkeleton; }
  const CMatrix* GetSkeletonMatrix(int joint) const override {
    return m_pSkeleton ? m_pSkeleton->GetMatrix(joint) : nullptr;
  }
  float FadeValue() const override { return m_fade; }
  float PenetrationFadeValue() const override { return m_penetrationFade; }
  void EnableDynamicLighting(bool on) override { m_dynamicLighting = on; }
  bool IsDynamicLightingEnabled() const override { return m_dynamicLighting; }
  void EnableIrradianceLighting(bool on) override { m_irradianceLighting = on; }
  bool IsIrradianceLightingEnabled() const override { return m_irradianceLighting; }
  void PreMeshDraw() override {
    m_calls.push_back("Pre");
    if (m_pSkeleton && Dornal::Character::Skeleton::GetSkinningMatrices()[0].m[3][3] == 1.0f) ++m_preparedDraws;
  }
  void PostMeshDraw() override {
    m_calls.push_back("Post");
    if (m_pSkeleton)
      std::memset(static_cast<void*>(Dornal::Character::Skeleton::GetSkinningMatrices()), 0, sizeof(CMatrix));
  }
  CSoldierObject* AsSoldierObject() override { return m_pSoldier; }
  const CSoldierObject* AsSoldierObject() const override { return m_pSoldier; }

  void PlaceAt(const CMatrix& world) { m_TMLocalToWorld = world; }

  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  CSoldierObject* m_pSoldier = nullptr;
  float m_fade = 1.0f;
  float m_penetrationFade = 1.0f;
  bool m_dynamicLighting = true;
  bool m_irradianceLighting = true;
  std::vector<std::string> m_calls;
  int m_preparedDraws = 0;
};
