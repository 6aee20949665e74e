// A viewport: a rectangle of a render context with its depth range, projection, view matrix and
// background colour. Drawing happens between BeginView and EndView; viewports nest, the one
// begun last suspending the one before it until it ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/coords.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/transform.h"
#include "platform/gx/gx.h"

namespace QelGL {

class ViewPort;

enum ClearFlags : uint32_t {
  kClearColour = 1,
  kClearDepth = 2,
};

enum ProjectionType : int32_t {
  kPerspective = 0,
  kOrthographic = 1,
};

class ViewPortExtension {
 public:
  explicit ViewPortExtension(ViewPort* viewPort) : m_viewPort(viewPort) {}

  // Screen x, y and depth of each point as the graphics processor would place it with the
  // viewport's view matrix and the processor's current projection and viewport. Begins the
  // viewport for the call when it is not active.
  void TransformProject(int count, const COORD3* in, COORD3* out);

  // The first viewport begun in the frame; the screen context's BeginFrame clears it.
  static ViewPort* gpFirstViewPort;

 private:
  ViewPort* m_viewPort;
};

}  // namespace QelGL

namespace QelGLInternal {

struct FrustumPlane {
  float tangent;
  float cosine;
};

class ViewPortPrivate {
 public:
  ViewPortPrivate(QelGL::RenderContextBase* context, QelGL::ViewPort* viewPort);

  void ReBegin();
  // Loads the context's fog into the graphics processor for this viewport's depth range.
  void EnactFogSettings();

  // The colour the display copy clears the frame buffer to, as r g b a bytes from the top.
  static uint32_t gScreenColour;
  // What gScreenColour holds while the copy's clear colour is not known to be any background.
  static constexpr uint32_t kUnknownScreenColour = 0x12345678;

  QelGL::RenderContextBase* renderContext;
  int32_t projectionType = QelGL::kOrthographic;
  QelGL::Colour backgroundColour = {0, 0, 0, 0};
  QelGL::Transform projection;  // the transpose of gxProjection
  QelGL::Transform viewMatrix;
  QelGL::Transform viewProjection;
  float x = -1.0f, y = -1.0f, width = -1.0f, height = -1.0f;
  float depthNear = -1.0f, depthFar = -1.0f;
  float fieldOfView = -1.0f, aspect = -1.0f, nearDistance = -1.0f, farDistance = -1.0f;
  FrustumPlane leftPlane = {0.0f, 1.0f}, rightPlane = {0.0f, 1.0f}, topPlane = {0.0f, 1.0f}, bottomPlane = {0.0f, 1.0f};
  float visibleLeft = 1.0f, visibleRight = 1.0f, visibleTop = 1.0f, visibleBottom = 1.0f;
  int32_t scissorX = 0, scissorY = 0;
  uint32_t scissorWidth = 0, scissorHeight = 0;
  Mtx44 gxProjection;
  bool active = false;
  bool coversFrameBuffer = false;
  float shear[2] = {0.0f, 0.0f};  // the game's; the library does not read them
  QelGL::ViewPort* viewPort;
};

}  // namespace QelGLInternal

namespace QelGL {

class ViewPort {
 public:
  explicit ViewPort(RenderContextBase* context);
  ~ViewPort() = default;

  RenderContextBase* GetContext() const { return m_private.renderContext; }

  void SetShape(float x, float y, float width, float height, float depthNear, float depthFar);
  void GetShape(float& x, float& y, float& width, float& height, float& depthNear, float& depthFar) const;
  // Horizontal field of view in degrees; aspect scales the vertical axis. Near equal to far
  // keeps the previous projection (reported).
  void SetPerspective(float fieldOfView, float aspect, float nearDistance, float farDistance);
  // x from 0 to the width and y from 0 at the top to the height, from the rectangle's corner.
  void SetOrthographicScreenSpace(float nearDistance, float farDistance);
  int32_t GetProjectionType() const { return m_private.projectionType; }

  void SetViewMatrix(const MATRIX4& matrix);
  const MATRIX4* GetViewMatrix() const { return &m_private.viewMatrix; }

  void BeginView();
  void EndView();
  void ClearViewPort(uint32_t flags);
  // False when the sphere is wholly outside the frustum of the view begun last.
  bool IsSphereInView(const COORD3& centre, float radius) const;

  void SetBackgroundColour(Colour colour) { m_private.backgroundColour = colour; }
  Colour GetBackgroundColour() const { return m_private.backgroundColour; }
  void SetEnableModelSphereCull(int enable) { m_modelSphereCull = enable; }
  int GetEnableModelSphereCull() const { return m_modelSphereCull; }
  // The guard band is fixed on this platform.
  void SetGuardBandScale(float) {}

  ViewPortExtension& GetExtension() { return m_extension; }
  // Both projection copies live here, so the renderer can add off-axis terms to each.
  QelGLInternal::ViewPortPrivate& GetPrivate() { return m_private; }
  const QelGLInternal::ViewPortPrivate& GetPrivate() const { return m_private; }
  // The viewport resumed at EndView, kNoPreviousView when none was active, 0 when not begun.
  ViewPort* GetPrevious() const { return m_previous; }
  bool IsActive() const { return m_private.active; }

  // Viewports live in memory from the library's allocation hooks; a delete passes the exact size.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

  // Where model files and render methods find the current matrices.
  static float (*gpProjectionMatrix)[4];
  static float (*gpViewProjectionMatrix)[4];
  static float (*gpModelViewProjectionMatrix)[4];

  ViewPort* next = nullptr;  // link of the context's viewport list

 private:
  friend class QelGLInternal::ViewPortPrivate;

  void LoadProjection() const;
  void LoadViewportAndScissor() const;
  void ComputeFrustumPlanes();

  ViewPortExtension m_extension;
  ViewPort* m_previous = nullptr;
  int m_modelSphereCull = 0;
  QelGLInternal::ViewPortPrivate m_private;
};

// The marker `previous` holds while a viewport is begun with no other one active.
inline ViewPort* const kNoPreviousView = reinterpret_cast<ViewPort*>(1);

}  // namespace QelGL
