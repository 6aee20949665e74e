/*
 * Keeps a soldier running in the scene, from set-up through its frame updates to what it leaves
 * behind. Init prepares joints, slots and the collision proxy, and InitAI points m_pAI at the
 * soldier's own brain. BeginUpdate settles the proxy and the weapons, and PostUpdate handles drops
 * and then places props on their joints. Weapon slots own the weapons, while attachment slots
 * merely hang objects on joints; a held weapon sits in both, so it is detached from its joint
 * first and destroyed through its weapon slot.
 */
#include "object/soldierobject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ai/damageevent.h"
#include "ai/dialoguemanager.h"
#include "ai/health.h"
#include "ai/icspoint.h"
#include "ai/npcdiedevent.h"
#include "ai/pathfindermanager.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "ai_script/triggerobject.h"
#include "anim/control/gamelua.h"
#include "anim/posemesh.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/profile.h"
#include "object/characterobject.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "physics/characterdefinition.h"
#include "physics/characterproxy.h"
#include "physics/physkitbase.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "smart_object/instance.h"
#include "sound/dialoguetriggers.h"
#include "sound/impactsound.h"
#include "sound/speakerhooks.h"
#include "statemachine/event.h"
#include "system/formatstring.h"
#include "system/stringtable.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/textmessagehandler.h"
#include "volume/collision.h"
#include "volume/volume.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

CSoldierObject* SoldierOf(SceneNode* node) { return node ? node->AsSoldierObject() : nullptr; }

// Hook called with whatever node is speaking; a node that is not a soldier is ignored.
void SpeakerStartTalk(SceneNode* node, Sound::SoundDialogTrigger* trigger) {
  if (CSoldierObject* soldier = SoldierOf(node)) soldier->SetTalkPartner(trigger);
}

void SpeakerEndTalk(SceneNode* node) {
  if (CSoldierObject* soldier = SoldierOf(node)) soldier->EndTalk();
}

}  // namespace

// The controller holds a reference to its soldier, so it must not outlive it; the soldier's
// destructor unregisters and deletes it.
void SoldierLODController::GetPosition(CVector3& out) { m_soldier.GetPosition(out); }
void SoldierLODController::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) { m_soldier.SelectSkinLOD(level); }
void SoldierLODController::SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) { m_soldier.SelectSkeletonLOD(level); }
void SoldierLODController::SelectAILOD(AI::IAIObject::AI_LOD level) { m_soldier.SelectAILOD(level); }

void SoldierLODController::ForceCurrentLODToHigh() {
  m_soldier.SelectAILOD(AI::IAIObject::AI_LOD_FULL);
  m_soldier.SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD_0);
  m_soldier.SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD_0);
}

// Interrupts the brain only under procedural control, and only while the controller's AI level is
// numerically below the one the brain is running at.
void SoldierLODController::Interrupt() {
  AI::IAIObject* ai = m_soldier.GetAIObject();
  if (IsProcedural() && ai && GetAILevel() < ai->GetAILOD()) ai->InterruptAI();
}

namespace {

// Puffs at the head come at random intervals so a squad's do not fire together.
constexpr float kHeadParticleMinSeconds = 1.0f;
constexpr float kHeadParticleMaxSeconds = 2.5f;
// The joints whose props go when the soldier lets go of its weapons.
constexpr const char* kWeaponJoints[] = {"lt_hand",     "rt_hand",     "JO_prop", "JO_gun",
                                         "JO_object_R", "JO_object_L", "JO_csw"};

// The key soldiers whose names are fixed: key, name id, rank id.
struct HardCodedName {
  uint32_t key, name, rank;
};
// A rank of 0 means the row has no rank text of its own, so TextOr gives the fallback.
constexpr HardCodedName hard_coded_names[] = {
    {0xeffd269e, 0x0ee91de4, 0}, {0xaf48e054, 0x6d55e219, 0xbb0f74fa}, {0x0df4325e, 0x0df4325e, 0},
    {0xfcc383f8, 0xfcc383f8, 0}, {0x7efa489e, 0x7efa489e, 0},          {0xb032c730, 0xb032c730, 0},
    {0x9866df5e, 0x9866df5e, 0}, {0x05a47766, 0x05a47766, 0},
};
// These fallbacks serve soldiers found in the table above; the pair after them serves the names
// handed out by the name manager.
const char* const sDefaultName = "DefaultName";
const char* const sDefaultRank = "DefaultRank";
const char* const s_default_name = "Smith";
const char* const s_default_rank = "";

// An id of 0, an unknown id and an empty text all give the fallback. The result is a borrowed
// pointer, not a copy.
const char* TextOr(uint32_t id, const char* fallback) {
  const char* text = id != 0 ? System::StringTable::Find(int32_t(id)) : nullptr;
  return text && *text ? text : fallback;
}

}  // namespace

CSoldierObject::CSoldierObject(BSObject* script) : m_animController(this) {
  SetScript(script);
  Sound::SpeakerHooks hooks;
  hooks.startTalk = &SpeakerStartTalk;
  hooks.endTalk = &SpeakerEndTalk;
  // Each soldier installs the same two functions, so repeating this changes nothing.
  Sound::SetSpeakerHooks(hooks);
  m_targetable.SetOwner(this);
  m_headLip.InitFilterData(this);
  // DropDumpObject treats a position close to the origin in this matrix as meaning that no place
  // of death has been recorded.
  m_dropMatrix = _Mat_Data;
}

CSoldierObject::~CSoldierObject() {
  DisableRagDoll();
  // Needs the brain and the squad membership, so it runs before anything is taken apart and before
  // m_pAI is cleared.
  CountAlliedDeath();
  if (m_pAI == &m_ai) m_ai.InterruptAI();
  // Detaches the hand props and destroys the weapons while the joint slots still exist.
  RemoveAndDestroyWeapons();
  if (m_pLODController) {
    // The manager may have gone with the level before the soldier.
    if (LODManager* manager = LODManager::GetInstance()) manager->Unregister(m_pLODController);
    delete m_pLODController;
    m_pLODController = nullptr;
  }
  DeInitCollision();
  // The helmet prop hangs on a joint that RemoveAndDestroyWeapons does not visit, so it is
  // released here.
  if (CStaticObject* helmet = GetAttachedObjectAt("JO_helmet")) helmet->MarkForDestruction(1);
  if (m_pBillboard) m_pBillboard->MarkForDestruction(1);
  ReleaseNameAndRank();
  // The members go next (the brain among them): none may reach a brain through the soldier.
  m_pAI = nullptr;
}

// Counts a death when the soldier goes away while dying, in single player and on team 1. A living
// soldier that is merely removed from the level is not counted.
void CSoldierObject::CountAlliedDeath() {
  // Only the soldier's own brain is sure to outlive it here.
  if (m_pAI != &m_ai || !m_ai.GetIsDying() || g_GameSettings.IsMultiplayer() || m_ai.GetTeam() != 1) return;
  GameplayStatManager stats = GetLevelStatsRecordSP();
  stats.Notify(STAT_ALLY_DEATHS, 0, 1);
  // A squad member counts in both statistics.
  if (IsInPlayerSquad()) stats.Notify(STAT_PLAYER_SQUAD_DEATHS, 0, 1);
}

