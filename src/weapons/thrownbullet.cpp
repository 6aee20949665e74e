/*
 * Runs thrown and launched explosives from their definitions to the blast. The handler fills a
 * shared definition table; Init turns a definition into run-time flags, a start velocity, a prop
 * and a trail. Per frame, BeginUpdate counts the fuse down and applies gravity, OnCollision
 * bounces the bullet, lets it through or sets it off, and PostUpdate moves the prop and checks the
 * fuse. Explode ends in MarkForDestruction, which releases the prop, trail, danger spot and
 * tracker. Velocities are in distance per frame and spin rates in radians per second, so the frame
 * rate constant appears wherever the two meet.
 */
#include "weapons/thrownbullet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>

#include "ai/hotspotpoint.h"
#include "ai/pathfindermanager.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/light.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "object/meshactormanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "system/basehooks.h"
#include "volume/collision.h"
#include "weapons/explosion.h"
#include "weapons/vectormaths_local.h"

namespace {

constexpr float kFramesPerSecond = 59.94f;
constexpr int kBounceCheat = CShippingCheats::NumberedWord(4);
constexpr uint32_t kTrailAttachPoint = 0x16d1cb06;
constexpr uint32_t kBounceSound = 0x8e46bdff;
constexpr uint32_t kHeavyExplosionSound = 0x53ceec22;
constexpr uint32_t kExplosionSound = 0xf347fd18;
constexpr uint32_t kHeavyDefinitions[] = {0x6fe2b321, 0xbc07a894};
constexpr uint32_t kExplosionLight = 0x14478bd3;
constexpr uint32_t kGrenadeSpotKind = 0xa55dda2d;  // "Grenade"
constexpr uint32_t kGrenadeSpotFlags = 0x588d66d7;
constexpr int kGrenadeExplosionKind = 3;
constexpr float kThrowFromCamera = 0.38f;
constexpr float kGrenadeAimDistance = 10.0f;
constexpr float kRocketBackOff = 0.25f;
constexpr float kThrownPenetrateStep = 0.02f;
constexpr float kSoftBounce = 0.33f;
constexpr float kRestingSpeed = 0.01f;
constexpr float kDangerSpotReach = 0.5f;
constexpr float kFragmentCameraRange2 = 400.0f;
// The last slot is the one CreateExplosionEffect plays just for explosions on a floor. It is zero
// here, so it shows nothing until SetExplosionParticleSystem fills it.
constexpr unsigned kExplosionParticles[CThrownBullet::kNumExplosionSlots] = {
    0xe9f91585, 0x70f0443f, 0x07f774a9, 0x9993e10a, 0xee94d19c, 0x779d8026, 0x009ab0b0, 0};

// Field ids of "ThrownBulletType".
enum ThrownBulletField : uint32_t {
  kFieldMesh = 0x415d9568,
  kFieldTrailParticle = 0x1dcc192d,
  kFieldMinSpeed = 0x5703b6f0,
  kFieldMaxSpeed = 0xb1631911,
  kFieldFriction = 0xeb7a7a5d,
  kFieldRestitution = 0x879fb252,
  kFieldDamage = 0x1664515a,
  kFieldBlastRadius = 0xd28ac85f,
  kFieldFuse = 0xc49152de,
  kFieldMeshActor = 0xb2666347,
};

struct FlagField {
  uint32_t id;
  uint32_t flag;
};
// Maps a field id to the definition bit it switches. ProcessField searches this table after its
// switch has found no match.
constexpr FlagField kFlagFields[] = {
    {0x712521ec, ThrownBulletProperties::kTimedFuse},     {0x58930100, ThrownBulletProperties::kExplodeOnImpact},
    {0x95a01c3b, ThrownBulletProperties::kGravity},       {0xb2388bb1, ThrownBulletProperties::kTumbling},
    {0x2c8d4c52, ThrownBulletProperties::kTrailAttached}, {0x38e7c5ed, ThrownBulletProperties::kTrailInheritsVelocity},
    {0xff0a113f, ThrownBulletProperties::kKeptFromData},
};

// `filled` does not exceed `capacity`. Add and Find hand out pointers into the array, and these
// become invalid as soon as Allocate replaces it.
struct DefinitionTable {
  std::unique_ptr<ThrownBulletProperties[]> defs;
  unsigned capacity = 0;
  unsigned filled = 0;
};
DefinitionTable s_defs;

CThrownBullet::Hooks s_hooks;

CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);
  return m;
}
CMatrix TranslationTo(const CVector3& p) {
  CMatrix m;
  m.BuildTrans(p);
  return m;
}
// The fourth component is left out of the length.
float Length4(const hkVector4& v) { return std::sqrt(v(0) * v(0) + v(1) * v(1) + v(2) * v(2)); }

