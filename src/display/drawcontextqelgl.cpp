#include "display/drawcontextqelgl.h"

#include <cmath>
#include <cstring>
#include <new>

#include "display/camera.h"
#include "display/screen.h"
#include "display/viewportshear_local.h"
#include "gfx/backbuffercopy.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/services.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/viewport.h"

CDrawContext* g_pDrawContext = nullptr;

bool CDrawContextQelGL::s_bInitialised = false;
QelGL::GeoPrimState* CDrawContextQelGL::s_pSharedState = nullptr;
QelGL::DrawArray* CDrawContextQelGL::s_pDrawArray = nullptr;

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

MATRIX4 ToMatrix4(const CMatrix& m) {
  MATRIX4 out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

}  // namespace

// Camera space keeps the world's axes (x right, y front, z up), but the graphics library's eye space
// looks down -z with y up: front becomes -z and up becomes y. A pure rotation, so the winding of
// every triangle (and with it back-face culling) is kept.
CMatrix CDrawContextQelGL::CameraToEye() {
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(CVector3(1.0f, 0.0f, 0.0f));
  m.SetFront(CVector3(0.0f, 0.0f, -1.0f));
  m.SetUp(CVector3(0.0f, 1.0f, 0.0f));
  return m;
}

// The 2D pass draws in the screen's own coordinates (x right, y down, from the viewport's top-left):
// an orthographic camera only turns depth round, so z = 1 lies in front of it.
CMatrix CDrawContextQelGL::ScreenToEye() {
  CMatrix m;
  m.GetSlot(0);
  m.SetFront(CVector3(0.0f, 1.0f, 0.0f));
  m.SetUp(CVector3(0.0f, 0.0f, -1.0f));
  return m;
}

CDrawContextQelGL::CDrawContextQelGL(const CCamera& camera, const CViewport& viewport, const CScreen& screen,
                                     QelGL::ViewPort* libraryViewport, float depthMax)
    : CDrawContext(camera, viewport, screen), m_pViewPort(libraryViewport), m_depthMax(depthMax) {}

// The screen has already given the library viewport back.
CDrawContextQelGL::~CDrawContextQelGL() { m_pViewPort = nullptr; }

namespace {

// The immediate array's vertex data, as the graphics processor reads them: positions in 16-byte
// records, colours in their own array. The primitive and the data live in static storage, below
// 4 GiB, as every address a primitive's field holds must.
struct ImmediatePosition {
  be<float> x, y, z;
  be<float> unused;
};
static_assert(sizeof(ImmediatePosition) == 16);

ImmediatePosition s_immediatePositions[CDrawContextQelGL::kImmediateVertices];
QelGL::Colour s_immediateColours[CDrawContextQelGL::kImmediateVertices];
uint32_t s_immediateParameters[4];
// Fields "Parameters", "MVMatrix", "Coordinates", "Colours", "State", the Gouraud single-draw
// method's.
QelGLInternal::EmbeddedGeoPrim<5> s_immediatePrim;

// The array over the shared state, or null (reported) when the library refuses it.
QelGL::DrawArray* MakeImmediateDrawArray(QelGL::GeoPrimState& state) {
  QelGL::RenderMethod* method = QelGL::RenderMethod::Find(QelGL::kSingleDrawGouraudMethod);
  if (!method || !s_immediatePrim.prim.m_renderMethod.Set(method)) {
    QelGL::PrintMessage(0, "CDrawContextQelGL::InitClass: the render method %s is not linked\n",
                        QelGL::kSingleDrawGouraudMethod);
    return nullptr;
  }
  // The library's allocation hooks return null when memory runs out.
  void* memory = QelGL::DrawArray::operator new(sizeof(QelGL::DrawArray));
  if (!memory) {
    QelGL::PrintMessage(0, "CDrawContextQelGL::InitClass: no memory for the immediate draw array\n");
    return nullptr;
  }
  auto* array = ::new (memory) QelGL::DrawArray;
  bool bound = array->SetGeoPrim(&s_immediatePrim.prim);
  bound = bound && array->SetParamName("Parameters");
  bound = bound && array->SetVar("Coordinates", s_immediatePositions, sizeof(ImmediatePosition), -1);
  bound = bound && array->SetVar("Colours", s_immediateColours, sizeof(QelGL::Colour), -1);
  bound = bound && array->SetVar("Parameters", s_immediateParameters, 0, 1);
  bound = bound && array->SetVar("State", &state, 0, 1);
  bound = bound && array->SetVar("MVMatrix", QelGL::ViewPort::gpModelViewProjectionMatrix, 0, 1);
  if (bound) return array;
  QelGL::PrintMessage(0, "CDrawContextQelGL::InitClass: the immediate draw array could not be set up\n");
  delete array;
  return nullptr;
}

}  // namespace