// Destruction goes through the owner of the script object; a soldier without a script or an owner
// is left alone.
void CSoldierObject::Destroy() {
  BSObject* script = GetScriptObject();
  if (script && script->m_pOwner) script->m_pOwner->Destroy();
}

// Prepares the soldier for use. The base class goes first because the steps after it need the
// skeleton. Returns false, with nothing set up here, when the base class fails.
bool CSoldierObject::Init() {
  if (!CAnimObject::Init()) return false;
  GetChoreographer()->SetSkeleton(GetSkeleton());
  GetChoreographer()->SetOpcodeHandler(&GetOpcodeHandler());
  for (AttachmentSlot& slot : m_slots) slot = AttachmentSlot{};
  m_rightHandJoint = GetSkeleton()->FindJoint(CCharacterObject::kRightHandObjectJointCrc);
  m_chestJoint = GetSkeleton()->FindJoint(CCharacterObject::kChestJointCrc);
  InitializeAiming();
  InitializeHeadTracking();
  // The slots are only cleared, not destroyed: a weapon still held from before would be lost.
  for (CWeapon*& weapon : m_weaponSlots) weapon = nullptr;
  m_targetable.SetOwner(this);
  // Reads the team from the level object, because the brain is not set up until InitAI.
  InitCollision(true);
  m_hudDrawStatus = 0;
  m_hudInfoAlpha = 0.0f;
  m_burstTimer = 0.0f;
  m_emitterValid = 0;
  m_burstHits = 0;
  GetProximityTracker().Set(this, ProximityTracker::MSG_SOLDIER_OR_VEHICLE);
  GetChoreographer()->AddNullTask(nullptr, false);
  m_dropMatrix = _Mat_Data;
  return true;
}

void CSoldierObject::UpdateLocalBoundingVolume(const CVector3& min, const CVector3& max) {
  if (CVolBox* box = GetLocalBox()) box->SetCorners(min, max);
}

// May be called repeatedly: it does nothing until the render node is complete and the manager
// exists, and nothing once a controller is in place. If the manager refuses the controller it is
// deleted, so a later call can try again.
void CSoldierObject::InitLOD() {
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  if (m_pLODController || !node || !node->IsComplete()) return;
  LODManager* manager = LODManager::GetInstance();
  if (!manager) return;
  m_pLODController = new (std::nothrow) SoldierLODController(*this);
  if (m_pLODController && !manager->Register(m_pLODController)) {
    delete m_pLODController;
    m_pLODController = nullptr;
  }
}

void CSoldierObject::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) {
  // Remembered even without a render node, so that GetCurrentVisualLOD has an answer until the
  // node is complete.
  m_visualLOD = level;
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->SelectMeshLOD(level);
}

int CSoldierObject::GetCurrentVisualLOD() const {
  const CSkinnedRenderNode* node = GetSkinnedRenderNode();
  return node && node->IsComplete() ? int(node->GetSelectedLOD()) : m_visualLOD;
}

void CSoldierObject::SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) { m_animController.SetLodLevel(level); }

void CSoldierObject::SelectAILOD(AI::IAIObject::AI_LOD level) {
  if (m_pAI) m_pAI->SetAILOD(level);
  for (CWeapon* weapon : m_weaponSlots) {
    // Any level other than full puts the weapons into low-detail firing.
    if (weapon) weapon->SetLowDetailFiring(level != AI::IAIObject::AI_LOD_FULL);
  }
}

// Takes events addressed to the soldier. Damage and healing go to the brain's health controller
// and are lost when there is no brain; unknown events are ignored.
void CSoldierObject::HandleEventOrMessage(IEvent& event) {
  switch (event.GetUID()) {
    case DamageEvent::kEventId:
    case kHealEventId:
      if (m_pAI) m_pAI->GetHealthController()->HandleEvent(event, *m_pAI);
      break;
    case AI::NpcDiedEvent::kEventId:
      AI::DialogueManager::PlayAID(1, this);
      // Keeps the place of death. The drops come later, when the body is half faded, and
      // DropDumpObject puts them here.
      m_dropMatrix = GetTMLocalToWorld();
      break;
    case kAddCompassBead:
      if (hud::Compass* compass =
              CHeadsUpDisplay::ms_pActiveHUD ? CHeadsUpDisplay::ms_pActiveHUD->GetCompass() : nullptr) {
        CVector3 position;
        GetPosition(position);
        // The event's data pointer carries the bead kind as a plain integer; it is not an address.
        const int kind = int(reinterpret_cast<intptr_t>(event.GetData()));
        // The bead's id is the low 32 bits of the soldier's address. The removal below computes
        // the same value, so the two must stay alike.
        compass->AddCompassBead(uint32_t(reinterpret_cast<uintptr_t>(this)), kind, position, 0, this);
      }
      break;
    case kRemoveCompassBead:
      if (hud::Compass* compass =
              CHeadsUpDisplay::ms_pActiveHUD ? CHeadsUpDisplay::ms_pActiveHUD->GetCompass() : nullptr)
        compass->RemoveCompassBead(uint32_t(reinterpret_cast<uintptr_t>(this)));
      break;
    default:
      break;
  }
}

// Creates a weapon and stores it in a slot. Returns null for a slot out of range or a failed
// creation, and then the slot keeps what it had. On success the old pointer is overwritten without
// being destroyed, so clear an occupied slot first.
CWeapon* CSoldierObject::SetWeaponSlot(int slot, int weaponKey) {
  if (slot < 0 || slot >= kNumWeaponSlots) return nullptr;
  CWeapon* weapon = CWeaponFactory::CreateWeapon(weaponKey, this, 999);
  if (weapon) m_weaponSlots[slot] = weapon;
  return weapon;
}

void CSoldierObject::ClearWeaponSlot(int slot) {
  if (slot < 0 || slot >= kNumWeaponSlots) return;
  CWeaponFactory::DestroyWeapon(m_weaponSlots[slot]);
  // Cleared so that a second call, such as the one from the destructor after the items were
  // dropped, does not destroy the weapon twice.
  m_weaponSlots[slot] = nullptr;
}

void CSoldierObject::SetJointHidden(const char* joint, bool hide) {
  const int index = GetAttachPoint(joint);
  // A joint with nothing attached has no slot and therefore nothing to hide; the wish is not
  // remembered for a later object.
  if (index < 0) return;
  if (hide)
    m_slots[index].m_flags |= AttachmentSlot::kFlagHidden;
  else
    m_slots[index].m_flags &= ~AttachmentSlot::kFlagHidden;
}

void CSoldierObject::HideThrowWeapon(bool hide) {
  m_throwWeaponHidden = hide;
  SetJointHidden("JO_object_L", hide);
}

void CSoldierObject::HideWeapon(bool hide) {
  m_weaponHidden = hide;
  SetJointHidden("rt_hand", hide);
}

// Connects the brain. m_ai.Init must come first, because the icon's team, the nemesis test and the
// definition are all read from the brain afterwards.
void CSoldierObject::InitAI(unsigned squadKey, unsigned archetypeKey) {
  m_pAI = &m_ai;
  m_ai.Init(*this, squadKey, archetypeKey);
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode())
    m_icon.Init(node, CCharacterObject::GetTeamSprite(CCharacterObject::ETeam(m_ai.GetTeam())), -1);
  if (m_ai.GetIsNemesis()) AddNemesisObjective();
  const SoldierDefinition* definition = m_ai.GetSoldierDefinition();
  // Key 0 matches no row of the table, so such a soldier gets a name from the name manager when
  // one is first asked for.
  SetDefaultName(definition ? definition->key : 0u);
}

