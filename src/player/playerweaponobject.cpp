/*
 * Runs the weapon model a player sees in first person, around a simulation weapon that holds the
 * rounds and does the firing. An object is filled from a definition record, and FillOutData has to
 * come before Init, because Init sets up the kick and the belt partitions only on a skeleton and
 * choreographer that already exist. Animation cues and game events enter through
 * TriggerScriptEvent, which acts on the weapon and then passes most of them on to the behaviour
 * script. Each frame BeginUpdate poses the model and aims the weapon from that pose, and
 * PostUpdate then handles drawing, holstered reloading and queued shells. The static render bin
 * callbacks stand apart from any one object and switch the view's projection around the weapon
 * passes.
 */
#include "player/playerweaponobject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "anim/control/gamelua.h"
#include "anim/posemesh.h"
#include "anim/taskfactory.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/animlight.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/firstpersonscripts.h"
#include "gamescripts/grenadescript.h"
#include "gfx/psmanager.h"
#include "gfx/sprite.h"
#include "object/animobjectfactoryprivate.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playertuning.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "staticmesh/staticmesh.h"
#include "system/stringtable.h"
#include "userinterface/overheadmap.h"
#include "weapons/weaponfactory.h"

namespace {

// Made by the first InitClass and kept after Shutdown, which empties its records only.
ResourceManager::PlayerWeaponHandler* s_pPlayerWeaponHandler = nullptr;
// Records added through AddDefinition. They are borrowed: Shutdown drops the pointers without
// deleting them.
std::vector<ResourceManager::PlayerWeaponDefStruct*> s_definitions;

constexpr int kRenderBinWeapon = 34;
constexpr int kRenderBinWeaponCard = 35;
// The two joints a muzzle may be, in the order they are looked for.
constexpr uint32_t kEmitterJoints[] = {0xf82f5577, 0x40c0c339};
// Weapons whose ammunition belt is animated apart from the rest of the model and whose shots start
// at the muzzle instead of the camera.
constexpr uint32_t kMountedGunDefinitions[] = {0x31053dc7, 0xaf9d3436};
constexpr int kMountedGunPartitionId = 11;
constexpr int kMountedGunBeltPartitionId = 12;
constexpr int kBeltJoints = 19;  // "JO_ammo_1" to "JO_ammo_19"
// What a multiplayer throw leaves in the world: the thrown item's definition, its value and
// pickup kind, and how far along the owner's front it appears.
constexpr int kThrownItemDefinition = 0x071d3027;
constexpr int kThrownItemValue = 20;
constexpr float kThrownItemScale = 2.0f;
constexpr float kThrownItemDistance = 2.0f;

uint32_t NameCrc(const char* text) { return Qel::CRC32::CalcString(text); }

bool Multiplayer() { return g_GameSettings.IsMultiplayer(); }

// The behaviour script of each weapon kind; the binding hands every one its weapon object and
// arms through its own class.
template <class Script>
void BindOwners(IEventReceiver& receiver, PlayerWeaponObject* weapon, PlayerArms* arms) {
  // The cast is unchecked, so the class name in a table row must create a receiver of exactly the
  // type named in that row's BindOwners.
  static_cast<Script&>(receiver).SetOwners(weapon, arms);
}

struct ScriptBinding {
  uint32_t kind;
  const char* className;
  void (*bind)(IEventReceiver&, PlayerWeaponObject*, PlayerArms*);
};

constexpr uint32_t kKindInventory = 0xb85c561c;
constexpr uint32_t kKindTankMainGun = 0xcbc2a7b8;

constexpr ScriptBinding kScriptBindings[] = {
    {0x985ed31c, "WeaponScript", BindOwners<WeaponScript>},
    {0x03eaa50a, "WeaponScript", BindOwners<WeaponScript>},
    {0x51ce3554, "WeaponScript", BindOwners<WeaponScript>},
    {0x8f243751, "WeaponScript", BindOwners<WeaponScript>},
    {0x902bb5de, "WeaponScript", BindOwners<WeaponScript>},
    {0xed497bea, "GrenadeScript", BindOwners<GrenadeScript>},
    {0xefd23667, "GrenadeScript", BindOwners<GrenadeScript>},
    {0x8ee65d66, "MMGScript", BindOwners<MMGScript>},
    {0xa18097ad, "MapScript", BindOwners<MapScript>},
    {kKindInventory, "InventoryScript", BindOwners<InventoryScript>},
    {kKindTankMainGun, "TankMainGunScript", BindOwners<TankMainGunScript>},
};

// Two exclusions come before the table search: the inventory kind has no script in multiplayer,
// and the tank gun kind has one for a single definition only. Null means that the weapon gets no
// script.
const ScriptBinding* FindScriptBinding(uint32_t kind, uint32_t definitionId, bool multiplayer) {
  if (kind == kKindInventory && multiplayer) return nullptr;
  if (kind == kKindTankMainGun && definitionId != PlayerWeaponObject::kTankMainGunDefinition) return nullptr;
  for (const ScriptBinding& binding : kScriptBindings)
    if (binding.kind == kind) return &binding;
  return nullptr;
}

}  // namespace