void PlaySoundAt(uint32_t alias, const CVector3& position) {
  PositionSoundEmitter emitter;
  emitter.SetPosition(position);
  SoundAliasEvent event(alias, 1.0f, &emitter);
  event.SendEvent();
}

// A matrix whose front is the direction (up stays as near world up as it can).
CMatrix Facing(const CVector3& direction, const CVector3& position) {
  CVector3 front = direction;
  front.SetLength(1.0f);
  CVector3 up(0.0f, 0.0f, 1.0f);
  // Within about 2.6 degrees of vertical, the cross product with world up would be too short to
  // give a reliable right axis, so y is used as the reference instead.
  if (std::fabs(front.Dot(up)) > 0.999f) up = CVector3(0.0f, 1.0f, 0.0f);
  CVector3 right = Cross(front, up);
  right.SetLength(1.0f);
  up = Cross(right, front);
  CMatrix m = Identity();
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(position);
  return m;
}

}  // namespace

// ---- Definitions ----

void ThrownBulletDefinitions::Allocate(unsigned count) {
  // Replaces the whole table, so no bullet may still be using a definition from the old one. If
  // the allocation fails, the capacity becomes 0 and Add refuses each definition instead of
  // writing through a null pointer.
  s_defs.defs.reset(count ? new (std::nothrow) ThrownBulletProperties[count] : nullptr);
  s_defs.capacity = s_defs.defs ? count : 0;
  s_defs.filled = 0;
}

ThrownBulletProperties* ThrownBulletDefinitions::Add() {
  if (s_defs.filled >= s_defs.capacity) {
    SysPrintMsg("ThrownBulletDefinitions::Add() - more definitions than the %u announced\n", s_defs.capacity);
    return nullptr;
  }
  return &s_defs.defs[s_defs.filled++];
}

ThrownBulletProperties* ThrownBulletDefinitions::Find(uint32_t nameCrc) {
  // If two definitions share a name, the one loaded first is found. An unknown name gives null.
  for (unsigned i = 0; i < s_defs.filled; ++i) {
    if (s_defs.defs[i].m_nameCrc == nameCrc) return &s_defs.defs[i];
  }
  return nullptr;
}

void ThrownBulletDefinitions::Free() { Allocate(0); }

unsigned ThrownBulletDefinitions::GetNumFilled() { return s_defs.filled; }

// ---- Handler ----

void ThrownBulletHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  ThrownBulletDefinitions::Allocate(params.count > 0 ? static_cast<unsigned>(params.count) : 0u);
  m_pCurrent = nullptr;
}

bool ThrownBulletHandler::BeginResource(const Id& /*type*/, int id) {
  m_pCurrent = ThrownBulletDefinitions::Add();
  if (!m_pCurrent) return false;
  m_pCurrent->m_nameCrc = static_cast<uint32_t>(id);
  return true;
}

void ThrownBulletHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  ThrownBulletProperties* d = m_pCurrent;
  // After a refused definition there is no target, so its fields are dropped.
  if (!d) return;
  switch (field.GetID()) {
    case kFieldMesh:
      d->m_propCrc = static_cast<uint32_t>(field.GetInt32());
      return;
    case kFieldTrailParticle:
      d->m_trailCrc = field.GetCRC();
      return;
    case kFieldMinSpeed:
      d->m_fMinSpeed = field.GetFloat32();
      return;
    case kFieldMaxSpeed:
      d->m_fMaxSpeed = field.GetFloat32();
      return;
    case kFieldFriction:
      d->m_fFriction = field.GetFloat32();
      return;
    case kFieldRestitution:
      d->m_fRestitution = field.GetFloat32();
      return;
    case kFieldDamage:
      d->m_fDamage = field.GetFloat32();
      return;
    case kFieldBlastRadius:
      d->m_fBlastRadius = field.GetFloat32();
      return;
    case kFieldFuse:
      // Seconds become frames: a fuse of 4 seconds is kept as 239.76.
      d->m_fFuse = field.GetFloat32() * kFramesPerSecond;
      return;
    case kFieldMeshActor:
      d->m_meshActorCrc = field.GetCRC();
      return;
    default:
      break;
  }
  for (const FlagField& f : kFlagFields) {
    if (f.id != field.GetID()) continue;
    // Zero clears the bit rather than leaving it alone, so the data can also switch off a flag
    // that is set by default.
    if (field.GetInt32() != 0) {
      d->m_flags |= f.flag;
    } else {
      d->m_flags &= ~f.flag;
    }
    return;
  }
}