void CSoldierObject::SetDefaultName(unsigned int key) {
  for (const HardCodedName& row : hard_coded_names) {
    if (row.key != key) continue;
    m_nameId = row.name;
    m_rankId = row.rank;
    m_nameText = TextOr(row.name, sDefaultName);
    m_rankText = TextOr(row.rank, sDefaultRank);
    return;
  }
}

// Picks a name once: if either id is already set, by the table or an earlier pick, nothing
// changes. When the manager has no entry the ids stay 0 and the defaults are used, so the next
// request tries again.
void CSoldierObject::InitNameAndRank() {
  if (m_nameId != 0 || m_rankId != 0) return;
  NameManager* names = GameplayStatManager::GetNameManager();
  const NPCID* entry = names ? names->GetNewNPCID(m_nameAndRank) : nullptr;
  if (entry) {
    m_nameId = entry->m_first;
    m_rankId = entry->m_second;
  }
  m_nameText = TextOr(m_nameId, s_default_name);
  m_rankText = TextOr(m_rankId, s_default_rank);
}

const char* CSoldierObject::GetSoldierName() {
  if (m_nameId == 0) InitNameAndRank();
  return m_nameText ? m_nameText : s_default_name;
}

const char* CSoldierObject::GetSoldierRank() {
  // A named soldier may properly have rank id 0; InitNameAndRank then returns at once and the
  // stored text is used.
  if (m_rankId == 0) InitNameAndRank();
  return m_rankText ? m_rankText : s_default_rank;
}

// Gives the pair back to the name manager so that another soldier can have it. With both ids 0
// there is nothing to return.
void CSoldierObject::ReleaseNameAndRank() {
  if (m_nameId == 0 && m_rankId == 0) return;
  if (NameManager* names = GameplayStatManager::GetNameManager()) names->SetAvailable(m_nameId, m_rankId);
}

bool CSoldierObject::IsInPlayerSquad() const { return PlayerSquad::Instance().IsSoldierInSquad(this); }

bool CSoldierObject::IsInRig() const {
  AI::RuntimeRig::RigController* rigs = m_pAI ? m_pAI->GetRigController() : nullptr;
  return rigs && rigs->GetRig();
}

// Called from BeginUpdate, so a different factor set elsewhere lasts until the next update at
// most.
void CSoldierObject::UpdateAccuracy() {
  if (m_pAI) m_pAI->SetAccuracyFactor(1.0f);
}

// Builds the view from a point midway between the two eyelid joints, with the left one's
// orientation. Without both joints it takes the soldier's own matrix, raised by the eye height.
void CSoldierObject::GetLookMatrix(CMatrix& out) const {
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  // Asked for by exact name: the attach-point search would fall back to the root joint, and a
  // soldier without eyelids would look out from its feet.
  const bool hasEyes = skeleton && skeleton->FindJoint("JO_eyeLid_L") >= 0 && skeleton->FindJoint("JO_eyeLid_R") >= 0;
  const CMatrix* left = hasEyes ? skeleton->FindAttachPoint("JO_eyeLid_L") : nullptr;
  const CMatrix* right = hasEyes ? skeleton->FindAttachPoint("JO_eyeLid_R") : nullptr;
  if (!left || !right) {
    out = GetTMLocalToWorld();
    out.m[3][2] += m_eyeHeight;
    return;
  }
  CMatrix eyes = *left;
  // Moves the left eye halfway towards the right one: x 2 and x 6 give 4.
  for (int i = 0; i < 3; ++i) eyes.m[3][i] += (right->m[3][i] - left->m[3][i]) * 0.5f;
  out.Multiply(eyes, GetTMLocalToWorld());
}

namespace {

constexpr uint32_t kHelmetJointCrc = 0x43fd9b2d;  // "JO_helmet"
// The helmet's throw: a lift of 0.1 to 0.8 in place of the impact's own, 5 to 15 times over,
// spun by an arm of up to 2 above its centre.
constexpr float kHelmetLiftMin = 0.1f;
constexpr float kHelmetLiftMax = 0.8f;
constexpr float kHelmetImpulseMin = 5.0f;
constexpr float kHelmetImpulseMax = 15.0f;
constexpr float kHelmetSpinArmMax = 2.0f;

}  // namespace

// Joint position and orientation in world space: the joint's model matrix, then the soldier's.
// Without a joint matrix the soldier's own matrix is returned.
CMatrix CSoldierObject::JointToWorld(uint32_t jointCrc) const {
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  const CMatrix* joint = skeleton ? skeleton->GetMatrix(skeleton->FindJoint(jointCrc)) : nullptr;
  if (!joint) return GetTMLocalToWorld();
  CMatrix out;
  out.Multiply(*joint, GetTMLocalToWorld());
  return out;
}

// Throws the helmet off as a separate object and returns its type, or 0 when nothing came off: no
// helmet, already gone, none to be had from the factory, or the wrong kind of object.
int CSoldierObject::EjectHelmet(const CVector3& impactVelocity) {
  if (m_helmetCrc == 0 || m_helmetEjected) return 0;
  CStaticObject* object =
      StaticObjectFactory::AllocateStaticObject(m_helmetCrc, 1, -1, nullptr, nullptr, StaticObjectFactory::kFlagThrown);
  if (!object) return 0;
  CThrownObject* helmet = object->AsThrownObject();
  if (!helmet) {
    SysPrintMsg("SoliderObject: Somehow I got a helmet that wasn't defined as a thrown object\n");
    StaticObjectFactory::DeallocateStaticObject(object);
    return 0;
  }
  // Set only once a helmet is in hand, so after a failed allocation the next hit can try again.
  // From here on PreMeshDraw hides the helmet in the soldier's mesh.
  m_helmetEjected = 1;
  helmet->Init();
  CScene::Add(*helmet);
  helmet->SetTMLocalToWorld(JointToWorld(kHelmetJointCrc));
  // The physics body is set up after the helmet has been moved to the head, and before the impulse
  // that needs it.
  helmet->SetupPhysKitBodyAndListener();

  CVector3 direction = impactVelocity;
  direction.SetLength(1.0f);
  // The impact's own vertical part is replaced by the random lift, so the helmet rises even when
  // shot from above. Direction (0.6, 0.8, 0) with lift 0.5 and strength 10 gives the impulse (6,
  // 8, 5).
  CVector3 impulse(direction.x, direction.y, MathFunRandomReal(kHelmetLiftMin, kHelmetLiftMax));
  const float strength = MathFunRandomReal(kHelmetImpulseMin, kHelmetImpulseMax);
  impulse = CVector3(impulse.x * strength, impulse.y * strength, impulse.z * strength);
  const CVector3 arm(0.0f, 0.0f, MathFunRandomReal(0.0f, kHelmetSpinArmMax));
  // The spin comes from the direction, not the strengthened impulse. An arm of 2 and direction
  // (0.6, 0.8, 0) give (-1.6, 1.2, 0), a tumble about a horizontal axis.
  helmet->AddPhysKitImpulse(impulse, Cross(arm, direction));
  helmet->m_thrownFlags |= CThrownObject::kFlagFadeOut;
  return helmet->m_type;
}