// ---- Class-wide ----

void PlayerWeaponObject::InitClass() {
  // Until this has run, FindDefinition can find only the records added by AddDefinition.
  if (!s_pPlayerWeaponHandler) s_pPlayerWeaponHandler = new ResourceManager::PlayerWeaponHandler;
  static const Velmora::ResourceManager::Id s_type("PlayerWeaponType");
  Velmora::ResourceManager::Register(*s_pPlayerWeaponHandler, s_type);
}
ResourceManager::PlayerWeaponHandler* PlayerWeaponObject::GetHandler() { return s_pPlayerWeaponHandler; }
ResourceManager::PlayerWeaponDefStruct* PlayerWeaponObject::FindDefinition(uint32_t crc) {
  // Streamed records win over added ones with the same id; among the added ones the earliest wins.
  if (s_pPlayerWeaponHandler)
    if (ResourceManager::PlayerWeaponDefStruct* def = s_pPlayerWeaponHandler->FindDefinition(crc)) return def;
  for (ResourceManager::PlayerWeaponDefStruct* def : s_definitions)
    if (def->m_defId == crc) return def;
  return nullptr;
}
// Null is ignored. The caller keeps ownership and must keep the record alive until Shutdown.
void PlayerWeaponObject::AddDefinition(ResourceManager::PlayerWeaponDefStruct* def) {
  if (def) s_definitions.push_back(def);
}
// Record pointers obtained earlier end here, including the particle lists that Init lends to
// multiplayer weapons, so weapon objects should be gone first.
void PlayerWeaponObject::Shutdown() {
  if (s_pPlayerWeaponHandler) s_pPlayerWeaponHandler->Shutdown();
  s_definitions.clear();
}
const char* PlayerWeaponObject::GetWeaponName(unsigned definitionId) {
  const ResourceManager::PlayerWeaponDefStruct* def = FindDefinition(definitionId);
  // Null tells the caller that the definition is unknown; a known definition without a text gives
  // an empty string instead.
  if (!def) return nullptr;
  const char* name = System::StringTable::Find(int32_t(def->m_displayNameId));
  return name ? name : "";
}
const char* PlayerWeaponObject::GetScriptClassName(uint32_t weaponKind, uint32_t definitionId, bool multiplayer) {
  const ScriptBinding* binding = FindScriptBinding(weaponKind, definitionId, multiplayer);
  return binding ? binding->className : nullptr;
}

// ---- Life ----

PlayerWeaponObject::PlayerWeaponObject() = default;

// The simulation weapon is not released here; that is the work of Destroy.
PlayerWeaponObject::~PlayerWeaponObject() {
  FreeAimOverlay();
  // The flash prop and the light hang from this node: they go with it.
  DestroyEffects();
  // The marker is shared: any weapon object that goes takes it along; the next map frame makes
  // it again.
  if (s_pPlayerLoc) {
    s_pPlayerLoc->MarkForDestruction(0);
    s_pPlayerLoc = nullptr;
  }
}

// Copies the record's values into the object. An unknown id returns false before any member has
// changed.
bool PlayerWeaponObject::InitProperties(int definitionId) {
  const ResourceManager::PlayerWeaponDefStruct* def = FindDefinition(uint32_t(definitionId));
  if (!def) return false;
  m_weaponCrc = uint32_t(definitionId);
  m_displayNameId = def->m_displayNameId;
  SetAnimFolder(def->m_animFolder ? def->m_animFolder : "");
  m_sightType = def->m_sightType;
  m_aimFov = def->m_aimFov;
  m_rallyFactor = def->GetRallyFactor();
  m_scopeFovMin = def->m_scopeFovMin;
  m_scopeFovMax = def->m_scopeFovMax;
  m_movementSpeedModifier = def->m_movementSpeedModifier;
  LoadShellProperties(*def);
  LoadMuzzleParticles(*def);
  m_deathDropPropId = def->m_deathDropPropId;
  m_allowsProne = def->m_props.m_proneAllowed != 0;
  FreeAimOverlay();
  // The overlay's picture comes with the scope's sprite art, which is not loaded from the
  // definition's asset yet: a scoped weapon shows no picture until then.
  m_fixedView = def->m_fixedView == 1 ? 1 : 0;
  return true;
}

