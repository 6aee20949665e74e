// Holds only what start-up, the level loop, the scene's draw and the world models' projector
// stage need so far.
#pragma once

#include "scene/scenenode.h"
#include "volume/volume.h"

class CAnimObject;
namespace QelGL {
class TAR;
}

// A projector throws a texture onto world geometry; a scene node the scene keeps in its
// projector list. Every projector counts as affecting the view: the world's projector pass
// culls them itself.
class CProjector : public SceneNode {
 public:
  static void InitClass();
  // Takes the projector's engine variables out of the symbol pool again.
  static void Shutdown();
  // Level fix-up ("Effects"): registers "CProjector::ProjectionInfo", "gQRV3ProjectorTexture"
  // and "gQRVProjectorMatrix", making the default projector texture on first use.
  static void FixupData();

  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  CProjector* AsProjector() override { return this; }
  const CProjector* AsProjector() const override { return this; }

  virtual CVolFrustum& GetFrustum() { return m_frustum; }
  // Graphics state around the projector's pass; nothing to set until the pass is drawn.
  virtual void StateSetup() {}
  virtual void StateCleanup() {}

  bool IsActive() const { return m_bActive; }
  void SetActive(bool active) { m_bActive = active; }
  CAnimObject* GetShadowCaster() const { return m_pShadowCaster; }
  void SetShadowCaster(CAnimObject* caster) { m_pShadowCaster = caster; }
  // The texture the projector casts; a character's shadow projector gets the shadow texture its
  // character last drew itself into. Not owned.
  void SetTexture(QelGL::TAR* texture) { m_pTexture = texture; }
  QelGL::TAR* GetTexture() const { return m_pTexture; }

  // Four floats; the world blocks read only [3], the opacity on 0 to 255 (255 and up: opaque).
  static float ProjectionInfo[4];
  // World position to projective texture coordinates, row vectors: columns 0 and 1 give s and
  // t, column 3 the divisor.
  static float gQRVProjectorMatrix[4][4];

 private:
  CVolFrustum m_frustum;
  bool m_bActive = false;
  CAnimObject* m_pShadowCaster = nullptr;
  QelGL::TAR* m_pTexture = nullptr;
};