// Can also switch the ragdoll off: the flag is set at full AI detail and cleared otherwise. While
// it is set, PhysKitUpdate leaves the position alone.
void CSoldierObject::EnableRagDoll() {
  m_ragdollEnabled = (m_pAI && m_pAI->GetAILOD() == AI::IAIObject::AI_LOD_FULL) ? 1 : 0;
}

CWeapon* CSoldierObject::GetWeaponSlot(int slot) const {
  if (slot < 0 || slot >= kNumWeaponSlots) return nullptr;
  return m_weaponSlots[slot];
}

// Switching off also forgets the partner, unlike EndTalk, which only stops the tracking and keeps
// the pointer.
void CSoldierObject::ReadyActionHeadTracking(bool on) {
  m_headTracking = on;
  if (on) return;
  m_pTalkPartner = nullptr;
  m_talkPartnerKind = kTalkPartnerNone;
}

void CSoldierObject::GetLookAtPosition(CVector3& out) {
  SceneNode* avatar = CScene::GetAvatarNode(0);
  const auto* target = avatar ? dynamic_cast<const TargetableObject*>(avatar->GetTargetableObject()) : nullptr;
  // Without a target the last known position stays in m_lookAt and is returned again.
  if (target) m_lookAt = target->GetVisualAimLocation(m_pAI);
  out = m_lookAt;
}

// The partner is kept as an untyped pointer, with the kind telling UpdateTalkPartnerTracking what
// to cast it to, so the two must change together. The soldier does not own it: whoever set it must
// clear it before it goes away.
void CSoldierObject::SetTalkPartner(Sound::SoundDialogTrigger* trigger) {
  m_pTalkPartner = trigger;
  m_talkPartnerKind = trigger ? kTalkPartnerDialogue : kTalkPartnerNone;
}

void CSoldierObject::SetTalkPartner(AI::RuntimeRig::ICSPoint* point) {
  m_pTalkPartner = point;
  m_talkPartnerKind = point ? kTalkPartnerICSPoint : kTalkPartnerNone;
}

void CSoldierObject::EndTalk() { m_headTracking = false; }

// Refreshes the head target from the talk partner. It needs both the tracking flag and a partner,
// and setting a partner does not raise the flag.
void CSoldierObject::UpdateTalkPartnerTracking() {
  if (!m_headTracking || !m_pTalkPartner) return;
  switch (m_talkPartnerKind) {
    case kTalkPartnerDialogue:
      static_cast<const Sound::SoundDialogTrigger*>(m_pTalkPartner)->GetTrackingTargetPosition(m_headTarget);
      break;
    case kTalkPartnerICSPoint:
      static_cast<const AI::RuntimeRig::ICSPoint*>(m_pTalkPartner)->GetTrackingTargetPosition(m_headTarget);
      break;
    default:
      m_headTracking = false;
      break;
  }
}

// ---- Per frame ----

namespace {

// Health icon colours (alpha 255, not passed).
struct IconColor {
  unsigned char r, g, b;
};
constexpr IconColor NemesisIconColor = {128, 32, 32};
constexpr IconColor GreenHealthColor = {32, 128, 32};
constexpr IconColor YellowHealthColor = {253, 204, 132};
constexpr IconColor RedHealthColor = {128, 32, 32};
constexpr float kGreenDownTo = 0.66f;
constexpr float kYellowDownTo = 0.33f;
constexpr int kCheatHideIcons = CShippingCheats::NumberedWord(CCharacterObject::kCheatHideIcons);
// Team collision ids of a soldier's proxy, and the id of one without collision.
constexpr EClsnId kAlliedProxyId = EClsnId(6);
constexpr EClsnId kAxisProxyId = EClsnId(3);
constexpr EClsnId kOtherProxyId = EClsnId(0);

IconColor HealthColor(float ratio) {
  if (ratio >= kGreenDownTo) return GreenHealthColor;
  if (ratio >= kYellowDownTo) return YellowHealthColor;
  return RedHealthColor;
}

}  // namespace

// A soldier without a brain counts as alive.
bool CSoldierObject::IsDead() const {
  const AI::Life::Health* health = m_pAI ? m_pAI->GetHealthController() : nullptr;
  return health && health->GetHealth() <= 0.0f;
}

// The team as the level data gives it, readable before the brain exists; 0 without a script or
// level object. GetAITeam asks the brain instead.
int CSoldierObject::GetLevelTeam() const {
  const BSObject* script = GetScriptObject();
  const TriggerObject* levelObject = script ? script->m_pTrigger : nullptr;
  return levelObject ? levelObject->GetFlexProp().GetInt(int(kTeamKey)) : 0;
}

// Rebuilds the proxy with the team's collision id, or with the no-collision id when off; a proxy
// is created in either case. Allocation may fail, so code that uses m_pProxy tests it.
void CSoldierObject::InitCollision(bool on) {
  EClsnId id = kNoCollisionId;
  if (on) {
    const int team = GetLevelTeam();
    id = team == 1 ? kAlliedProxyId : team == 2 ? kAxisProxyId : kOtherProxyId;
  }
  DeInitCollision();
  // Calls the base version because the old proxy is gone by now; the new one gets its id through
  // the creation record.
  CAnimObject::SetCollisionId(id);
  Physics::Character::ProxyCinfo info;
  info.m_pOwner = this;
  info.m_clsnId = id;
  m_pProxy = new (std::nothrow) Physics::Character::Proxy(info);
}

void CSoldierObject::SetCollisionId(EClsnId id) {
  CAnimObject::SetCollisionId(id);
  if (m_pProxy) m_pProxy->SetCollisionId(id);
}

void CSoldierObject::GetCentroid(CVector3& out) const {
  if (m_pProxy)
    m_pProxy->GetCentroid(out);
  else
    GetPosition(out);
}

// The hit boxes have collision ids of their own, chosen by the same level team as the proxy's.
void CSoldierObject::BindLocationCollision(Dornal::Character::CollisionData* data) {
  const int team = GetLevelTeam();
  const EClsnId id = team == 1 ? kAlliedHitBoxId : team == 2 ? kAxisHitBoxId : kOtherHitBoxId;
  BindHitBoxes(data, id);
}

void CSoldierObject::DeInitCollision() {
  delete m_pProxy;
  m_pProxy = nullptr;
}

// Chooses how the proxy moves and what it collides with. Without a rig it snaps to the terrain and
// collides with the player alone, or with nothing once dead. In a melee rig it also snaps; in
// other rigs it follows key frames. In a rig it collides only if the rig's flag asks for it and
// the soldier lives.
void CSoldierObject::SetWorldRegistrationPolicy() {
  if (!m_pAI || !m_pProxy) return;
  using Physics::Character::Proxy;
  const bool dead = IsDead();
  AI::RuntimeRig::RigController* rigs = m_pAI->GetRigController();
  const AI::RuntimeRig::IRigInstance* rig = rigs ? rigs->GetRig() : nullptr;
  if (!rig) {
    m_pProxy->SetState(Proxy::sm_stateSnapToTerrain, dead ? Proxy::COLLISION_NONE : Proxy::COLLISION_PLAYER_ONLY);
    return;
  }
  const bool melee = rig->GetType() == kMeleeRigType;
  const bool collides = !dead && (rig->GetFlags() & kRigCollidesFlag) != 0;
  m_pProxy->SetState(melee ? Proxy::sm_stateSnapToTerrain : Proxy::sm_stateKeyFramed,
                     collides ? Proxy::COLLISION_PLAYER_ONLY : Proxy::COLLISION_NONE);
}