void CDrawContextQelGL::InitClass() {
  if (s_bInitialised) return;
  s_bInitialised = true;
  static QelGL::GeoPrimState s_state;
  s_state.SetPrimitiveType(QelGL::PT_SPRITE);
  s_state.SetShading(QelGL::S_GOURAUD);
  s_state.SetTextureEnable(false);
  s_state.SetAlphaTestEnable(false);
  s_state.SetTransparencyMethod(QelGL::TM_OPAQUE);
  s_state.SetAlphaBlendMode(QelGL::ABM_OFF);
  s_state.SetDepthTestMethod(QelGL::DepthTestMethod(6));
  s_pSharedState = &s_state;
  s_pDrawArray = MakeImmediateDrawArray(s_state);
}

CDrawContext* CDrawContextQelGL::GetCurrentDrawContext() { return g_pDrawContext; }

void CDrawContextQelGL::ApplyShape() {
  CViewport& viewport = GetViewport();
  if (!viewport.m_shapeChanged && m_lastShapedViewport == &viewport) return;
  m_lastShapedViewport = &viewport;
  m_pViewPort->SetShape(viewport.m_left, viewport.m_top, viewport.m_right - viewport.m_left,
                        viewport.m_bottom - viewport.m_top, 0.0f, 1.0f);
  SetViewPortShear(*m_pViewPort, viewport.m_shearX, -viewport.m_shearY);
  viewport.m_shapeChanged = false;
}

void CDrawContextQelGL::ApplyProjection() {
  CCamera& camera = *GetCamera();
  if (!camera.m_projectionChanged) return;
  if (camera.m_perspective) {
    m_pViewPort->SetPerspective(std::fabs(camera.m_fovX * kRadiansToDegrees), camera.m_extentX / camera.m_extentY,
                                camera.m_near, camera.m_far);
    const CViewport& viewport = GetViewport();
    SetViewPortShearProjection(*m_pViewPort, viewport.m_shearX, viewport.m_shearY);
  } else {
    m_pViewPort->SetOrthographicScreenSpace(camera.m_near, camera.m_far);
  }
  camera.m_projectionChanged = false;
}

void CDrawContextQelGL::BeginDraw(bool clear) {
  if (!m_pViewPort) return;
  CMatrix view;
  CCamera& camera = *GetCamera();
  view.Multiply(camera.GetTMWorldToCamera(), camera.m_perspective ? CameraToEye() : ScreenToEye());
  m_pViewPort->SetViewMatrix(ToMatrix4(view));
  ApplyShape();
  ApplyProjection();
  m_pViewPort->BeginView();
  if (!clear) return;
  QelGL::GeoPrimState::gZWritesEnable = true;
  const CScreen& screen = GetScreen();
  if (!screen.GetClear()) {
    m_pViewPort->ClearViewPort(QelGL::kClearDepth);
    return;
  }
  // The colour clear shows the screen's clear colour (the level's background).
  const CColor& colour = screen.GetClearColor();
  m_pViewPort->SetBackgroundColour(QelGL::Colour{colour.r, colour.g, colour.b, colour.a});
  m_pViewPort->ClearViewPort(QelGL::kClearColour | QelGL::kClearDepth);
}

void CDrawContextQelGL::EndDraw() {
  if (m_pViewPort) m_pViewPort->EndView();
  BackBufferCopy::InvalidateCache();
}

void CDrawContextQelGL::ClearZBuffer() {
  if (m_pViewPort) m_pViewPort->ClearViewPort(QelGL::kClearDepth);
}

void CDrawContextQelGL::ClearAlphaBuffer(int alpha) {
  if (!m_pViewPort) return;
  const bool colourWrites = QelGL::GeoPrimState::gColourWritesEnable;
  const bool depthWrites = QelGL::GeoPrimState::gZWritesEnable;
  const QelGL::Colour background = m_pViewPort->GetBackgroundColour();
  QelGL::GeoPrimState::gColourWritesEnable = false;
  QelGL::GeoPrimState::gZWritesEnable = false;
  m_pViewPort->SetBackgroundColour(QelGL::Colour{0, 0, 0, static_cast<uint8_t>(alpha)});
  m_pViewPort->ClearViewPort(QelGL::kClearColour);
  m_pViewPort->SetBackgroundColour(background);
  QelGL::GeoPrimState::gColourWritesEnable = colourWrites;
  QelGL::GeoPrimState::gZWritesEnable = depthWrites;
}

bool CDrawContextQelGL::IsSphereInView(const CVector3& centre, float radius) {
  if (!m_pViewPort) return true;
  return m_pViewPort->IsSphereInView(COORD3{centre.x, centre.y, centre.z}, radius);
}
