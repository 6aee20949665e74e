#pragma once
// Irradiance light volumes: an object's ambient light from the level's baked volumes. Each
// render node keeps one manager, which remembers up to four volumes the object is inside (level
// triggers report entering and leaving), interpolates the harmonics of the top one at the
// object's ground position and cross-fades when the top volume changes. Outside every volume
// the built-in default volume applies.

#include <cstdint>

#include "ai_script/propertyblock.h"
#include "corelib/color.h"
#include "corelib/math_vector.h"

// The built-in volume outside every level volume: one node, g_DefaultIrradianceNode.
extern const BPDIrradianceVolume g_DefaultLightVolume;
extern const BPDIrradianceNode g_DefaultIrradianceNode;
// Uniform white irradiance of 1: the lighting of objects drawn without harmonics.
extern const BPDIrradianceNode g_NeutralIrradianceNode;

class CLightVolumeManager {
 public:
  static constexpr int kMaxVolumes = 4;
  static constexpr int kNumHarmonics = BPDIrradianceNode::kNumHarmonics;

  // The state of one nearest-node search.
  struct FindNearestData {
    const BPDIrradianceNode* nearest = nullptr;
    const BPDIrradianceVolume* volume = nullptr;
    float point[2] = {0, 0};
    float bestDistSq = 3.40282e38f;
  };

  CLightVolumeManager() { Reset(); }

  // Leaves every volume and stops a running cross-fade.
  void Reset();
  // Advances a running cross-fade by the frame's ticks.
  void Update(float ticks);
  // Enter or leave level volume `index`. Indices outside the level's volumes, volumes without
  // nodes and a fifth volume are ignored.
  void AddVolume(unsigned index);
  void RemoveVolume(unsigned index);
  // The 27 harmonics at the ground position of `pos` (x, y). With `reuse`, the last result is
  // returned again while the object stays within squared distance 0.5 of where it was computed.
  const float* GetVolume(const CVector3& pos, bool reuse);
  void GetShadowDir(CVector3& out) const { out = m_shadowDir; }
  CColor GetShadowColor() const { return {m_shadowColor[0], m_shadowColor[1], m_shadowColor[2], m_shadowColor[3]}; }

  // The top volume, null outside every level volume.
  const BPDIrradianceVolume* GetTopVolume() const { return m_activeVolumes[0]; }
  bool IsFading() const { return m_transitionFrom != nullptr; }
  float GetTransitionTimeLeft() const { return m_transitionTimeLeft; }
  float GetTransitionDuration() const { return m_transitionDuration; }

  // The node nearest the search point in the subtree of `node`, split on `axis` (0 = x, 1 = y).
  static void FindNearest(FindNearestData* data, const BPDIrradianceNode* node, unsigned axis);
  // The triangle of `nearest` holding the point, else its triangle closest to the point, with the
  // corners' weights; a node without triangles answers itself with weight 1.
  static void GetTriangle(const BPDIrradianceNode** outNodes, float* outWeights, const BPDIrradianceVolume* volume,
                          const BPDIrradianceNode* nearest, const PropVec2& point);
  // True when P lies inside triangle ABC; otherwise distSq is the squared distance from P to the
  // triangle's closest point. The weights place that closest point (they sum to 1).
  static bool isPointInTriangle(float& distSq, float& wA, float& wB, float& wC, const PropVec2& A, const PropVec2& B,
                                const PropVec2& C, const PropVec2& P);

 private:
  void UpdateTransition(const BPDIrradianceVolume* previousTop);
  // Adds (or with `overwrite` stores) volume V at P with weight w into the three results.
  void Evaluate(const BPDIrradianceVolume* volume, const PropVec2& point, float weight, bool overwrite);

  float m_harmonics[kNumHarmonics] = {};
  CVector3 m_shadowDir{0.0f, 0.0f, -1.0f};
  CVector3 m_cachePos{0.0f, 0.0f, 0.0f};
  const BPDIrradianceVolume* m_activeVolumes[kMaxVolumes];
  const BPDIrradianceVolume* m_transitionFrom;
  float m_transitionTimeLeft;
  float m_transitionDuration;
  uint8_t m_shadowColor[4] = {0, 0, 0, 255};
  int32_t m_resultValid;
};