// Lets the proxy correct the soldier's position. The soldier's position goes in first, and the
// proxy's result is then written back.
void CSoldierObject::PhysKitUpdate(float ticks) {
  QPROFILE("SoldierPhysKitUpdate");
  if (m_ragdollEnabled || !m_pProxy) return;
  CVector3 position;
  GetPosition(position);
  m_pProxy->Update(ticks * kSecondsPerTick, position);
  // Under key frames the animation decides the position, so the proxy follows and nothing is read
  // back.
  if (m_pProxy->GetMotionState() == &Physics::Character::Proxy::sm_stateKeyFramed) return;
  m_pProxy->GetPosition(position);
  SetPosition(position);
}

void CSoldierObject::WeaponUpdate(float ticks) {
  QPROFILE("Weapon Update");
  if (CWeapon* primary = m_weaponSlots[0]) {
    primary->BeginUpdate(ticks);
    // Kept so that DropPrimaryWeapon can work out the weapon's speed from how far it has moved
    // since.
    primary->GetPosition(m_weaponPosition);
  }
  if (CWeapon* third = m_weaponSlots[2]) third->BeginUpdate(ticks);
}

// First half of the frame. The proxy's state is chosen before the proxy is moved near the end, so
// a death or a change of rig takes effect in the same frame.
void CSoldierObject::BeginUpdate(float ticks) {
  QPROFILE("CSoldierObject");
  SetWorldRegistrationPolicy();
  CAnimObject::BeginUpdate(ticks);
  if (m_pProxy) m_groundSurfaceType = int16_t(m_pProxy->GetSurfaceSoundIndex());
  const float dt = ticks * kSecondsPerTick;
  m_fader.Update(dt);
  WeaponUpdate(ticks);
  // Ends a burst in two steps. With 0.02 s left and a frame of 0.03 s the timer becomes -0.01, and
  // the next update sets it to exactly 0, which HandleBulletCollision needs to start a new burst.
  // While it is negative, hits count as single ones.
  if (m_burstTimer > 0.0f) {
    m_burstTimer -= dt;
  } else if (m_burstTimer < 0.0f) {
    m_burstTimer = 0.0f;
    m_burstHits = 0;
  }
  if (m_pAI && m_pAI->GetIsNemesis()) {
    const int visual = GetCurrentVisualLOD();
    // The nemesis icon is not wanted at visual levels 3 and 4, nor after death. For other soldiers
    // the flag is left untouched here.
    m_hudIconWanted = (visual != 3 && visual != 4 && !IsDead()) ? 1 : 0;
  }
  PhysKitUpdate(ticks);
  UpdateAccuracy();
}

void CSoldierObject::UpdateAI(float ticks) {
  if (m_pAI) m_pAI->Update(ticks);
}

void CSoldierObject::UpdateAnimation(float ticks) {
  QPROFILE("UpdateAnimation");
  {
    QPROFILE("HeadLip");
    UpdateTalkPartnerTracking();
  }
  CVector3 position;
  GetPosition(position);
  float heading = GetOrientation();
  // Position and heading are handed to the controller as local copies and written back afterwards,
  // so movement that comes from the animation reaches the soldier.
  m_animController.Update(ticks * kSecondsPerTick, position, heading, IsInRig());
  SetPosition(position);
  SetOrientation(heading);
}

// Fades weapons and props while the player is close. State 0 lowers the fade value and any other
// state raises it. The state changes at two distances: below the near one to 0, above the far one
// to 1. In between it stays, so a player standing at the limit causes no flicker.
void CSoldierObject::UpdateSeeThrough(float seconds) {
  SceneNode* avatar = CScene::GetAvatarNode(0);
  if (!avatar) return;
  const CMatrix& at = avatar->GetTMLocalToWorld();
  const CVector3 player(at.m[3][0], at.m[3][1], at.m[3][2]);
  CVector3 self;
  GetPosition(self);
  const float d2 = player.DistanceSquared(self);
  if (m_seeThroughState != 0) {
    m_seeThroughFade += seconds * kSeeThroughRate;
    if (d2 < kSeeThroughNearSquared) m_seeThroughState = 0;
  } else {
    m_seeThroughFade -= seconds * kSeeThroughRate;
    if (d2 > kSeeThroughFarSquared) m_seeThroughState = 1;
  }
  // Without the clamp the value would keep drifting, and the turn back would be delayed.
  m_seeThroughFade = std::clamp(m_seeThroughFade, kSeeThroughFloor, 1.0f);
  for (CWeapon* weapon : m_weaponSlots) {
    if (weapon) weapon->SetPenetrationFadeValue(m_seeThroughFade);
  }
  // A weapon hanging on a joint is reached by both loops and simply gets the same value again.
  for (const AttachmentSlot& slot : m_slots) {
    if (slot.m_pObject && !slot.IsHidden()) slot.m_pObject->SetPenetrationFadeValue(m_seeThroughFade);
  }
}

// Shows the health icon only when it is wanted, the hiding cheat is off and there is health to
// read. The matrix is copied here, after this frame's movement.
void CSoldierObject::UpdateIcon() {
  const AI::Life::Health* health = m_pAI ? m_pAI->GetHealthController() : nullptr;
  if (g_cheats.m_switch[kCheatHideIcons] != 0 || m_hudIconWanted == 0 || !health) {
    m_icon.m_bDrawEnabled = 0;
    return;
  }
  const float maximum = health->GetMaxHealth();
  // A maximum of 0 gives an empty bar instead of a division by zero.
  const float ratio = maximum > 0.0f ? health->GetHealth() / maximum : 0.0f;
  const IconColor color = m_pAI->GetIsNemesis() ? NemesisIconColor : HealthColor(ratio);
  m_icon.m_bDrawEnabled = 1;
  m_icon.SetHealthRelatedDrawInfo(ratio, color.r, color.g, color.b);
  m_icon.m_TM = GetTMLocalToWorld();
}

// Second half of the frame. Drops come before the props are placed, so weapons just removed are no
// longer in the slots.
void CSoldierObject::PostUpdate(float ticks) {
  QPROFILE("CSoldierObject");
  CAnimObject::PostUpdate(ticks);
  const float dt = ticks * kSecondsPerTick;
  UpdateSeeThrough(dt);
  // Must be set before the drops: DropPrimaryWeapon divides by this time to get the weapon's
  // speed.
  m_lastUpdateTicks = ticks;
  DropItemsAtHalfFade();
  UpdateIcon();
  for (const AttachmentSlot& slot : m_slots) slot.Place();
  UpdateHeadParticle(dt);
}

