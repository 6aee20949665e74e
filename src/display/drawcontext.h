#pragma once
// A draw context: the drawing state of one view. It binds a camera and a viewport with the
// matrices derived from them, draws into a graphics-library viewport, and keeps 38 render bins
// of deferred draw commands that producers file during the scene's draw walk and that run in bin
// order, each bin in key order, bracketed by optional per-bin callbacks.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_plane.h"
#include "corelib/math_vector.h"
#include "display/viewport.h"

class CCamera;
class CFog;
class CScreen;
class SceneNode;

namespace QelGL {
class TAR;
}

// The render bins, run in rising order; the number is the draw order.
enum ERenderBins : int32_t {
  RENDERBIN_SKY_OPAQUE = 0,
  RENDERBIN_SKY_TRANSLUCENT = 1,
  RENDERBIN_SKY_ZCLEAR = 2,  // depth clear after the sky
  RENDERBIN_WORLD_FIRST_MODEL = 3,
  RENDERBIN_OPAQUE_FULL_FADE = 4,
  RENDERBIN_OPAQUE = 5,  // a render node's default first bin
  RENDERBIN_PARTICLES_TYPE9 = 6,
  RENDERBIN_DECALS = 7,
  RENDERBIN_STRIPS = 8,
  RENDERBIN_WORLD_OTHER_MODELS = 9,
  RENDERBIN_10 = 10,
  RENDERBIN_PROJECTOR_SETUP = 11,
  RENDERBIN_PROJECTORS = 12,
  RENDERBIN_13 = 13,
  RENDERBIN_14 = 14,
  RENDERBIN_TRANSLUCENT = 15,  // a render node's default second bin
  RENDERBIN_OPAQUE_FADING = 16,
  RENDERBIN_PARTICLES_ORDER2 = 17,
  RENDERBIN_TRANSLUCENT_SORTED = 18,
  RENDERBIN_19 = 19,
  RENDERBIN_20 = 20,
  RENDERBIN_PARTICLES_TYPE3 = 21,
  RENDERBIN_22 = 22,
  RENDERBIN_REFRACTION = 23,
  RENDERBIN_24 = 24,
  RENDERBIN_GLARE = 25,
  RENDERBIN_PARTICLES_ORDER1 = 26,
  RENDERBIN_BLOOM_PREPARE = 27,
  RENDERBIN_SKY_GLOW = 28,
  RENDERBIN_GLOW = 29,
  RENDERBIN_PARTICLES_TYPE7 = 30,
  RENDERBIN_PARTICLES_TYPE8 = 31,
  RENDERBIN_POSTFILTER_BEFORE_WEAPON = 32,
  RENDERBIN_WEAPON_ZCLEAR = 33,  // second depth clear: the first-person weapon draws over the world
  RENDERBIN_PLAYER_WEAPON = 34,
  RENDERBIN_PLAYER_WEAPON_CARD = 35,
  RENDERBIN_POSTFILTER_AFTER_WEAPON = 36,
  RENDERBIN_37 = 37,
  NUM_RENDER_BINS = 38
};

class CDrawContext {
 public:
  static constexpr int kNumRenderBins = NUM_RENDER_BINS;
  // Commands one view may file; the pool is reused from the start in every view.
  static constexpr int kMaxCommands = 512;
  static constexpr int kNumFrustumPlanes = 6;
  static constexpr int kNumShadowTextures = 5;

  // 1 selects bin 0 alone; every other value all 38 bins. The scene uses 0.
  enum ECommandType : int32_t { COMMANDS_ALL_BINS = 0, COMMANDS_FIRST_BIN = 1 };

  // A command's work: `data` points at the command's four data words.
  using ExecuteFunc = void (*)(CDrawContext& context, void** data);

  // One deferred draw command.
  struct DrawCommandElement {
    CMatrix m_matrix;  // the matrix the callback needs, normally the drawn object's world matrix
    float m_sortKey;
    float m_sortKey2;
    void* m_data[4];
    ExecuteFunc m_execute;
    DrawCommandElement* m_next;  // next command of the same bin
  };