void PlayerWeaponObject::FillOutData(const ResourceManager::PlayerWeaponDefStruct& def) {
  // Without skeleton data both the skeleton and the choreographer are left as they were, normally
  // null, which is why later methods test for them.
  if (!def.m_pSkeleton) return;
  m_pSkeleton = std::make_unique<Dornal::Character::Skeleton>();
  m_pSkeleton->Bind(def.m_pSkeleton);
  m_pSkeleton->SetScale(1.0f);
  m_pChoreographer = std::make_unique<Dornal::Anim::Pose::Choreographer>(this);
  m_pChoreographer->SetSkeleton(m_pSkeleton.get());
  // The model's animations cue the shot and the reload: their records reach this object's script.
  GetOpcodeHandler().m_pOwner = this;
  m_pChoreographer->SetOpcodeHandler(&GetOpcodeHandler());
}

// Fails only when the factory makes no weapon, and by then the id and owner are already stored. A
// missing definition is no failure here: it just skips the multiplayer effects.
bool PlayerWeaponObject::Init(unsigned definitionId, int initialAmmo, SceneNode* owner) {
  m_weaponCrc = definitionId;
  m_pOwner = owner;
  m_pWeapon = CWeaponFactory::CreateWeapon(int(definitionId), owner, initialAmmo);
  if (!m_pWeapon) {
    SysPrintMsg("PlayerWeaponObject: no weapon for definition %08x\n", definitionId);
    return false;
  }
  const ResourceManager::PlayerWeaponDefStruct* def = Definition();
  if (Multiplayer() && def) {
    // The weapon gets a pointer into the record, not a copy, so the record must outlive the
    // weapon.
    m_pWeapon->m_pMuzzleParticles = def->m_thirdPersonMuzzleParticles;
    m_pWeapon->m_numMuzzleParticles = def->m_numThirdPersonMuzzleParticles;
    m_pWeapon->SetupMuzzleFlash(def->m_thirdPersonMuzzleFlashPropId);
  }
  // In first person only this model shows the weapon.
  m_pWeapon->StaticObjectSetDrawEnabled(false);
  CMatrix identity;
  SetTMLocalToWorld(identity.GetSlot(0));
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) {
    node->m_eRenderBin = kRenderBinWeapon;
    node->m_eSecondRenderBin = kRenderBinWeaponCard;
    // Ties the model to the viewport of the avatar that holds it. With an owner that is no avatar,
    // or none at all, no filter is set.
    if (const IAvatarContext* player = owner ? owner->AsAvatarContext() : nullptr) {
      node->m_bViewportFilter = 1;
      node->m_bOnlyInViewport = 1;
      node->m_uViewport = uint8_t(player->GetPlayerIndex());
    }
  }
  // Needs m_pWeapon, since the weapon's properties decide which script class is made.
  SetupWeaponScript();
  AttachMuzzleFlash();
  m_emitterValid = false;
  m_equipped = false;
  InitHandPartitions();
  m_kickAngle = 0.0f;
  // The joint rotation is set up only for weapons that kick. Its axis has to stay the one that
  // GetAngleAndAxis reports.
  if (m_pChoreographer && m_pWeapon->m_pProperties && m_pWeapon->m_pProperties->m_weaponKick > 0.0f) {
    m_pChoreographer->InitializeRotationModifier();
    m_pChoreographer->SetJointRotationModifierAxis(2);
    m_pChoreographer->SetJointRotationModifierAngle(m_kickAngle);
  }
  return true;
}