void ThrownBulletHandler::EndResource(const Id& /*type*/, int /*id*/) { m_pCurrent = nullptr; }

// ---- Class ----

void CThrownBullet::SetHooks(const Hooks& hooks) { s_hooks = hooks; }
const CThrownBullet::Hooks& CThrownBullet::GetHooks() { return s_hooks; }

ThrownBulletHandler& CThrownBullet::GetHandler() {
  static ThrownBulletHandler handler;
  return handler;
}

void CThrownBullet::InitClass() {
  static bool registered = false;
  if (registered) return;
  // The result is remembered, so a registration that reports failure is tried again at the next
  // call, while a successful one is not repeated.
  registered = Velmora::ResourceManager::Register(GetHandler(), Velmora::ResourceManager::Id("ThrownBulletType"));
}

CThrownBullet::CThrownBullet() = default;

CThrownBullet::~CThrownBullet() {
  // The tracker was registered by the address of a member, so it must be gone from the registry
  // before the memory is. MarkForDestruction clears the flag when it has already done this.
  if (m_bTrackerRegistered) UnRegisterProximityTracker(&m_proximityTracker);
  if (CScene::IsNodeInScene(*this) && !CScene::IsLocked()) CScene::Remove(*this);
}

CVector3 CThrownBullet::Position() const { return m_TMLocalToWorld.GetRow(3); }

void CThrownBullet::Shutdown() {
  // Resets plain state alone; the prop, trail, danger spot and tracker are released by
  // MarkForDestruction.
  m_TMLocalToWorld = Identity();
  m_eClsnId = CLSN_ID_NONE;
  m_fFuse = 0.0f;
  m_fHitFraction = FLT_MAX;
}

// `def` is read without a check, so it must not be null, and it must outlive the bullet because it
// is kept by pointer.
void CThrownBullet::Init(int /*defCrc*/, unsigned kindCrc, ThrownBulletProperties* def, const CVector3& pos,
                         const CVector3& dir, float speed, EClsnId id, float param, SceneNode* firedBy, bool noScene) {
  m_TMLocalToWorld = Identity();
  m_TMLocalToParent = Identity();
  m_fHitFraction = FLT_MAX;
  m_impactCount = 0;
  m_kindCrc = kindCrc;
  m_pDef = def;
  m_fFuse = def->m_fFuse;
  m_vStart = pos;
  // Assigning rather than adding the flags clears marks such as kMarked, kExploded and kOnFloor
  // from an earlier use.
  m_flags = kCollisionEnabled;
  // The sense is reversed here: the definition says that the fuse counts, the bullet's flag says
  // that it does not.
  if (!(def->m_flags & ThrownBulletProperties::kTimedFuse)) m_flags |= kNoTimedDetonation;
  m_eClsnId = id;
  m_shooter.Set(firedBy);
  if (def->m_flags & ThrownBulletProperties::kGravity) m_flags |= kGravity;
  if (def->m_flags & ThrownBulletProperties::kExplodeOnImpact) m_flags |= kExplodeOnImpact;
  if (def->m_flags & ThrownBulletProperties::kTumbling) m_flags |= kTumbling;
  m_dangerSpot.Reset();

  // `param` blends between the two speeds, and the division turns units per second into units per
  // frame. With 600, 1200 and 0.5 this is 900 / 59.94, about 15 per frame. Values outside 0 to 1
  // are not clamped.
  const float throwSpeed = (def->m_fMinSpeed + (def->m_fMaxSpeed - def->m_fMinSpeed) * param) / kFramesPerSecond;
  // This position lasts for a grenade kind thrown by a shooter who is not a soldier; the other
  // paths through SetInitialVelocity replace it with `pos`.
  m_TMLocalToWorld.SetPos(ThrowOrigin(firedBy, m_TMLocalToWorld.GetRow(3)));
  SetInitialVelocity(kindCrc, pos, dir, speed, throwSpeed, firedBy);
  if (firedBy) {
    const CVector3 v = firedBy->GetWorldLinearVelocity();
    // The thrower's own motion counts with the square of his speed: a speed of 1 adds 0.5, a speed
    // of 2 adds 2.
    m_vVelocity = Sum(m_vVelocity, Scaled(v, 0.5f * v.Length()));
  }

  if (!noScene) CScene::Add(*this);
  // The trail comes after the velocity, which it may inherit, and after the prop, without which
  // none is made.
  CreateProp();
  if (m_pProp && def->m_trailCrc) CreateTrail();

  // The cheat writes into the shared definition, so it changes all bullets that use it, and the
  // values stay there after this bullet is gone.
  if (g_cheats.m_switch[kBounceCheat] != 0) {
    def->m_fFriction = 0.0f;
    def->m_fRestitution = 1.0f;
  }

  // Calls to SetExplosionParticleSystem must follow Init, which puts the default effects back.
  for (int i = 0; i < kNumExplosionSlots; ++i) m_explosionParticles[i] = kExplosionParticles[i];
  m_proximityTracker.Set(this, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&m_proximityTracker);
  m_bTrackerRegistered = true;
  m_meshActorCrc = def->m_meshActorCrc;

  // Rockets start a little behind the launcher so their first step does not begin inside it.
  if (!(m_flags & kGravity)) {
    CVector3 back = m_vVelocity;
    back.SetLength(kRocketBackOff);
    SetPosition(Diff(Position(), back));
  }
}

