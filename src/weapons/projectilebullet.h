#pragma once
// The fast bullet (rifle, machine-gun and pistol rounds): its flight is a ray cast by the scene's
// bullet pass, it hands each hit to the struck node, may be let through a thin obstacle, and
// draws a tracer. Bullets live in the bullet factory's "ProjectileBullets" pool; their tuning is
// a "ProjectileBulletType" definition shared by every bullet of that name.

#include <cstdint>

#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/bullet.h"
#include "scene/rendernode.h"
#include "scene/weakptr.h"

class CScreen;

namespace QelGL {
class DrawTexturedShared;
class TAR;
}  // namespace QelGL

// Data in seconds is kept in frames of 1/59.94 s.
inline constexpr float kBulletFramesPerSecond = 59.94f;

// One "ProjectileBulletType" definition, with its defaults.
struct ProjectileBulletProperties {
  uint32_t m_nameCrc = 0;
  uint32_t m_uSpare = 0;  // no field sets it; copied into the bullet's block for the whiz-by
  float m_fDamage = 100.0f;
  float m_fTracerWidth = 1.0f;  // 0: no tracer
  float m_fTracerDelay = 0.0f;  // frames before the tracer shows
  float m_fLifetime = 3.0f * kBulletFramesPerSecond;
  float m_fEarlyTracerTime = 2.0f;  // frames
};

namespace ResourceManager {

// Files "ProjectileBulletType" resources into the bullet factory's definition array.
class ProjectileBulletHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // The factory makes room for the announced count (a negative count as none).
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // The next definition, named by the resource id. A resource beyond the announced count is
  // refused (debug print) and its fields skipped.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;

 private:
  ProjectileBulletProperties* m_pCurrent = nullptr;
};

}  // namespace ResourceManager

class CProjectileBullet : public CBullet, public CPseudoRenderNode {
 public:
  // Tracer colours (RGBA), set at start.
  static uint32_t g_TracerColor;
  static uint32_t g_NemesisTracerColor;
  // The tracers' textured-strip renderer, the screen and the tracer texture (null without one).
  static QelGL::DrawTexturedShared* g_pTracerRenderer;
  static CScreen* g_pScreenProjectileBullet;
  static QelGL::TAR* s_pTracerTexture;

  // Field ids of "ProjectileBulletType".
  static constexpr uint32_t kFieldDamage = 0x1664515a;
  static constexpr uint32_t kFieldTracerWidth = 0x30e14a45;
  static constexpr uint32_t kFieldTracerDelay = 0x059df2e2;
  static constexpr uint32_t kFieldLifetime = 0xc49152de;  // seconds
  static constexpr uint32_t kFieldEarlyTracerTime = 0x83629018;
  // The weapon kind whose player tracers stay on while aiming (the mounted machine gun).
  static constexpr uint32_t kMountedGunKind = 0x8ee65d66;
  // A first-person weapon in this state shows its iron sights.
  static constexpr int32_t kWeaponStateIronSights = 3;

  // Registers the definition handler once, remembers the screen and sets up the tracer renderer.
  static void InitClass(CScreen* screen);
  // Per level: the tracer texture from the first image of the level's tracer shape file; none
  // when the level names none or the file holds no whole image.
  static void InitializeTracerTexture();
  static void DeInitTracerTexture();
  static void ResetHandler() {}
  static ResourceManager::ProjectileBulletHandler* GetHandler();

  CProjectileBullet() = default;
  // Leaves the scene tree when still in it; the render node leaves the unsorted list.
  ~CProjectileBullet() override;

  // `defCrc` and `unused` are not read; `def` is shared, not owned, and must outlive the bullet.
  void Init(int defCrc, unsigned kindCrc, ProjectileBulletProperties* def, const CVector3& pos, const CVector3& dir,
            float speed, EClsnId id, float unused, SceneNode* firedBy, bool noScene);
  void SetTracerStartPos(const CVector3& pos) { m_vTracerStart = pos; }
  const CVector3& GetTracerStartPos() const { return m_vTracerStart; }
  void SetPlayerTracerEmitterPos(const CVector3& pos) { m_vPlayerTracerEmitter = pos; }
  void SetDrawForward(bool on) { m_bDrawForward = on ? 1 : 0; }

