/*
 * Loads the tuning of fast bullets, takes each one through its frames and draws its tracer. Init
 * resets the bullet; in each frame BeginUpdate notes where the flight starts, OnCollision lets the
 * struck node choose between stopping it and calling Penetrate, and PostUpdate shifts the position
 * history or ends the bullet. These steps share m_bStopping, m_bFinished and m_vLastHitPoint, so
 * their order matters. Draw merely queues a sorted command; ExecuteDraw later builds the quad for
 * its view from the position history. InitClass must have made the renderer, and
 * InitializeTracerTexture the level's texture, before a tracer can appear.
 */
#include "weapons/projectilebullet.h"

#include <cmath>
#include <cstring>

#include "ai/soldierai.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gamerecords/leveldata.h"
#include "gfx/archiveimage.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/tar.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "volume/collision.h"
#include "weapons/bulletfactory.h"
#include "weapons/vectormaths_local.h"
#include "weapons/weapon.h"

uint32_t CProjectileBullet::g_TracerColor = 0x808080ff;
uint32_t CProjectileBullet::g_NemesisTracerColor = 0x802020ff;
QelGL::DrawTexturedShared* CProjectileBullet::g_pTracerRenderer = nullptr;
CScreen* CProjectileBullet::g_pScreenProjectileBullet = nullptr;
QelGL::TAR* CProjectileBullet::s_pTracerTexture = nullptr;

namespace {

const Velmora::ResourceManager::Id& ProjectileBulletType() {
  static const Velmora::ResourceManager::Id s_type("ProjectileBulletType");
  return s_type;
}

ResourceManager::ProjectileBulletHandler* s_pHandler = nullptr;

constexpr float kPenetrateStep = 0.001f;
constexpr float kShortestTracer = 0.01f;
constexpr float kWidthFactor = 0.018f;
constexpr float kOwnViewWidthFactor = 0.03f;
// Another player's view sees a player's tracer start at the visible muzzle, fading out over
// this distance from the fire position.
constexpr float kMuzzleBlendDistance = 25.0f;
constexpr float kHeadOnCosine = 0.99999f;
constexpr float kTextureU0 = 0.333f;
constexpr float kHeadOnU1 = 0.332f;

// Tracers grow with the bullet's speed (distance per three frames).
float LengthFactor(float speed) {
  // The result multiplies the tracer width to give the quad's length: speed 4 gives 4 / 4 * 1.25 =
  // 1.25, and from speed 6 upward the factor stays at 2.
  if (speed <= 2.0f) return 0.75f;
  if (speed < 6.0f) return speed / 4.0f * 1.25f;
  return 2.0f;
}

// A player's tracer seen from another view starts at the visible muzzle near the gun.
CVector3 PullTowardMuzzle(const CVector3& end, const CVector3& firePos, const CVector3& muzzle) {
  // The pull is full at the fire position and gone at 25 from it. At 12.5 the squared ratio is
  // 156.25 / 625 = 0.25, so the point moves 0.75 of the way to the muzzle.
  const float d2 = end.DistanceSquared(firePos);
  if (d2 >= kMuzzleBlendDistance * kMuzzleBlendDistance) return end;
  const float w = 1.0f - d2 / (kMuzzleBlendDistance * kMuzzleBlendDistance);
  return Sum(end, Scaled(Diff(muzzle, end), w));
}

// The soldier's AI answers whether it is the nemesis.
bool IsNemesisSoldier(const SceneNode* node) {
  // Each link may be missing: no shooter, a shooter that is no soldier, or a soldier without AI
  // all count as not the nemesis.
  const CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
  const SoldierAI* brain = soldier ? soldier->GetSoldierAI() : nullptr;
  return brain && brain->GetIsNemesis();
}

MATRIX4 IdentityMatrix4() {
  MATRIX4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
  return m;
}

}  // namespace

// ---- "ProjectileBulletType" ----

