// Projectors throw a texture onto world geometry along a perspective frustum. Their types come
// from the level's "ProjectorType" resources; a projector is made from a type by id, placed by
// its world matrix and eased in and out. The world's projector pass calls StateSetup before
// each projector's pass, which fills the engine variables the projective-texture blocks read.
#pragma once

#include <cstdint>

#include "corelib/math_matrix.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/scenenode.h"
#include "volume/volume.h"

class CAnimObject;
namespace QelGL {
class TAR;
}

// One projector type.
struct CProjectorSystemDef {
  CProjectorSystemDef() = default;
  // Deletes the texture object.
  ~CProjectorSystemDef();
  CProjectorSystemDef(const CProjectorSystemDef&) = delete;
  CProjectorSystemDef& operator=(const CProjectorSystemDef&) = delete;

  uint32_t m_id = 0;
  const void* m_textureAsset = nullptr;  // the image asset; null when "TextureName" did not resolve
  uint32_t m_textureAssetId = 0;
  int32_t m_type = 0;
  float m_width = 0.0f;  // at unit distance
  float m_height = 0.0f;
  float m_near = 0.0f;
  float m_far = 0.0f;
  float m_intensity = 0.0f;  // 0 means 1
  float m_stored[2] = {0.0f, 0.0f};
  float m_easeInTime = 0.0f;  // seconds
  float m_easeOutTime = 0.0f;
  // Made from the asset's first image when the resource ends; null when there was none.
  QelGL::TAR* m_texture = nullptr;
};

// The "ProjectorType" handler: one array of definitions per level, as many as the stream
// announced.
class ProjectorTypeHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // Field ids of "ProjectorType" that the tools write by id alone.
  static constexpr uint32_t kFieldId = 0xE9915EB8;
  static constexpr uint32_t kFieldIntensity = 0x606CFD39;
  static constexpr uint32_t kFieldStored0 = 0x176BCDAF;
  static constexpr uint32_t kFieldStored1 = 0x8E629C15;
  static constexpr uint32_t kFieldEaseIn = 0xE64BF983;
  static constexpr uint32_t kFieldEaseOut = 0xF879BB85;

  ProjectorTypeHandler() = default;
  ~ProjectorTypeHandler() override { Shutdown(); }
  ProjectorTypeHandler(const ProjectorTypeHandler&) = delete;
  ProjectorTypeHandler& operator=(const ProjectorTypeHandler&) = delete;

  // Records the count; a second announcement frees the previous array first.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // Makes the array on the first call. A resource beyond the announced count is refused (debug
  // print).
  bool BeginResource(const Id& type, int id) override;
  // Unexpected fields are printed with their string-table text and skipped.
  void ProcessField(const Id& type, int id, const Field& field) override;
  // Makes the texture of the definition's image (clamped); none when the image is missing.
  void EndResource(const Id& type, int id) override;
  void* Allocate(const Id& /*type*/, int /*id*/, int /*size*/) override { return nullptr; }
  bool ProcessData(const Id& /*type*/, int /*id*/, const Velmora::ResourceManager::ProcessParams& /*params*/) override {
    return false;
  }
  bool DoesAllocate() const override { return false; }

  // Destroys every definition and its texture and frees the array.
  void Shutdown();

  int32_t GetNumDefs() const { return m_numBegun; }
  CProjectorSystemDef* GetDef(int32_t i) const { return i >= 0 && i < m_numBegun ? &m_pDefs[i] : nullptr; }

 private:
  CProjectorSystemDef* m_pFilling = nullptr;
  CProjectorSystemDef* m_pDefs = nullptr;
  int32_t m_numAnnounced = 0;
  int32_t m_numBegun = 0;
};

class CProjector : public SceneNode {
 public:
  enum EaseState : int { EASE_NOT_STARTED = 0, EASE_IN = 1, EASE_OUT = 2, EASE_FINISHED = 3 };

