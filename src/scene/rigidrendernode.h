#pragma once
// The render node of a rigid static mesh: static objects, dropped items, weapons, muzzle flashes,
// shells, vehicles' rigid parts. It fades with the camera distance, over time, by the owner's
// penetration fade, and is drawn shifted by a view offset in other players' views.

#include <cstdint>

#include "corelib/math_vector.h"
#include "display/lightvolumemanager.h"
#include "gfx/objectfademanager.h"
#include "scene/rendernode.h"

class CStaticMesh;
class IVolume;

class CRigidRenderNode : public CRenderNode {
 public:
  static constexpr float kDefaultFadeNear = 10000.0f;
  static constexpr float kDefaultFadeFar = 10100.0f;
  // Below this a fade value counts as translucent.
  static constexpr float kOpaqueAlpha = 0.99999f;

  static void InitClass();
  // Draws one model of the mesh: data {node, model, model index, fade value as float bits}.
  static void ExecuteDraw(CDrawContext& context, void** data);

  // Leaves the scene.
  ~CRigidRenderNode() override;
  CRigidRenderNode* AsRigidRenderNode() override { return this; }
  // Files the mesh's first model (opaque, fading, glow, refractive or the owner's bin) and its
  // second model sorted far to near, when the node is near enough and in view.
  void Draw(CDrawContext& context) override;
  // Enabled, nearer than the far fade distance (scaled by the zoom) and, with a mesh, the mesh
  // in view.
  bool IsRenderNodeVisible(CDrawContext& context) const override;
  void UpdateLightVolumeRn(float dt) override { m_lightVolumes.Update(dt); }
  void EnterLightVolumeRn(unsigned short volume) override { m_lightVolumes.AddVolume(volume); }
  void ExitLightVolumeRn(unsigned short volume) override { m_lightVolumes.RemoveVolume(volume); }
  // The harmonics at the point, freshly interpolated (no reuse of the draw's result).
  CLightVolume* GetLightVolumeRn(const CVector3& position) override {
    return reinterpret_cast<CLightVolume*>(const_cast<float*>(m_lightVolumes.GetVolume(position, false)));
  }

  // Binds the mesh and adds the node to the scene.
  void Init(CStaticMesh* mesh);
  // The node fades out between the two camera distances. Equal distances (no span to fade
  // over) keep the previous ones, with a debug print.
  void SetDistanceFadeValues(float nearDistance, float farDistance);
  // Timed fades; the delay is a fraction of the duration. The owner advances them every frame.
  void FadeOut(float duration, float delay) { m_fader.StartFadeOut(duration, delay); }
  void FadeIn(float duration, float delay) { m_fader.StartFadeIn(duration, delay); }
  void UpdateFader(float dt) { m_fader.Update(dt); }
  void SetWorldVisualVolume(IVolume* volume) { m_pWorldVisualVolume = volume; }

  // Lowered by the owner while the camera is inside the object.
  void SetPenetrationFade(float fade) { m_fPenetrationFade = fade; }
  void SetViewOffset(const CVector3& offset) { m_viewOffset = offset; }

  CStaticMesh* m_pMesh = nullptr;
  CObjectFadeManager m_fader;
  float m_fPenetrationFade = 1.0f;
  float m_fadeStart = kDefaultFadeNear;  // near distance
  float m_fadeEnd = kDefaultFadeFar;     // far distance
  // 1 / (far² - near²): the distance fade is one multiply-add per frame.
  float m_fadeScale = 1.0f / (kDefaultFadeFar * kDefaultFadeFar - kDefaultFadeNear * kDefaultFadeNear);
  CLightVolumeManager m_lightVolumes;
  IVolume* m_pWorldVisualVolume = nullptr;
  uint32_t m_ownerWord = 0;  // the owner's, not read here
  CVector3 m_viewOffset{0.0f, 0.0f, 0.0f};

 private:
  // Squared camera distance of the node times the zoom factor; false without a camera.
  bool ZoomedDistanceSquared(const CDrawContext& context, float& d2, float& unscaled) const;
  // The bin of a model by the mesh flags; `otherwise` when no flag rules.
  int BinFor(CDrawContext& context, uint32_t flags, int otherwise) const;
  void FileModel(CDrawContext& context, int index, float fade, float key, int bin);
};