void PlayerWeaponObject::SetupWeaponScript() {
  const WeaponProperties* props = m_pWeapon ? m_pWeapon->GetProperties() : nullptr;
  const ScriptBinding* binding = props ? FindScriptBinding(props->m_kindCrc, m_weaponCrc, Multiplayer()) : nullptr;
  if (!binding) return;
  BSObject* script = nullptr;
  // CreateBSObject reports success as 0. A failure clears the script, whereas a weapon kind
  // without a binding returned above and left the current script alone.
  if (CreateBSObject(binding->className, &script, nullptr, nullptr) != 0 || !script) {
    SetScript(nullptr);
    return;
  }
  SetScript(script);
  IEventReceiver* receiver = script->m_pStateMachines ? script->m_pStateMachines->GetStateMachine(0) : nullptr;
  Player* player = GetPlayer();
  // The arms may be null here, when the owner is not a player.
  if (receiver) binding->bind(*receiver, this, player ? player->GetArms() : nullptr);
}

void PlayerWeaponObject::InitHandPartitions() {
  // The Initialized test makes a second call harmless: the belt joints are added only once.
  if (!IsMMG() || !m_pSkeleton || m_partitionMMGBelt.Initialized()) return;
  m_partitionMMGBelt.Initialize(m_pSkeleton.get(), kMountedGunBeltPartitionId, false);
  char joint[24];
  for (int i = 1; i <= kBeltJoints; ++i) {
    std::snprintf(joint, sizeof joint, "JO_ammo_%d", i);
    m_partitionMMGBelt.AddJoint(joint);
  }
  m_partitionMMG.Initialize(m_pSkeleton.get(), kMountedGunPartitionId, false);
  // The belt must have all its joints by now, because the gun's partition is everything the belt
  // is not. Together they cover the skeleton without sharing a joint, so each can play its own
  // animation.
  m_partitionMMG.SetAsInverseOf(m_partitionMMGBelt);
}

void PlayerWeaponObject::MarkForDestruction(int frames) {
  // The effects go at once, even when the node itself is to live for some more frames.
  DestroyEffects();
  SceneNode::MarkForDestruction(frames);
}

// They leave this node first, so that nothing links them to a weapon object that is gone.
void PlayerWeaponObject::DestroyEffects() {
  // Both references are cleared afterwards, so MarkForDestruction, Destroy and the destructor can
  // each call this on the same object in turn.
  if (m_pMuzzleFlash) {
    m_pMuzzleFlash->Detach();
    m_pMuzzleFlash->MarkForDestruction(0);
  }
  m_pMuzzleFlash = nullptr;
  if (CAnimLight* light = m_muzzleLight.Get()) {
    light->Detach();
    light->MarkForDestruction(0);
  }
  m_muzzleLight.Reset();
}

void PlayerWeaponObject::Destroy() {
  DestroyEffects();
  CWeaponFactory::DestroyWeapon(m_pWeapon);
  m_pWeapon = nullptr;
  DestroyBSObject(GetScriptObject());
  SetScript(nullptr);
  // Has to be last: it gives this very object back to the factory, and no member may be touched
  // after it.
  AnimObjectFactoryPrivate::ReleaseObject(this);
}

// ---- Queries and setters ----

const char* PlayerWeaponObject::GetWeaponName() const {
  const char* name = System::StringTable::Find(int32_t(m_displayNameId));
  return name ? name : "";
}

bool PlayerWeaponObject::IsMMG() const {
  for (uint32_t id : kMountedGunDefinitions)
    if (m_weaponCrc == id) return true;
  return false;
}

// Equip before playing anything: SetAnimationState ignores a weapon that is not equipped. The flag
// also gates posing, aiming and drawing, while the holstered reload runs only when it is false.
void PlayerWeaponObject::SetEquipped(bool equipped) {
  m_equipped = equipped;
  if (m_pWeapon) m_pWeapon->SetEquippedByPlayer(equipped);
}

void PlayerWeaponObject::SetAimOverlay(CSprite* overlay) {
  // The object owns its overlay and deletes the previous one. The comparison keeps it from
  // deleting the overlay it is being given again.
  if (overlay != m_pAimOverlay) FreeAimOverlay();
  m_pAimOverlay = overlay;
}

void PlayerWeaponObject::FreeAimOverlay() {
  delete m_pAimOverlay;
  m_pAimOverlay = nullptr;
}

void PlayerWeaponObject::GetAngleAndAxis(float* angle, int* axis) const {
  if (angle) *angle = m_kickAngle;
  if (axis) *axis = 2;
}

Player* PlayerWeaponObject::GetPlayer() const { return m_pOwner ? m_pOwner->AsPlayer() : nullptr; }
void PlayerWeaponObject::SetPlayer(Player* player) { m_pOwner = player; }

float PlayerWeaponObject::EvaluateExpr(LuaScript& expression, const char* name) {
  return LUAEvaluateExpr(this, expression, name);
}