void CSoldierObject::UpdateHeadParticle(float seconds) {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  const uint32_t particle = level ? level->m_soldierHeadParticle : 0;
  // The timer also runs down while the soldier is dead or the level has no particle; a new
  // interval is drawn only when a puff is really due.
  if (particle == 0 || IsDead() || m_headParticleTimer > 0.0f) {
    m_headParticleTimer -= seconds;
    return;
  }
  m_headParticleTimer = MathFunRandomReal(kHeadParticleMinSeconds, kHeadParticleMaxSeconds);
  if (IParticleSystem* system = CPSManager::Create(particle, true))
    system->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, Qel::CRC32::CalcString("JO_head"));
}

void CSoldierObject::DropItemsAtHalfFade() {
  if (m_fader.AreFading() && m_fader.HalfDone()) DropItemsOnce();
}

// Reached from the half-faded body and from the script event, whichever comes first; the flag
// keeps the soldier from dropping twice. The drop must precede the removal, since it reads the
// weapon in slot 0.
void CSoldierObject::DropItemsOnce() {
  if (m_itemsDropped) return;
  DropDumpObject();
  RemoveAndDestroyWeapons();
  m_itemsDropped = 1;
}

void CSoldierObject::TriggerScriptEvent(int event, void* /*data*/) {
  if (event == kDropItemsScriptEvent) DropItemsOnce();
}

namespace {

// Drops lie a little above the ground they were snapped to, found within this reach.
constexpr float kDropSnapReach = 2.0f;
constexpr EClsnId kDropSnapId = EClsnId(19);
constexpr float kDropLift = 0.1f;
// A dropped weapon flies on with its hand's speed, at most this fast.
constexpr float kDroppedWeaponMaxSpeed = 4.0f;
// A pickup lies 20 s and then fades for 3; a soldier's own gun fades at once over 5 s.
constexpr float kPickupFadeSeconds = 23.0f;
// As a share of the total time: 23 s x 0.8696 is 20 s of lying still, which leaves 3 s to fade.
constexpr float kPickupFadeDelay = 0.86956525f;
constexpr float kEnemyWeaponFadeSeconds = 5.0f;
constexpr float kEnemyWeaponFadeDelay = 0.4f;
// What the drop table's kinds give.
constexpr uint32_t kHealthDropCrc = 0x15e448f4;
constexpr EPowerupType kPowerupHealth = EPowerupType(1);
constexpr EPowerupType kPowerupAmmo = EPowerupType(3);
constexpr EPowerupType kPowerupPlayersWeapon = EPowerupType(11);

// The static object and its look, when the drop has one, fade out together.
void FadeOutDrop(DumpObject* dump, float seconds, float delayFraction) {
  dump->m_pStaticObject->FadeOut(seconds, delayFraction);
  if (SmartObject::Instance* look = dump->GetSmartObject()) look->FadeOut(seconds, delayFraction);
}

// The weapon a player would pick up in place of this one; 0 when there is no weapon, no definition
// or no such counterpart.
uint32_t DroppedPlayerWeaponOf(const CWeapon* weapon) {
  const ResourceManager::EnemyWeaponDefStruct* def = weapon ? CWeapon::FindDefinition(weapon->m_weaponCrc) : nullptr;
  return def ? def->m_droppedPlayerWeapon : 0;
}

}  // namespace

int CSoldierObject::GetAITeam() const { return m_pAI ? m_pAI->GetTeam() : 0; }

// Finds a place for the drops, drops the fixed item or a random one, and then deals with the gun
// in slot 0.
void CSoldierObject::DropDumpObject() {
  const CVector3 recorded = m_dropMatrix.GetRow(3);
  // Compares the squared length, so a recorded place within 0.001 of the origin counts as none and
  // the soldier's present position is used.
  if (recorded.Dot(recorded) < 1e-6f) m_dropMatrix = GetTMLocalToWorld();
  CVector3 at = m_dropMatrix.GetRow(3);
  // First to the nearest point on the path network, then down to the ground there, then up by the
  // lift. Snapping to the ground before moving sideways could leave the item at the wrong height.
  AI::Pathfinding::PathfinderManager::GetClosestPointAndPathNode(at);
  Physics::SnapPositionToEnvironment(at, kDropSnapReach, kDropSnapId);
  at.z += kDropLift;
  m_dropMatrix.SetPos(at);

  // 1 means the roll is settled and the gun falls only as the soldier's own weapon; 0 means the
  // roll asks for the player's version of it as a pickup. A fixed drop leaves it at 1.
  int randomDropDone = 1;
  if (m_onDeathDrop != 0)
    CreateDumpObject(m_dropMatrix, int(m_onDeathDrop), true, true, nullptr, 0, POWERUP_NONE, false, nullptr, true, -1);
  else
    randomDropDone = DropRandomDumpObject(m_dropMatrix);
  DropPrimaryWeapon(randomDropDone != 0);
}

// Drops the gun from slot 0. After a settled roll it is the soldier's own weapon, which fades
// soon; otherwise it is the player's counterpart, which stays longer. With no weapon or no
// counterpart nothing falls.
void CSoldierObject::DropPrimaryWeapon(bool randomDropDone) {
  const CWeapon* weapon = m_weaponSlots[0];
  if (!weapon) return;
  const uint32_t crc = randomDropDone ? weapon->m_weaponCrc : DroppedPlayerWeaponOf(weapon);
  if (crc == 0) return;
  CVector3 position;
  weapon->GetPosition(position);
  // A gun lower than the prepared drop point may be under the ground; it is then placed at that
  // point and gets no velocity.
  const bool belowDropPoint = position.z < m_dropMatrix.m[3][2];
  CVector3 velocity(0.0f, 0.0f, 0.0f);
  // With no time elapsed there is no speed to compute, and the division is avoided.
  if (!belowDropPoint && m_lastUpdateTicks > 0.0f) {
    const float seconds = m_lastUpdateTicks * kSecondsPerTick;
    // Distance moved over the frame time: 0.1 in 0.05 s gives 2, while 0.3 gives 6, which is cut
    // to the limit of 4 with its direction kept.
    velocity = CVector3((position.x - m_weaponPosition.x) / seconds, (position.y - m_weaponPosition.y) / seconds,
                        (position.z - m_weaponPosition.z) / seconds);
    if (velocity.Dot(velocity) > kDroppedWeaponMaxSpeed * kDroppedWeaponMaxSpeed)
      velocity.SetLength(kDroppedWeaponMaxSpeed);
  }
  const CMatrix& at = belowDropPoint ? m_dropMatrix : weapon->GetTMLocalToWorld();
  DumpObject* dump = CreateDumpObject(at, int(crc), false, true, nullptr, 0, POWERUP_WEAPON, false,
                                      belowDropPoint ? nullptr : &velocity, !randomDropDone, -1);
  if (!dump) return;
  if (randomDropDone) {
    dump->m_pStaticObject->FadeOut(kEnemyWeaponFadeSeconds, kEnemyWeaponFadeDelay);
    return;
  }
  FadeOutDrop(dump, kPickupFadeSeconds, kPickupFadeDelay);
  if (dump->GetSmartObject()) MarkAxisDrop(dump);
}

