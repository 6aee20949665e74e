#include "gfx/grain.h"

#include <cstdlib>

#include "display/alloclabel.h"
#include "display/drawcontext.h"
#include "gamerecords/leveldata.h"
#include "gfx/archiveimage.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/viewport.h"

CGrain* g_pGrainSingleton = nullptr;
QelGL::TAR* CGrain::s_m_grainTex = nullptr;
SHAPE* CGrain::s_m_grainShape = nullptr;
float CGrain::s_m_grainTexSize = 0.0f;
int32_t CGrain::s_m_grainIntensity = 0;
int32_t CGrain::s_m_grainSize = 0;

namespace {

// The common data's asset that holds the film grain's image archive.
constexpr int kGrainArchiveAsset = 1;
// rand gives 31 bits: times 2^-31 a fraction, times 2^-29 a quarter turn 0 to 3.
constexpr float kRandToFraction = 1.0f / 2147483648.0f;
constexpr float kRandToQuarterTurns = 1.0f / 536870912.0f;
// The grain's own viewport: screen space, the view's depth range 0 to 1, depths 0 to 200.
constexpr float kOrthoNear = 0.0f;
constexpr float kOrthoFar = 200.0f;
constexpr QelGL::Colour kOpaqueBlack = {0, 0, 0, 255};

// Rotations by -k quarter turns as (cos, sin) pairs, k = 0 to 3: angles 0, -pi/2, -pi, -3pi/2.
constexpr float kQuarterTurns[4][2] = {{1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}};

SHAPE* GrainPicture() {
  const Level::CommonData* common = Level::GetCommonData();
  if (!common) return nullptr;
  const AssetRef& archive = common->m_assets[kGrainArchiveAsset];
  if (!archive.data) return nullptr;
  return GCRenderUtil::ArchiveImage(archive.data, archive.size, 0);
}

}  // namespace

void CGrain::Init() {
  if (!g_pGrainSingleton) {
    display::ScopedAllocLabel label("gfx/grain");
    g_pGrainSingleton = new CGrain;
  }
  if (s_m_grainTex) return;
  const Level::LevelSpecificData* data = Level::GetLevelData();
  s_m_grainIntensity = data ? data->m_grainIntensity : 0;
  s_m_grainSize = data ? data->m_grainSize : 0;
  if (!BuildTexture()) QelGL::PrintMessage(0, "CGrain::Init: no film-grain picture; no grain this level\n");
}

bool CGrain::BuildTexture() {
  SHAPE* picture = GrainPicture();
  if (!picture || picture->width <= 0) return false;
  // The archive's picture is rewritten into the processor's tiled layout whatever it claims.
  picture->flags = uint32_t(picture->flags) & ~SHAPE_FLAG_TILED;
  s_m_grainShape = SHAPE_swizzle(picture);
  if (!s_m_grainShape) return false;
  display::ScopedAllocLabel label("gfx/grain");
  s_m_grainTex = new QelGL::TAR(s_m_grainShape);
  // Wrap-around, so the picture tiles (the texture clamps a side that is not a power of two).
  s_m_grainTex->SetClampMode(QelGL::CM_WRAP);
  s_m_grainTex->SetFilterMode(QelGL::FM_BILINEAR);
  s_m_grainTexSize = float(int(s_m_grainShape->width));
  return true;
}

void CGrain::Shutdown() {
  delete s_m_grainTex;
  s_m_grainTex = nullptr;
  SHAPE_destroy(s_m_grainShape);
  s_m_grainShape = nullptr;
  delete g_pGrainSingleton;
  g_pGrainSingleton = nullptr;
}

CGrain* CGrain::GetSingleton() { return g_pGrainSingleton; }

CGrain::CGrain() {
  QelGL::GeoPrimState& state = m_texturedDrawer.GetState();
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaTestEnable(false);
  state.SetDepthTestMethod(QelGL::DTM_ALWAYS);
  state.SetZWritesEnable(false);
  state.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
}

void CGrain::Prepare(CDrawContext& context) {
  if (!IsOn()) return;
  m_texturedDrawer.SetTexture(s_m_grainTex);
  const CViewport& view = context.GetViewport();
  const float w = view.m_right - view.m_left, h = view.m_bottom - view.m_top;
  const float r1 = float(std::rand()) * kRandToFraction;
  const float r2 = float(std::rand()) * kRandToFraction;
  const int k = int(float(std::rand()) * kRandToQuarterTurns) & 3;
  // A tiling divisor below 1 would scale the picture without bound: one texel per texel then.
  const float divisor = s_m_grainSize >= 1 ? float(s_m_grainSize) : 1.0f;
  const float su = w / s_m_grainTexSize / divisor, sv = h / s_m_grainTexSize / divisor;
  // (x, y) turned, offset by (r1, r2), then scaled by (su, sv): the corners (0, 0) and (1, 1).
  const float c = kQuarterTurns[k][0], s = kQuarterTurns[k][1];
  m_s0 = r1 * su;
  m_t0 = r2 * sv;
  m_s1 = (c - s + r1) * su;
  m_t1 = (s + c + r2) * sv;
}

void CGrain::Apply(CDrawContext& context) {
  if (!IsOn()) return;
  QPROFILE("Grain Apply");
  QelGL::RenderContextBase* renderContext = GCRenderUtil::CurrentScreenContext();
  if (!renderContext) return;
  QelGL::ViewPort* previous = renderContext->GetCurrentViewPort();
  QelGL::ViewPort* grainView = renderContext->NewViewPort();
  if (!grainView) {
    QelGL::PrintMessage(0, "CGrain::Apply: no viewport to draw the grain in\n");
    return;
  }
  const bool resume = previous && previous->IsActive();
  if (resume) previous->EndView();
  const CViewport& view = context.GetViewport();
  const float w = view.m_right - view.m_left, h = view.m_bottom - view.m_top;
  grainView->SetShape(view.m_left, view.m_top, w, h, 0.0f, 1.0f);
  grainView->SetOrthographicScreenSpace(kOrthoNear, kOrthoFar);
  grainView->SetBackgroundColour(kOpaqueBlack);
  grainView->BeginView();
  const QelGL::Colour colour = {255, 255, 255, uint8_t(s_m_grainIntensity & 0xFF)};
  DrawTexturedQuad(0.0f, 0.0f, w, h, colour, m_s0, m_t0, m_s1, m_t1);
  grainView->EndView();
  renderContext->DeleteViewPort(grainView);
  if (resume) previous->BeginView();
}