// The skinned mesh belongs to the record and is shared by the objects of that definition, so the
// parts are swapped just for this draw and PostMeshDraw swaps them back. m_ironSights must not
// change between the two calls.
void PlayerWeaponObject::PreMeshDraw() {
  const ResourceManager::PlayerWeaponDefStruct* def = Definition();
  if (!m_ironSights || !def || !def->m_skinnedMesh) return;
  def->m_skinnedMesh->Show(def->m_ironSightPartId);
  def->m_skinnedMesh->Hide(def->m_hipPartId);
}

void PlayerWeaponObject::PostMeshDraw() {
  const ResourceManager::PlayerWeaponDefStruct* def = Definition();
  if (!m_ironSights || !def || !def->m_skinnedMesh) return;
  def->m_skinnedMesh->Hide(def->m_ironSightPartId);
  def->m_skinnedMesh->Show(def->m_hipPartId);
}

// ---- Animation ----

int PlayerWeaponObject::PlayAnimation(const char* name, int doneEvent, float blendTime) {
  return PlayAnimationOnPartition(name, doneEvent, PARTITION_NONE, blendTime);
}

int PlayerWeaponObject::PlayAnimationOnPartition(const char* name, int doneEvent, Partition partition,
                                                 float blendTime) {
  // States are named by folder and animation: folder "Rifle" and name "Fire" give "Rifle:Fire".
  // Longer texts are cut to the buffer.
  char state[96];
  std::snprintf(state, sizeof state, "%s:%s", m_animFolder, name ? name : "");
  return SetAnimationState(state, doneEvent, partition, blendTime);
}

int PlayerWeaponObject::SetAnimationState(const char* stateName, int doneEvent, Partition partition, float blendTime) {
  // The result tells only whether the weapon was equipped: 1 means the request was ignored, while
  // a missing animation is printed and still returns 0.
  if (!m_equipped) return 1;
  const Dornal::Character::Skeleton::Partition* on = nullptr;
  if (partition == PARTITION_MMG) on = &m_partitionMMG;
  if (partition == PARTITION_MMG_BELT) on = &m_partitionMMGBelt;
  Dornal::Anim::Pose::Choreographer* choreographer = m_pChoreographer.get();
  if (on && choreographer) {
    // The gun's partition brings the belt's along, while the belt can be enabled alone. The one
    // being played on is enabled again once its task has been added.
    if (partition == PARTITION_MMG) choreographer->Enable(&m_partitionMMG);
    choreographer->Enable(&m_partitionMMGBelt);
  }
  // A partition's animation cuts in: its blend would fight the whole-body one.
  const float blend = on ? 0.0f : blendTime;
  // A partition animation has its own completion record, so it does not overwrite the event that a
  // whole-body animation is waiting to send. The two partitions share one record, where the later
  // request replaces the event of the earlier.
  StateDone& done = on ? m_partitionDone : m_stateDone;
  done.m_eventId = doneEvent;
  done.m_pOwner = this;
  if (!choreographer || !choreographer->AddTask(stateName, nullptr, on, &done, true, blend)) {
    SysPrintMsg("Missing animation %s ! \n", stateName);
    return 0;
  }
  if (on) choreographer->Enable(on);
  return 0;
}

void PlayerWeaponObject::StateDone::HandleMessage() {
  // An event id of -1 means that nobody wants to hear of the end.
  if (m_eventId != -1 && m_pOwner) BSObjectTriggerEvent(m_pOwner->GetScriptObject(), m_eventId, nullptr, nullptr);
}

void PlayerWeaponObject::SetAnimFolder(const char* folder) {
  std::snprintf(m_animFolder, sizeof m_animFolder, "%s", folder ? folder : "");
  // The ids are hashed from the stored, possibly shortened, text, the same text that
  // PlayAnimationOnPartition puts into state names. A folder "Rifle" gives the ids of "Rifle" and
  // "RifleHands".
  m_weaponAnimStateId = NameCrc(m_animFolder);
  char hands[sizeof m_animFolder + 8];
  std::snprintf(hands, sizeof hands, "%sHands", m_animFolder);
  m_handsAnimStateId = NameCrc(hands);
}

bool PlayerWeaponObject::WeaponStateHasControl(uint32_t nameCrc) const {
  // Lets the code ask what a weapon's animations offer, such as a special last shot or a reload
  // round by round, without a flag in the definition.
  return Dornal::Anim::Pose::TaskFactory::Instance()->ControlExists(m_weaponAnimStateId, nameCrc);
}