// A player's throw leaves the hand, not the eye.
CVector3 CThrownBullet::ThrowOrigin(SceneNode* firedBy, const CVector3& pos) const {
  Player* player = firedBy ? firedBy->AsPlayer() : nullptr;
  if (!player || !player->GetCurrentPlayerWeapon() || !player->GetCamera()) return pos;
  const CVector3 eye = player->GetCamera()->GetPosition();
  // The start point lies 0.38 from the eye on the line toward the weapon, however far away the
  // weapon's own origin is.
  CVector3 toWeapon = Diff(player->GetCurrentPlayerWeapon()->GetTMLocalToWorld().GetRow(3), eye);
  toWeapon.SetLength(kThrowFromCamera);
  return Sum(eye, toWeapon);
}

// The first rate lies between an eighth of a turn and a full turn per second, in the negative
// sense; UpdateProp scales it to the frame.
void CThrownBullet::StartSpinning() { m_vSpinRates = CVector3(-MathFunRandomReal(kPi / 4.0f, kTwoPi), 0.35f, 0.0f); }

void CThrownBullet::SetInitialVelocity(unsigned kindCrc, const CVector3& pos, const CVector3& dir, float speed,
                                       float throwSpeed, SceneNode* firedBy) {
  // A grenade kind without a shooter takes one of the later branches, so it lacks kThrownGrenade
  // and gets neither a phantom nor fragments.
  if (kindCrc == kGrenadeKind && firedBy) {
    StartSpinning();
    m_flags |= kThrownGrenade;
    CVector3 centroid;
    firedBy->GetCentroid(centroid);
    // Aims at a point 10 ahead of the thrower's centroid instead of flying parallel to `dir`,
    // which makes up for the sideways offset of the starting point.
    m_vVelocity = Diff(Sum(centroid, Scaled(dir, kGrenadeAimDistance)), pos);
    m_vVelocity.SetLength(throwSpeed);
    if (firedBy->AsSoldierObject()) {
      SetPosition(pos);
      // For a soldier `speed` is a multiplier on the throw speed; for another thrower of a grenade
      // it is not used. In the next branch it is the speed per frame itself.
      m_vVelocity = Scaled(m_vVelocity, speed);
    }
  } else if (!(m_flags & kTumbling)) {
    m_vVelocity = Scaled(dir, speed);
    SetPosition(pos);
  } else {
    m_vVelocity = Scaled(dir, throwSpeed);
    StartSpinning();
    SetPosition(pos);
  }
}

void CThrownBullet::CreateProp() {
  if (!m_pDef->m_propCrc) return;
  m_pProp = StaticObjectFactory::AllocateStaticObject(static_cast<int>(m_pDef->m_propCrc),
                                                      StaticObjectFactory::KIND_THROWN, -1, nullptr, nullptr, -1);
}

void CThrownBullet::CreateTrail() {
  IParticleSystem* trail = CPSManager::Create(m_pDef->m_trailCrc, true);
  if (!trail) return;
  // An attached trail follows the bullet. Otherwise the effect is placed once at the launch
  // transform, and may be given the bullet's velocity, converted back to units per second.
  if (m_pDef->m_flags & ThrownBulletProperties::kTrailAttached) {
    trail->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, kTrailAttachPoint);
  } else {
    trail->SetTMLocalToWorld(m_TMLocalToWorld);
    CParticleSystem* procedural = trail->AsProceduralParticleSystem();
    if (procedural && (m_pDef->m_flags & ThrownBulletProperties::kTrailInheritsVelocity))
      procedural->SetSystemInitialVelocity(Scaled(m_vVelocity, kFramesPerSecond));
  }
  m_trail.Set(trail);
}

