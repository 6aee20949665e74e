/*
 * Runs what vehicles have in common around one rigid chassis body: set-up from a data record, the
 * frame update, damage, death, gun fire, script messages and engine sound. BeginUpdate drives
 * input, sound, effects and the overlap test that runs people over; PostUpdate then poses a
 * visible vehicle or holds a hidden one at its parking place. Two flags steer most paths:
 * m_bHidden, set by scripts or once a wreck is removed, and m_bDead. InitVehicle has to come
 * before the first BeginUpdate, which builds the machine gun and the overlap box from values
 * stored there.
 */
#include "object/vehicle.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "ai/aiobject.h"
#include "ai/damageevent.h"
#include "ai_script/bsmessage.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "display/screen.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/loophooks.h"
#include "gfxlib/profile.h"
#include "input/inputmanager.h"
#include "object/meshactorinstance.h"
#include "object/meshactormanager.h"
#include "object/soldierobject.h"
#include "physics/collisionid.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "sound/vehiclesounds.h"
#include "statemachine/eventreceiver.h"
#include "volume/collision.h"
#include "weapons/explosion.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

// The constructor hands these out in order, and Reset starts again from 0. A slot decides on which
// frame a vehicle makes its overlap check, so that the checks are spread over frames.
int32_t CVehicle::s_nextSlot = 0;

namespace {

constexpr EClsnId kVehicleCollisionId = EClsnId(15);
constexpr int kChassisDeactivatorType = 1;
// The machine gun fires single shots at full strength, without a fuse.
constexpr float kMachineGunShotStrength = 127.0f;
constexpr float kNoFuse = -1.0f;
// Damage that kills the player whatever his health.
constexpr float kRunOverHealthLoss = -9999.9f;
// A player ahead of the vehicle: the cosine between its front and the way to him.
constexpr float kRunOverAheadCos = 0.2f;
// Projectile type of the hits vehicles shrug off from soldiers (and from players on team 1).
constexpr int32_t kIgnoredProjectileType = 3;
constexpr int kPlayerTeamThatIgnores = 1;
// The hit statistic's sub-entry for a vehicle struck by the player.
constexpr int kVehicleHitStat = 7;

// Leaves height out. With a direction normalised in three dimensions the result shrinks as the
// target rises: 3 ahead and 4 up has length 5, so a level front gives 0.6, not 1.
float DotXY(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y; }
CVector3 Point(const CVector4& v) { return CVector3(v.m_x, v.m_y, v.m_z); }

// The level object's effect property, a file name, as its base-name CRC (a plain text too, so
// that a path or an extension written there still names the effect); else the type's CRC. Level
// objects of one class share their fields, so an empty name is one the object leaves to its type.
uint32_t EffectCrc(const TriggerObject* trigger, uint32_t property, uint32_t fallback) {
  if (!trigger || !trigger->HasField(property)) return fallback;
  const FlexProp& prop = trigger->GetFlexProp();
  // A field that holds no text is taken as a ready CRC and returned as it is, even when 0, which
  // AllocateEffect turns into no effect. Only an empty text falls back to the type's effect.
  const int type = prop.GetFieldType(int(property));
  if (type != kFlexTypeString && type != kFlexTypeFileName) return trigger->GetEnum(property);
  const char* name = prop.GetString(int(property));
  return name && name[0] ? GetBaseNameCRC(name) : fallback;
}

}  // namespace

// Gives null for CRC 0, so users of the result must test it. The vehicle holds the instance until
// ReleaseEffects.
MeshActor::Instance* CVehicle::AllocateEffect(uint32_t crc) {
  if (crc == 0) return nullptr;
  return MeshActor::Manager::AllocateMeshActor(int(crc), MeshActor::kKeepOnCompletion, MeshActor::kAddToScene);
}

MeshActor::Instance* CVehicle::AllocateLevelEffect(uint32_t property, uint32_t fallback) {
  return AllocateEffect(EffectCrc(m_pTrigger, property, fallback));
}

namespace {

// Clears the caller's pointer through the reference, so a second release does nothing.
// ReleaseEffects depends on this, as it runs both before each allocation and in the destructor.
void Deallocate(MeshActor::Instance*& actor) {
  if (actor) MeshActor::Manager::DeallocateMeshActor(*actor);
  actor = nullptr;
}

}  // namespace