// ---- Firing and reloading ----

void PlayerWeaponObject::Shoot(EWeaponShootType type, int fireRate) {
  if (!m_pWeapon) return;
  m_pWeapon->Shoot(type, float(fireRate), -1.0f);
  // Kick is given in degrees and adds up over calls: three shots with a kick of 2 take the angle
  // to -6 degrees, about -0.105 radians. BeginUpdate hands it to the choreographer, and
  // DoneReloading sets it back to zero.
  if (const WeaponProperties* props = m_pWeapon->GetProperties())
    m_kickAngle -= props->m_weaponKick * kRadiansPerDegree;
}

void PlayerWeaponObject::StartReloading() {
  m_reloadDone = 0;
  if (m_pWeapon) m_pWeapon->StartReloading();
}

// Adds one step of a reload. Unlike DoneReloading it leaves the kick angle as it is.
void PlayerWeaponObject::ReloadSingle() {
  if (m_pWeapon) m_pWeapon->ReloadSingle();
  m_reloadDone = 1;
}

void PlayerWeaponObject::DoneReloading() {
  m_reloadDone = 1;
  if (m_pWeapon) m_pWeapon->DoneReloading();
  m_kickAngle = 0.0f;
}

bool PlayerWeaponObject::IsOkToReload() const {
  const WeaponProperties* props = m_pWeapon ? m_pWeapon->GetProperties() : nullptr;
  if (!props) return false;
  // With a clip size of 8, 5 rounds left and 20 in reserve, an ordinary weapon may reload, but one
  // that reloads only when empty must first get down to 0. A full clip or an empty reserve rules
  // it out for both.
  if (m_pWeapon->m_roundsInClip == props->m_clipSize) return false;
  if (m_pWeapon->m_reserveAmmo <= 0) return false;
  return !(props->m_reloadOnlyWhenEmpty && m_pWeapon->m_roundsInClip != 0);
}

void PlayerWeaponObject::UpdateAutoReload(float frames) {
  // The wait must be unbroken: equipping the weapon, or having nothing to reload, starts it again
  // from zero. After a reload the timer stands above the limit, so the next call resets it here
  // and the reload is not repeated every frame.
  if (m_equipped || m_holsteredReloadTimer >= kHolsteredReloadSeconds || !IsOkToReload()) {
    m_holsteredReloadTimer = 0.0f;
    return;
  }
  m_holsteredReloadTimer += frames * kSecondsPerFrame;
  if (m_holsteredReloadTimer > kHolsteredReloadSeconds) DoneReloading();
}

// ---- Script events ----

bool PlayerWeaponObject::OwnerIsScoped() const {
  const Player* player = GetPlayer();
  return player && player->IsEnabled(Player::AVATAR_IRON_SIGHTS) && m_sightType == kTelescopicSight;
}

void PlayerWeaponObject::QueueShell() {
  // A shell id of 0 stands for no shell, both in the definition and as the mark of a free slot.
  // The first free slot is taken; when all are in use the shell is dropped.
  if (!m_pWeapon || m_shellObjectId == 0) return;
  for (QueuedShell& shell : m_queuedShells) {
    if (shell.shellId != 0) continue;
    // The last shot is told by exactly one round in the clip, and counts only if the weapon's
    // animations have a "FireLast" control.
    const bool lastShot = m_pWeapon->m_roundsInClip == 1 && WeaponStateHasControl(NameCrc("FireLast"));
    const Player* player = GetPlayer();
    const bool rally =
        player && const_cast<Player*>(player)->GetRallyModeManager().GetState() == RallyModeManager::RALLY_ACTIVE;
    // During rally mode the ordinary shell is used even for the last shot, but the tag below still
    // marks it as the last.
    shell.shellId = lastShot && !rally ? m_lastShellObjectId : m_shellObjectId;
    shell.tag = lastShot ? kLastShotTag : 0;
    return;
  }
}