  using BinCallback = void (*)(void* arg);
  // Run around a bin that holds commands; either may be null.
  struct RenderBinCallbacks {
    BinCallback m_init;
    BinCallback m_cleanup;
    void* m_initArg;
    void* m_cleanupArg;
  };

  // A caster slot's shadow texture, owned.
  struct CShadowDC {
    CShadowDC() = default;
    ~CShadowDC();
    CShadowDC(const CShadowDC&) = delete;
    CShadowDC& operator=(const CShadowDC&) = delete;
    QelGL::TAR* m_texture = nullptr;
  };

  // Binds the camera, the viewport and the screen and allocates the command pool.
  CDrawContext(const CCamera& camera, const CViewport& viewport, const CScreen& screen);
  virtual ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  // Starts a view: view and projection to the library, the viewport's shape when it changed,
  // and a clear of depth (and colour when the screen clears) when asked.
  virtual void BeginDraw(bool clear) = 0;
  virtual void EndDraw() = 0;
  virtual void ClearZBuffer() = 0;
  // Sets the alpha of the view's frame-buffer pixels, leaving colour and depth alone.
  virtual void ClearAlphaBuffer(int alpha) = 0;
  virtual bool IsSphereInView(const CVector3& centre, float radius) = 0;

  // Binds the camera: its world-to-camera and camera-to-clip matrices, the world-to-clip product,
  // and, for the visibility tests, its view matrix and the first six planes of its world frustum.
  void SetCamera(CCamera& camera);
  // Binds the viewport: its clip-to-view matrix with the screen's view-to-screen one.
  void SetViewport(CViewport& viewport);
  CCamera* GetCamera() const { return m_camera; }
  const CViewport& GetViewport() const { return *m_viewport; }
  CViewport& GetViewport() { return *m_viewport; }
  const CScreen& GetScreen() const { return *m_screen; }
  // The player whose view this is, from the bound viewport's slot.
  int GetPlayerIndex() const { return m_viewport->GetPlayerIndex(); }

  const CMatrix& GetTMWorldToClip() const { return m_worldToClip; }
  const CMatrix& GetTMClipToScreen() const { return m_clipToScreen; }
  const CMatrix& GetTMWorldToScreen() const { return m_worldToScreen; }
  // Viewport pixels in x and y and the clip depth in z of a world point.
  void ProjectPoint(const CVector3& world, CVector3& out) const;

  // Camera data the visibility tests read. Matrices apply to row vectors: view takes world
  // points into view space, projection view space into clip space. Frustum planes have
  // normals pointing out of the frustum; a point's signed distance is n.p - d. A bound camera
  // sets them; a test may set them directly.
  void SetViewMatrix(const CMatrix& view) { m_viewMatrix = view; }
  void SetProjectionMatrix(const CMatrix& projection) { m_projectionMatrix = projection; }
  void SetFrustumPlanes(const CPlane (&planes)[kNumFrustumPlanes]);
  const CMatrix& GetViewMatrix() const { return m_viewMatrix; }
  const CMatrix& GetProjectionMatrix() const { return m_projectionMatrix; }
  // Planes in the order near, far, left, right, top, bottom; an index outside 0..5 gives plane 0.
  const CPlane& GetFrustumPlane(int index) const;

  // The next empty command of the pool (keys, data words and link cleared), or null when the
  // view has used all kMaxCommands.
  DrawCommandElement* AllocateEmptyDrawCommand();
  // Files the command by its keys: each bin runs in descending m_sortKey, then descending
  // m_sortKey2; among equal keys the command filed last runs first. Null is ignored; a bin
  // outside 0..37 is refused with a debug print.
  void AddPreAllocatedCommand(int bin, DrawCommandElement* command);
  // Empties the bins of the type. Emptying all bins also gives the whole pool back.
  void InitCommands(ECommandType type);
  // Runs the bins of the type in rising order. A bin holding commands calls its init
  // callback, each command in list order, then its cleanup callback; an empty bin calls
  // nothing.
  void ExecCommands(ECommandType type);
  // The command being run (null outside ExecCommands).
  DrawCommandElement* GetCurrentCommand() const { return m_currentCommand; }
  int GetNumCommands(int bin) const;
  // The bin's first command (the rest follow m_next); null for an empty bin or one outside 0..37.
  const DrawCommandElement* GetFirstCommand(int bin) const { return IsValidBin(bin) ? m_bins[bin].m_first : nullptr; }
  int GetNumAllocatedCommands() const { return m_commandCount; }

