// What lies between an avatar body and the world: bullets that strike it, the helmet that flies
// off, the objects that hang on it and draw through its render node, and the class insignia.
#include <cmath>

#include "ai/damageevent.h"
#include "anim/posemesh.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "game_logic/frameloop.h"
#include "game_logic/gameplaystatmanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "player/avatarbody.h"
#include "player/player_local.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "player/rallymodemanager.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "sound/impactsound.h"
#include "weapons/projectilebullet.h"

namespace {

// Hits of one shooter this close together (seconds) are counted once.
constexpr float kSameHitSeconds = 0.25f;
// A helmet that flies takes a quarter of the head damage with it.
constexpr float kHelmetSavedFactor = 0.75f;
constexpr unsigned short kHelmetImpactSurface = 43;
constexpr unsigned short kBulletImpactKind = 1;

constexpr const char* kHelmetJoint = "JO_helmet";
constexpr const char* kFlagJoint = "JO_lumbar2";
constexpr const char* kHelmetShape = "helmetShape";

// The helmet's push: lifted by a share of 0.1 to 0.8, pushed 5 to 15 hard, spun up to 2.
constexpr float kHelmetLiftMin = 0.1f;
constexpr float kHelmetLiftMax = 0.8f;
constexpr float kHelmetPushMin = 5.0f;
constexpr float kHelmetPushMax = 15.0f;
constexpr float kHelmetSpinMax = 2.0f;

// Where the flag sits on the back, and how it leans.
constexpr CVector3 kFlagOffset{0.1f, -0.12f, 0.1f};
constexpr float kFlagTurnZ = -3.14f;
constexpr float kFlagTurnX = 0.22f;
constexpr float kFlagTurnY = 0.4f;

// The statistics' hit zones (the sub-entries of the hits category).
enum HitZone : int { kZoneHead = 0, kZoneLeftArm, kZoneRightArm, kZoneLeftLeg, kZoneRightLeg, kZonePelvis, kZoneRest };

// The zone of a damage event's hit location and the tuning's multiplier for it.
struct ZoneRow {
  int firstLocation, lastLocation;
  HitZone zone;
  float PlayerTuning::*multiplier;
};

constexpr ZoneRow kZones[] = {
    {0, 1, kZoneHead, &PlayerTuning::m_avatarHeadMultiplier},
    {3, 5, kZoneLeftArm, &PlayerTuning::m_avatarArmMultiplier},
    {6, 8, kZoneRightArm, &PlayerTuning::m_avatarArmMultiplier},
    {13, 15, kZoneLeftLeg, &PlayerTuning::m_avatarLegMultiplier},
    {16, 18, kZoneRightLeg, &PlayerTuning::m_avatarLegMultiplier},
    {19, 20, kZonePelvis, &PlayerTuning::m_avatarLegMultiplier},
};

const ZoneRow kRestZone{0, -1, kZoneRest, &PlayerTuning::m_avatarRestMultiplier};

const ZoneRow& ZoneOf(int location) {
  for (const ZoneRow& row : kZones)
    if (location >= row.firstLocation && location <= row.lastLocation) return row;
  return kRestZone;
}

// The class insignia, by multiplayer class 0 to 3; other classes wear none.
struct Insignia {
  const char* shoulder;
  const char* helmet;
};

constexpr Insignia kInsignia[] = {
    {"MP01_ShoulderInsigniaSoldierShape", "MP03_HelmetInsigniaSoldierShape"},
    {"MP01_ShoulderInsigniaSniperShape", "MP03_HelmetInsigniaSniperShape"},
    {"MP01_ShoulderInsigniaHeavyWeaponsShape", "MP03_HelmetInsigniaHeavyWeaponsShape"},
    {"MP01_ShoulderInsigniaRiflemanShape", "MP03_HelmetInsigniaRiflemanShape"},
};

const Insignia* InsigniaOf(int mpClass) {
  return mpClass >= 0 && mpClass < int(std::size(kInsignia)) ? &kInsignia[mpClass] : nullptr;
}

CVector3 Scaled(const CVector3& v, float s) { return CVector3(v.x * s, v.y * s, v.z * s); }

// Turns m about a parent axis through m's own position.
void TurnInPlace(CMatrix& m, const CVector3& axis, float angle) {
  const CVector3 position = m.GetRow(3);
  m.SetPos(CVector3(0.0f, 0.0f, 0.0f));
  m.Rotate(axis, angle);
  m.SetPos(position);
}

CMatrix FlagOffset() {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(kFlagOffset);
  TurnInPlace(m, CVector3(0.0f, 0.0f, 1.0f), kFlagTurnZ);
  TurnInPlace(m, CVector3(1.0f, 0.0f, 0.0f), kFlagTurnX);
  TurnInPlace(m, CVector3(0.0f, 1.0f, 0.0f), kFlagTurnY);
  return m;
}

uint32_t CurrentWeaponIdOf(const PlayerMP& player) {
  const PlayerWeaponObject* weapon = player.GetCurrentPlayerWeapon();
  return weapon ? weapon->GetWeaponCRC() : 0;
}

}  // namespace