  // Acts once: a pool past its ratio asks the same oldest bullet again until it is gone.
  void MarkForDestruction(int frames) override;
  // From the destructor queue: back to the pool through the factory.
  void Destroy() override;
  void BeginUpdate(float frames) override;
  void OnCollision(const CCollision& collision) override;
  void PostUpdate(float frames) override;
  bool IsVisible(CDrawContext& context) const override { return _IsVisible(context); }
  EClsnId GetCollisionId() const override { return m_eClsnId; }
  void Shutdown() override;
  void Draw(CDrawContext& context) override;
  float GetDamage() const override { return m_pDef ? m_pDef->m_fDamage : 0.0f; }
  SceneNode* GetFiredBy() const override { return m_shooter.Get(); }
  CProjectileBullet* AsProjectile() override { return this; }
  void GetVelocity(CVector3& out) const override;
  // The bullet goes on from 0.001 past the hit point.
  void Penetrate(const CCollision& collision) override;
  // Writes the shared definition: every bullet of that definition changes.
  void SetDamage(float damage) override {
    if (m_pDef) m_pDef->m_fDamage = damage;
  }
  int32_t GetWeaponKind() const override { return int32_t(m_uWeaponKind); }
  void IGO_Recycle() override { MarkForDestruction(1); }

  CProjectileBullet* AsProjectileBullet() override { return this; }
  bool IsRenderNodeVisible(CDrawContext& context) const override { return _IsVisible(context); }

  // The command's work: data word 0 is the bullet.
  static void ExecuteDraw(CDrawContext& context, void** data);

  // The tracer quad of one view: four corners in strip order with their texture coordinates.
  struct TracerQuad {
    CVector3 corner[4];
    float u[4];
    float v[4];
  };
  // False when this view draws no tracer (no camera, no width, tracer off, a computer gun's
  // early frames, a segment shorter than 0.01).
  bool BuildTracerQuad(const CDrawContext& context, TracerQuad& out) const;

  const ProjectileBulletProperties* GetDefinition() const { return m_pDef; }
  bool IsDead() const { return m_bStopping != 0; }
  bool HasHit() const { return m_bFinished != 0; }
  bool IsShutDown() const { return m_bShutDown != 0; }
  bool DrawsTracer() const { return m_bDrawTracer != 0; }
  uint32_t GetTracerColor() const { return m_uTracerColor; }
  float GetElapsedFrames() const { return m_fElapsed; }
  float GetTracerHiddenTime() const { return m_fTracerHidden; }
  float GetCollisionTime() const { return m_fCollisionTime; }
  const CVector3& GetPreviousPosition() const { return m_vPrevious; }
  // Where this frame's flight began: a struck body casts its hit ray from here.
  const CVector3& GetSegmentStart() const { return m_vSegmentStart; }
  const CVector3& GetPositionTwoFramesBack() const { return m_vTwoBack; }

 private:
  bool _IsVisible(CDrawContext& context) const;
  void OrientAlong(const CVector3& pos, const CVector3& dir);
  void ChooseTracer(SceneNode* firedBy);
  CVector3 Position() const;

  CVector3 m_vPrevious{0.0f, 0.0f, 0.0f};
  CVector3 m_vSegmentStart{0.0f, 0.0f, 0.0f};
  CVector3 m_vTwoBack{0.0f, 0.0f, 0.0f};
  ProjectileBulletProperties* m_pDef = nullptr;
  WeakPtr<SceneNode> m_shooter;
  WeakPtr<SceneNode> m_second;
  float m_fElapsed = 0.0f;
  float m_fSpeed = 0.0f;  // distance per three frames of the bullet pass
  float m_fTracerHidden = 0.0f;
  float m_fCollisionTime = -1.0f;
  int32_t m_bDrawTracer = 0;
  int32_t m_bShutDown = 0;
  int32_t m_bDrawForward = 0;
  int32_t m_bMarked = 0;
  uint32_t m_uTracerColor = 0;
  CVector3 m_vFirePos{0.0f, 0.0f, 0.0f};
  CVector3 m_vTracerStart{0.0f, 0.0f, 0.0f};
  CVector3 m_vPlayerTracerEmitter{0.0f, 0.0f, 0.0f};
};