void CThrownBullet::SetDetonationTime(float frames) {
  // Bullets without a timed fuse ignore the call. A time of zero sets a timed one off at its next
  // PostUpdate.
  if (m_pDef && (m_pDef->m_flags & ThrownBulletProperties::kTimedFuse)) m_fFuse = frames;
}

void CThrownBullet::SetBulletViewOffset(const CVector3& point) {
  SceneNode* shooter = m_shooter.Get();
  if (!shooter || !shooter->AsPlayer() || !m_pProp || !m_pProp->m_pRenderNode) return;
  // The offset is measured from the position passed to Init, not from where the bullet is now.
  m_pProp->m_pRenderNode->SetViewOffset(Diff(point, m_vStart));
  // The thrower sees the prop where it is; every other view sees it shifted.
  m_pProp->m_pRenderNode->m_uViewport = static_cast<uint8_t>(shooter->AsPlayer()->GetPlayerIndex());
}

void CThrownBullet::ApplyForceTo(const CVector3& force, float magnitude) {
  // The factor 0.025 means that a unit force with magnitude 40 adds a speed of 1 per frame.
  m_vVelocity = Sum(m_vVelocity, Scaled(force, magnitude * 0.025f));
}

void CThrownBullet::SetDamage(float damage) {
  // Writes the shared definition, so the damage of all bullets using it changes; SetBlastRadius
  // works the same way.
  if (m_pDef) m_pDef->m_fDamage = damage;
}

void CThrownBullet::SetBlastRadius(float radius) {
  if (m_pDef) m_pDef->m_fBlastRadius = radius;
}

void CThrownBullet::SetExplosionParticleSystem(unsigned crc, EXPLOSION_PARTICLE_TYPE slot) {
  // A slot outside the array is ignored, and a crc of 0 silences the slot.
  if (slot >= 0 && slot < kNumExplosionSlots) m_explosionParticles[slot] = crc;
}

bool CThrownBullet::IsVisible(CDrawContext& context) const { return context.IsSphereInView(Position(), 0.01f); }

void CThrownBullet::HandleBulletCollision(CBullet& bullet, const CCollision& /*c*/) {
  // A hit by a projectile sets the explosive off in single player; in multiplayer, or when struck
  // by another kind of bullet, it is left alone.
  if (bullet.AsProjectile() && !BaseCurrentLevelIsMultiplayer()) Explode();
}

// ---- Update ----

void CThrownBullet::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  // Stops at exactly zero, which UpdateDetonation takes as run out.
  if (m_fFuse > 0.0f) m_fFuse = std::max(m_fFuse - frames, 0.0f);
  if (m_flags & kGravity) m_vVelocity.z -= kGravityPerFrame * frames;
}

void CThrownBullet::OnCollision(const CCollision& c) {
  if (!(m_flags & kCollisionEnabled)) return;
  // Cleared before anything else is looked at, so one collision is handled until PostUpdate
  // enables the next, even when the node struck turns out to be one that is ignored.
  m_flags &= ~kCollisionEnabled;
  SceneNode* struck = c.m_pNodeA;
  if (!struck || struck->GetCollisionId() == static_cast<EClsnId>(8)) return;
  if (m_flags & (kMarked | kExploded)) return;
  // Checked before the contact is fetched, so an impact explosive goes off even when the collision
  // carries no contact point.
  if (m_flags & kExplodeOnImpact) {
    Explode();
    return;
  }
  const SClsnContact* contact = c.GetContact(0);
  if (!contact) return;
  const EClsnId id = struck->GetCollisionId();
  const bool soft = id == static_cast<EClsnId>(3) || id == static_cast<EClsnId>(6);
  CVector3 n = contact->m_vNormal;
  // The normal is made to face against the motion, whichever way the contact reports it. A
  // velocity of (0, 0, -1) with normal (0, 0, -1) has a positive dot product, so the normal
  // becomes (0, 0, 1); Bounce relies on this.
  if (n.Dot(m_vVelocity) > 0.0f) n = Scaled(n, -1.0f);
  m_vContactNormal = n;
  // The struck node can cancel the bounce by calling Penetrate, which clears this flag and needs
  // the contact normal stored just before.
  m_flags |= kBouncePending;
  struck->HandleBulletCollision(*this, c);
  if (m_flags & kBouncePending) Bounce(c, n, soft);
}