// ---- life

CVehicle::CVehicle() : m_frameSlot(s_nextSlot++) { AddController(new CVehicleController); }

CVehicle::~CVehicle() {
  if (m_pMachineGun) CWeaponFactory::DestroyWeapon(m_pMachineGun);
  m_pMachineGun = nullptr;
  while (GetNumControllers() > 0) RemoveController(GetController(0));
  ReleaseEffects();
  if (m_pPhantom) {
    // The phantom leaves the world before the vehicle drops its own reference. The world may be
    // gone already, or the phantom may not be in it, hence both tests.
    if (Physics::g_phkWorld && m_pPhantom->getWorld()) Physics::g_phkWorld->removePhantom(m_pPhantom);
    m_pPhantom->removeReference();
    m_pPhantom = nullptr;
  }
  // InitVehicle pointed the emitter at this node, so the link is cut before the node goes away.
  m_emitter.SetSceneNode(nullptr);
}

void CVehicle::Reset() { s_nextSlot = 0; }

// Null when the vehicle has no body; callers have to test it.
hkRigidBody* CVehicle::GetChassisBody() const { return const_cast<CVehicle*>(this)->GetCollisionInstance().GetBody(); }

// The level object, if there is one, must be set beforehand: squad, start-hidden flag and effect
// overrides are read from it here. Without it the squad is 0, the vehicle starts visible and the
// effects come from the data record.
void CVehicle::InitVehicle(const SVehicleData& data) {
  SetIsPushable(false);
  m_typeKey = data.key;
  m_targetable.SetOwner(*this);
  m_vehicleAI.Init(*this, m_pTrigger ? m_pTrigger->GetCRC(kPropSquad) : 0u, 0);
  m_bHidden = m_pTrigger && m_pTrigger->GetEnum(kPropStartHidden) != 0 ? 1 : 0;
  if (m_bHidden) SobSetDrawEnabled(false);

  m_engineSoundState = kEngineOff;
  std::memcpy(m_soundAliasHeader, data.soundAliasHeader, sizeof m_soundAliasHeader);
  // The copy takes the whole fixed-size field, which need not end in a zero. PlayAlias prints it
  // with %s, so the last byte is forced to be the terminator.
  m_soundAliasHeader[sizeof m_soundAliasHeader - 1] = '\0';
  m_emitter.SetSceneNode(this);

  SetCollisionId(kVehicleCollisionId);
  m_stripCrc = data.strip;
  m_centerOfMassOffset = data.centerOfMassOffset;
  m_collisionBoxSize = data.collisionBoxSize;
  m_collisionBoxOffset = data.collisionBoxOffset;
  m_particleStartSpeed = data.particleStartSpeed;
  m_mainGunCrc = data.npcWeapon;
  m_machineGunCrc = data.npcMachineGun;
  m_enginePitchMultiplier = data.enginePitchMultiplier;
  if (hkRigidBody* body = GetChassisBody()) {
    body->setRigidBodyDeactivatorType(kChassisDeactivatorType);
    body->setCenterOfMassLocal(Physics::ToKit(Point(m_centerOfMassOffset)));
  }

  AllocateEffects(data);
  ProximityTracker& tracker = EnsureProximityTracker();
  tracker.Reset();
  tracker.Set(this, ProximityTracker::MSG_SOLDIER_OR_VEHICLE);
  m_bRunOverDone = 0;
}

// Old effects are released first, so a repeated call leaks none. The exhaust and dust names are
// resolved once, and each actor in the array gets its own instance of that effect.
void CVehicle::AllocateEffects(const SVehicleData& data) {
  ReleaseEffects();
  m_pExplosion = AllocateLevelEffect(kPropExplosion, data.explosion);
  m_pDamageSmoke = AllocateLevelEffect(kPropDamageSmoke, data.damageSmoke);
  const uint32_t exhaust = EffectCrc(m_pTrigger, kPropEngineExhaust, data.engineExhaust);
  for (MeshActor::Instance*& actor : m_pExhaust) actor = AllocateEffect(exhaust);
  const uint32_t dust = EffectCrc(m_pTrigger, kPropDustTrail, data.dustTrail);
  for (MeshActor::Instance*& actor : m_pDustTrails) actor = AllocateEffect(dust);
}

