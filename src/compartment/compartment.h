#pragma once
// A loaded piece of the static world: its image (models, partition tree, shapes) read in
// place, and optionally its collision mesh as a fixed body of the physics world. There is one
// shared compartment (from the level's resource stream), one base compartment and up to 25
// detail compartments (streamed by the world object).

#include <cstdint>
#include <vector>

#include "compartment/cptimage.h"
#include "display/frustum.h"
#include "gfx/animshape.h"
#include "gfx/materialanim.h"
#include "gfxlib/model.h"
#include "scene/scenenode.h"

class CRtcFile;
class CScreen;
class CWorldRenderNode;
class hkRigidBody;
struct CompartmentLight;
namespace Dornal {
class QelGLLoader;
}
namespace GCRenderUtil {
class CTextureBuffer;
}

class CCompartment : public SceneNode {
 public:
  CCompartment();
  ~CCompartment() override;

  // The models of one instance definition and the loaders that keep them.
  class CInstanceModel {
   public:
    void ReserveModelSpace(int n);
    // Drops every loader reference (a loader goes with its last one).
    void DeleteLoaders();
    std::vector<QelGL::Model*> m_models;
    std::vector<Dornal::QelGLLoader*> m_loaders;
  };

  // Once at program start: the graphics variables, the fade texture, the occluder handler.
  static void InitClass(CScreen* screen);
  // The 16 x 4 fade texture, null before InitClass.
  static GCRenderUtil::CTextureBuffer* g_FadeTexture;
  // Empties the occluder handler at level shutdown.
  static void Shutdown();
  // Kept as entry points of the frame and projector passes; this renderer has no depth primers
  // to reset, enable or disable, so they do nothing.
  static void GlobalReset() {}
  static void EnableOrDisablePrimers() {}
  static void ForceDisablePrimers(int /*disable*/) {}

  // The shared compartment, loaded from the level data.
  static void LoadShared();
  static void UnLoadShared();
  static CCompartment& GetShared();
  static void ReInitSharedRenderNode();
  static void ReleaseSharedRenderNode();

  void Init(int x, int y, int id);
  // Reads the image in place over the first `size` bytes of the buffer and sets it up: render
  // node, models (their relocation tables from the render file, which may be null), geometry
  // extensions, shapes, instances, texture and material animations. False (nothing kept) when
  // the image is refused.
  bool InitVisual(void* image, uint32_t size, CRtcFile* renderFile);
  // Relocates the collision data in place and builds the fixed body; false when the data is
  // refused. Data without vertices or triangles builds no body and answers true.
  bool InitCollision(CdbForPhysKit* data, uint32_t size);
  void DeInitCollision();
  void DeInit();
  void EnableDrawing(bool enable);
  void SetFadeParameters(float start, float end) {
    m_fFadeStart = start;
    m_fFadeEnd = end;
  }

  // Writes g_FadeParams for this compartment: a detail compartment fades out between its fade
  // start and end (plus bias); the base and shared ones only set the fourth value to 1.
  void CommitFadeParameters() const;
  static float g_FadeParams[4];

  // The models of the image's blobs, in blob order; an entry is null when its blob defines none.
  const std::vector<QelGL::Model*>& GetModels() const { return m_models; }
  const std::vector<CInstanceModel>& GetInstanceModels() const { return m_instanceModels; }
  const std::vector<AnimShape>& GetAnimShapes() const { return m_animShapes; }
  const std::vector<AnimShape>& GetTexAnimShapes() const { return m_texAnimShapes; }
  const std::vector<MaterialAnimState>& GetMaterialAnimStates() const { return m_materialAnimStates; }

  // Enters every variable of the models whose name begins with "QRVM" in the symbol lookup.
  void BuildSymbolLookup();
  // The variables bound to material animation record i (null outside the records).
  const std::vector<QelGL::Model::Variable*>* GetBoundVariables(uint32_t record) const;
  // The bytes from a material animation record to the end of the image; 0 outside it.
  size_t BytesFrom(const uint8_t* record) const;

  // Per draw: the view frustum (far plane at the nearer of the camera's far distance and the
  // fade end), the occluders' anti-frustums, the lights and the tree cull.
  void SetCullingFrustum(CDrawContext& context);
  void SetCullingAntiFrustum(CDrawContext& context);
  void CacheLights(CDrawContext& context);
  void RebindTextures(CDrawContext& context);
  void DrawProjectors(CDrawContext& context);

  // Culling of the partition tree against g_Frustum and the triggered anti-frustums: each
  // geometry's draw bit is set or cleared, the nodes' visible flags follow. Bit i of the light
  // mask is light i of the compartment's light-cache slot; a light of ms_pLights whose sphere
  // misses a node leaves the mask there.
  void CullTreeNodes(PartitionNode* node, uint32_t planeMask, uint32_t lightMask);
  // Clears the draw bit of every geometry below the node and its visible flags.
  void HideNodes(PartitionNode* node);

  // Chooses up to four of the draw's lights for this compartment, keeps them in its light-cache
  // slot for the frame and culls the tree; nothing without models or a tree. Returns the light
  // mask (bit i: chosen light i).
  uint32_t CacheLights(int frame, const CompartmentLight* lights, int count);
  // The lights CacheLights chose, while its cull runs (null otherwise).
  static const CompartmentLight* ms_pLights[4];
  // Copies that compartment's cached lights into CLightCache::ms_CompartmentLights.
  static void AddToLightCache(const CCompartment* compartment);

