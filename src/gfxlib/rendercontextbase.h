// The head every render context shares: its companions, its kind and its list of viewports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QelGL {
class RenderContextBase;
class ViewPort;
class Device;
}  // namespace QelGL

namespace QelGLInternal {
class ViewPortPrivate;

class RenderContextPrivateBase {
 public:
  explicit RenderContextPrivateBase(QelGL::RenderContextBase* owner) : m_owner(owner) {}
  virtual ~RenderContextPrivateBase() = default;

  void SetCurrentViewPort(QelGL::ViewPort* viewPort) { m_currentViewPort = viewPort; }

 private:
  friend class QelGL::RenderContextBase;
  friend class DevicePrivate;
  friend class QelGL::Device;

  QelGL::RenderContextBase* m_next = nullptr;  // link of the device's context list
  QelGL::RenderContextBase* m_owner;
  QelGL::ViewPort* m_currentViewPort = nullptr;
  QelGL::ViewPort* m_viewPortList = nullptr;  // newest first
};

}  // namespace QelGLInternal

namespace QelGL {

enum DerivedContextType : int32_t {
  kScreenContext = 0,
  kTextureContext = 1,
};

// Passed to the graphics processor as its fog type (2 linear, 4 exponential, 5 exponential
// squared).
enum FogTableMode : int32_t {
  kFogTableNone = 0,
};

// Replaces the alpha writes of every render state; -1 leaves them to the states.
enum AlphaWritesOverride : int32_t {
  kAlphaWritesNotOverridden = -1,
};

struct Colour {
  uint8_t r, g, b, a;
};

// Settings every kind of context carries: fog, colour writes, visibility tests and the texture
// overrides.
class RenderContextExtensionBase {
 public:
  explicit RenderContextExtensionBase(RenderContextBase* owner) : m_owner(owner) {}
  virtual ~RenderContextExtensionBase() = default;

  RenderContextBase* GetOwner() const { return m_owner; }

  // Each fog setter stores and enacts; without a current viewport the next BeginView applies it.
  void SetFogEnable(bool enable);
  void GetFogEnable(bool& enable) const { enable = m_fogEnable != 0; }
  void SetFogTableMode(FogTableMode mode);
  void SetFogStart(float start);
  void GetFogStart(float& start) const { start = m_fogStart; }
  void SetFogEnd(float end);
  void GetFogEnd(float& end) const { end = m_fogEnd; }
  void SetFogColour(Colour colour);
  void GetFogColour(Colour& colour) const { colour = m_fogColour; }
  void SetFogRangeAdjustEnable(bool enable);
  void EnactFogSettings() const;

  // Library-wide: every render state sent from now on writes colour or not.
  static void SetColourWritesEnable(bool enable);
  static void GetColourWritesEnable(bool& enable);

  // Visibility tests: the graphics processor counts the pixels drawn between Start and Stop;
  // the counts come back into the slot (0 to kVisibilitySlots - 1) when its token passes.
  static constexpr int kVisibilitySlots = 4096;
  static void StartVisibilityTest();
  // False, sending nothing, when no test is open or the slot is out of range.
  static bool StopVisibilityTest(int slot);
  // False with both counts 0 while the slot's result is pending, never made or out of range.
  static bool GetVisibilityTestResult(int slot, uint16_t& passed, uint16_t& submitted);
  static bool gVisibilityTestStarted;

  // The frame buffer keeps alpha (and is dithered by each context's flag); nothing sets it.
  static bool gEnableDestinationAlpha;

  // Nothing in the library writes it: it keeps -1 unless a host tool changes it.
  static AlphaWritesOverride gOverrideAlphaWrites;
  static bool GetAlphaWritesOverride(AlphaWritesOverride& value) {
    value = gOverrideAlphaWrites;
    return true;
  }

  // Texture overrides: -1 (0.0 for the bias) leaves each texture's own setting. Nothing in the
  // library writes them; the texture set-up reads them through the getters.
  using FilterModeOverride = int32_t;
  using MipMapModeOverride = int32_t;
  using AnisotropyOverride = int32_t;  // 0 one sample, 1 two, 2 or more four
  static float gOverrideMipmapLODBias;
  static FilterModeOverride gOverrideFilterMode;
  static MipMapModeOverride gOverrideMipMapMode;
  static AnisotropyOverride gOverrideMaxAniso;
  static bool GetMipmapLODBiasOverride(float& bias) { return bias = gOverrideMipmapLODBias, true; }
  static bool GetFilterModeOverride(FilterModeOverride& mode) { return mode = gOverrideFilterMode, true; }
  static bool GetMipMapModeOverride(MipMapModeOverride& mode) { return mode = gOverrideMipMapMode, true; }
  static bool GetMaxAnisotropyOverride(AnisotropyOverride& aniso) { return aniso = gOverrideMaxAniso, true; }

 protected:
  friend class QelGLInternal::ViewPortPrivate;

  int32_t m_fogEnable = 0;
  float m_fogStart = 0.0f;
  float m_fogEnd = 0.0f;
  FogTableMode m_fogTableMode = kFogTableNone;
  Colour m_fogColour = {0, 0, 0, 0};
  int32_t m_fogRangeAdjustEnable = 1;
  RenderContextBase* m_owner;
};

class RenderContextBase {
 public:
  RenderContextBase(DerivedContextType type, RenderContextExtensionBase& extension,
                    QelGLInternal::RenderContextPrivateBase& privatePart)
      : m_extension(&extension), m_derivedType(type), m_private(&privatePart) {}
  virtual ~RenderContextBase() = default;

  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual void GetSize(float& width, float& height) const = 0;

  // Pushed on this context's list, not made current; freed with the context at the latest.
  ViewPort* NewViewPort();
  // A viewport not on this context's list is left alone (reported).
  void DeleteViewPort(ViewPort* viewPort);
  ViewPort* GetCurrentViewPort() const { return m_private->m_currentViewPort; }

  // The companions live inside the derived context, so its destructor calls this last, once
  // it has released its own resources.
  void DeleteAllViewPorts();

  DerivedContextType GetDerivedType() const { return m_derivedType; }
  RenderContextExtensionBase* GetExtension() const { return m_extension; }
  QelGLInternal::RenderContextPrivateBase* GetPrivate() const { return m_private; }

  // Contexts live in memory from the library's allocation hooks; a delete passes the exact size.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

 private:
  RenderContextExtensionBase* m_extension;
  DerivedContextType m_derivedType;
  QelGLInternal::RenderContextPrivateBase* m_private;
};

}  // namespace QelGL