void CVehicle::ReleaseEffects() {
  Deallocate(m_pExplosion);
  Deallocate(m_pDamageSmoke);
  for (MeshActor::Instance*& actor : m_pExhaust) Deallocate(actor);
  for (MeshActor::Instance*& actor : m_pDustTrails) Deallocate(actor);
}

// ---- frame

void CVehicle::BeginUpdate(float ticks) {
  static qProfileScope s_scope("Vehicle");
  qProfileEnter(s_scope);
  // The gun waits for the first frame because its CRC is only stored by InitVehicle. The factory
  // may return null, so every use of the gun is guarded.
  if (m_bFirstUpdate) {
    m_pMachineGun = CWeaponFactory::CreateWeapon(int(m_machineGunCrc), this, m_weaponAmmunition);
    if (m_pMachineGun) m_pMachineGun->StaticObjectSetDrawEnabled(false);
  }
  UpdateSound();
  // Reaches CVehicleController::PreUpdate, which reads the pad and calls DoVehicleInput, so input
  // is applied before the base update below.
  PreUpdateControllers(ticks);
  if (m_bDamageSmokeRunning && m_pDamageSmoke) FollowAttachPoint(*m_pDamageSmoke, kAttachSmoke);
  if (!m_bDead) UpdateExhaust();
  if (m_bFirstUpdate) CreateOverlapPhantom();
  // Cleared only after both first-frame steps, the gun and the phantom, have seen it set.
  m_bFirstUpdate = 0;
  if (OverlapCheckDue()) CheckOverlaps();
  SmartObject::Instance::BeginUpdate(ticks);
  // Reopens HandleDamage, which turns hits away while this is not zero. Hits that arrive inside
  // the base update above still fall under the previous frame's limit.
  m_damageThisFrame = 0.0f;
  qProfileLeave();
}

// Only the attach point's position is used; the actor takes the vehicle's own orientation.
// PreTranslate applies the offset along the vehicle's axes, so it turns with the hull. If the
// point is missing, the actor stays where it was.
void CVehicle::FollowAttachPoint(MeshActor::Instance& actor, uint32_t point) {
  CMatrix local;
  if (!GetAttachPointMatrix(point, local)) return;
  CMatrix world = GetTMLocalToWorld();
  world.PreTranslate(local.GetRow(3));
  actor.SetTMLocalToWorld(world);
}

void CVehicle::UpdateExhaust() {
  // The exhausts work as a pair: with either one missing, neither is moved or started.
  if (!m_pExhaust[0] || !m_pExhaust[1]) return;
  FollowAttachPoint(*m_pExhaust[0], kAttachExhaust1);
  FollowAttachPoint(*m_pExhaust[1], kAttachExhaust2);
  // Both actors are moved every frame but started once, after their first placement, so they do
  // not begin at a stale position.
  if (m_bExhaustStarted) return;
  m_pExhaust[0]->Execute();
  m_pExhaust[1]->Execute();
  m_bExhaustStarted = 1;
}

void CVehicle::CreateOverlapPhantom() {
  hkWorld* world = Physics::g_phkWorld;
  if (!world || m_pPhantom) return;
  // The box shape takes half extents, so m_collisionBoxSize is half the box's size on each axis.
  // CheckOverlaps relies on this.
  hkBoxShape* box = new hkBoxShape(Physics::ToKit(Point(m_collisionBoxSize)), 0.0f);
  m_pPhantom = new hkSimpleShapePhantom(box, Physics::ToKit(GetTMLocalToWorld()), kOverlapFilterInfo);
  box->removeReference();  // the phantom holds it
  world->addPhantom(m_pPhantom);
}

// Every vehicle checks on its own frame slot, and every frame while the first avatar's camera
// is near.
bool CVehicle::OverlapCheckDue() const {
  // Comparing for equality gives a distant vehicle its check only on the frame whose count matches
  // its slot. With no camera this is the only check it gets.
  if (LoopFrameCount() == m_frameSlot) return true;
  IAvatarContext* avatar = CScene::GetAvatar(0);
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  if (!camera) return false;
  return camera->GetPosition().DistanceSquared(GetTMLocalToWorld().GetRow(3)) <= kOverlapCameraRangeSq;
}

