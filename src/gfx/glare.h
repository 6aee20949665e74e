// Lens glare: a bright screen-aligned flare for a far-away light source in a fixed direction (a
// sun). The looks come from the level's "GlareType" resources; placed "GlareTrigger" level objects
// make the glares, at most 64 in a level. Whether the world hides the source is counted by the
// graphics processor with a visibility test of a small quad at the source, read two frames later
// so the processor never stalls.
#pragma once

#include <cstdint>
#include <memory>

#include "ai_script/bsobject.h"
#include "corelib/math_vector.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/rendernode.h"
#include "scene/scenenode.h"

class CCamera;
class CDrawContext;

// A glare type: its flare texture (top half the picture, bottom half the occlusion mask) and the
// values that size and fade it.
class CGlareResource : public QelGL::TAR {
  friend class CGlareManager;

 public:
  CGlareResource() = default;

  // Fixes the fade distances and angles, turns the angles into their cosines and takes the first
  // picture of the texture asset. Without a picture the type keeps no texture (debug print).
  void Init();
  bool HasTexture() const { return m_hasTexture; }

  // Distances (unless both are 0): a negative start is taken as its size; an end not beyond the
  // start becomes start + 1 (an end with a start of 0 stays).
  static void FixFadeDistances(float& start, float& end);
  // Angles in degrees (unless both are 0): an inner angle below 0 or from 90 on becomes 0, an
  // outer angle not beyond the inner one becomes inner + 30; both then become cosines.
  static void FixFadeAngles(float& inner, float& outer);

  int32_t m_resourceId = 0;
  int32_t m_typeId = 0;
  const void* m_textureSource = nullptr;  // the asset's data; null when the stream had none
  uint32_t m_textureAssetId = 0;
  float m_radius = 0.0f;
  float m_fadeStart = 0.0f;
  float m_fadeEnd = 0.0f;
  float m_innerAngle = 0.0f;  // degrees while loading, the cosine after Init
  float m_outerAngle = 0.0f;

 private:
  bool m_hasTexture = false;
};

class CGlare : public SceneNode, public CPseudoRenderNode {
 public:
  // Advanced once per drawn frame by the frame loop, before any view is drawn.
  static uint32_t sm_currentFrameId;

  // Program start: the manager, registered as the "GlareType" handler.
  static void InitClass();
  // Level load (after the stream): the types' fix-up, the pool and the drawer.
  static void Init();
  // Level restart: every glare goes; the types stay.
  static void Reset();
  // Level end: the glares, the pool, the drawer and the types go.
  static void Shutdown();
  // A glare of the type whose id is `resourceId`, added under the scene's root when asked. Null
  // when the type is not loaded or has no texture, or the pool is full.
  static CGlare* Create(int resourceId, bool addToScene);

  CGlare(int32_t id, CGlareResource& resource);
  ~CGlare() override;

  // The direction towards the source, as given (not normalised).
  void SetPosition(const CVector3& direction) override;
  bool IsVisible(CDrawContext& context) const override;
  CGlare* AsGlare() override { return this; }
  // Files the glare's command in the glare bin when the source is in the view.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& context) const override;

  // The source for a camera: 0.95 of its far distance along the direction.
  CVector3 GetSourcePosition(const CCamera& camera) const;
  int32_t GetId() const { return m_id; }
  const CVector3& GetDirection() const { return m_direction; }
  CGlareResource& GetResource() const { return *m_pResource; }

 private:
  int32_t m_id;
  CVector3 m_direction;
  CGlareResource* m_pResource;
};