namespace ResourceManager {

void ProjectileBulletHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  // The current definition is dropped with the old batch, so no field can be written through a
  // pointer from before the new allocation.
  g_BulletFactory.AllocateProjectileDefsArray(params.count > 0 ? unsigned(params.count) : 0u);
  m_pCurrent = nullptr;
}

bool ProjectileBulletHandler::BeginResource(const Id& /*type*/, int id) {
  m_pCurrent = g_BulletFactory.AddProjectileDef();
  // Returning false leaves m_pCurrent null, and ProcessField checks for that, so the fields of a
  // refused resource cannot land in the definition before it.
  if (!m_pCurrent) {
    SysPrintMsg("ProjectileBulletHandler: definition 0x%08x beyond the announced count refused\n", unsigned(id));
    return false;
  }
  m_pCurrent->m_nameCrc = uint32_t(id);
  return true;
}

void ProjectileBulletHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  ProjectileBulletProperties* def = m_pCurrent;
  if (!def) return;
  switch (field.GetID()) {
    case CProjectileBullet::kFieldDamage:
      def->m_fDamage = field.GetFloat32();
      break;
    case CProjectileBullet::kFieldTracerWidth:
      def->m_fTracerWidth = field.GetFloat32();
      break;
    case CProjectileBullet::kFieldTracerDelay:
      def->m_fTracerDelay = field.GetFloat32();
      break;
    case CProjectileBullet::kFieldLifetime:
      // The one field converted here: 3 seconds become 179.82 frames. The tracer delay and the
      // early tracer time are already in frames and are stored as read.
      def->m_fLifetime = field.GetFloat32() * kBulletFramesPerSecond;
      break;
    case CProjectileBullet::kFieldEarlyTracerTime:
      def->m_fEarlyTracerTime = field.GetFloat32();
      break;
    default:
      break;
  }
}

void ProjectileBulletHandler::EndResource(const Id& /*type*/, int /*id*/) { m_pCurrent = nullptr; }

}  // namespace ResourceManager

// ---- Class set-up ----

ResourceManager::ProjectileBulletHandler* CProjectileBullet::GetHandler() { return s_pHandler; }

void CProjectileBullet::InitClass(CScreen* screen) {
  // A second call keeps the handler and registers it again (the resource manager may have started
  // afresh since).
  if (!s_pHandler) s_pHandler = new ResourceManager::ProjectileBulletHandler;
  Velmora::ResourceManager::Register(*s_pHandler, ProjectileBulletType());
  g_pScreenProjectileBullet = screen;
  if (!g_pTracerRenderer) g_pTracerRenderer = new QelGL::DrawTexturedShared;
  // The state is set again on every call, also when the renderer already exists. Tracers add their
  // colour to the picture and are hidden by nearer geometry, but write no depth themselves, so
  // they do not hide what is drawn after them.
  QelGL::GeoPrimState& state = g_pTracerRenderer->GetState();
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_ADD);
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  state.SetAlphaCompareValue(0);
  state.SetAlphaTestMethod(QelGL::ATM_ALWAYS);
  state.SetZWritesEnable(false);
}

void CProjectileBullet::InitializeTracerTexture() {
  // Dropping the old texture first avoids a leak on a repeated call, and leaves the pointer null
  // on the early returns below, which makes Draw skip tracers for this level.
  DeInitTracerTexture();
  const Level::LevelSpecificData* level = Level::GetLevelData();
  if (!level || !level->m_bulletTracer.data) return;
  SHAPE* image = GCRenderUtil::ArchiveImage(level->m_bulletTracer.data, level->m_bulletTracer.size, 0);
  if (!image) return;
  s_pTracerTexture = new QelGL::TAR(image);
  s_pTracerTexture->SetClampMode(QelGL::CM_CLAMP);
  if (g_pTracerRenderer) g_pTracerRenderer->SetTexture(s_pTracerTexture);
}

