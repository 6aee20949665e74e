/*
 * Keeps a viewport's rectangle, projection and view matrix, loads them into the graphics
 * processor, and clears, culls and projects with them. The setters store into ViewPortPrivate and
 * BeginView loads from there, though the two projection setters also send their matrix at once.
 * SetShape measures how much of the rectangle lies on the frame buffer, ComputeFrustumPlanes pulls
 * the side planes in to match, and IsSphereInView tests against those planes. BeginView and
 * EndView suspend and resume nested viewports through m_previous and the context's current
 * viewport. The clear shortcut depends on two values shared by all viewports, gpFirstViewPort and
 * gScreenColour.
 */
#include "gfxlib/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfxlib/allochooks.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/texturerendercontext.h"
#include "platform/gx/gx_mtx.h"
#include "platform/vi/vi.h"

namespace QelGL {

ViewPort* ViewPortExtension::gpFirstViewPort = nullptr;

float (*ViewPort::gpProjectionMatrix)[4] = QelGLInternal::gGlobalProjectionMatrix;
float (*ViewPort::gpViewProjectionMatrix)[4] = QelGLInternal::gGlobalViewProjectionMatrix;
float (*ViewPort::gpModelViewProjectionMatrix)[4] = QelGLInternal::gGlobalModelViewProjectionMatrix;

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kHalfPi = 1.5707964f;
// Just in front of the far end of the depth range, so the clear quad lies behind everything.
constexpr uint32_t kClearDepthBits = 0x3F7FFFFE;

// Rejects both null and the marker kNoPreviousView, whose address is 1; neither may be
// dereferenced.
bool IsViewPort(const ViewPort* previous) { return reinterpret_cast<uintptr_t>(previous) > 1; }

// Red ends up in the top byte: r 255, g 128, b 0, a 255 gives 0xFF8000FF. The clear quad's
// vertices and gScreenColour use this same layout, so packed values can be compared directly.
uint32_t PackColour(Colour c) {
  return (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | uint32_t{c.a};
}

GXColor ToGXColor(Colour c) { return {c.r, c.g, c.b, c.a}; }

void CopyMatrix(float (*dst)[4], const MATRIX4& src) { std::memcpy(dst, src.m, sizeof src.m); }

// The sine of the complement is the cosine of the angle. An angle of 45 degrees gives a tangent of
// 1 and a cosine of about 0.707, which turns an offset along x or y into a distance at right
// angles to the plane.
QelGLInternal::FrustumPlane PlaneAt(float angle) { return {std::tan(angle), std::sin(kHalfPi - angle)}; }

// A screen context whose video mode draws fields moves the viewport by half a line per field.
bool RendersFields(RenderContextBase* context) {
  if (context->GetDerivedType() != kScreenContext) return false;
  void* frameBuffer = nullptr;
  GXRenderModeObj* mode = nullptr;
  static_cast<RenderContextExtension*>(context->GetExtension())->GetXFBInformation(frameBuffer, mode);
  return mode && mode->field_rendering;
}

// A texture context draws into its own region of the embedded frame buffer.
float PhysicalXOffset(RenderContextBase* context) {
  // The cast is valid only for a texture context, so the caller must rule out a screen context
  // first.
  return static_cast<TextureRenderContext*>(context)->GetTexturePrivate().GetPhysicalXOffset();
}

}  // namespace

}  // namespace QelGL

namespace QelGLInternal {

uint32_t ViewPortPrivate::gScreenColour = kUnknownScreenColour;

ViewPortPrivate::ViewPortPrivate(QelGL::RenderContextBase* context, QelGL::ViewPort* owner)
    : renderContext(context), viewPort(owner) {
  projection.BuildIdentity();
  viewMatrix.BuildIdentity();
  viewProjection.BuildIdentity();
  // The identity is its own transpose, so a plain copy keeps the two projection copies in step
  // here.
  std::memcpy(gxProjection, &projection.m, sizeof gxProjection);
}

// Nesting survives the round trip: EndView resumes the previous viewport, if there is one, and
// BeginView then finds it current and active and suspends it again.
void ViewPortPrivate::ReBegin() {
  viewPort->EndView();
  viewPort->BeginView();
}

}  // namespace QelGLInternal

namespace QelGL {

ViewPort::ViewPort(RenderContextBase* context) : m_extension(this), m_private(context, this) {}

void* ViewPort::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), nullptr);
}

void ViewPort::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