// Turns the spin so that the prop's up axis swings toward the surface normal.
void CThrownBullet::TurnSpinToward(const CVector3& n) {
  // The prop's matrix is preferred because the tumbling is applied there; the bullet's own matrix
  // is not turned by it.
  const CMatrix& m = m_pProp ? m_pProp->GetTMLocalToWorld() : m_TMLocalToWorld;
  const CVector3 up = m.GetRow(2);
  const float c = std::fabs(up.Dot(n));
  // With the up axis almost in the surface plane the spin ends. Between 0.1 and 0.63 it is left as
  // it was. Above that it is replaced: c = 0.8 gives 1.8 * pi radians per second about the axis
  // perpendicular to up and normal.
  if (c <= 0.1f) {
    m_vSpinRates = CVector3(0.0f, 0.0f, 0.0f);
    return;
  }
  if (c <= 0.63f) return;
  CVector3 axis = Cross(up, n);
  // Up and normal are parallel here and define no axis, so the present spin goes on.
  if (axis.Length() < 1e-6f) return;
  axis.SetLength(1.0f);
  m_vSpinRates = Scaled(axis, (c + 1.0f) * kPi);
}

void CThrownBullet::Bounce(const CCollision& c, const CVector3& n, bool soft) {
  TurnSpinToward(n);
  // Surfaces tilted less than about 45 degrees count as floor. The flag then stays until the next
  // Init, even if the bullet later touches a wall.
  if (n.z > 0.7f) m_flags |= kOnFloor;
  m_fHitFraction = c.m_fFraction;
  const float e = n.Dot(m_vVelocity);
  // `e` is the speed into the surface as a negative number, so slight contacts of a bullet that is
  // settling stay silent.
  if (e < -0.015f) PlaySoundAt(kBounceSound, Position());
  // Mirror, then damp the part along the normal and the part along the surface separately.
  const CVector3 mirrored = Diff(m_vVelocity, Scaled(n, 2.0f * e));
  // With velocity (1, 0, -2) and normal (0, 0, 1), the mirrored velocity is (1, 0, 2). Restitution
  // 0.5 and friction 0.25 leave (0.75, 0, 1).
  const float along = mirrored.Dot(n);
  CVector3 normalPart = Scaled(n, along);
  CVector3 tangentPart = Diff(mirrored, normalPart);
  float restitution = m_pDef->m_fRestitution;
  if (soft) restitution *= kSoftBounce;
  normalPart = Scaled(normalPart, restitution);
  // A rebound slower than 0.01 per frame is dropped, so that the bullet comes to rest on the floor
  // instead of hopping on forever.
  if ((m_flags & kOnFloor) && normalPart.Dot(normalPart) < 0.0001f) normalPart = CVector3(0.0f, 0.0f, 0.0f);
  // Friction fades quickly with the slope: full on level ground, about 0.35 of it at 45 degrees,
  // and none on walls or ceilings.
  const float floorness = std::max(n.z, 0.0f);
  tangentPart = Scaled(tangentPart, 1.0f - m_pDef->m_fFriction * floorness * floorness * floorness);
  m_vVelocity = Sum(normalPart, tangentPart);
}

void CThrownBullet::Penetrate(const CCollision& /*c*/) {
  // OnCollision left the normal facing against the motion, so the side is normally -1 and the step
  // of 0.02 goes through the surface, not back from it.
  const float side = m_vContactNormal.Dot(m_vVelocity) >= 0.0f ? 1.0f : -1.0f;
  SetPosition(Sum(Position(), Scaled(m_vContactNormal, kThrownPenetrateStep * side)));
  m_flags &= ~(kBouncePending | kExploded);
}

void CThrownBullet::PostUpdate(float frames) {
  m_flags |= kCollisionEnabled;
  SceneNode::PostUpdate(frames);
  if (m_flags & kMarked) return;
  // The prop has to be updated before the fuse is checked, because an explosion releases it and
  // clears the pointer.
  if (m_pProp) UpdateProp(frames);
  UpdateDetonation(frames);
}

CMatrix CThrownBullet::PropMatrix() const {
  // A bullet that does not tumble, such as a rocket, points where it flies. For the others the
  // spin angles are combined first and the bullet's transform last, so the prop turns about its
  // own origin.
  if (!(m_flags & kTumbling)) return Facing(m_vVelocity, Position());
  CMatrix rx, ry, rz, xy, xyz, out;
  rx.BuildRotX(m_vAngles.x);
  ry.BuildRotY(m_vAngles.y);
  rz.BuildRotZ(m_vAngles.z);
  xy.Multiply(rx, ry);
  xyz.Multiply(xy, rz);
  out.Multiply(xyz, m_TMLocalToWorld);
  return out;
}