void CProjectileBullet::DeInitTracerTexture() {
  // The renderer must let go of the texture before it is deleted, or it would keep a dangling
  // pointer.
  if (g_pTracerRenderer) g_pTracerRenderer->SetTexture(nullptr);
  delete s_pTracerTexture;
  s_pTracerTexture = nullptr;
}

// ---- Life ----

CProjectileBullet::~CProjectileBullet() {
  // The class has two bases that the scene knows, so the cast picks the scene node rather than the
  // render node. A locked scene is left untouched.
  if (CScene::IsNodeInScene(static_cast<const SceneNode&>(*this)) && !CScene::IsLocked()) {
    CScene::Remove(static_cast<SceneNode&>(*this));
  }
}

CVector3 CProjectileBullet::Position() const { return GetTMLocalToWorld().GetRow(3); }

// Resets the state of the previous flight, since the same object may be launched again. A null
// `def` is accepted: damage and lifetime then read as zero, and PostUpdate marks the bullet at its
// first call unless it has just hit something.
void CProjectileBullet::Init(int /*defCrc*/, unsigned kindCrc, ProjectileBulletProperties* def, const CVector3& pos,
                             const CVector3& dir, float speed, EClsnId id, float /*unused*/, SceneNode* firedBy,
                             bool noScene) {
  CBullet::Init(noScene);
  m_uWeaponKind = kindCrc;
  m_pDef = def;
  m_fSpeed = speed;
  m_fLifetime = def ? def->m_fLifetime : 0.0f;
  m_fTracerHidden = def ? def->m_fTracerDelay : 0.0f;
  m_uBlockWord2 = def ? def->m_uSpare : 0u;
  // -1 means that no penetration is waiting to be accounted for in BeginUpdate.
  m_fCollisionTime = -1.0f;
  m_fElapsed = 0.0f;
  m_bDestinationValid = 0;
  m_bLaunched = 0;
  m_bStopping = 0;
  m_bFinished = 0;
  m_bShutDown = 0;
  m_bMarked = 0;

  // All history points start at the muzzle position, so the first segment has no length and
  // BuildTracerQuad rejects it, except in a player's early frames, when it builds a segment of its
  // own.
  m_vPrevious = pos;
  m_vSegmentStart = pos;
  m_vTwoBack = pos;
  m_vPlayerTracerEmitter = pos;
  m_eClsnId = id;
  m_shooter.Set(firedBy);
  m_second.Reset();

  OrientAlong(pos, dir);
  if (!noScene) CScene::Add(static_cast<SceneNode&>(*this));
  m_vFirePos = pos;
  // SetTracerStartPos and SetPlayerTracerEmitterPos must be called after Init, because Init
  // overwrites both points.
  m_vTracerStart = CVector3(0.0f, 0.0f, 0.0f);
  ChooseTracer(firedBy);
}

// Front along the shot; the up axis is taken from x when the shot runs more along z than x, so
// the basis never degenerates.
void CProjectileBullet::OrientAlong(const CVector3& pos, const CVector3& dir) {
  const CVector3 front = Unit(dir);
  CVector3 right, up;
  if (std::fabs(front.x) <= std::fabs(front.z)) {
    // The sign keeps the up axis from pointing below the horizon. For front (0, -1, 0), s is -1,
    // up becomes (0, 0, 1) and right (-1, 0, 0); with s fixed at 1, up would be (0, 0, -1).
    const float s = front.y >= 0.0f ? 1.0f : -1.0f;
    up = Cross(CVector3(s, 0.0f, 0.0f), front);
    right = Cross(front, up);
  } else {
    right = Cross(front, CVector3(0.0f, 0.0f, 1.0f));
    up = Cross(right, front);
  }
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(pos);
  SetTMLocalToWorld(m);
}

