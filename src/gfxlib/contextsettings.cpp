// The settings a render context applies to everything drawn into it: fog, reaching the graphics
// processor through the current viewport, and the depth and colour write defaults.
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"

namespace QelGL {

void RenderContextExtensionBase::SetFogEnable(bool enable) {
  m_fogEnable = enable ? 1 : 0;
  EnactFogSettings();
}

void RenderContextExtensionBase::SetFogTableMode(FogTableMode mode) {
  m_fogTableMode = mode;
  EnactFogSettings();
}

void RenderContextExtensionBase::SetFogStart(float start) {
  m_fogStart = start;
  EnactFogSettings();
}

void RenderContextExtensionBase::SetFogEnd(float end) {
  m_fogEnd = end;
  EnactFogSettings();
}

void RenderContextExtensionBase::SetFogColour(Colour colour) {
  m_fogColour = colour;
  EnactFogSettings();
}

void RenderContextExtensionBase::SetFogRangeAdjustEnable(bool enable) {
  m_fogRangeAdjustEnable = enable ? 1 : 0;
  EnactFogSettings();
}

// Without a viewport there is no depth range to fog by; BeginView enacts the settings then.
void RenderContextExtensionBase::EnactFogSettings() const {
  if (!m_owner) return;
  if (ViewPort* viewPort = m_owner->GetCurrentViewPort()) viewPort->GetPrivate().EnactFogSettings();
}

void RenderContextExtensionBase::SetColourWritesEnable(bool enable) {
  GeoPrimStateExtension::gColourWritesEnable = enable;
  GeoPrimStateExtension::SetRenderContextStates();
}

void RenderContextExtensionBase::GetColourWritesEnable(bool& enable) {
  enable = GeoPrimStateExtension::gColourWritesEnable;
}

bool RenderContext::SetZWritesEnable(bool enable) {
  m_private.m_zWrites = enable;
  GeoPrimStateExtension::gZWritesEnable = enable;
  GeoPrimStateExtension::SetRenderContextStates();
  return true;
}

bool RenderContext::GetZWritesEnable(bool& enable) const {
  enable = m_private.m_zWrites;
  return true;
}

}  // namespace QelGL

namespace QelGLInternal {

void ViewPortPrivate::EnactFogSettings() {
  if (!renderContext) return;
  const QelGL::RenderContextExtensionBase& fog = *renderContext->GetExtension();
  const QelGL::Colour c = fog.m_fogColour;
  const GXColor colour = {c.r, c.g, c.b, c.a};
  if (fog.m_fogEnable == 0) {
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, colour);
    return;
  }
  GXSetFog(GXFogType(uint32_t(fog.m_fogTableMode)), fog.m_fogStart, fog.m_fogEnd, nearDistance, farDistance, colour);
  if (fog.m_fogRangeAdjustEnable == 0) {
    GXSetFogRangeAdj(GX_FALSE, 0, nullptr);
    return;
  }
  // Range adjustment is symmetric about the view's centre column, which cannot lie left of 0.
  GXFogAdjTable table;
  GXInitFogAdjTable(&table, static_cast<u16>(static_cast<int>(width)), gxProjection);
  int centre = static_cast<int>(x + width * 0.5f);
  if (centre < 0) centre = 0;
  GXSetFogRangeAdj(GX_TRUE, static_cast<u16>(centre), &table);
}

}  // namespace QelGLInternal