// The flag is cleared as well as set, so the result does not depend on what the object carried
// before.
void CSoldierObject::MarkAxisDrop(DumpObject* dump) const {
  if (GetAITeam() == 2)
    dump->m_flags |= DumpObject::kFlagAxisItem;
  else
    dump->m_flags &= ~DumpObject::kFlagAxisItem;
}

// Rolls on the team's drop table and creates the item. Returns 1 when the matter is settled, even
// if nothing was dropped, and 0 when the caller should drop the player's version of the gun
// instead.
int CSoldierObject::DropRandomDumpObject(CMatrix& m) {
  const int team = GetAITeam();
  const uint32_t side = team == 1 ? DROPTABLE_ALLIED : team == 2 ? DROPTABLE_AXIS : 0;
  uint32_t crc = 0;
  int amount = 0;
  EPowerupType type = POWERUP_NONE;
  int kind = Level::GetWeightedDropObject(side);
  if (kind == DropItemTable::DROP_WEAPON) {
    // The weapon itself is dropped by DropPrimaryWeapon, so this just reports 0. A gun without a
    // player's counterpart turns the roll into ammunition.
    if (DroppedPlayerWeaponOf(m_weaponSlots[0]) != 0) return 0;
    kind = DropItemTable::DROP_AMMO;
  }
  switch (kind) {
    case DropItemTable::DROP_CANTEEN:
      crc = kHealthDropCrc;
      // The tuning value is a fraction and the pickup wants percent: 0.25 becomes 25, with any
      // remainder cut off.
      amount = int(100.0f * g_playerTuning.m_dropAmount);
      type = kPowerupHealth;
      break;
    case DropItemTable::DROP_GRENADE: {
      const IAvatarContext* avatar = CScene::GetAvatar(0);
      const CWeapon* carried = avatar ? avatar->GetCurrentWeapon() : nullptr;
      // This drop is built from the weapon the player carries, so without one there is nothing to
      // build.
      if (!carried || carried->m_weaponCrc == 0) return 0;
      crc = carried->m_weaponCrc;
      amount = 1;
      type = kPowerupPlayersWeapon;
      break;
    }
    case DropItemTable::DROP_AMMO:
      crc = Level::GetAmmoCRC(side, 0);
      type = kPowerupAmmo;
      break;
    default:
      return 1;
  }
  if (crc == 0) return 1;
  DumpObject* dump = CreateDumpObject(m, int(crc), false, false, nullptr, amount, type, false, nullptr, true, -1);
  if (!dump) return 1;
  MarkAxisDrop(dump);
  FadeOutDrop(dump, kPickupFadeSeconds, kPickupFadeDelay);
  return 1;
}

// Detaching must come first. Clearing the weapon slots first would leave joints pointing at
// destroyed weapons, and DestroyIfNotWeaponObject could no longer tell them from ordinary props.
void CSoldierObject::RemoveAndDestroyWeapons() {
  for (const char* joint : kWeaponJoints) DestroyIfNotWeaponObject(DetachObject(joint));
  for (int i = 0; i < kNumWeaponSlots; ++i) ClearWeaponSlot(i);
}

// Passed on to visible props and to the weapons, since each is an object of its own and would
// otherwise miss the volume the body has entered.
void CSoldierObject::EnterLightVolume(unsigned short volume) {
  CAnimObject::EnterLightVolume(volume);
  for (const AttachmentSlot& slot : m_slots) {
    if (slot.m_pObject && !slot.IsHidden()) slot.m_pObject->EnterLightVolume(volume);
  }
  for (CWeapon* weapon : m_weaponSlots) {
    if (weapon) weapon->EnterLightVolume(volume);
  }
}

void CSoldierObject::ExitLightVolume(unsigned short volume) {
  CAnimObject::ExitLightVolume(volume);
  for (const AttachmentSlot& slot : m_slots) {
    if (slot.m_pObject && !slot.IsHidden()) slot.m_pObject->ExitLightVolume(volume);
  }
  for (CWeapon* weapon : m_weaponSlots) {
    if (weapon) weapon->ExitLightVolume(volume);
  }
}

// Hides or shows the helmet shape of the mesh now in use; without a mesh nothing happens.
void CSoldierObject::SetMeshPartHidden(bool hide) {
  const CSkinnedRenderNode* node = GetSkinnedRenderNode();
  Dornal::Anim::Pose::Mesh* mesh = node ? node->GetCurrentMesh().get() : nullptr;
  if (!mesh) return;
  if (hide)
    mesh->Hide("helmetShape");
  else
    mesh->Show("helmetShape");
}

// The shape is hidden around the draw alone, and PostMeshDraw must follow to show it again,
// because the mesh keeps its hidden state after the draw.
void CSoldierObject::PreMeshDraw() {
  if (m_helmetEjected) SetMeshPartHidden(true);
}

void CSoldierObject::PostMeshDraw() {
  if (m_helmetEjected) SetMeshPartHidden(false);
}

void CSoldierObject::SetupNPCBillboardMesh(uint32_t crc) {
  m_billboardCrc = crc;
  m_pBillboard = StaticObjectFactory::AllocateStaticObject(int(crc), -1, -1, nullptr, nullptr, -1);
  if (!m_pBillboard) return;
  m_pBillboard->Init();
  m_pBillboard->StaticObjectSetDrawEnabled(false);
}

void CSoldierObject::HideNPCBillboardMesh() {
  if (m_pBillboard) m_pBillboard->StaticObjectSetDrawEnabled(false);
}

void CSoldierObject::DrawNPCBillboard(CDrawContext& context) {
  if (!m_pBillboard) return;
  const CCamera* camera = context.GetCamera();
  CVector3 forward(0.0f, 1.0f, 0.0f);
  if (camera) camera->GetForward(forward);
  // The front points back at the viewer, against the camera's forward direction. A camera looking
  // along (0,1,0) gives front (0,-1,0) and right (-1,0,0).
  const CVector3 front(-forward.x, -forward.y, -forward.z);
  const CVector3 up(0.0f, 0.0f, 1.0f);
  CVector3 right = Cross(front, up);
  right.SetLength(1.0f);
  CVector3 position;
  GetPosition(position);
  CMatrix m = GetTMLocalToWorld();
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(position);
  m_pBillboard->SetTMLocalToWorld(m);
  // Enabled only for this draw, so the scene's own pass does not draw it a second time.
  m_pBillboard->StaticObjectSetDrawEnabled(true);
  if (m_pBillboard->m_pRenderNode) m_pBillboard->m_pRenderNode->Draw(context);
  m_pBillboard->StaticObjectSetDrawEnabled(false);
}

