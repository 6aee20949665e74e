#pragma once
// Spherical card occluders: spheres placed by the level that hide what lies behind them while
// the camera stands within a ring around a trigger point. They arrive in the level's resource
// stream as "SphericalCardOccluderType" resources; each active one gives the compartments an
// anti-frustum for the draw.

#include <cstdint>

#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"

struct SphericalCardOccluder {
  CVector3 m_cardPosition;
  float m_cardRadius;
  float m_nearPlaneOffset;
  float m_farPlaneOffset;
  CVector3 m_triggerPosition;
  float m_triggerInnerRadius;
  float m_triggerOuterRadius;
  CVector3 m_fixedCameraPosition;
  int32_t m_bFarPlaneCulling;
  int32_t m_bUseFixedCamera;
  int32_t m_bNearPlaneOnly;

  // True when the camera at p stands within the trigger ring (both bounds excluded).
  bool IsTriggered(const CVector3& p) const;
  // Plane mask of the anti-frustum's culling: near plane only, all six, or all but the far.
  uint32_t PlaneMask() const { return m_bNearPlaneOnly ? 1u : m_bFarPlaneCulling ? 63u : 61u; }
};

class SphericalCardOccluderManager : public Velmora::ResourceManager::Handler {
 public:
  static constexpr int kMaxRecords = 25;
  // Only this many occluders have an anti-frustum; a resource beyond it is dropped.
  static constexpr int kMaxOccluders = 24;

  // Creates the one handler and registers it for "SphericalCardOccluderType" (once).
  static void InitClass();
  static SphericalCardOccluderManager* g_SphericalCardOccluderResourceHandler;

  bool BeginResource(const Velmora::ResourceManager::Id& type, int id) override;
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  void EndResource(const Velmora::ResourceManager::Id& type, int id) override;
  void Notify(const Velmora::ResourceManager::Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  void Shutdown() { m_count = 0; }

  int GetCount() const { return m_count; }
  const SphericalCardOccluder& Get(int index) const { return m_records[index]; }

 private:
  int32_t m_count = 0;
  SphericalCardOccluder m_records[kMaxRecords] = {};
};