void CVehicle::CheckOverlaps() {
  if (!m_pPhantom) return;
  CVector3 centre = Point(m_collisionBoxOffset);
  // Raises the centre by the half height, so the box stands on the offset point. With offset z 0
  // and half height 1.5 it spans 0 to 3 above the origin.
  centre.z += m_collisionBoxSize.m_z;
  CMatrix at = GetTMLocalToWorld();
  // The centre is turned from vehicle space to world space in place, then replaces the position in
  // the matrix. The phantom must be moved before it is asked for penetrations, or it would report
  // those at its previous place.
  MATRIX4_vect3mult3(&centre.x, at.m, &centre.x);
  at.SetPos(centre);
  m_pPhantom->setTransform(Physics::ToKit(at));
  OurAllCdBodyPairCollector collector;
  m_pPhantom->getPenetrations(collector);
  // The box surrounds the vehicle's own body, so its own entry is skipped, as are bodies without
  // an owner.
  for (const OurAllCdBodyPairCollector::Entry& entry : collector.GetEntries())
    if (entry.m_pOwner && entry.m_pOwner != this) Visit(*entry.m_pOwner);
}

void CVehicle::Visit(SceneNode& node) {
  const CMatrix& world = GetTMLocalToWorld();
  // Soldiers get the damage event on any overlap, with no test of speed or direction. Those tests
  // further down apply to players only.
  if (CSoldierObject* soldier = node.AsSoldierObject()) {
    DamageEvent event;
    event.InitializeAsVehicleCollisionDamage(this, &node, FLT_MAX);
    // Fronts that point against each other give a negative product: vehicle (0,1) and soldier
    // (0,-1) give -1, so BACK. The same heading, or exactly sideways at 0, gives FRONT.
    const bool headOn = DotXY(world.GetRow(1), node.GetTMLocalToWorld().GetRow(1)) < 0.0f;
    event.m_hitDirection = headOn ? HIT_DIRECTION_BACK : HIT_DIRECTION_FRONT;
    if (IEventReceiver* receiver = soldier->GetEventReceiver()) receiver->HandleEventOrMessage(event);
    return;
  }
  Player* player = node.AsPlayer();
  if (!player || m_bRunOverDone) return;
  hkRigidBody* body = GetChassisBody();
  // Compares squares, so the limit constant is a squared speed. A vehicle without a body cannot
  // run a player over.
  if (!body || body->getLinearVelocity().lengthSquared3() <= kRunOverSpeedSq) return;
  CVector3 toPlayer;
  toPlayer.Sub(node.GetTMLocalToWorld().GetRow(3), world.GetRow(3));
  const float length = toPlayer.Length();
  // At zero distance the vector stays zero, its product with the front is 0, and the test below
  // rejects it without a division by zero.
  if (length > 0.0f) toPlayer.Scale(toPlayer, 1.0f / length);
  // On level ground a cosine of 0.2 accepts players up to about 78 degrees to either side of the
  // front.
  if (DotXY(world.GetRow(1), toPlayer) <= kRunOverAheadCos) return;
  RunOver(*player);
}

void CVehicle::RunOver(Player& player) {
  // Latched first, since the overlap can last many frames and the sequence must start once.
  // Revives and invincibility are taken away before the health loss.
  m_bRunOverDone = 1;
  player.GetReviveManager().SetRevives(0);
  player.SetInvincibility(false, 0.0f, 0.0f);
  player.StartDeathSequence();
  player.ModifyHealth(kRunOverHealthLoss);
}

void CVehicle::UpdateAI(float ticks) {
  if (!m_bHidden) m_vehicleAI.Update(ticks);
}

void CVehicle::PostUpdate(float ticks) {
  static qProfileScope s_scope("Vehicle");
  qProfileEnter(s_scope);
  hkRigidBody* body = GetChassisBody();
  // A hidden vehicle's body is put back at its parking place whenever it is awake.
  // SetTMLocalToWorld leaves the body alone while hidden, so the collision instance is moved
  // separately. The forced sleep waits for the vehicle's frame slot.
  if (m_bHidden && body && body->isActive()) {
    SetTMLocalToWorld(m_parkingMatrix);
    GetCollisionInstance().SetTransform(m_parkingMatrix);
    body->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f, 0.0f));
    if (LoopFrameCount() == m_frameSlot) body->forceDeactivate();
  }
  SmartObject::Instance::PostUpdate(ticks);
  if (m_bHidden) {
    SobSetDrawEnabled(false);
  } else {
    SetPose();
  }
  qProfileLeave();
}