class CGlareManager : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  static constexpr int kPoolSize = 64;
  static constexpr int kViewSlots = 4;
  // Three frames of 64 glares with four views each.
  static constexpr int kVisTestSlots = 3 * 256;

  // One pending flag per visibility slot.
  static uint8_t cVisTestOn[kVisTestSlots];
  // Glares made since the level started.
  static int iIDGenerator;

  // The "GlareType" resource fields.
  static constexpr uint32_t kFieldTexture = 0x81728B86;     // TextureName
  static constexpr uint32_t kFieldRadius = 0x3CD06B6C;      // Radius
  static constexpr uint32_t kFieldFadeStart = 0xEF5BE371;   // FadeDistStart
  static constexpr uint32_t kFieldFadeEnd = 0xF0BB7D16;     // FadeDistEnd
  static constexpr uint32_t kFieldInnerAngle = 0x023001B2;  // FadeAngleStart
  static constexpr uint32_t kFieldOuterAngle = 0x47AC0671;  // FadeAngleEnd

  CGlareManager() = default;
  ~CGlareManager() override;
  CGlareManager(const CGlareManager&) = delete;
  CGlareManager& operator=(const CGlareManager&) = delete;

  // A table of as many types as the stream announces; a table from an earlier stream goes, and
  // any glare still made from it with it.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // Clears the next type of the table; a resource beyond the announced count is skipped
  // (false, debug print).
  bool BeginResource(const Id& type, int id) override;
  // Unknown fields are ignored.
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;

  void Init();
  void Reset();
  void Shutdown();
  bool IsInitialised() const { return m_initialised; }

  // Null when the type is not loaded or has no texture, the pool is empty or Init has not run.
  // The glare's id is its pool slot.
  CGlare* Create(int resourceId);
  // Null when no type has the id.
  CGlareResource* FindResource(int resourceId);
  static const void* FindAsset(const Field& field, int& size);
  static void ResetResource(CGlareResource* resource);

  int GetNumResources() const { return m_count; }
  // Null outside the table.
  CGlareResource* GetResource(int i) { return i >= 0 && i < m_count ? &m_resources[i] : nullptr; }
  int GetNumInUse() const { return m_inUseCount; }
  // The live glare of a pool slot (its id); null for a free slot or one outside the pool.
  CGlare* GetGlareInSlot(int slot);
  // Null before Init.
  QelGL::DrawTexturedShared* GetDrawer() const { return m_drawer.get(); }

  // The draw command of the glare bin: the first data word is the glare.
  static void ExecuteDraw(CDrawContext& context, void** data);
  // The occlusion test of this frame and the flare of the result of two frames ago.
  void DoGCFlare(CDrawContext& context, CGlare* glare, float screenX, float screenY, float screenZ, float size,
                 float clampedSize, QelGL::Colour colour);

  // The visibility slot (and test token) of a glare id in a view in a frame.
  static int VisibilitySlot(uint32_t frame, int id, int view);
  // The view a context draws, as the slot number's view index: its player, 0 to 3.
  static int ViewIndex(const CDrawContext& context);

 private:
  struct PoolSlot {
    alignas(CGlare) unsigned char storage[sizeof(CGlare)];
    PoolSlot* link;
    CGlare* Glare() { return reinterpret_cast<CGlare*>(storage); }
  };

  void AllocatePool();
  void DestroyGlares();
  void FreeTable();
  void SetUpDrawer();
  void SubmitOcclusionTest(const CCamera& camera, const CGlare& glare, QelGL::Colour colour, int slot);
  void DrawFlareOnScreen(CDrawContext& context, const CGlare& glare, float x, float y, float z, float alpha);

  bool m_initialised = false;
  std::unique_ptr<CGlareResource[]> m_resources;
  int m_count = 0;
  int m_loadIndex = 0;
  std::unique_ptr<PoolSlot[]> m_pool;
  PoolSlot* m_free = nullptr;
  PoolSlot* m_inUse = nullptr;
  int m_inUseCount = 0;
  std::unique_ptr<QelGL::DrawTexturedShared> m_drawer;
};

extern CGlareManager* g_pGlareManager;

// The creation callback of the "GlareTrigger" level-object class: a glare of the type the object
// names, towards the object as seen from the world origin. Always true.
bool GlareCreator(BSObject* object, uint32_t classCrc, BSObjectCallbackMsg msg, void* data);
inline constexpr uint32_t kGlareTriggerClassCrc = 0x55215F92;   // "GlareTrigger"
inline constexpr uint32_t kGlareTypeNameProperty = 0xC1252AED;  // the glare type's file name