void CThrownBullet::UpdateProp(float frames) {
  if (m_flags & kTumbling) {
    if (m_vVelocity.Length() > 0.001f || m_vSpinRates.Length() > 0.01f) {
      // Rates are per second, so a full turn per second adds about 0.105 radians in one frame.
      m_vAngles = Sum(m_vAngles, Scaled(m_vSpinRates, frames / kFramesPerSecond));
    }
  }
  // The phantom is made once, at the first update of a grenade thrown by someone, and needs the
  // prop that holds it. It is moved separately below, since it follows the bullet's position and
  // not the prop's rotation.
  if ((m_flags & kThrownGrenade) && !m_bPhantomMade) {
    m_pProp->m_phantom.Create(kPhantomRadius, m_TMLocalToWorld, static_cast<SceneNode*>(this));
    m_pProp->m_phantom.SetCollisionFilterInfo(kPhantomCollisionId);
    m_bPhantomMade = true;
  }
  m_pProp->SetTMLocalToWorld(PropMatrix());
  if (m_bPhantomMade) m_pProp->m_phantom.SetPosition(Position());
}

void CThrownBullet::UpdateDangerSpot() {
  const CVector3 position = Position();
  // Once made, the spot follows the grenade wherever it is pushed.
  if (HotSpotPoint* spot = m_dangerSpot.Get()) {
    spot->m_position = position;
    return;
  }
  // A grenade that is still moving gets no spot; it has to slow below 0.01 per frame first.
  if (m_vVelocity.Length() >= kRestingSpeed) return;
  CVector3 closest = position;
  auto* closestPathPoint = s_hooks.closestPathPoint ? s_hooks.closestPathPoint
                                                    : AI::Pathfinding::PathfinderManager::GetClosestPointAndPathNode;
  // `closest` goes in as the grenade's position and comes back as the nearest path point. Without
  // one, or with one more than 0.5 away, no spot is made and the next update tries again.
  if (!closestPathPoint(closest)) return;
  if (closest.DistanceSquared(position) > kDangerSpotReach * kDangerSpotReach) return;
  auto* spot = new HotSpotPoint;
  // The radius is 0.8 of the blast radius, so a blast of 10 gives a spot of 8, and the remaining
  // fuse is passed in seconds.
  spot->Init(position, m_pDef->m_fBlastRadius * 0.8f, static_cast<int>(kGrenadeSpotKind), m_fFuse / kFramesPerSecond,
             this, kGrenadeSpotFlags);
  m_dangerSpot.Set(spot);
}

void CThrownBullet::UpdateDetonation(float /*frames*/) {
  if (m_fFuse > 0.0f) {
    if (!BaseCurrentLevelIsMultiplayer()) UpdateDangerSpot();
    return;
  }
  // An impact explosive has nothing to do here, whatever its fuse says.
  if (!(m_flags & kNoTimedDetonation)) Explode();
}

// ---- Explosion ----

bool CThrownBullet::InsideWorld() const {
  if (!Physics::g_phkWorld) return false;
  hkVector4 lo;
  hkVector4 hi;
  Physics::g_phkWorld->getBroadPhaseExtents(lo, hi);
  // A rough bound on the distance from the origin, not a box test. With corner lengths of 500
  // each, a bullet at 900 with blast radius 50 passes, as 951 is below 1000. Without a physics
  // world the answer is no.
  return Position().Length() + m_pDef->m_fBlastRadius + 1.0f <= Length4(hi) + Length4(lo);
}