  // Creates the handler once.
  static void InitClass();
  // Level fix-up: identity texture matrix; registers "CProjector::ProjectionInfo",
  // "gQRV3ProjectorTexture" (an empty shared texture object) and "gQRVProjectorMatrix".
  static void FixupData();
  // Level end: the handler's definitions go, the default texture is deleted and the three
  // names are unregistered.
  static void Shutdown();
  // The first definition with the id that has a texture; null when there is none. The projector
  // is added to the scene (no parent) when asked.
  static CProjector* Create(unsigned id, bool addToScene);
  // Takes the projector out of the scene and deletes it at once. Null is ignored; returns null.
  static CProjector* Destroy(CProjector* projector);

  static ProjectorTypeHandler* GetHandler() { return s_pHandler; }

  explicit CProjector(CProjectorSystemDef& def);

  void Destroy() override { Destroy(this); }
  void BeginUpdate(float ticks) override;
  void PostUpdate(float ticks) override;
  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  CProjector* AsProjector() override { return this; }
  const CProjector* AsProjector() const override { return this; }
  // Also places the frustum, at twice the width and height of UpdateProjection's.
  void SetTMLocalToWorld(const CMatrix& world) override;
  // Events 1 and 2 follow the subject's world matrix; 4 and 8 detach and give the projector up.
  void HandleEvent(ISubject* subject, ESubjectEvent event) override;

  virtual const CVolFrustum& GetFrustum() const { return m_frustum; }
  CVolFrustum& GetFrustum() { return m_frustum; }
  virtual int32_t GetType() { return m_type; }

  // The perspective projection and the frustum from the current sizes and world matrix.
  void UpdateProjection();
  // One frame of the ease in and out; the alpha is not clamped.
  void UpdateEaseInOutAlpha(float ticks);
  // Before the projector's pass: texture matrix, shared texture and strength.
  void StateSetup();
  void StateCleanup() {}

  void SetSize(float width, float height, float nearDist, float farDist) {
    m_width = width, m_height = height, m_near = nearDist, m_far = farDist;
  }
  float GetAlphaScale() const { return m_alphaScale; }
  void SetAlphaScale(float scale) { m_alphaScale = scale; }
  float GetEaseAlpha() const { return m_easeAlpha; }
  int GetEaseState() const { return m_easeState; }
  const CMatrix& GetProjection() const { return m_projection; }
  const CProjectorSystemDef* GetDef() const { return m_def; }

  // The world applies the projector only while it is active.
  bool IsActive() const { return m_enabled != 0; }
  void SetActive(bool active) { m_enabled = active ? 1 : 0; }
  // The object whose shadow this is.
  CAnimObject* GetShadowCaster() const { return m_owner; }
  void SetShadowCaster(CAnimObject* caster) { m_owner = caster; }
  // The shadow texture the caster last drew itself into (not owned); the pass itself binds the
  // type's image.
  void SetTexture(QelGL::TAR* texture) { m_pTexture = texture; }
  QelGL::TAR* GetTexture() const { return m_pTexture; }

  // The texture object "gQRV3ProjectorTexture" names, re-pointed at each projector's image.
  static QelGL::TAR* g_QRV3ProjectionTexture;

 private:
  static ProjectorTypeHandler* s_pHandler;

  CAnimObject* m_owner = nullptr;
  CVolFrustum m_frustum;
  CMatrix m_projection;
  float m_width = 0.0f;
  float m_height = 0.0f;
  float m_near = 0.0f;
  float m_far = 0.0f;
  float m_alphaScale = 1.0f;
  int32_t m_type = 0;
  int m_enabled = 0;
  float m_easeInTicks = 0.0f;
  float m_easeInLeft = 0.0f;
  float m_easeOutTicks = 0.0f;
  float m_easeOutLeft = 0.0f;
  float m_easeAlpha = 1.0f;
  int m_easeState = EASE_NOT_STARTED;
  CProjectorSystemDef* m_def;
  QelGL::TAR* m_pTexture = nullptr;
};

// "CProjector::ProjectionInfo": colour (1, 1, 1), the strength on 0 to 255, then four zeros.
extern float g_ProjInfo[8];
// "gQRVProjectorMatrix": world position to projective texture coordinates of the last projector
// set up (row vectors).
extern CMatrix g_texture_projection_matrix;