void ViewPort::SetShape(float x, float y, float width, float height, float depthNear, float depthFar) {
  QelGLInternal::ViewPortPrivate& p = m_private;
  p.x = x, p.y = y, p.width = width, p.height = height, p.depthNear = depthNear, p.depthFar = depthFar;
  // A new shape resets the scissor to the whole rectangle, so any narrower scissor has to be set
  // again afterwards.
  p.scissorX = 0, p.scissorY = 0;
  p.scissorWidth = static_cast<uint32_t>(width), p.scissorHeight = static_cast<uint32_t>(height);

  float fbW = 0.0f, fbH = 0.0f;
  p.renderContext->GetSize(fbW, fbH);
  const float left = std::min(std::max(x, 0.0f), fbW);
  const float top = std::min(std::max(y, 0.0f), fbH);
  const float right = std::min(std::max(x + width, 0.0f), fbW);
  const float bottom = std::min(std::max(y + height, 0.0f), fbH);
  // The edges are clamped first, so a rectangle larger than the frame buffer counts as covering it
  // too.
  p.coversFrameBuffer = left == 0.0f && top == 0.0f && right == fbW && bottom == fbH;

  const float clippedW = right - left, clippedH = bottom - top;
  // A rectangle with no visible area keeps full fractions as well, which also keeps a zero width
  // or height from becoming a divisor below.
  if ((clippedW == width && clippedH == height) || clippedW * clippedH == 0.0f) {
    p.visibleLeft = p.visibleRight = p.visibleTop = p.visibleBottom = 1.0f;
  } else {
    const float hw = width * 0.5f, hh = height * 0.5f;
    const float cx = x + hw, cy = y + hh;
    // Each fraction is the visible part of one half of the rectangle. With x -100, width 400 and a
    // frame buffer 640 wide, the centre is at 100 and the visible span is 0 to 300, so the left
    // fraction is 0.5 and the right one 1.
    p.visibleLeft = (cx - left) / hw;
    p.visibleRight = (right - cx) / hw;
    p.visibleTop = (cy - top) / hh;
    p.visibleBottom = (bottom - cy) / hh;
  }

  // The frustum planes depend on the fractions just computed. An orthographic projection is not
  // rebuilt here; it keeps the size it was made with until SetOrthographicScreenSpace is called
  // again.
  if (p.projectionType == kPerspective) SetPerspective(p.fieldOfView, p.aspect, p.nearDistance, p.farDistance);
}

void ViewPort::GetShape(float& x, float& y, float& width, float& height, float& depthNear, float& depthFar) const {
  const QelGLInternal::ViewPortPrivate& p = m_private;
  x = p.x, y = p.y, width = p.width, height = p.height, depthNear = p.depthNear, depthFar = p.depthFar;
}

void ViewPort::SetPerspective(float fieldOfView, float aspect, float nearDistance, float farDistance) {
  // The projection divides by the difference of the two distances, so equal ones are turned away
  // before anything is stored.
  if (nearDistance == farDistance) {
    PrintMessage(0, "SetPerspective: near and far are both %g; the projection stays as it was\n", nearDistance);
    return;
  }
  QelGLInternal::ViewPortPrivate& p = m_private;
  p.fieldOfView = fieldOfView, p.aspect = aspect, p.nearDistance = nearDistance, p.farDistance = farDistance;

  // With an aspect of 1 both axes get the same scale, and only the vertical one is then
  // multiplied. At 90 degrees and an aspect of 4/3 the scales are 1 and 1.333, so the view reaches
  // 1 sideways and 0.75 upwards at distance 1.
  C_MTXPerspective(p.gxProjection, fieldOfView, 1.0f, nearDistance, farDistance);
  p.gxProjection[1][1] *= aspect;
  PSMTX44Transpose(p.gxProjection, p.projection.m);
  GXSetProjection(p.gxProjection, GX_PERSPECTIVE);
  p.projectionType = kPerspective;
  ComputeFrustumPlanes();
}

void ViewPort::ComputeFrustumPlanes() {
  QelGLInternal::ViewPortPrivate& p = m_private;
  // This is half the view's width at distance 1. Left and bottom take negative angles, and the
  // visible fractions narrow each side separately: 90 degrees with a left fraction of 0.5 gives a
  // left tangent of -0.5.
  const float t = std::tan(p.fieldOfView * 0.5f * kDegreesToRadians);
  p.leftPlane = PlaneAt(std::atan(-t * p.visibleLeft));
  p.rightPlane = PlaneAt(std::atan(t * p.visibleRight));
  p.topPlane = PlaneAt(std::atan(t * p.visibleTop / p.aspect));
  p.bottomPlane = PlaneAt(std::atan(-t * p.visibleBottom / p.aspect));
}

void ViewPort::SetOrthographicScreenSpace(float nearDistance, float farDistance) {
  QelGLInternal::ViewPortPrivate& p = m_private;
  p.fieldOfView = 0.0f, p.aspect = 0.75f, p.nearDistance = nearDistance, p.farDistance = farDistance;
  C_MTXOrtho(p.gxProjection, 0.0f, p.height, 0.0f, p.width, nearDistance, farDistance);
  PSMTX44Transpose(p.gxProjection, p.projection.m);
  p.projectionType = kOrthographic;
  GXSetProjection(p.gxProjection, GX_ORTHOGRAPHIC);
}