void CVehicle::SetTMLocalToWorld(const CMatrix& world) {
  SceneNode::SetTMLocalToWorld(world);
  // While hidden, only the scene node moves. Code that wants to place the body too, such as
  // Activate, must clear m_bHidden first.
  if (m_bHidden) return;
  if (hkRigidBody* body = GetChassisBody()) {
    body->forceActivate();
    body->setTransform(Physics::ToKit(world));
  }
}

float CVehicle::GetSpeed() const {
  hkRigidBody* body = GetChassisBody();
  return body ? body->getLinearVelocity().length3() : 0.0f;
}

// Rescales the present velocity and keeps its direction: (3,4,0) has length 5, so a speed of 10
// doubles it to (6,8,0). A negative speed reverses it.
void CVehicle::SetSpeed(float speed) {
  hkRigidBody* body = GetChassisBody();
  if (!body) return;
  body->forceActivate();
  hkVector4 velocity = body->getLinearVelocity();
  const float length = velocity.length3();
  // A body at rest has no direction to scale, so it is woken but stays still. This also avoids
  // dividing by zero.
  if (length == 0.0f) return;
  velocity.mul4(speed / length);
  body->setLinearVelocity(velocity);
}

// ---- damage and death

void CVehicle::HandleDamage(const DamageEvent& event) {
  // After one hit that did damage, further hits are dropped until BeginUpdate clears the amount. A
  // hit for which TakeDamage returned 0 does not block the next.
  if (m_damageThisFrame != 0.0f) return;
  SceneNode* attacker = event.GetSource();
  // The filters need a source; damage without one goes straight through. The first tests the
  // vehicle's own team, not the player's. The second stops friendly fire, but only from attackers
  // that have an AI object.
  if (attacker) {
    const bool byPlayer = attacker->AsPlayer() != nullptr;
    const bool projectileIgnored = event.m_projectileType == kIgnoredProjectileType;
    if (m_vehicleAI.GetTeam() == kPlayerTeamThatIgnores && byPlayer && projectileIgnored) return;
    AI::IAIObject* ai = attacker->GetAIObject();
    if (ai && ai->GetTeam() == m_vehicleAI.GetTeam()) return;
    if (attacker->AsSoldierObject() && projectileIgnored) return;
  }
  const bool byPlayer = attacker && attacker->AsPlayer();
  m_damageThisFrame = float(TakeDamage(event.m_hitPart, event.GetDamage(), byPlayer));
}

// The format must hold exactly one %s, which takes the alias header. The finished name is hashed
// to find the sound, so a name cut short by the buffer would hash to another value.
void CVehicle::PlayAlias(const char* format) {
  char name[SVehicleData::kSoundAliasHeaderSize + 32];
  std::snprintf(name, sizeof name, format, m_soundAliasHeader);
  SoundAliasEvent event(Qel::CRC32::CalcString(name), 1.0f, &m_emitter);
  event.SendEvent();
}

void CVehicle::OnVehicleDamaged() {
  PlayAlias("%s_TakeDamage");
  // The sound plays on each call, but the smoke starts once. From then on BeginUpdate keeps it at
  // its attach point until StopDamageSmoke clears the flag.
  if (m_bDamageSmokeRunning) return;
  m_bDamageSmokeRunning = 1;
  CMatrix local;
  if (!m_pDamageSmoke || !GetAttachPointMatrix(kAttachSmoke, local)) return;
  FollowAttachPoint(*m_pDamageSmoke, kAttachSmoke);
  m_pDamageSmoke->Execute();
}

void CVehicle::IDied(bool /*byPlayer*/) {
  SendDeathMessage();
  PlayAlias("%s_Explode");
  // Restarts the wreck's clock. Clearing m_bExploded makes the next UpdateWreck treat its frame as
  // the first dead one and set off the explosion.
  m_timeSinceDeath = 0.0f;
  m_lastExplosionUpdate = 0.0f;
  m_bExploded = 0;
}