  // Projector k's marking: nodes that receive projections are tested against the projector's
  // frustum; geometries it reaches get bit k + 1 of their flags, the nodes 0x8000 << k.
  void ProjectionsCullTreeNodes(PartitionNode* node, int k, const CPlane* frustum, uint32_t planeMask);
  void DisableProjectionGeometries(PartitionNode* node, int k);
  // Sets the computation selector of the projection-receiving geometries projector k reaches.
  void SelectProjectionComputation(PartitionNode* node, int k);
  static constexpr uint16_t PROJECTION_COMPUTATION_INDEX = 5;

  static constexpr int kMaxAntiFrustums = 24;
  static CFrustum g_Frustum;
  static CFrustum g_AntiFrustum[kMaxAntiFrustums];
  static bool g_AntiFrustumTriggered[kMaxAntiFrustums];
  static uint32_t g_AntiFrustumMask[kMaxAntiFrustums];  // the occluder's plane mask
  static bool g_bLockFrustum;
  static bool g_bUseTestAntiFrustum;
  static bool g_bUseLeafNode_Unclipped_Optimization;
  static bool g_bUseAntiFrustumCulling;
  static bool g_bNeverCullCompartmentNode;

  // The surface-type index of the triangle the collision's first contact struck, when it is one
  // of this compartment's.
  bool GetHitSurface(const CCollision& collision, unsigned& surface) const;

  void BeginUpdate(float ticks) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  bool IsVisible(CDrawContext& context) const override;

  int GetCellX() const { return m_iCellX; }
  int GetCellY() const { return m_iCellY; }
  int GetId() const { return m_iId; }
  CPTHeader* GetImage() const { return m_pImage; }
  CdbForPhysKit* GetCollisionData() const { return m_pCollision; }
  hkRigidBody* GetBody() const { return m_pBody; }
  bool IsDrawEnabled() const { return m_bDrawEnabled; }
  CWorldRenderNode* GetRenderNode() const { return m_pRenderNode; }
  // Added to the fade and culling distances (zooming in sees further).
  void SetFadeBias(float bias) { m_fFadeBias = bias; }
  float GetFadeStart() const { return m_fFadeStart; }
  float GetFadeEnd() const { return m_fFadeEnd; }
  float GetFadeBias() const { return m_fFadeBias; }
  // Stamped with the graphics library's frame number each time the compartment is drawn.
  uint32_t GetLastDrawnFrame() const { return m_uLastDrawnFrame; }
  void SetLastDrawnFrame(uint32_t frame) { m_uLastDrawnFrame = frame; }

 private:
  int m_iCellX = -1;
  int m_iCellY = -1;
  int m_iId = 0;
  CPTHeader* m_pImage = nullptr;
  CdbForPhysKit* m_pCollision = nullptr;
  hkRigidBody* m_pBody = nullptr;
  bool m_bDrawEnabled = false;
  float m_fFadeStart = 10000.0f;
  float m_fFadeEnd = 10001.0f;
  float m_fFadeBias = 0.0f;
  uint32_t m_uLastDrawnFrame = 0;
  uint8_t* m_pSymbolLookup = nullptr;
  CWorldRenderNode* m_pRenderNode = nullptr;
  std::vector<QelGL::Model*> m_models;
  std::vector<Dornal::QelGLLoader*> m_loaders;
  std::vector<CInstanceModel> m_instanceModels;
  std::vector<AnimShape> m_animShapes;
  std::vector<AnimShape> m_texAnimShapes;
  std::vector<MaterialAnimState> m_materialAnimStates;

  void AcquireRenderNode();
  void ReleaseRenderNode();
  void InitRtc(CRtcFile* renderFile);
  void InitAnimShapes();
  // Loads the model blobs; images[i] is where model i's file lies.
  void InitModels(CRtcFile* renderFile, std::vector<QelGLInternal::ModelImage>& images);
  void InitGeomExt(const std::vector<QelGLInternal::ModelImage>& images);
  void InitInstances(CRtcFile* renderFile);
  void InitTextureAnims();
  void BindMaterialAnims();
  void ReleaseMaterialAnims();
  void ReleaseModels();
  void FreeSymbolLookup();
  friend QelGL::Model::Variable* GetVariableFromSymbolLookup(const CCompartment&, int, const char*);

  void CullLeaf(LeafNode& leaf, uint32_t planeMask, bool unclipped, uint32_t lightMask);
};

// The variable of that model of the compartment and that name, found through its symbol lookup
// without scanning the models; null when there is none or no lookup was built.
QelGL::Model::Variable* GetVariableFromSymbolLookup(const CCompartment& compartment, int model, const char* name);
// The data of a model variable named by `format`, filled with (a, a, modelIndex) when a is not
// 0: a modifiable variable of the symbol lookup, else the first variable of that model whose name
// begins with `format` filled with a. Null when neither has one.
void GetVariableFromSymbolLookup(const CCompartment& compartment, void*& out, const char* format, int a,
                                 int modelIndex);
