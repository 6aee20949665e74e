/*
 * Runs a mounted gun as a state machine on a trigger object. Activation builds a rig that soldiers
 * can find and lock, plus the static parts shown while the gun is idle. Events from the rig and
 * from the player's volume then move the machine between Active and Mounted. A soldier who mounts
 * keeps the rig and receives a weapon in the mounted-gun slot; when the player mounts, the rig is
 * destroyed and built again once he is off. The player's prompt follows his presence in the volume
 * and who has the rig locked.
 */
#include "ai/mmgpoint.h"

#include <new>

#include "ai/soldierai.h"
#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "object/soldierobject.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "statemachine/event.h"
#include "system/stringtable.h"
#include "weapons/weapon.h"

namespace AI::RuntimeRig {

namespace {

using namespace MMGEvent;

FlexProp MmgPropOf(const BSObject* object) {
  const TriggerObject* trigger = object ? object->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp() : FlexProp();
}

bool MmgListsShareAnEntry(const FlexPropList* a, const FlexPropList* b) {
  if (!a || !b) return false;
  for (int i = 0; i < a->GetCount(); ++i)
    if (b->Contains(int(a->Get(i)))) return true;
  return false;
}

// A limit of exactly 0 counts as not set, so a 0 written in the level also becomes the default.
float LimitOrDefault(float value, float fallback) { return value == 0.0f ? fallback : value; }

IAvatarContext* LocalPlayer() { return CScene::GetAvatar(0); }

}  // namespace

const BSObjectClassInfo g_MMGPointFactory(kMMGPointClass, MMGPointCreator, BSObject::TYPE_STATE_MACHINES);

// One callback serves both ends of the object's life: the destroy message deletes the machine in
// slot 0, and any other message makes a new point. It returns true even when no point could be
// made.
bool MMGPointCreator(BSObject* object, uint32_t /*classId*/, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  if (msg == BSOBJECT_DESTROY) {
    delete machines.GetStateMachine(0);
    return true;
  }
  IEventReceiver* point = new (std::nothrow) MMGPoint(object);
  // A point that could not be added has no holder, so it is deleted here.
  if (point && !machines.AddStateMachineRef(*point)) delete point;
  return true;
}

// ---- the machine

const MMGPoint::Transition MMGPoint::s_InactiveTransitions[] = {
    {kInit, nullptr, &s_Inactive, MMGPoint::Action_OnInit, nullptr},
    {kActivate, nullptr, &s_Active, MMGPoint::Action_OnActivate, nullptr},
    {kDisable, nullptr, &s_Disabled, MMGPoint::Action_OnDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Each row gives an event, a guard, the state to go to and an action; the zero row ends the table.
// Rows that lead back to Active only run their action. A soldier's enter event mounts without a
// guard, while the player's kMount must pass Guard_CheckCanMount.
const MMGPoint::Transition MMGPoint::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, MMGPoint::Action_OnDeactivate, nullptr},
    {kDisable, nullptr, &s_Disabled, MMGPoint::Action_OnDeactivate, nullptr},
    {kRigLockEventUID, nullptr, &s_Active, MMGPoint::Action_OnLockMMG, nullptr},
    // A soldier that locked the gun and went elsewhere gives the offer back.
    {kRigUnlockEventUID, nullptr, &s_Active, MMGPoint::Action_OnUnlockMMG, nullptr},
    {kRigEnterEventUID, nullptr, &s_Mounted, MMGPoint::Action_OnNpcEnterMMG, nullptr},
    {kQueryMMGEventUID, nullptr, &s_Active, MMGPoint::Action_OnQueryMMG, nullptr},
    {kPlayerEnteredVolume, nullptr, &s_Active, MMGPoint::Action_OnPlayerEnterVolume, nullptr},
    {kPlayerLeftVolume, nullptr, &s_Active, MMGPoint::Action_OnPlayerExitVolume, nullptr},
    {kMount, MMGPoint::Guard_CheckCanMount, &s_Mounted, MMGPoint::Action_OnMount, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Mounted stands for a soldier or the player on the gun, and the event that ends it tells them
// apart: kRigExitEventUID for a soldier, kPlayerAsksToLeave or kPlayerTakenOff for the player.
// There is no row for kDeactivate or kDisable, so this table does not switch off a gun in use.
const MMGPoint::Transition MMGPoint::s_MountedTransitions[] = {
    {kQueryMMGEventUID, nullptr, &s_Mounted, MMGPoint::Action_OnQueryMMG, nullptr},
    {kRigUnlockEventUID, nullptr, &s_Mounted, MMGPoint::Action_OnUnlockMMG, nullptr},
    {kRigExitEventUID, nullptr, &s_Active, MMGPoint::Action_OnNpcExitMMG, nullptr},
    {kPlayerTakenOff, nullptr, &s_Active, MMGPoint::Action_OnPlayerDeath, nullptr},
    {kPlayerEnteredVolume, nullptr, &s_Mounted, MMGPoint::Action_OnPlayerEnterVolume, nullptr},
    {kPlayerLeftVolume, nullptr, &s_Mounted, MMGPoint::Action_OnPlayerExitVolume, nullptr},
    {kPlayerAsksToLeave, MMGPoint::Guard_CheckCanDismount, &s_Active, MMGPoint::Action_OnDismount, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MMGPoint::State MMGPoint::s_AllStates = {"AllStates", nullptr, nullptr, nullptr, nullptr, nullptr};
const MMGPoint::State MMGPoint::s_Inactive = {"Inactive", &s_AllStates, s_InactiveTransitions,
                                              nullptr,    nullptr,      nullptr};
const MMGPoint::State MMGPoint::s_Active = {"Active", &s_AllStates, s_ActiveTransitions, nullptr, nullptr, nullptr};
const MMGPoint::State MMGPoint::s_Mounted = {"Mounted", &s_AllStates, s_MountedTransitions, nullptr, nullptr, nullptr};
// Neither this state nor its parent has transitions, so no event leads out of Disabled.
const MMGPoint::State MMGPoint::s_Disabled = {"Disabled", &s_AllStates, nullptr, nullptr, nullptr, nullptr};

// Reads no properties yet: the definition and the limits are filled in by Action_OnInit when kInit
// arrives.
MMGPoint::MMGPoint(BSObject* object) : LSMContextBase(object, &s_Inactive) {}

MMGPoint::~MMGPoint() {
  // Deaf first: the rig's going would otherwise tell this half-destroyed point of the soldier
  // leaving.
  if (IRigInstance* rig = m_rig.Get()) rig->SetEventReceiver(nullptr);
  DestroyRig();
  // A player still on the gun must not keep a gun that went.
  IAvatarContext* avatar = LocalPlayer();
  Player* player = avatar ? avatar->AsPlayer() : nullptr;
  if (player && player->GetMachineGun() == &m_gun) player->SetMachineGun(nullptr);
}

// Reads the trigger's matrix anew on each call. The reference is to m_matrix, so the next call
// overwrites what an earlier caller still looks at.
const CMatrix& MMGPoint::Gun::GetGunMatrix() const {
  if (!m_point.GetPlacement(m_matrix)) m_matrix.GetSlot(0);
  return m_matrix;
}

FlexProp MMGPoint::Prop() const { return MmgPropOf(m_pBSObject); }

void MMGPoint::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

// Without a trigger it returns false and leaves out untouched, so the caller must bring its own
// fallback.
bool MMGPoint::GetPlacement(CMatrix& out) const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  if (!trigger) return false;
  trigger->GetMatrix(out);
  return true;
}

// A point that names no groups admits every soldier. One that does needs at least one group in
// common, so a soldier without a list is turned away.
bool MMGPoint::DoesGroupMatch(const FlexPropList* soldierGroups) const {
  const FlexPropList* groups = Prop().GetList(int(MMGKey::kGroups));
  if (!groups || groups->GetCount() == 0) return true;
  return MmgListsShareAnEntry(soldierGroups, groups);
}

// The caller passes the flag that belongs to this set of keys. With the once property on, the
// first call sends and later ones return early; with it off, each call sends again.
void MMGPoint::SendMessageSet(const MMGMessageKeys& keys, bool& sent) {
  const FlexProp prop = Prop();
  if (sent && prop.GetBool(int(keys.once))) return;
  sent = true;
  if (m_pBSObject)
    BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(keys.messages)), prop.GetList(int(keys.groups)));
}

// ---- the gun's parts

void MMGPoint::CreateRig() {
  // A point whose definition the level lacks stays inert: no rig, nothing for soldiers to find.
  if (m_rig.Get() || !m_definition) return;
  m_rig.Set(RigManager::GetSingleton().CreateRig(m_definition->rigDefinition));
  IRigInstance* rig = m_rig.Get();
  if (!rig) return;
  // From here on the rig's lock, unlock, enter and exit events reach this point; the rows for them
  // in the tables depend on it.
  rig->SetEventReceiver(this);
  CMatrix placement;
  if (GetPlacement(placement)) rig->SetLocalToWorld(placement);
  rig->SetFlags(kRigFlagHooked);
}

void MMGPoint::DestroyRig() {
  // Forgotten before it goes: its going may bring the point back here.
  IRigInstance* rig = m_rig.Get();
  m_rig.Reset();
  if (rig) RigManager::GetSingleton().DestroyRig(rig);
}

// Types of 0 and parts that still exist are skipped, so a second call only fills the gaps.
void MMGPoint::CreateStaticObjects(uint32_t a, uint32_t b) {
  CMatrix placement;
  const bool placed = GetPlacement(placement);
  const std::pair<WeakPtr<CStaticObject>*, uint32_t> parts[] = {{&m_staticA, a}, {&m_staticB, b}};
  for (const auto& [slot, type] : parts) {
    if (type == 0 || slot->Get()) continue;
    CStaticObject* object = StaticObjectFactory::AllocateStaticObject(int(type), -1, -1, nullptr, nullptr, -1);
    if (!object) continue;
    // Placed before Init and before joining the scene, so the part does not first appear somewhere
    // else.
    if (placed) object->SetTMLocalToWorld(placement);
    object->Init();
    CScene::Add(*object);
    slot->Set(object);
  }
}

void MMGPoint::DestroyStaticOBjects() {
  for (WeakPtr<CStaticObject>* slot : {&m_staticA, &m_staticB}) {
    CStaticObject* object = slot->Get();
    // The slot is emptied at once, so CreateStaticObjects can make a new part even while the old
    // one awaits destruction.
    slot->Reset();
    if (object) object->MarkForDestruction(1);
  }
}

// A soldier on the gun hides only the first part; the player hides both.
void MMGPoint::HideStaticObjects(bool both) {
  if (CStaticObject* a = m_staticA.Get()) a->StaticObjectSetDrawEnabled(false);
  if (CStaticObject* b = m_staticB.Get(); b && both) b->StaticObjectSetDrawEnabled(false);
}

void MMGPoint::ShowStaticObjects() {
  for (CStaticObject* object : {m_staticA.Get(), m_staticB.Get()})
    if (object) object->StaticObjectSetDrawEnabled(true);
}

// ---- soldiers at the gun

void MMGPoint::NPCMount(SoldierAI* soldier) {
  // Arms the soldier with the weapon type from the definition, moves its bullet emitter to that
  // weapon and aims its fire along the gun.
  CSoldierObject* s = soldier ? soldier->GetSoldierObject() : nullptr;
  if (!s || !m_definition) return;
  // A gun still held from before goes first, so that no weapon is lost from the slot.
  if (s->GetWeaponSlot(FireController::kSlotMountedGun)) {
    s->DetachObject(kGunJoint);
    s->ClearWeaponSlot(FireController::kSlotMountedGun);
  }
  // If no weapon comes back, the approach flag and the fire direction below are still set.
  if (CWeapon* gun = s->SetWeaponSlot(FireController::kSlotMountedGun, int(m_definition->npcWeapon))) {
    gun->SetNotConsumingAmmo(true);
    s->AttachObject(gun, kGunJoint, int(kGunAttachPoint));
    s->SetBulletEmitter(gun, kGunJoint);
  }
  FireController& fire = soldier->WeaponSystem()->GetFireController();
  fire.SetApproach(true);
  // The gun's own forward is +y, turned by the rig's orientation: 0 leaves (0, 1, 0) and half a
  // turn gives (0, -1, 0). Without a rig the world's +y is used.
  CVector3 along(0.0f, 1.0f, 0.0f);
  if (const IRigInstance* rig = m_rig.Get()) along.RotateAboutZ(rig->GetOrientation());
  fire.SetFireDirection(along);
}

void MMGPoint::NPCDismount(SoldierAI* soldier) {
  if (!soldier) return;
  // Cleared before the body is looked up, so fire control is reset even for a soldier without one.
  soldier->WeaponSystem()->GetFireController().SetApproach(false);
  CSoldierObject* s = soldier->GetSoldierObject();
  if (!s) return;
  // The emitter goes back to the primary weapon before the mounted gun is detached and its slot
  // cleared, so it is not left on a weapon that is going away.
  if (CWeapon* primary = s->GetWeaponSlot(FireController::kSlotPrimary)) {
    const WeaponProperties* props = primary->GetProperties();
    // Only the lowest bit decides: flags of 3 give the right hand, while flags of 2 or missing
    // properties give the left.
    s->SetBulletEmitter(primary, props && (props->m_handFlags & 1) ? "rt_hand" : "lt_hand");
  }
  s->DetachObject(kGunJoint);
  s->ClearWeaponSlot(FireController::kSlotMountedGun);
}

// ---- the player's action

int32_t MMGPoint::GetCSAId() const {
  // Derived from the trigger's name each time, so AddCSA and RemoveCSA agree on the id without
  // storing it.
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  const char* name = trigger ? trigger->GetName() : nullptr;
  return int32_t(Qel::CRC32::CalcString(name ? name : ""));
}

void MMGPoint::AddCSA() {
  IAvatarContext* player = LocalPlayer();
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  if (!player || !trigger) return;
  CSAEntry entry;
  entry.Clear();
  entry.m_id = GetCSAId();
  entry.m_priority = kCSAPriority;
  const char* text = System::StringTable::Find(kCSAPromptString);
  entry.SetPromptText(text ? text : "");
  entry.m_iconCrc = kCSAIcon;
  entry.m_showPrompt = true;
  entry.m_inFrontOnly = true;
  entry.m_type = kCSAType;
  CMatrix placement;
  trigger->GetMatrix(placement);
  // Row 3 of the matrix is the position and row 1 the gun's forward axis. For an unturned trigger
  // the direction below comes out as (0, -1, 0).
  entry.m_position = CVector3(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
  // The player must stand in front of the gun, facing it.
  entry.m_direction = CVector3(-placement.m[1][0], -placement.m[1][1], -placement.m[1][2]);
  entry.m_coneAngle = kCSAConeAngle;
  entry.m_pNotify = m_pBSObject;
  player->AddCSA(&entry);
}

void MMGPoint::RemoveCSA() {
  if (IAvatarContext* player = LocalPlayer()) player->RemoveCSA(GetCSAId());
}

RigController* MMGPoint::PlayerRigController() {
  IAvatarContext* avatar = LocalPlayer();
  Player* player = avatar ? avatar->AsPlayer() : nullptr;
  return player ? &player->GetRigController() : nullptr;
}

bool MMGPoint::IsRigOfferable() const {
  // While the player holds the gun its rig is gone: nothing is offered until he leaves it.
  const IRigInstance* rig = m_rig.Get();
  if (!rig) return false;
  const RigController* holder = rig->GetLockedBy();
  // The player's own lock does not count against him. Without a player PlayerRigController gives
  // null, which no holder equals, so a locked rig is then refused.
  return !holder || holder == PlayerRigController();
}

// ---- actions

void MMGPoint::Action_OnInit(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  const FlexProp prop = self.Prop();
  // Looked up once, so the level's definitions must be loaded before kInit arrives. If none
  // matches, the pointer stays null and activation builds nothing.
  self.m_definition = MMGManager::FindMMGDefinition(GetBaseNameCRC(prop.GetString(int(MMGKey::kDefinition))));
  self.m_yawLimitPositive = LimitOrDefault(prop.GetFloat(int(MMGKey::kYawLimitPositive)), kDefaultYawLimit);
  self.m_yawLimitNegative = LimitOrDefault(prop.GetFloat(int(MMGKey::kYawLimitNegative)), kDefaultYawLimit);
  self.m_pitchLimitPositive = LimitOrDefault(prop.GetFloat(int(MMGKey::kPitchLimitPositive)), kDefaultPitchLimit);
  self.m_pitchLimitNegative = LimitOrDefault(prop.GetFloat(int(MMGKey::kPitchLimitNegative)), kDefaultPitchLimit);
  // Comes last because activation builds the rig and the static parts from m_definition.
  if (prop.GetBool(int(MMGKey::kStartActive))) self.Post(kActivate);
}

void MMGPoint::Action_OnActivate(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  self.CreateRig();
  if (self.m_definition) self.CreateStaticObjects(self.m_definition->staticObjectA, self.m_definition->staticObjectB);
}

// Serves both kDeactivate and kDisable. It may also run from Inactive with nothing built, since
// both calls accept empty slots.
void MMGPoint::Action_OnDeactivate(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  self.DestroyRig();
  self.DestroyStaticOBjects();
}

void MMGPoint::Action_OnLockMMG(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  // A soldier is taking the gun; the player's own body rig locking it changes nothing.
  if (self.m_playerInVolume && !self.IsRigOfferable()) self.RemoveCSA();
}

void MMGPoint::Action_OnUnlockMMG(Context& c, const IEvent& e, const Transition&) {
  MMGPoint& self = Self(c);
  const RigController* player = PlayerRigController();
  // The event carries the controller that let go. The player's own release is passed over, because
  // his lock did not take the prompt away.
  const auto* unlocking = static_cast<const RigController*>(e.GetData());
  if (self.m_playerInVolume && player && unlocking != player && self.IsRigOfferable()) self.AddCSA();
}

void MMGPoint::Action_OnNpcEnterMMG(Context& c, const IEvent& e, const Transition&) {
  MMGPoint& self = Self(c);
  if (auto* soldier = const_cast<SoldierAI*>(static_cast<const SoldierAI*>(e.GetData()))) self.NPCMount(soldier);
  // The rig stays while a soldier is mounted: its exit event is what brings the point back to
  // Active.
  self.HideStaticObjects(false);
  self.SendMessageSet(kMMGNpcEnterKeys, self.m_npcEnterSent);
}

void MMGPoint::Action_OnNpcExitMMG(Context& c, const IEvent& e, const Transition&) {
  MMGPoint& self = Self(c);
  if (auto* soldier = const_cast<SoldierAI*>(static_cast<const SoldierAI*>(e.GetData()))) self.NPCDismount(soldier);
  self.ShowStaticObjects();
  if (self.m_playerInVolume) self.AddCSA();
  self.SendMessageSet(kMMGNpcExitKeys, self.m_npcExitSent);
}

void MMGPoint::Action_OnQueryMMG(Context& c, const IEvent& e, const Transition&) {
  // The id alone does not prove the event's class, so the cast is checked and another class with
  // this id is ignored. Only Active and Mounted have a row for the query, so an inactive or
  // disabled point gives no answer.
  if (const auto* query = dynamic_cast<const QueryMMGEvent*>(&e)) query->Answer(&Self(c));
}

void MMGPoint::Action_OnPlayerEnterVolume(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  // Remembered even when a soldier has the gun, so that Action_OnUnlockMMG or Action_OnNpcExitMMG
  // can bring the prompt up later without the player entering again.
  self.m_playerInVolume = true;
  if (self.IsRigOfferable()) self.AddCSA();
}

void MMGPoint::Action_OnPlayerExitVolume(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  self.m_playerInVolume = false;
  self.RemoveCSA();
}

bool MMGPoint::Guard_CheckCanMount(Context& c, const IEvent&, const Transition&) {
  IAvatarContext* player = LocalPlayer();
  // The definition is required here because Action_OnMount reads playerGun from it without a test.
  return player && Self(c).m_definition && player->CanAttachToMMG();
}

bool MMGPoint::Guard_CheckCanDismount(Context&, const IEvent&, const Transition&) {
  IAvatarContext* player = LocalPlayer();
  return player && player->CanDetachFromMMG();
}

void MMGPoint::Action_OnMount(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  self.HideStaticObjects(true);
  CMatrix placement;
  if (!self.GetPlacement(placement)) placement.GetSlot(0);
  if (IAvatarContext* player = LocalPlayer()) player->AttachToMMG(int(self.m_definition->playerGun), placement);
  // Soldiers cannot find the gun while the player holds it.
  self.DestroyRig();
  // With the rig gone IsRigOfferable is false, so entering the volume again while mounted does not
  // bring the prompt back.
  self.RemoveCSA();
  self.SendMessageSet(kMMGMountKeys, self.m_mountSent);
}

void MMGPoint::Action_OnDismount(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  if (IAvatarContext* player = LocalPlayer()) player->DetachFromMMG(false);
  // The rig destroyed at mounting is built anew from the definition, so soldiers can find the gun
  // again.
  self.CreateRig();
  self.AddCSA();
  self.ShowStaticObjects();
  self.SendMessageSet(kMMGDismountKeys, self.m_dismountSent);
}

// Handles a player who is already off the gun. Unlike Action_OnDismount it does not detach him,
// put up the prompt or send messages; it only restores the rig and the static parts.
void MMGPoint::Action_OnPlayerDeath(Context& c, const IEvent&, const Transition&) {
  MMGPoint& self = Self(c);
  self.CreateRig();
  self.ShowStaticObjects();
}

}  // namespace AI::RuntimeRig