// One message to the whole death list, from the vehicle's level object. Vehicle level objects
// have no behaviour object of their own, so the message names no sender object, only the level
// object; a listener in several of the groups hears it once.
void CVehicle::SendDeathMessage() {
  const FlexPropList* groups = m_pTrigger ? m_pTrigger->GetList(kPropDeathGroups) : nullptr;
  const int count = groups ? groups->GetCount() : 0;
  if (count <= 0) return;
  BSMessageEvent message(kMsgVehicleDied, count, nullptr, m_pTrigger, nullptr, nullptr);
  for (int i = 0; i < count; ++i) message.AddTargetBroadcastGroup(groups->Get(i));
  message.Send();
}

bool CVehicle::TakeBulletDamage(CBullet& bullet, const CCollision& collision) {
  SceneNode* shooter = bullet.GetFiredBy();
  // The vehicle's own shots start close to its hull, so they pass through it, and false tells the
  // caller the bullet was not stopped.
  if (shooter == this || (shooter && shooter == m_pMachineGun)) {
    bullet.Penetrate(collision);
    return false;
  }
  if (bullet.AsProjectile()) {
    // The first contact's info names the part hit; with no contact, part 0 is charged.
    const SClsnContact* contact = collision.GetContact(0);
    TakeDamage(contact ? unsigned(contact->m_uInfo) : 0u, bullet.GetDamage(), false);
  }
  if (shooter && shooter->AsPlayer() && !IsMultiplayerGame())
    GetLevelStatsRecordSP().Notify(STAT_HITS, kVehicleHitStat, 0);
  return true;
}

bool CVehicle::IsMultiplayerGame() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

// Accepts null. The actor stays allocated and can be executed again.
void CVehicle::StopActor(MeshActor::Instance* actor) {
  if (!actor) return;
  actor->StopGag();
  actor->KillAllRegistered();
}

void CVehicle::StopDamageSmoke() {
  m_bDamageSmokeRunning = 0;
  StopActor(m_pDamageSmoke);
  for (MeshActor::Instance* exhaust : m_pExhaust) StopActor(exhaust);
}

bool CVehicle::IsBehindFirstCamera() const {
  IAvatarContext* avatar = CScene::GetAvatar(0);
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  if (!camera) return false;
  CVector3 front;
  camera->GetForward(front);
  CVector3 toVehicle;
  toVehicle.Sub(GetTMLocalToWorld().GetRow(3), camera->GetPosition());
  // A negative product means the vehicle lies behind the camera's plane. Without a camera the
  // answer is false, so UpdateWreck keeps the wreck.
  return front.Dot(toVehicle) < 0.0f;
}

void CVehicle::HideWreck() {
  // Hidden rather than destroyed: PostUpdate now parks the body while it is awake, and Activate
  // can bring the vehicle back.
  m_bHidden = 1;
  SobSetDrawEnabled(false);
  m_bDead = 0;
  StopActor(m_pExplosion);
}

void CVehicle::UpdateWreck(float ticks, float explosionInterval, float wreckHideDelay, bool followExplosion) {
  // Converts ticks to seconds, so the interval and the hide delay are in seconds: 30 ticks at 60
  // per second add 0.5.
  m_timeSinceDeath += ticks / CScreen::m_sTickPerSecond;
  const bool firstDeadFrame = !m_bExploded;
  // The explosion is fired on the first dead frame only. Later passes just move it after the
  // wreck: with the last move at 1.0 and an interval of 0.5, the next comes on the first frame
  // past 1.5.
  if (firstDeadFrame || (followExplosion && m_timeSinceDeath - m_lastExplosionUpdate > explosionInterval)) {
    CMatrix at = GetTMLocalToWorld();
    CMatrix smoke;
    if (GetAttachPointMatrix(kAttachSmoke, smoke)) at.PreTranslate(smoke.GetRow(3));
    m_lastExplosionUpdate = m_timeSinceDeath;
    if (m_pExplosion) {
      m_pExplosion->SetTMLocalToWorld(at);
      if (firstDeadFrame) {
        StopDamageSmoke();
        m_pExplosion->Execute();
      }
    }
    m_bExploded = 1;
  }
  // -1 keeps the wreck for good.
  if (wreckHideDelay == -1.0f || m_timeSinceDeath <= wreckHideDelay) return;
  // Past the delay, the wreck still waits until the first camera faces away, so it does not vanish
  // in view.
  if (IsBehindFirstCamera()) HideWreck();
}