// --- Hits

void CAvatarBody::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  // A fallen player's body neither stops nor counts bullets.
  if (!m_pAvatar || m_pAvatar->GetHealth() <= 0.0f) return;
  SceneNode* shooter = bullet.GetFiredBy();
  if (shooter && shooter == m_pAvatar->GetSceneNode()) {
    bullet.Penetrate(collision);
    return;
  }
  CProjectileBullet* projectile = bullet.AsProjectile();
  if (!projectile) return;

  DamageEvent damage;
  damage.InitializeAsBulletDamage(shooter, this, bullet.GetDamage(), bullet, collision);
  CVector3 point, normal;
  if (!CheckHitLocation(projectile->GetPreviousPosition(), WorldPosition(*projectile), &damage, point, normal)) {
    bullet.Penetrate(collision);
    return;
  }

  const ZoneRow& zone = ZoneOf(damage.m_hitLocation);
  float factor = g_playerTuning.*zone.multiplier;
  if (zone.zone == kZoneHead && KnockHelmetOff(bullet, damage, shooter)) factor *= kHelmetSavedFactor;
  damage.SetDamage(damage.GetDamage() * factor);

  // Only a multiplayer player earns one-shot kills, statistics and kill reports.
  PlayerMP* player = shooter ? shooter->AsPlayerMP() : nullptr;
  if (player && player->GetRallyModeManager().TakeOneShotKill()) damage.SetDamage(m_pAvatar->GetHealth());
  const bool enemy = player && player->GetTeamEnum() != m_pAvatar->GetTeamEnum();
  if (enemy) CountHit(*player, zone.zone, damage.m_hitCount);

  if (SceneNode* node = m_pAvatar->GetSceneNode())
    if (IEventReceiver* receiver = node->GetEventReceiver()) receiver->HandleEventOrMessage(damage);

  if (m_pAvatar->GetHealth() > 0.0f) {
    TriggerEvent(AVATAR_EVENT_HIT);
  } else if (enemy) {
    NotifyStatAndRally(player, STAT_KILLS, GameplayStatManager::MatchWeaponCRCToEnum(CurrentWeaponIdOf(*player)), 1);
  }
}

bool CAvatarBody::KnockHelmetOff(CBullet& bullet, const DamageEvent& damage, SceneNode* shooter) {
  CVector3 velocity;
  bullet.GetVelocity(velocity);
  if (!EjectHelmet(velocity)) return false;
  m_helmetOff = 1;
  const bool byAvatar = shooter && shooter->AsAvatarContext();
  PlayImpactSound(kHelmetImpactSurface, kBulletImpactKind, damage.m_vPosition, byAvatar, true);
  return true;
}

// A burst of one shooter's bullets is one hit to the statistics.
void CAvatarBody::CountHit(PlayerMP& shooter, int zone, int hits) {
  const float now = GetGameTime();
  if (&shooter == m_lastHitShooter && now <= m_lastHitTime + kSameHitSeconds) return;
  NotifyStatAndRally(&shooter, STAT_HITS, zone, hits);
  m_lastHitTime = now;
  m_lastHitShooter = &shooter;
}

// --- The helmet