// A player's own tracer is hidden while he looks through the sights, except on the mounted gun.
void CProjectileBullet::ChooseTracer(SceneNode* firedBy) {
  Player* player = firedBy ? firedBy->AsPlayer() : nullptr;
  // Decided once at launch: a player who starts or stops aiming afterwards does not change bullets
  // already in flight. Shots by anyone but a player, or by nobody, keep their tracer.
  if (!player) {
    m_bDrawTracer = 1;
  } else {
    const PlayerWeaponObject* weapon = player->GetCurrentPlayerWeapon();
    const bool ironSights = weapon && weapon->m_weaponState == kWeaponStateIronSights;
    const bool aiming = player->IsEnabled(IAvatarContext::kControlAimingDownSights);
    const bool mountedGun = weapon && weapon->GetWeapon() && weapon->GetWeapon()->m_uWeaponKind == kMountedGunKind;
    m_bDrawTracer = ((!ironSights && !aiming) || mountedGun) ? 1 : 0;
  }
  m_uTracerColor = IsNemesisSoldier(firedBy) ? g_NemesisTracerColor : g_TracerColor;
}

void CProjectileBullet::MarkForDestruction(int frames) {
  // The flag is set before the base class is called, so a repeated request does nothing until Init
  // clears it. m_bStopping also turns the tracer off and makes IsDead true.
  if (m_bMarked) return;
  m_bMarked = 1;
  SceneNode::MarkForDestruction(frames);
  m_bStopping = 1;
  CScene::Remove(static_cast<SceneNode&>(*this));
}

void CProjectileBullet::Destroy() { CBulletFactory::DestroyBullet(this); }

void CProjectileBullet::Shutdown() {
  m_bShutDown = 1;
  CBullet::Shutdown();
}

// ---- Flight ----

void CProjectileBullet::GetVelocity(CVector3& out) const { out = Scaled(GetTMLocalToWorld().GetRow(1), m_fSpeed); }

void CProjectileBullet::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  // A bullet that has hit keeps its points and timers as they are until PostUpdate disposes of it.
  if (m_bFinished) return;
  if (m_fCollisionTime != -1.0f) {
    // The bullet went through something this long into the last frame: its tracer waits for
    // the rest of that frame.
    m_fTracerHidden += frames - m_fCollisionTime;
    m_fCollisionTime = -1.0f;
  }
  m_fTracerHidden -= frames;
  // Taken before the bullet is moved in this frame, so it is the start of the flight now
  // beginning.
  m_vPrevious = Position();
  m_vSegmentStart = m_vPrevious;
  // Clamping to exactly zero matters because PostUpdate compares with 0. A negative lifetime is
  // neither counted down nor equal to zero, so it does not end the bullet.
  if (m_fLifetime > 0.0f) m_fLifetime = std::fmax(m_fLifetime - frames, 0.0f);
  m_fElapsed += frames;
}

void CProjectileBullet::OnCollision(const CCollision& c) {
  if (m_bFinished) return;
  SceneNode* struck = c.m_pNodeA;
  if (struck == static_cast<SceneNode*>(this)) struck = c.m_pNodeB;
  // Stopping is assumed, and the struck node overrides it by calling Penetrate, which clears the
  // flag again. A hit without a struck node therefore stops the bullet.
  m_bStopping = 1;
  if (struck) struck->HandleBulletCollision(*this, c);
  if (m_bStopping) {
    // The cleared flag together with m_bFinished tells PostUpdate that this hit is new; it sets
    // the flag again and marks the bullet one update later.
    m_bStopping = 0;
    m_bFinished = 1;
  } else {
    m_fCollisionTime = c.m_fTime;
  }
}

void CProjectileBullet::Penetrate(const CCollision& /*collision*/) {
  // Works from m_vLastHitPoint, which must already hold this hit; the collision argument is not
  // read. Moving the previous point as well makes the next tracer segment start at the obstacle,
  // and the small step forward puts the bullet beyond the struck surface.
  m_vPrevious = m_vLastHitPoint;
  SetPosition(Sum(m_vLastHitPoint, Scaled(GetTMLocalToWorld().GetRow(1), kPenetrateStep)));
  m_bStopping = 0;
}