void CThrownBullet::Explode() {
  // The mark is set at the end by MarkForDestruction, so a bullet that has gone off or been
  // discarded cannot explode again.
  if (m_flags & kMarked) return;
  if (!(m_flags & kNoTimedDetonation)) {
    m_flags |= kExploded;
  } else {
    m_flags &= ~kExploded;
  }
  if (m_pDef && InsideWorld()) {
    const CVector3 position = Position();
    // The bullet leaves the scene before the blast is activated, so it is no longer among the
    // scene's nodes while damage is dealt.
    if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
    CExplosion explosion(CExplosion::ExplosionType(0), position);
    explosion.m_fDamage = m_pDef->m_fDamage;
    explosion.m_fBlastRadius = m_pDef->m_fBlastRadius;
    explosion.m_damageKind = m_kindCrc == kGrenadeKind ? kGrenadeExplosionKind : 0;
    explosion.m_pSource = m_shooter.Get();
    explosion.m_bFullDamageToSource = IsExplodedInHand() ? 1 : 0;
    explosion.Activate();
    const CMatrix at = TranslationTo(position);
    MeshActor::Instance* actor =
        m_meshActorCrc ? MeshActor::Manager::AllocateMeshActor(static_cast<int>(m_meshActorCrc),
                                                               MeshActor::kDestroyOnCompletion, MeshActor::kAddToScene)
                       : nullptr;
    if (actor) {
      actor->SetTMLocalToWorld(at);
      actor->Execute();
    } else if (!m_meshActorCrc) {
      CreateExplosionEffect(at, (m_flags & kOnFloor) != 0);
    }
    const bool heavy = m_pDef->m_nameCrc == kHeavyDefinitions[0] || m_pDef->m_nameCrc == kHeavyDefinitions[1];
    PlaySoundAt(heavy ? kHeavyExplosionSound : kExplosionSound, position);
    CAnimLightManager::CreateAnimLight(kExplosionLight, TranslationTo(Sum(position, CVector3(0.0f, 0.0f, 2.0f))));
    if (m_flags & kThrownGrenade) CreateExplosionFragments();
  }
  // Reached outside the world too, where the bullet disappears without blast, sound or effects.
  MarkForDestruction(0);
}

void CThrownBullet::CreateExplosionEffect(const CMatrix& m, bool onFloor) {
  for (int i = 0; i < kNumExplosionSlots; ++i) {
    const bool wanted = i < kNumExplosionSlots - 1 || onFloor;
    if (!wanted || !m_explosionParticles[i]) continue;
    if (IParticleSystem* ps = CPSManager::Create(m_explosionParticles[i], true)) ps->SetTMLocalToWorld(m);
  }
}

void CThrownBullet::CreateExplosionFragments() {
  if (!s_hooks.createBullet) return;
  const CVector3 from = Sum(Position(), CVector3(0.0f, 0.0f, 2.0f));
  IAvatarContext* avatar = CScene::FindClosestAvatar(from);
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  // Fragments are made when the closest avatar's camera is within 20 units of the point 2 above
  // the grenade; the limit of 400 is that distance squared.
  if (!camera || camera->GetPosition().DistanceSquared(from) > kFragmentCameraRange2) return;
  for (int i = 0; i < kNumFragments; ++i) {
    CVector3 dir(1.0f, 0.0f, 0.0f);
    // Turning the unit x axis about z and then y scatters the directions without changing their
    // length, so the random 2 to 3 passed below alone sets the speed.
    dir.RotateAboutZ(MathFunRandomReal(-kTwoPi, kTwoPi));
    dir.RotateAboutY(MathFunRandomReal(-kTwoPi, kTwoPi));
    s_hooks.createBullet(kFragmentDefinition, 0, true, from, dir, MathFunRandomReal(2.0f, 3.0f),
                         static_cast<EClsnId>(5), 0.0f, nullptr, 0xffffffff);
  }
}

// ---- End of life ----

void CThrownBullet::MarkForDestruction(int frames) {
  if (m_flags & kMarked) return;
  m_flags |= kMarked;
  SceneNode::MarkForDestruction(frames);
  if (CLight* light = m_light.Get()) light->MarkForDestruction(0);
  // The trail is deactivated and let go, while the light, prop and danger spot are marked for
  // destruction.
  if (IParticleSystem* trail = m_trail.Get()) trail->DeActivate();
  m_trail.Reset();
  if (m_pProp) {
    // The phantom refers back to this bullet as its owner, so that link is cut before the prop is
    // handed over for destruction and forgotten.
    m_pProp->m_phantom.RemoveOwnerRefernce();
    m_pProp->MarkForDestruction(0);
    m_pProp = nullptr;
  }
  // The danger spot goes with the grenade.
  if (HotSpotPoint* spot = m_dangerSpot.Get()) spot->MarkForDestruction(0);
  m_dangerSpot.Reset();
  if (m_bTrackerRegistered) {
    UnRegisterProximityTracker(&m_proximityTracker);
    m_bTrackerRegistered = false;
  }
  m_eClsnId = CLSN_ID_NONE;
}

void CThrownBullet::Destroy() {
  // With a hook installed, the bullet's whole disposal is left to it, so Shutdown and IGO_Destroy
  // are not called here as well.
  if (s_hooks.destroyBullet) {
    s_hooks.destroyBullet(this);
    return;
  }
  Shutdown();
  IGO_Destroy();
}