void ViewPort::SetViewMatrix(const MATRIX4& matrix) {
  m_private.viewMatrix.BuildMatrix(&matrix);
  // An inactive viewport just stores the matrix, since its next BeginView loads it.
  if (m_private.active) m_private.ReBegin();
}

void ViewPort::BeginView() {
  QelGLInternal::ViewPortPrivate& p = m_private;
  if (!ViewPortExtension::gpFirstViewPort) ViewPortExtension::gpFirstViewPort = this;

  // The suspended viewport keeps its own previous value, to be resumed with it later.
  ViewPort* current = p.renderContext->GetCurrentViewPort();
  if (current && current != this && current->m_private.active) {
    m_previous = current;
    // EndView would begin the viewport below if it still saw it in m_previous, and would clear the
    // field afterwards. Hiding the value and putting it back avoids both.
    ViewPort* const kept = current->m_previous;
    current->m_previous = nullptr;
    current->EndView();
    current->m_previous = kept;
  }
  // A viewport being resumed arrives with its old previous value still set and must keep it.
  if (!m_previous) m_previous = kNoPreviousView;

  p.active = true;
  p.renderContext->GetPrivate()->SetCurrentViewPort(this);

  p.viewMatrix.PostMult(p.projection, &p.viewProjection);
  CopyMatrix(QelGLInternal::gGlobalViewMatrix, p.viewMatrix);
  CopyMatrix(QelGLInternal::gGlobalViewProjectionMatrix, p.viewMatrix);

  LoadViewportAndScissor();
  LoadProjection();
  p.EnactFogSettings();
}

void ViewPort::LoadViewportAndScissor() const {
  const QelGLInternal::ViewPortPrivate& p = m_private;
  float fbWidth = 0.0f, fbHeight = 0.0f;
  p.renderContext->GetSize(fbWidth, fbHeight);
  // Any context that is not a screen context is taken to be a texture context.
  const float xOffset = p.renderContext->GetDerivedType() == kScreenContext ? 0.0f : PhysicalXOffset(p.renderContext);

  if (RendersFields(p.renderContext))
    GXSetViewportJitter(p.x + xOffset, p.y, p.width, p.height, p.depthNear, p.depthFar, VIGetNextField());
  else
    GXSetViewport(p.x + xOffset, p.y, p.width, p.height, p.depthNear, p.depthFar);

  const int fbW = static_cast<int>(fbWidth), fbH = static_cast<int>(fbHeight);
  int sl = static_cast<int>(p.x + static_cast<float>(p.scissorX));
  int st = static_cast<int>(p.y + static_cast<float>(p.scissorY));
  // The right and bottom edges are taken before the left and top are clamped to 0, or a scissor
  // starting off the edge would grow. With x -100 and a scissor 200 wide the edges are -100 and
  // 100, leaving 100 pixels rather than 200.
  const int sr = std::min({fbW, static_cast<int>(p.x + p.width), sl + static_cast<int>(p.scissorWidth)});
  const int sb = std::min({fbH, static_cast<int>(p.y + p.height), st + static_cast<int>(p.scissorHeight)});
  sl = std::max(sl, 0);
  st = std::max(st, 0);
  // The offset is added after clipping, because the limits above are in the context's own
  // coordinates.
  GXSetScissor(static_cast<u32>(sl + static_cast<int>(xOffset)), static_cast<u32>(st), static_cast<u32>(sr - sl),
               static_cast<u32>(sb - st));
}