void CProjectileBullet::PostUpdate(float frames) {
  SceneNode::PostUpdate(frames);
  // The first update after a hit places the bullet on the hit point; the next one finds
  // m_bStopping set and marks it for destruction.
  if (m_bFinished && !m_bStopping) {
    m_bStopping = 1;
    m_vTwoBack = m_vPrevious;
    m_vPrevious = m_vLastHitPoint;
    SetPosition(m_vLastHitPoint);
  } else if (m_fLifetime == 0.0f || m_bStopping) {
    MarkForDestruction(1);
  } else {
    // After this shift the two points span the frame just flown: a bullet that went from 10 to 20
    // has m_vTwoBack at 10 and m_vPrevious at 20. The tracer and the visibility test use this
    // pair.
    m_vTwoBack = m_vPrevious;
    m_vPrevious = Position();
    m_vLastHitPoint = m_vPrevious;
  }
}

// ---- Drawing ----

bool CProjectileBullet::_IsVisible(CDrawContext& context) const {
  if (!CScene::IsNodeInScene(static_cast<const IRenderNode&>(*this))) return false;
  // The radius is the whole segment length, not half of it: a segment of 10 is tested with a
  // sphere of radius 10 around its middle, which leaves a margin for the width of the tracer.
  const CVector3 centre = Scaled(Sum(m_vPrevious, m_vTwoBack), 0.5f);
  return context.IsSphereInView(centre, m_vPrevious.Distance(m_vTwoBack));
}

void CProjectileBullet::Draw(CDrawContext& context) {
  if (!m_pDef || m_pDef->m_fTracerWidth == 0.0f || m_bShutDown || m_bStopping || m_fTracerHidden > 0.0f ||
      !m_bDrawTracer) {
    return;
  }
  // A level that names no tracer texture shows no tracers: the strip is textured, and its drawer
  // would only drop the vertices.
  if (!s_pTracerTexture) return;
  if (!_IsVisible(context)) return;
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) {
    ReportNoFreeCommand("CProjectileBullet");
    return;
  }
  const CCamera* camera = context.GetCamera();
  // The squared distance sorts the same as the distance and saves the root.
  command->m_sortKey = camera ? Position().DistanceSquared(camera->GetPosition()) : 0.0f;
  // The command holds a bare pointer, so the bullet has to exist until the command has run.
  command->m_data[0] = this;
  command->m_execute = ExecuteDraw;
  context.AddPreAllocatedCommand(RENDERBIN_TRANSLUCENT_SORTED, command);
}