int CAvatarBody::EjectHelmet(const CVector3& direction) {
  if (m_helmetPropId == 0 || m_helmetOff) return 0;
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(int(m_helmetPropId), 1, -1, nullptr, nullptr,
                                                                    StaticObjectFactory::kFlagThrown);
  if (!object) return 0;
  CThrownObject* helmet = object->AsThrownObject();
  if (!helmet) {
    SysPrintMsg("SoliderObject: Somehow I got a helmet that wasn't defined as a thrown object\n");
    StaticObjectFactory::DeallocateStaticObject(object);
    return 0;
  }
  helmet->Init();
  CScene::Add(*helmet, nullptr);
  CMatrix world = GetTMLocalToWorld();
  JointToWorld(Qel::CRC32::CalcString(kHelmetJoint), world);
  helmet->SetTMLocalToWorld(world);
  helmet->SetupPhysKitBodyAndListener();

  const CVector3 along = Unit(direction);
  CVector3 push = along;
  push.z = MathFunRandomReal(kHelmetLiftMin, kHelmetLiftMax);
  push = Scaled(push, MathFunRandomReal(kHelmetPushMin, kHelmetPushMax));
  const CVector3 spin = Scaled(Unit(Cross(CVector3(0.0f, 0.0f, 1.0f), along)), MathFunRandomReal(0.0f, kHelmetSpinMax));
  helmet->AddPhysKitImpulse(push, spin);
  helmet->m_thrownFlags |= CThrownObject::kFlagFadeOut;
  // A type of 0 would read as "no helmet flew" and let another one fly at the next head hit.
  return helmet->m_type != 0 ? helmet->m_type : int(CThrownObject::TYPE_ORDINARY);
}

void CAvatarBody::AvatarEjectHelmet(const CVector3& direction) {
  EjectHelmet(direction);
  m_helmetOff = 1;
}

// --- Attachments

bool CAvatarBody::CAvatarRenderNode::TakeAttachment(IRenderNode& node) {
  for (IRenderNode*& slot : m_apAttached) {
    if (slot) continue;
    slot = &node;
    return true;
  }
  return false;
}

void CAvatarBody::CAvatarRenderNode::ReleaseAttachment(const IRenderNode& node) {
  for (IRenderNode*& slot : m_apAttached)
    if (slot == &node) slot = nullptr;
}

bool CAvatarBody::AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) {
  if (!CCharacterObject::AttachObject(object, joint, attachPointCrc)) return false;
  // With every slot taken the node stays in the scene and is drawn there, unrestricted.
  if (object->m_pRenderNode && m_renderNode.TakeAttachment(*object->m_pRenderNode))
    CScene::Remove(*object->m_pRenderNode);
  return true;
}

CStaticObject* CAvatarBody::DetachObject(const char* joint) {
  CStaticObject* object = CCharacterObject::DetachObject(joint);
  if (object && object->m_pRenderNode) m_renderNode.ReleaseAttachment(*object->m_pRenderNode);
  return object;
}

void CAvatarBody::AttachFlag(unsigned int flagModel) {
  AttachObject(int(flagModel), kFlagJoint, 0);
  const int index = GetAttachPoint(kFlagJoint);
  if (index < 0) return;
  AttachmentSlot& slot = EditSlot(index);
  slot.m_flags |= AttachmentSlot::kFlagOffsetValid;
  slot.m_offset = FlagOffset();
  if (slot.m_pObject && slot.m_pJointMatrix) slot.m_pObject->SetTMLocalToParent(slot.LocalMatrix());
}

void CAvatarBody::DetachFlag() {
  if (CStaticObject* flag = DetachObject(kFlagJoint)) flag->MarkForDestruction(1);
}

void CAvatarBody::SetPenetrationFadeValue(float fade) {
  m_penetrationFade = fade;
  for (int i = 0; i < kNumAttachmentSlots; ++i)
    if (CStaticObject* object = GetSlot(i).m_pObject) object->SetPenetrationFadeValue(fade);
}

// --- Insignia

void CAvatarBody::PreMeshDraw() {
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  Dornal::Anim::Pose::Mesh* mesh = node ? node->GetCurrentMesh().get() : nullptr;
  if (!mesh) return;
  if (m_helmetOff) mesh->Hide(kHelmetShape);
  const Insignia* insignia = InsigniaOf(m_multiplayerClass);
  if (!insignia) return;
  mesh->Show(insignia->shoulder);
  if (m_helmetOff)
    mesh->Hide(insignia->helmet);
  else
    mesh->Show(insignia->helmet);
}

void CAvatarBody::PostMeshDraw() {
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  Dornal::Anim::Pose::Mesh* mesh = node ? node->GetCurrentMesh().get() : nullptr;
  if (!mesh) return;
  if (m_helmetOff) mesh->Show(kHelmetShape);
  const Insignia* insignia = InsigniaOf(m_multiplayerClass);
  if (!insignia) return;
  mesh->Hide(insignia->shoulder);
  mesh->Hide(insignia->helmet);
}

// --- Visibility

void CAvatarBody::SetStaticCameraInUse(bool on) {
  if (on)
    LiftViewportRestriction();
  else
    ExcludeOwnViewport();
  m_renderNode.m_restricted = on ? 0 : 1;
}