void PlayerWeaponObject::ThrowInMultiplayer() {
  if (!Multiplayer() || !m_pWeapon || m_pWeapon->m_roundsInClip == 0) return;
  m_pWeapon->DecreaseAmmoCount();
  CMatrix placement;
  placement.GetSlot(0);
  // Only the rotation rows are scaled, which enlarges the item without moving it.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) placement.m[row][col] *= kThrownItemScale;
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (m_pOwner) {
    const CMatrix& owner = m_pOwner->GetTMLocalToWorld();
    at = owner.GetRow(3);
    const CVector3 front = owner.GetRow(1);  // the owner's orientation applied to (0, 2, 0)
    // An owner at (10, 5, 0) with front (0, 1, 0) puts the item at (10, 7, 0). Without an owner it
    // appears at the world origin.
    at.x += front.x * kThrownItemDistance;
    at.y += front.y * kThrownItemDistance;
    at.z += front.z * kThrownItemDistance;
  }
  placement.SetPos(at);
  CreateDumpObject(placement, kThrownItemDefinition, false, false, nullptr, kThrownItemValue, EPowerupType(1), false,
                   nullptr, true, -1);
  if (const WeaponProperties* props = m_pWeapon->GetProperties()) m_pWeapon->m_cooldown = float(props->m_fireDelay);
  // This nested call reaches the script before the throw event itself, which TriggerScriptEvent
  // passes on only after this method returns.
  if (m_pWeapon->m_reserveAmmo > 0) TriggerScriptEvent(kEventReload, nullptr);
}

// The object reacts first and the script is told afterwards, so the script sees the weapon already
// changed.
void PlayerWeaponObject::TriggerScriptEvent(int event, void* data) {
  switch (event) {
    case kEventEjectShell:
      // Returning instead of breaking also keeps the event from the script: through a telescopic
      // scope no shell is thrown at all.
      if (OwnerIsScoped()) return;
      QueueShell();
      break;
    case kEventCameraShake:
      if (m_pOwner) m_pOwner->TriggerScriptEvent(kEventCameraShake, data);
      break;
    case kEventReloadStep:
      // Weapons animated round by round load a single round per step; for the others this one step
      // completes the reload.
      if (WeaponStateHasControl(NameCrc("ReloadAddBullet")))
        ReloadSingle();
      else
        DoneReloading();
      break;
    case kEventRefireWindow:
      // The data pointer serves as a flag and is not read here: non-null allows an early refire,
      // null ends the cooldown at once.
      if (m_pWeapon && data) m_pWeapon->SetEarlyRefire(true);
      if (m_pWeapon && !data) m_pWeapon->m_cooldown = 0.0f;
      break;
    case kEventMultiplayerThrow:
      ThrowInMultiplayer();
      break;
    case kEventStopFiring:
      if (m_pWeapon) m_pWeapon->StopFiring();
      break;
    default:
      break;
  }
  BSObjectTriggerEvent(GetScriptObject(), event, data, nullptr);
}

// ---- Frame ----

bool PlayerWeaponObject::GetBulletEmitterMatrix(CMatrix& out) {
  // Joints are tried in order and the first that has a matrix wins. On failure the output matrix
  // is left untouched, so callers must check the result.
  m_emitterValid = false;
  if (!m_pSkeleton) return false;
  for (uint32_t joint : kEmitterJoints) {
    m_emitterJoint = m_pSkeleton->FindJoint(joint);
    if (m_emitterJoint < 0) continue;
    const CMatrix* matrix = m_pSkeleton->GetMatrix(m_emitterJoint);
    if (!matrix) continue;
    // Matrices act on row vectors: the joint's placement within the model comes first, then the
    // model's placement in the world.
    out.Multiply(*matrix, GetTMLocalToWorld());
    m_emitterValid = true;
    return true;
  }
  m_emitterJoint = -1;
  return false;
}

void PlayerWeaponObject::AimFromMuzzle(const CMatrix* muzzle, const CCamera& camera) {
  if (!m_pWeapon) return;
  const CMatrix& view = camera.GetTMLocalToWorld();
  // A mounted gun shoots from its muzzle, along the third row of the joint's matrix. The other
  // weapons shoot from the camera along its second row, so that shots go where the player looks,
  // and use the muzzle only as the start of the tracer.
  if (muzzle && IsMMG()) {
    m_pWeapon->m_vPrevFirePos = m_pWeapon->m_vFirePos;
    m_pWeapon->m_vFirePos = muzzle->GetRow(3);
    m_pWeapon->m_vPlayerTracerEmitter = muzzle->GetRow(3);
    m_pWeapon->m_vAimDir = muzzle->GetRow(2);
    return;
  }
  if (muzzle) m_pWeapon->m_vPlayerTracerEmitter = muzzle->GetRow(3);
  // The old position has to be saved before the next line replaces it.
  m_pWeapon->m_vPrevFirePos = m_pWeapon->m_vFirePos;
  m_pWeapon->m_vFirePos = view.GetRow(3);
  m_pWeapon->m_vAimDir = view.GetRow(1);
}