  // The bin's callback record; a bin outside 0..37 is refused with a debug print.
  void SetBinCallbacks(int bin, BinCallback init, BinCallback cleanup, void* initArg, void* cleanupArg);
  // A zero record for a bin outside 0..37.
  RenderBinCallbacks GetBinCallbacks(int bin) const;

  // The scene's lists of lights and projectors visible in this view (array and count, owned by
  // the scene); null until the scene's draw sets them.
  void SetActiveLights(SceneNode* const* lights, const int* count) {
    m_activeLights = lights;
    m_activeLightCount = count;
  }
  void SetActiveProjectors(SceneNode* const* projectors, const int* count) {
    m_activeProjectors = projectors;
    m_activeProjectorCount = count;
  }
  int GetNumActiveLights() const { return m_activeLightCount ? *m_activeLightCount : 0; }
  int GetNumActiveProjectors() const { return m_activeProjectorCount ? *m_activeProjectorCount : 0; }
  // Null outside the list.
  SceneNode* GetActiveLight(int index) const;
  SceneNode* GetActiveProjector(int index) const;
  SceneNode* const* GetActiveLightList() const { return m_activeLights; }
  SceneNode* const* GetActiveProjectorList() const { return m_activeProjectors; }

  void SetFog(CFog* fog) { m_fog = fog; }
  CFog* GetFog() const { return m_fog; }

  // Bit i: the last tested sphere reaches beyond frustum plane i (box tests clear them all).
  void SetClipFlags(uint32_t flags) { m_clipFlags = flags; }
  uint32_t GetClipFlags() const { return m_clipFlags; }
  // Screen-space rectangle of the last tested sphere's projection.
  void SetProjectedRect(float minX, float minY, float maxX, float maxY);
  void GetProjectedRect(float& minX, float& minY, float& maxX, float& maxY) const;

  // The shadow texture of a caster slot; null for an empty slot or one outside 0..4.
  QelGL::TAR* GetShadowTexture(int slot) const;
  // The slot takes the texture over, releasing the one it held.
  void SetShadowTexture(int slot, QelGL::TAR* texture);

 protected:
  CViewport* m_lastShapedViewport = nullptr;

 private:
  struct SBin {
    DrawCommandElement* m_first;
    int m_count;
  };

  static bool IsValidBin(int bin) { return bin >= 0 && bin < kNumRenderBins; }
  void UpdateWorldToScreen();

  CMatrix m_worldToClip;
  CMatrix m_clipToScreen;
  CMatrix m_worldToScreen;
  DrawCommandElement* m_currentCommand = nullptr;
  const CMatrix* m_pWorldToCamera = nullptr;
  const CMatrix* m_pCameraToClip = nullptr;
  const CMatrix* m_pClipToView = nullptr;
  const CMatrix* m_pViewToScreen = nullptr;
  CCamera* m_camera = nullptr;
  CFog* m_fog = nullptr;
  SceneNode* const* m_activeLights = nullptr;
  const int* m_activeLightCount = nullptr;
  SceneNode* const* m_activeProjectors = nullptr;
  const int* m_activeProjectorCount = nullptr;
  CViewport* m_viewport = nullptr;
  const CScreen* m_screen;
  DrawCommandElement* m_commandPool;
  int m_commandCount = 0;
  SBin m_bins[kNumRenderBins] = {};
  RenderBinCallbacks m_binCallbacks[kNumRenderBins] = {};
  CShadowDC m_shadowSlots[kNumShadowTextures];

  // For the visibility tests.
  CMatrix m_viewMatrix;
  CMatrix m_projectionMatrix;
  CPlane m_frustumPlanes[kNumFrustumPlanes];
  uint32_t m_clipFlags = 0;
  float m_projMinX = 0.0f;
  float m_projMinY = 0.0f;
  float m_projMaxX = 0.0f;
  float m_projMaxY = 0.0f;
};
