// Holds only what start-up, the frame loop, the scene's draw, the volumes and the sky box need
// so far: the 38 render bins of deferred draw commands, the bin callbacks, the camera data the
// visibility tests read, the per-view fields the scene and the volumes write, the shadow
// textures of the caster slots and the view's player index. Nothing is
// rasterised yet: a command is a function and its data, run when its bin runs.
#pragma once

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_plane.h"
#include "corelib/math_vector.h"
#include "display/viewport.h"

class CCamera;
class CFog;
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

  CDrawContext();
  virtual ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  // Begins filing draw commands; the flag says whether the context is a 3D one.
  virtual void Begin(int flag);
  virtual void End();
  // Clears the depth buffer of the view (counted until the graphics layer draws).
  virtual void ClearZBuffer();
  // True when the sphere is at least partly inside the six frustum planes.
  virtual bool IsSphereInView(const CVector3& centre, float radius) const;

  // Binds the camera and takes its view: the view matrix is the inverse of its world matrix and
  // the frustum planes are its world frustum's first six (set up before the camera is bound).
  void SetCamera(CCamera* camera);
  void SetViewport(const CViewport& viewport) { m_viewport = viewport; }
  CCamera* GetCamera() const { return m_pCamera; }
  const CViewport& GetViewport() const { return m_viewport; }

  // Camera data the visibility tests read. Matrices apply to row vectors: view takes world
  // points into view space, projection view space into clip space. Frustum planes have
  // normals pointing out of the frustum; a point's signed distance is n.p - d. Until they are
  // set the matrices are identities and the planes zero, so everything counts as in view.
  void SetViewMatrix(const CMatrix& view) { m_viewMatrix = view; }
  void SetProjectionMatrix(const CMatrix& projection) { m_projectionMatrix = projection; }
  void SetFrustumPlanes(const CPlane (&planes)[kNumFrustumPlanes]);
  const CMatrix& GetViewMatrix() const { return m_viewMatrix; }
  const CMatrix& GetProjectionMatrix() const { return m_projectionMatrix; }
  // Planes in the order near, far, left, right, top, bottom; an index outside 0..5 gives plane 0.
  const CPlane& GetFrustumPlane(int index) const;

  // The next empty command of the pool (keys, data words and link cleared), or null with a
  // debug print when the view has used all kMaxCommands.
  DrawCommandElement* AllocateEmptyDrawCommand();
  // Files the command at the end of the bin. Null is ignored; a bin outside 0..37 is refused
  // with a debug print.
  void AddPreAllocatedCommand(int bin, DrawCommandElement* command);
  // Empties the bins of the type. Emptying all bins also gives the whole pool back.
  void InitCommands(ECommandType type);
  // Runs the bins of the type in rising order. A bin holding commands calls its init
  // callback, each command in filing order, then its cleanup callback; an empty bin calls
  // nothing.
  void ExecCommands(ECommandType type);
  // The command being run (null outside ExecCommands).
  DrawCommandElement* GetCurrentCommand() const { return m_pCurrentCommand; }
  int GetNumCommands(int bin) const;
  // The bin's first command (the rest follow m_next); null for an empty bin or one outside 0..37.
  const DrawCommandElement* GetFirstCommand(int bin) const { return IsValidBin(bin) ? m_bins[bin].m_pFirst : nullptr; }
  int GetNumAllocatedCommands() const { return m_nCommandsUsed; }

  // The bin's callback record; a bin outside 0..37 is refused with a debug print.
  void SetBinCallbacks(int bin, BinCallback init, BinCallback cleanup, void* initArg, void* cleanupArg);
  // A zero record for a bin outside 0..37.
  RenderBinCallbacks GetBinCallbacks(int bin) const;

  // The scene's lists of lights and projectors visible in this view (array and count, owned by
  // the scene); null until the scene's draw sets them.
  void SetActiveLights(SceneNode* const* lights, const int* count) {
    m_ppActiveLights = lights;
    m_pnActiveLights = count;
  }
  void SetActiveProjectors(SceneNode* const* projectors, const int* count) {
    m_ppActiveProjectors = projectors;
    m_pnActiveProjectors = count;
  }
  int GetNumActiveLights() const { return m_pnActiveLights ? *m_pnActiveLights : 0; }
  int GetNumActiveProjectors() const { return m_pnActiveProjectors ? *m_pnActiveProjectors : 0; }
  // Null outside the list.
  SceneNode* GetActiveLight(int index) const;
  SceneNode* GetActiveProjector(int index) const;
  SceneNode* const* GetActiveLightList() const { return m_ppActiveLights; }
  SceneNode* const* GetActiveProjectorList() const { return m_ppActiveProjectors; }

  void SetFog(CFog* fog) { m_pFog = fog; }
  CFog* GetFog() const { return m_pFog; }

  // Bit i: the last tested sphere reaches beyond frustum plane i (box tests clear them all).
  void SetClipFlags(uint32_t flags) { m_uClipFlags = flags; }
  uint32_t GetClipFlags() const { return m_uClipFlags; }
  // Screen-space rectangle of the last tested sphere's projection.
  void SetProjectedRect(float minX, float minY, float maxX, float maxY);
  void GetProjectedRect(float& minX, float& minY, float& maxX, float& maxY) const;

  int GetNumZBufferClears() const { return m_nZBufferClears; }

  static constexpr int kNumShadowTextures = 5;
  // The shadow texture of a caster slot; null for an empty slot or one outside 0..4.
  QelGL::TAR* GetShadowTexture(int slot) const;
  void SetShadowTexture(int slot, QelGL::TAR* texture);
  // The player whose view this context draws.
  int GetPlayerIndex() const { return m_iPlayerIndex; }
  void SetPlayerIndex(int player) { m_iPlayerIndex = player; }

 private:
  struct SBin {
    DrawCommandElement* m_pFirst;
    DrawCommandElement* m_pLast;
    int m_nCount;
  };

  static bool IsValidBin(int bin) { return bin >= 0 && bin < kNumRenderBins; }
  void EmptyBin(int bin);

  CCamera* m_pCamera = nullptr;
  CViewport m_viewport;
  CMatrix m_viewMatrix;
  CMatrix m_projectionMatrix;
  CPlane m_frustumPlanes[kNumFrustumPlanes];
  CFog* m_pFog = nullptr;
  SceneNode* const* m_ppActiveLights = nullptr;
  const int* m_pnActiveLights = nullptr;
  SceneNode* const* m_ppActiveProjectors = nullptr;
  const int* m_pnActiveProjectors = nullptr;
  uint32_t m_uClipFlags = 0;
  float m_projMinX = 0.0f;
  float m_projMinY = 0.0f;
  float m_projMaxX = 0.0f;
  float m_projMaxY = 0.0f;
  DrawCommandElement* m_pCurrentCommand = nullptr;
  DrawCommandElement* m_pCommandPool;
  int m_nCommandsUsed = 0;
  SBin m_bins[kNumRenderBins] = {};
  RenderBinCallbacks m_binCallbacks[kNumRenderBins] = {};
  int m_nZBufferClears = 0;
  QelGL::TAR* m_apShadowTextures[kNumShadowTextures] = {};
  int m_iPlayerIndex = 0;
};