// ---- weapons

void CVehicle::ShootMachineGunFromAi(unsigned attachPoint) {
  if (m_pMachineGun) FireWeapon(*m_pMachineGun, attachPoint);
}

void CVehicle::FireWeapon(CWeapon& weapon, unsigned attachPoint) {
  CMatrix local;
  // Seats the gun on the attach point before its world matrix is read, since aim (row 1) and fire
  // position (row 3) come from that matrix. If the point is missing, the gun fires from its last
  // placement.
  if (GetAttachPointMatrix(attachPoint, local)) weapon.SetTMLocalToParent(local);
  const CMatrix& world = weapon.GetTMLocalToWorld();
  weapon.SetAimDirection(world.GetRow(1));
  // Must precede SetFirePosition, which replaces the current position.
  weapon.m_vPrevFirePos = weapon.m_vFirePos;
  weapon.SetFirePosition(world.GetRow(3));
  weapon.Shoot(WEAPON_SHOOT_SINGLE_ALT, kMachineGunShotStrength, kNoFuse);
}

CVector3* CVehicle::GetMachineGunPivot() { return FindPivot(GetMachineGunPivotRecord(), kAttachCoax); }

// Looks the point up once and then returns the stored place, ignoring attachPoint on later calls,
// so one record must serve one point. A missing point is stored as the origin. The pointer leads
// into the record itself and is valid as long as that is.
CVector3* CVehicle::FindPivot(SVehiclePivot* pivot, uint32_t attachPoint) {
  if (!pivot) pivot = &m_ownPivot;
  if (!pivot->known) {
    CMatrix local;
    pivot->position = GetAttachPointMatrix(attachPoint, local) ? local.GetRow(3) : CVector3(0.0f, 0.0f, 0.0f);
    pivot->known = 1;
  }
  return &pivot->position;
}

// ---- script messages

int CVehicle::GetNumBroadcastGroups() const {
  const FlexPropList* groups = m_pTrigger ? m_pTrigger->GetList(kBroadcastGroupsKey) : nullptr;
  return groups ? groups->GetCount() : 0;
}

uint32_t CVehicle::GetBroadcastGroup(int index) const {
  const FlexPropList* groups = m_pTrigger ? m_pTrigger->GetList(kBroadcastGroupsKey) : nullptr;
  // An index outside the list gives group 0.
  if (!groups || index < 0 || index >= groups->GetCount()) return 0;
  return uint32_t(groups->Get(index));
}

void CVehicle::Activate() {
  if (!m_bHidden) return;
  // Comes before the placement, because SetTMLocalToWorld does not touch the body while the
  // vehicle is hidden.
  m_bHidden = 0;
  if (m_pTrigger) {
    CMatrix placement;
    m_pTrigger->GetMatrix(placement);
    SetTMLocalToWorld(placement);
  }
  if (hkRigidBody* body = GetChassisBody()) {
    body->forceActivate();
    // Drops any motion left from before, so the vehicle appears at rest.
    body->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f, 0.0f));
    body->setAngularVelocity(hkVector4(0.0f, 0.0f, 0.0f, 0.0f));
  }
  SobSetDrawEnabled(true);
  m_vehicleAI.ResetObjectivePath();
  // Together with the two resets below, this lets a vehicle that was hidden as a wreck return
  // undamaged.
  m_bDead = 0;
  m_damageTotal = 0.0f;
  m_bDamageSmokeRunning = 0;
}