void PlayerWeaponObject::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  if (m_equipped) {
    if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->UpdateLightVolumeRn(frames);
    if (m_pChoreographer) {
      CVector3 rootTranslation;
      float rootHeading = 0.0f;
      // The pose must be evaluated before the muzzle is looked up, or the weapon would aim from
      // the previous frame's joints. Time is converted from frames to seconds, and the root motion
      // that comes back is not used.
      m_pChoreographer->EvalPose(frames * kSecondsPerFrame, rootTranslation, rootHeading);
    }
    const IAvatarContext* owner = m_pOwner ? m_pOwner->AsAvatarContext() : nullptr;
    const CCamera* camera = owner ? owner->GetCamera() : nullptr;
    CMatrix muzzle;
    const bool hasMuzzle = GetBulletEmitterMatrix(muzzle);
    if (camera) AimFromMuzzle(hasMuzzle ? &muzzle : nullptr, *camera);
  }
  // Set after the pose, so a kick added during this frame is there for the next one. It runs for
  // holstered weapons too.
  if (m_pChoreographer) m_pChoreographer->SetJointRotationModifierAngle(m_kickAngle);
}

void PlayerWeaponObject::SpawnQueuedShells() {
  for (QueuedShell& shell : m_queuedShells) {
    if (shell.shellId == 0) continue;
    CreateEjectedShell(shell);
    // Zero frees the slot for QueueShell.
    shell.shellId = 0;
  }
}

void PlayerWeaponObject::PostUpdate(float frames) {
  UpdatePlayerMap();
  CAnimObject::PostUpdate(frames);
  UpdateAutoReload(frames);
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->m_bDrawEnabled = m_equipped && !m_hidden ? 1 : 0;
  if (m_equipped) UpdateMuzzleFlash();
  // For a main gun the queued shells are not made here.
  if (!m_pWeapon || !m_pWeapon->IsMainGun()) SpawnQueuedShells();
}

// ---- Render bins ----

bool PlayerWeaponObject::s_renderBinCallbacksEnabled = true;

// The view's camera, its avatar and that avatar's current weapon: all three or nothing happens.
void PlayerWeaponObject::SwitchFieldOfView(bool toWeapon, bool cardBin) {
  if (!s_renderBinCallbacksEnabled || g_GameSettings.CurrentLevelIsShell()) return;
  CDrawContext* context = CDrawContextQelGL::GetCurrentDrawContext();
  CCamera* camera = context ? context->GetCamera() : nullptr;
  if (!camera || camera->m_playerIndex < 0 || camera->m_playerIndex >= g_GameSettings.GetNumPlayers()) return;
  Player* player = CScene::GetAvatarPlayer(camera->m_playerIndex);
  const PlayerWeaponObject* weapon = player ? player->GetCurrentPlayerWeapon() : nullptr;
  if (!weapon) return;
  // Leaving a weapon pass restores the player's own angle, so each Init callback needs its
  // Cleanup. With a player angle of 40 and a factor of 0.9, the weapon is drawn at 36 and the
  // scene after it at 40 again.
  float degrees = player->GetFOV();
  if (toWeapon) {
    // The fixed angle replaces the player's in the weapon bin only; the card bin keeps the
    // player's angle. The tuning factor applies to both.
    if (weapon->HasFixedView() && !cardBin) degrees = kFixedViewHalfFov;
    degrees *= g_playerTuning.m_firstPersonFovFactor;
  }
  // The projection is changed between EndDraw and BeginDraw, so what was submitted earlier keeps
  // the old one.
  context->EndDraw();
  camera->CalculateAndSetPerspective(degrees * kRadiansPerDegree);
  context->SetCamera(*camera);
  context->BeginDraw(false);
}

// These four only choose the arguments. The card flag matters just on the way in, so both Cleanup
// callbacks do the same.
void PlayerWeaponObject::InitPlayerWeaponRenderBin(void* /*arg*/) { SwitchFieldOfView(true, false); }
void PlayerWeaponObject::CleanupPlayerWeaponRenderBin(void* /*arg*/) { SwitchFieldOfView(false, false); }
void PlayerWeaponObject::InitPlayerWeaponCardRenderBin(void* /*arg*/) { SwitchFieldOfView(true, true); }
void PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin(void* /*arg*/) { SwitchFieldOfView(false, true); }
