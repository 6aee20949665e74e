// Film grain over every view, after the player's weapon: a small tiling noise picture from the
// common data, shifted and turned at random each view and added over the view at the strength
// the level data gives (0: no grain).
#pragma once

#include <cstdint>

#include "gfx/filter_local.h"

class CDrawContext;
struct SHAPE;
namespace QelGL {
class TAR;
}

class CGrain : public CFilter {
 public:
  // Made once at level start; the grain texture is built from the common data's grain archive
  // and the level's intensity and tiling are read whenever no texture exists (Shutdown destroys
  // it at every level end). Without a usable archive there is no texture and no grain.
  static void Init();
  static void Shutdown();
  // Null outside a level.
  static CGrain* GetSingleton();

  CGrain();
  ~CGrain() override = default;

  // Picks this view's random offset and quarter turn of the grain (three draws of rand).
  void Prepare(CDrawContext& context) override;
  // One additive quad over the view, in a viewport of its own.
  void Apply(CDrawContext& context) override;
  void Update(float /*frames*/) override {}
  void Reset() override {}

  // The texture rectangle the last Prepare chose.
  float m_s0 = 0.0f;
  float m_t0 = 0.0f;
  float m_s1 = 1.0f;
  float m_t1 = 1.0f;

  static QelGL::TAR* s_m_grainTex;
  static SHAPE* s_m_grainShape;
  static float s_m_grainTexSize;
  static int32_t s_m_grainIntensity;
  static int32_t s_m_grainSize;

 private:
  static bool BuildTexture();
  // Grain is drawn only with a texture and an intensity above 0.
  static bool IsOn() { return s_m_grainTex && s_m_grainIntensity > 0; }
};

extern CGrain* g_pGrainSingleton;