void CVehicle::HandleEventOrMessage(IEvent& event) {
  constexpr uint32_t kAllFlags =
      CVehicleAI::kFlagMotionDrives | CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires;
  switch (event.GetUID()) {
    case kMsgLevelStart:
      if (m_pTrigger) {
        m_pTrigger->GetMatrix(m_parkingMatrix);
        // Parks hidden vehicles straight below their level placement by lowering the height in the
        // translation row.
        m_parkingMatrix.m[3][2] -= kParkingDrop;
      }
      break;
    case kMsgActivate:
      Activate();
      break;
    case kMsgDeactivate:
      m_bHidden = 1;
      SobSetDrawEnabled(false);
      break;
    case kMsgMotionOn:
      if (!m_bDead) m_vehicleAI.m_flags |= CVehicleAI::kFlagMotionDrives;
      break;
    case kMsgMotionOff:
      m_vehicleAI.m_flags &= ~CVehicleAI::kFlagMotionDrives;
      break;
    case kMsgWeaponsOn:
      m_vehicleAI.m_flags |= CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires;
      break;
    case kMsgWeaponsOff:
      m_vehicleAI.m_flags &= ~(CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires);
      break;
    case kMsgDestroy:
      // Motion and both guns are switched off before the death runs.
      m_vehicleAI.m_flags &= ~kAllFlags;
      IDied(false);
      break;
    default:
      SmartObject::Instance::HandleEventOrMessage(event);
      break;
  }
}

// ---- engine sound

void CVehicle::EndEngineSound(uint32_t& held) {
  // Zero means no sound is held. Clearing the handle keeps the same sound from being ended twice.
  if (held == 0) return;
  VehicleMvmtSoundEvent event;
  event.EndEvent(held);
  held = 0;
}

void CVehicle::StartEngineSound(uint32_t& held, int state) {
  // Ends the sound still held in this handle, because the new id overwrites it and the old sound
  // could no longer be stopped.
  EndEngineSound(held);
  VehicleMvmtSoundEvent event;
  event.SetVehicleTypeId(VehicleMvmtSoundEvent::VEHICLE_HELICOPTER);
  event.SetSoundAliasHeader(m_soundAliasHeader);
  event.SetEmitter(&m_emitter);
  event.SetState(state);
  held = event.SendEvent();
}

void CVehicle::UpdateSound() {
  // A dead or hidden vehicle counts as 0 rpm, which takes a running engine through its normal
  // stop. Each call moves at most one state: with an idle of 1000, 400 rpm plays the start, 1000
  // brings the loop, 0 plays the stop, and the next call at 0 returns to off.
  const float rpm = m_bDead || m_bHidden ? 0.0f : GetRpm();
  switch (m_engineSoundState) {
    case kEngineOff:
      if (rpm <= 0.0f) return;
      StartEngineSound(m_engineStartSound, VehicleMvmtSoundEvent::STATE_START);
      m_engineSoundState = kEngineStarting;
      return;
    case kEngineStarting:
      if (rpm < GetIdleRpm()) return;
      StartEngineSound(m_engineLoopSound, VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
      m_engineSoundState = kEngineRunning;
      return;
    case kEngineRunning:
      if (rpm != 0.0f) return;
      EndEngineSound(m_engineLoopSound);
      StartEngineSound(m_engineStopSound, VehicleMvmtSoundEvent::STATE_STOP);
      m_engineSoundState = kEngineStopping;
      return;
    case kEngineStopping:
      if (rpm == 0.0f) m_engineSoundState = kEngineOff;
      return;
    default:
      return;
  }
}

// ---- controller

float CVehicleController::DoBiAxialScale(float x) { return std::clamp(x * 1.414f, -1.0f, 1.0f); }

void CVehicleController::PreUpdate(IControlled* controlled, float /*ticks*/) {
  CVehicle* vehicle = controlled ? controlled->AsVehicle() : nullptr;
  if (!vehicle) return;
  float axes[4];
  // The scale makes up for a round stick reaching only about 0.707 per axis on the diagonal, which
  // becomes about 1. An input of 0.5 gives 0.707, and 0.8 gives 1.131, clamped to 1.
  for (int i = 0; i < 4; ++i)
    axes[i] = DoBiAxialScale(float(g_inputMgr.GetValue(0, kAxes[i], 0, 0)) * CInputManager::CNTRL_NORMALIZER);
  bool buttons[3];
  for (int i = 0; i < 3; ++i) buttons[i] = g_inputMgr.GetValue(0, kButtons[i], 0, 0) != 0;
  // Input is read from pad 0 and passed on with avatar 0; what it does is up to the vehicle's
  // DoVehicleInput.
  vehicle->DoVehicleInput(CScene::GetAvatar(0), axes[0], axes[1], axes[2], axes[3], buttons[0], buttons[1], buttons[2]);
}