void ViewPort::LoadProjection() const {
  GXSetProjection(m_private.gxProjection, m_private.projectionType == kPerspective ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
}

void ViewPort::EndView() {
  // The context's current viewport and the active flag are cleared before the previous viewport
  // begins, so that it does not record this one as its own previous.
  m_private.renderContext->GetPrivate()->SetCurrentViewPort(nullptr);
  m_private.active = false;
  if (IsViewPort(m_previous)) m_previous->BeginView();
  m_previous = nullptr;
}

// The quad passes through the viewport and scissor already loaded, and neither is loaded here, so
// this viewport should be the one begun last.
void ViewPort::ClearViewPort(uint32_t flags) {
  const QelGLInternal::ViewPortPrivate& p = m_private;
  const bool both = (flags & (kClearColour | kClearDepth)) == (kClearColour | kClearDepth);
  // Only the first viewport may skip its quad, since a later one may have drawing beneath it. When
  // the background changes, the new colour is set for the next display copy and the quad is still
  // drawn this time; with the colour unchanged, the next clear returns early.
  if (p.coversFrameBuffer && ViewPortExtension::gpFirstViewPort == this && both &&
      RenderContextExtension::GetScreenClearOptimization()) {
    // The last display copy cleared the frame buffer to gScreenColour already.
    if (PackColour(p.backgroundColour) == QelGLInternal::ViewPortPrivate::gScreenColour) return;
    QelGLInternal::ViewPortPrivate::gScreenColour = PackColour(p.backgroundColour);
    GXSetCopyClear(ToGXColor(p.backgroundColour), 0xFFFFFF);
  }

  GXSetNumChans(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GeoPrimStateExtension::SetCurrentVertex(GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit,
                                          GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetCullMode(GX_CULL_NONE);

  Mtx44 ortho;
  // The bounds equal the rectangle, so the corners can be given in screen coordinates. Near 0 and
  // far -1 make a vertex depth of 0 the near end and 1 the far end.
  C_MTXOrtho(ortho, p.y, p.y + p.height, p.x, p.x + p.width, 0.0f, -1.0f);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  GXSetCurrentMtx(GX_IDENTITY);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZCompLoc(GX_FALSE);

  if (!(flags & kClearColour)) GXSetColorUpdate(GX_FALSE);
  // Depth is written only while the depth test is enabled, so the test stays on with a comparison
  // that always passes.
  if (flags & kClearDepth)
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  else
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

  float depth;
  std::memcpy(&depth, &kClearDepthBits, sizeof depth);
  const u32 colour = PackColour(p.backgroundColour);
  GXBegin(GX_QUADS, GX_VTXFMT5, 4);
  GXPosition3f32(p.x, p.y, depth);
  GXColor1u32(colour);
  GXPosition3f32(p.x + p.width, p.y, depth);
  GXColor1u32(colour);
  GXPosition3f32(p.x + p.width, p.y + p.height, depth);
  GXColor1u32(colour);
  GXPosition3f32(p.x, p.y + p.height, depth);
  GXColor1u32(colour);
  GXEnd();

  GXSetColorUpdate(GX_TRUE);
  // The quad's orthographic matrix replaced the viewport's projection, which later draws need
  // back.
  LoadProjection();
  // The clear programmed the processor behind the render state's back: the next state sends all.
  GeoPrimStateExtension::gStateInitialized = false;
}

bool ViewPort::IsSphereInView(const COORD3& centre, float radius) const {
  const QelGLInternal::ViewPortPrivate& p = m_private;
  Transform view;
  // The matrix is that of the view begun last, while the distances and planes below are this
  // viewport's own, so the two should be the same viewport.
  std::memcpy(view.m, QelGLInternal::gGlobalViewMatrix, sizeof view.m);
  COORD3 e;
  view.TransformPoint(centre, e);
  // The view looks along negative z. With near 1, far 100 and radius 2, a centre at z 2 or z -103
  // lies 3 beyond its plane and is rejected.
  if (e.z + p.nearDistance > radius || -(e.z + p.farDistance) > radius) return false;
  // The side planes are computed only for a perspective projection, so they say nothing here.
  if (p.projectionType == kOrthographic) return true;

  // A positive d means the centre is beyond the right plane. With tangent 1, x 5 and z -3, d is 2
  // and the distance about 1.41, so radius 1 is rejected and radius 2 goes on to the vertical
  // planes.
  float d = e.z * p.rightPlane.tangent + e.x;
  if (d > 0.0f) {
    if (d * p.rightPlane.cosine > radius) return false;
  } else {
    d = e.z * p.leftPlane.tangent + e.x;
    if (d < 0.0f && d * -p.leftPlane.cosine > radius) return false;
  }
  d = e.z * p.topPlane.tangent + e.y;
  if (d > 0.0f) return d * p.topPlane.cosine <= radius;
  d = e.z * p.bottomPlane.tangent + e.y;
  return !(d < 0.0f && d * -p.bottomPlane.cosine > radius);
}

void ViewPortExtension::TransformProject(int count, const COORD3* in, COORD3* out) {
  // The projection and viewport are read back from the processor, so this viewport's values have
  // to be loaded first.
  const bool beganHere = !m_viewPort->IsActive();
  if (beganHere) m_viewPort->BeginView();

  const Transform& view = m_viewPort->GetPrivate().viewMatrix;
  f32 projection[7];
  f32 viewport[6];
  GXGetProjectionv(projection);
  GXGetViewportv(viewport);
  Mtx identity;
  // The points are already in view space when projected, so the position matrix must change
  // nothing.
  PSMTXScale(identity, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    COORD3 eye;
    // Each point is read in full before its result is written, so in and out may be the same
    // array.
    view.TransformPoint(in[i], eye);
    GXProject(eye.x, eye.y, eye.z, identity, projection, viewport, &out[i].x, &out[i].y, &out[i].z);
  }

  if (beganHere) m_viewPort->EndView();
}

}  // namespace QelGL