bool CProjectileBullet::BuildTracerQuad(const CDrawContext& context, TracerQuad& out) const {
  const CCamera* camera = context.GetCamera();
  if (!camera || !m_pDef || m_pDef->m_fTracerWidth == 0.0f || !m_bDrawTracer) return false;
  const float width = m_pDef->m_fTracerWidth;
  const float early = m_pDef->m_fEarlyTracerTime;
  SceneNode* shooter = m_shooter.Get();
  const Player* player = shooter ? shooter->AsPlayer() : nullptr;
  const bool soldier = shooter && shooter->AsSoldierObject();
  // A shooter that no longer exists is treated like a gun without a soldier. With an early time of
  // 2, the tracer is missing until 4 frames have passed.
  if (!player && !soldier && m_fElapsed < 2.0f * early) return false;

  CVector3 tail = m_vTwoBack, head = m_vPrevious;
  // In a player's first frames the segment starts at the emitter point and follows the velocity
  // for a random 1 to 4 units. The length is drawn anew at each call, so it varies between frames
  // and views.
  if (player && m_fElapsed < early) {
    CVector3 v;
    GetVelocity(v);
    tail = m_vPlayerTracerEmitter;
    head = Sum(tail, Scaled(Unit(v), MathFunRandomReal(1.0f, 4.0f)));
  }
  const bool ownView = player && player->GetPlayerIndex() == context.GetPlayerIndex();
  const float widthFactor = ownView && early > 0.0f ? kOwnViewWidthFactor : kWidthFactor;
  if (player && !ownView) {
    tail = PullTowardMuzzle(tail, m_vFirePos, m_vTracerStart);
    head = PullTowardMuzzle(head, m_vFirePos, m_vTracerStart);
  }
  const CVector3 segment = Diff(head, tail);
  // This also keeps a zero segment away from the normalising below.
  if (segment.Length() < kShortestTracer) return false;

  const CVector3 along = Unit(segment);
  const CVector3 cameraPos = camera->GetPosition();
  CVector3 fromCamera = Diff(tail, cameraPos);
  // With the camera exactly on the tail there is no viewing direction to normalise, so the
  // camera's up axis stands in for it.
  if (fromCamera.Length() == 0.0f) {
    camera->GetUpward(fromCamera);
  }
  fromCamera = Unit(fromCamera);
  // Within about a quarter of a degree of the line of sight, the cross product used for the
  // strip's side would nearly vanish. The absolute value covers looking along the flight as well
  // as against it.
  if (std::fabs(along.Dot(fromCamera)) > kHeadOnCosine) {
    // Looking straight along the tracer: a small square facing the camera at the tail.
    CVector3 right, up;
    camera->GetRightward(right);
    camera->GetUpward(up);
    // Half the edge of the square: width 1 with factor 0.018 gives 0.036, so the square measures
    // 0.072 across.
    const float h = 2.0f * widthFactor * width;
    right = Scaled(Unit(right), h);
    up = Scaled(Unit(up), h);
    out.corner[0] = Diff(Diff(tail, right), up);
    out.corner[1] = Diff(Sum(tail, right), up);
    out.corner[2] = Sum(Diff(tail, right), up);
    out.corner[3] = Sum(Sum(tail, right), up);
    const float u[4] = {0.0f, kHeadOnU1, 0.0f, kHeadOnU1};
    const float v[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(out.u, u, sizeof u);
    std::memcpy(out.v, v, sizeof v);
    return true;
  }
  // The strip's length comes from speed and width, not from the segment, which merely gives the
  // direction: speed 4 and width 1 draw 1.25 units from the tail on. The side vector is
  // perpendicular to both flight and view, which turns the strip toward the camera.
  const CVector3 direction = Scaled(along, LengthFactor(m_fSpeed) * width);
  const CVector3 side = Scaled(Unit(Cross(along, fromCamera)), widthFactor * width);
  out.corner[0] = Diff(tail, side);
  out.corner[1] = Sum(Diff(tail, side), direction);
  out.corner[2] = Sum(tail, side);
  out.corner[3] = Sum(Sum(tail, side), direction);
  const float u[4] = {kTextureU0, 1.0f, kTextureU0, 1.0f};
  const float v[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  std::memcpy(out.u, u, sizeof u);
  std::memcpy(out.v, v, sizeof v);
  return true;
}

void CProjectileBullet::ExecuteDraw(CDrawContext& context, void** data) {
  const auto* bullet = static_cast<const CProjectileBullet*>(data[0]);
  TracerQuad quad;
  // The quad is built here rather than in Draw because it depends on the view, and it may still be
  // refused, in which case nothing is drawn.
  if (!bullet || !g_pTracerRenderer || !bullet->BuildTracerQuad(context, quad)) return;
  QelGL::DrawTexturedShared& drawer = *g_pTracerRenderer;
  // The corners are already in world space, so the model matrix must be the identity.
  drawer.SetModelMatrix(IdentityMatrix4());
  drawer.SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  for (int i = 0; i < 4; ++i) {
    const CVector3& p = quad.corner[i];
    drawer.AddVertex(p.x, p.y, p.z, quad.u[i], quad.v[i], bullet->m_uTracerColor);
  }
  drawer.End();
}