// One path for saving and loading: when loading, SerializeValue overwrites the variable it is
// given. The order and widths of the calls are therefore the save format, and changing them breaks
// existing saves.
void CSoldierObject::SerializeSaveData() {
  CGameSettings& settings = g_GameSettings;
  unsigned int collisionId = unsigned(GetCollisionId()) & 0xFF;
  settings.SerializeValue(collisionId, 8);
  CVector3 position;
  GetPosition(position);
  settings.SerializeValue(position.x);
  settings.SerializeValue(position.y);
  settings.SerializeValue(position.z);
  float heading = GetOrientation();
  settings.SerializeValue(heading);
  // On saving this writes back the values just read; on loading it moves the soldier.
  SetPosition(position);
  SetOrientation(heading);
  CStaticObject* weapon = m_weaponSlots[0];
  CStaticObject* prop = GetAttachedObjectAt("JO_prop");
  bool hasWeapon = weapon != nullptr;
  bool hasProp = prop != nullptr;
  // On loading these flags come from the save and may differ from what the soldier now holds. They
  // decide whether the drawn bits below are read, which keeps the stream in step.
  settings.SerializeValue(hasWeapon);
  settings.SerializeValue(hasProp);
  bool weaponDrawn = weapon && weapon->IsDrawEnabled();
  bool propDrawn = prop && prop->IsDrawEnabled();
  if (hasWeapon) settings.SerializeValue(weaponDrawn);
  if (hasProp) settings.SerializeValue(propDrawn);
  if (!settings.SerializingIn()) return;
  // The collision id read back is kept off the proxy.
  CAnimObject::SetCollisionId(EClsnId(collisionId));
  // Both tests are needed: the save had a weapon and the soldier has one now.
  if (hasWeapon && weapon) weapon->StaticObjectSetDrawEnabled(weaponDrawn);
  if (hasProp && prop) prop->StaticObjectSetDrawEnabled(propDrawn);
}

// ---- Props and weapons on joints ----

int CSoldierObject::GetAttachPoint(const char* joint) const { return FindAttachmentSlot(m_slots, joint); }

// A joint crc of 0 marks a free slot. Returns -1 when none is free.
int CSoldierObject::GetFreeAttachedObjectsSlot() const {
  for (int i = 0; i < kNumAttachmentSlots; ++i) {
    if (m_slots[i].m_jointCrc == 0) return i;
  }
  return -1;
}

CStaticObject* CSoldierObject::GetAttachedObjectAt(const char* joint) const {
  const int index = GetAttachPoint(joint);
  return index >= 0 ? m_slots[index].m_pObject : nullptr;
}

// Hangs an existing object on a joint. Returns false for a null object or joint name, an object
// without a mesh, a joint already in use or no free slot; the object then stays with the caller.
bool CSoldierObject::AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) {
  if (!object || !joint || !object->GetMesh() || GetAttachPoint(joint) >= 0) return false;
  const int index = GetFreeAttachedObjectsSlot();
  if (index < 0) return false;
  return HangOnJoint(m_slots[index], *this, *GetSkeleton(), *object, joint, attachPointCrc);
}

bool CSoldierObject::AttachObject(int definitionCrc, const char* joint, int attachPointCrc) {
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(definitionCrc, 8, -1, nullptr, nullptr, -1);
  if (AttachObject(object, joint, attachPointCrc)) return true;
  // Refused (joint taken or no mesh): the pool gets the object back.
  if (object) StaticObjectFactory::DeallocateStaticObject(object);
  return false;
}

// Empties the joint and hands its object back, or null if nothing hung there. The caller must then
// keep or destroy the object.
CStaticObject* CSoldierObject::DetachObject(const char* joint) {
  const int index = GetAttachPoint(joint);
  if (index < 0) return nullptr;
  // The emitter matrix is relative to this slot, so it means nothing once the weapon is gone.
  if (index == m_emitterSlot) m_emitterValid = 0;
  return TakeOffJoint(m_slots[index]);
}

void CSoldierObject::DestroyIfNotWeaponObject(CStaticObject* object) {
  if (!object) return;
  for (CWeapon* weapon : m_weaponSlots) {
    // A weapon is still owned by its weapon slot and is destroyed through ClearWeaponSlot, so it
    // must not be marked here as well.
    if (object == weapon) return;
  }
  object->MarkForDestruction(1);
}

// Works out where bullets leave the weapon, relative to the joint it hangs on. The weapon must
// already be attached. The soldier has a single emitter, so the latest successful call replaces
// the one before.
void CSoldierObject::SetBulletEmitter(CWeapon* weapon, const char* joint) {
  const int index = GetAttachPoint(joint);
  if (!weapon || index < 0 || !m_slots[index].m_pObject) return;
  const uint32_t wanted = weapon->m_uWeaponKind == CWeapon::kKindGrenade ? kThrowAttachPoint : kMuzzleAttachPoint;
  CMatrix point;
  m_emitterSlot = 0;
  // Invalidated before the lookup, so a weapon without the wanted attach point leaves no emitter
  // rather than the previous weapon's.
  m_emitterValid = 0;
  if (!weapon->GetAttachPointMatrix(wanted, point)) return;
  m_emitterSlot = index;
  // An object hung with an offset needs it applied to go from weapon space to joint space.
  if (m_slots[index].HasOffset())
    m_emitterMatrix.Multiply(point, m_slots[index].m_offset);
  else
    m_emitterMatrix = point;
  m_emitterValid = 1;
}

// Chains the matrices from emitter to joint, to model, to world, using the joint's current matrix.
// Without a valid emitter, out is not written, so the caller must fill it beforehand.
void CSoldierObject::GetBulletEmitterMatrix(CMatrix& out) const {
  const AttachmentSlot& slot = m_slots[m_emitterSlot];
  if (!m_emitterValid || !slot.m_pObject || !slot.m_pJointMatrix) return;
  CMatrix inModel;
  inModel.Multiply(m_emitterMatrix, *slot.m_pJointMatrix);
  out.Multiply(inModel, GetTMLocalToWorld());
}

// Hangs the weapons from the slots on the hands. The slots must have been filled by SetWeaponSlot
// beforehand.
void CSoldierObject::SetupNpcWeapons() {
  CWeapon* primary = m_weaponSlots[0];
  if (!primary) {
    SysPrintMsg("CSoldierObject::SetupNpcWeapons: no primary weapon; the soldier stays unarmed\n");
    return;
  }
  const WeaponProperties* props = primary->GetProperties();
  // Bit 0 of the hand flags chooses the right hand; without properties the left is used.
  const char* hand = props && (props->m_handFlags & 1) ? "rt_hand" : "lt_hand";
  // AttachObject refuses a joint in use, so whatever the hand holds has to go first. An ordinary
  // prop is destroyed, while a weapon is only detached.
  DestroyIfNotWeaponObject(DetachObject(hand));
  AttachObject(primary, hand, int(kWeaponAttachPoint));
  SetBulletEmitter(primary, hand);
  if (CWeapon* thrown = m_weaponSlots[1]) {
    AttachObject(thrown, "JO_object_L", int(kThrowAttachPoint));
    SetBulletEmitter(thrown, "JO_object_L");
    // Hidden in the hand until something calls for the throw.
    HideThrowWeapon(true);
  }
  for (int i = 0; i < 3; ++i) {
    // Only the primary weapon is drawn at first. This switch is separate from the joint's hidden
    // flag, so showing the thrown weapon later needs both changed.
    if (m_weaponSlots[i]) m_weaponSlots[i]->StaticObjectSetDrawEnabled(i == 0);
  }
}

int32_t CSoldierObject::EvaluateScript(const char* text, unsigned length, const char* name) {
  // A length too large for an int is passed as -1 instead of being wrapped by the conversion.
  return LUAEvaluateState(this, text, length > unsigned(INT32_MAX) ? -1 : int(length), name);
}

float CSoldierObject::EvaluateExpr(LuaScript& expression, const char* name) {
  return LUAEvaluateExpr(this, expression, name);
}
