/*
 * Keeps one pickup spot running as a table-driven state machine. After level start a short timer
 * leads to the choice between Active and Inactive; entering Active lays the item, and events about
 * that item lead to a timed wait and back to Active, or to the end state. The actions share
 * m_pItem, which must be null again before the next laying, and the single timer m_timer, whose id
 * says what its expiry means. The class callback can refuse creation for the current difficulty.
 */
#include "gamescripts/weaponpowerup_local.h"

#include "ai_script/dumpobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"

namespace {

const BSObjectClassInfo s_weaponPowerupClass(WeaponPowerup::kClassKey, WeaponPowerupLifeManager,
                                             BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using T = WeaponPowerup;

}  // namespace

// Event 1 has no record outside Uninitialized, so a restart of the level changes nothing.
const WeaponPowerup::Transition WeaponPowerup::s_transitions_Uninitialized[] = {
    {kLevelStart, nullptr, &s_state_Uninitialized, T::Action_StartInitialSpawnTimer, nullptr},
    {kTimerExpired, T::Guard_ShouldStartInactive, &s_state_Inactive, nullptr, nullptr},
    {kTimerExpired, T::Guard_ShouldStartActive, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Item events and timer expiries have no record here, so a respawn timer still running when the
// spot is switched off passes without effect.
const WeaponPowerup::Transition WeaponPowerup::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Terminal, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Every record empties m_pItem: Action_ForgetChild where the item is gone or was not made,
// Action_DestroyChild where it may still lie there. Spawn does nothing while the pointer is set,
// so a new record without either would block the next laying. A destroyed item is laid again even
// at a one-shot spot; m_oneShot matters only to kItemTaken.
const WeaponPowerup::Transition WeaponPowerup::s_transitions_Active[] = {
    {kItemTaken, T::Guard_DoesRespawn, &s_state_WaitingToRespawn, T::Action_ForgetChild, nullptr},
    {kItemTaken, T::Guard_OneShot, &s_state_Terminal, T::Action_ForgetChild, nullptr},
    {kItemDestroyed, nullptr, &s_state_WaitingToRespawn, T::Action_ForgetChild, nullptr},
    {kSpawnFailed, nullptr, &s_state_WaitingToRespawn, T::Action_ForgetChild, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, T::Action_DestroyChild, nullptr},
    {kDisablePermanently, nullptr, &s_state_Terminal, T::Action_DestroyChild, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponPowerup::Transition WeaponPowerup::s_transitions_WaitingToRespawn[] = {
    {kTimerExpired, nullptr, &s_state_Active, nullptr, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, T::Action_DestroyChild, nullptr},
    {kDisablePermanently, nullptr, &s_state_Terminal, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponPowerup::State WeaponPowerup::s_state_Uninitialized = {
    "Uninitialized", nullptr, s_transitions_Uninitialized, nullptr, nullptr, nullptr};
const WeaponPowerup::State WeaponPowerup::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                              nullptr,    nullptr, nullptr};
const WeaponPowerup::State WeaponPowerup::s_state_Active = {"Active",        nullptr, s_transitions_Active,
                                                            T::Action_Spawn, nullptr, nullptr};
const WeaponPowerup::State WeaponPowerup::s_state_WaitingToRespawn = {
    "WaitingToRespawn", nullptr, s_transitions_WaitingToRespawn, T::Action_StartTimer, nullptr, nullptr};
// With no transition table, no event leads out of it.
const WeaponPowerup::State WeaponPowerup::s_state_Terminal = {"Terminal", nullptr, nullptr, nullptr, nullptr, nullptr};

// The fields are read once, so later property changes do not reach m_respawnTime or m_oneShot.
// Filing with the receivers comes last, when the machine has its context and state and can take an
// event.
WeaponPowerup::WeaponPowerup(BSObject* object) : m_pBSObject(object) {
  const FlexProp props = GetFlexProp();
  m_respawnTime = props.GetFloat(int(kRespawnTimeKey));
  m_oneShot = props.GetBool(int(ScriptKey::kOneShot)) ? 1 : 0;
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Uninitialized);
  EventReceivers::Add(*this);
}

WeaponPowerup::~WeaponPowerup() { EventReceivers::Remove(*this); }

TriggerObject* WeaponPowerup::GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }

FlexProp WeaponPowerup::GetFlexProp() const { return ScriptProps(m_pBSObject); }

// The timer counts frames, hence the factor. One timer serves all uses, so a new start replaces a
// pending one.
void WeaponPowerup::StartTimer(float seconds, uint32_t id) {
  m_timer.Reset(seconds * ESM::Timer::kFramesPerSecond, id, this);
}

void WeaponPowerup::Spawn() {
  if (m_pItem) return;
  const FlexProp props = GetFlexProp();
  CMatrix placement;
  props.GetMatrix(placement);
  const int definition = int(GetBaseNameCRC(props.GetString(int(kPowerupTypeKey))));
  m_pItem = CreateDumpObject(placement, definition, props.GetBool(int(kDumpFlagKey)), !props.GetBool(int(kStaticKey)),
                             m_pBSObject, props.GetInt(int(kAmmoKey)), POWERUP_NONE, false, nullptr, true, -1);
  if (m_pItem) return;
  SysPrintMsg("WeaponPowerup %s: no item of type 0x%x could be laid\n", ScriptObjectName(m_pBSObject),
              unsigned(definition));
  // The failure is reported by timer, after the enter action has finished, and the normal respawn
  // wait follows it: with a respawn time of 10 seconds the next attempt comes about 10.25 seconds
  // after this one.
  StartTimer(kRetryDelay, kSpawnFailed);
}

void WeaponPowerup::Action_StartInitialSpawnTimer(Context& c, const IEvent&, const Transition&) {
  Self(c).StartTimer(kStartDelay, kTimerExpired);
}

void WeaponPowerup::Action_Spawn(Context& c, const IEvent&, const Transition&) { Self(c).Spawn(); }

void WeaponPowerup::Action_ForgetChild(Context& c, const IEvent&, const Transition&) { Self(c).m_pItem = nullptr; }

// Also used on the way out of WaitingToRespawn, where the pointer is already null and nothing is
// destroyed.
void WeaponPowerup::Action_DestroyChild(Context& c, const IEvent&, const Transition&) {
  WeaponPowerup& self = Self(c);
  // Forgotten first: destroying the item tells this object that it went.
  DumpObject* item = self.m_pItem;
  self.m_pItem = nullptr;
  if (item) MarkDumpObjectForDestruction(item);
}

void WeaponPowerup::Action_StartTimer(Context& c, const IEvent&, const Transition&) {
  WeaponPowerup& self = Self(c);
  if (self.m_respawnTime > 0.0f) self.StartTimer(self.m_respawnTime, kTimerExpired);
}

bool WeaponPowerup::Guard_ShouldStartActive(Context& c, const IEvent&, const Transition&) {
  return Self(c).GetFlexProp().GetBool(int(ScriptKey::kStartActive));
}
bool WeaponPowerup::Guard_ShouldStartInactive(Context& c, const IEvent& e, const Transition& t) {
  return !Guard_ShouldStartActive(c, e, t);
}
bool WeaponPowerup::Guard_DoesRespawn(Context& c, const IEvent&, const Transition&) { return !Self(c).m_oneShot; }
bool WeaponPowerup::Guard_OneShot(Context& c, const IEvent&, const Transition&) { return Self(c).m_oneShot != 0; }

bool WeaponPowerupLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  // Tested on creation alone, so an object that was made still gets its delete message if the
  // difficulty has changed since.
  if (msg == BSOBJECT_CREATE) {
    const int difficulty = g_GameSettings.GetDifficulty();
    // Difficulty 2 reads kDifficultyKeys[2]; a value outside 0 to 3 has no key, so the test is
    // skipped and the object is made.
    if (difficulty >= 0 && difficulty < 4 &&
        !ScriptProps(object).GetBool(int(WeaponPowerup::kDifficultyKeys[difficulty])))
      return false;
  }
  return ScriptObjectLifeManager<WeaponPowerup>(object, classKey, msg, data);
}

int WeaponPowerup_ReferenceClass() { return s_weaponPowerupClass.m_crc == WeaponPowerup::kClassKey ? 1 : 0; }
