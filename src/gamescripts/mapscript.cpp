/*
 * Runs the held map as a table-driven state machine in which enter actions start clips and the
 * clips' kAnimationDone event moves the machine on. A switch-in goes from Inactive through
 * SwappingIn to Idle, fire and its release go round Idle, LoweringMap, LoweringIdle and
 * RaisingMap, and a switch-out ends in Inactive again. A clip that must end a state therefore has
 * to be started with that event id. The movement loop is chosen from m_lowered and the player's
 * flags, while the HUD switch is a global outside the object.
 */
#include "gamescripts/mapscript_local.h"

#include "game_logic/frameloop.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weaponscript.h"
#include "player/player.h"
#include "statemachine/event.h"

namespace {

const BSObjectClassInfo s_mapScriptClass(MapScript::kClassKey, MapScriptLifeManager, BSObject::TYPE_STATE_MACHINES);

using namespace WeaponScriptEvent;
using M = MapScript;

// Movement loops and spine clips get partitions of their own, apart from the raise and lower
// clips, which PlayAnimation is given with partition 0.
constexpr int kMovementPartition = 1;
constexpr int kSpinePartition = 2;
constexpr float kSpineBlend = 0.15f;

}  // namespace

// Activate and start lead straight to Idle without a raise clip; only a switch-in passes through
// SwappingIn, whose enter action turns the HUD off.
const MapScript::Transition MapScript::s_transitions_Inactive[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Idle, nullptr, nullptr},
    {kStart, nullptr, &s_state_Idle, nullptr, nullptr},
    {kSwitchIn, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// This is the only state with a row for kSwitchOut, so a map that is turned down has to come back
// to Idle before it can be put away.
const MapScript::Transition MapScript::s_transitions_Idle[] = {
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kMovementChange, nullptr, &s_state_Idle, M::Action_OnMovementChange, nullptr},
    {kFire, M::Guard_IsStandingStill, &s_state_LoweringMap, nullptr, nullptr},
    {kNoOp, nullptr, &s_state_Idle, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Letting go of fire before the turn-down has ended goes straight to Idle, without the TurnUp
// clip; m_lowered is still 0 then, since only LoweringIdle sets it.
const MapScript::Transition MapScript::s_transitions_LoweringMap[] = {
    {kAnimationDone, nullptr, &s_state_LoweringIdle, nullptr, nullptr},
    {kStopFire, nullptr, &s_state_Idle, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The IdleDown clip of this state is played with kAnimationDone, but the table has no row for it,
// so the end of that clip changes nothing and the release of fire is awaited.
const MapScript::Transition MapScript::s_transitions_LoweringIdle[] = {
    {kStopFire, nullptr, &s_state_RaisingMap, nullptr, nullptr},
    {kMovementChange, nullptr, &s_state_LoweringIdle, M::Action_OnMovementChange, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MapScript::Transition MapScript::s_transitions_RaisingMap[] = {
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The in event is sent only when the raise clip has ended. A revive that cuts the raise short
// skips it, and it is sent after the second raise that follows Revive.
const MapScript::Transition MapScript::s_transitions_SwappingIn[] = {
    {kAnimationDone, nullptr, &s_state_Idle, M::Action_SendInEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MapScript::Transition MapScript::s_transitions_SwappingOut[] = {
    {kAnimationDone, nullptr, &s_state_Inactive, M::Action_SendOutEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// A revive always ends in a fresh raise, even when it broke off a SwappingOut: the map comes up
// again and the out event of the broken swap is not sent.
const MapScript::Transition MapScript::s_transitions_Revive[] = {
    {kAnimationDone, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MapScript::State MapScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                      nullptr,    nullptr, nullptr};
const MapScript::State MapScript::s_state_Idle = {"Idle",  nullptr, s_transitions_Idle, M::Action_IdleEnter,
                                                  nullptr, nullptr};
const MapScript::State MapScript::s_state_LoweringMap = {"LoweringMap",   nullptr, s_transitions_LoweringMap,
                                                         M::Action_Lower, nullptr, nullptr};
const MapScript::State MapScript::s_state_LoweringIdle = {"LoweringIdle",        nullptr, s_transitions_LoweringIdle,
                                                          M::Action_LoweredIdle, nullptr, nullptr};
const MapScript::State MapScript::s_state_RaisingMap = {"RaisingMap",    nullptr, s_transitions_RaisingMap,
                                                        M::Action_Raise, nullptr, nullptr};
const MapScript::State MapScript::s_state_SwappingIn = {"SwappingIn",       nullptr, s_transitions_SwappingIn,
                                                        M::Action_EquipMap, nullptr, nullptr};
const MapScript::State MapScript::s_state_SwappingOut = {"SwappingOut",        nullptr, s_transitions_SwappingOut,
                                                         M::Action_UnequipMap, nullptr, nullptr};
const MapScript::State MapScript::s_state_Revive = {
    "Revive", nullptr, s_transitions_Revive, M::Action_ReviveOnEnter, M::Action_ReviveOnExit, nullptr};

MapScript::MapScript(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

// Both clips start together, but only the arms' clip carries the event id, so the state gets one
// end event and not two.
void MapScript::PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) const {
  m_hands.PlayWeapon(weaponName);
  m_hands.PlayArms(armsName, eventId, partition);
}

// Without an owner each flag counts as clear, so Guard_IsStandingStill lets the map be turned down
// in that case.
bool MapScript::PlayerHas(unsigned long flags) const {
  const Player* player = GetPlayerOwner();
  return player && player->IsEnabled(flags);
}

// Running wins over everything else: a lowered map with the running flag set plays "Run". A held
// fire control counts as lowered even while m_lowered is 0.
void MapScript::OnMovementChange() const {
  const char* name = "Idle";
  if (PlayerHas(kRunningFlag))
    name = "Run";
  else if (m_lowered || PlayerHas(kFireHeldFlag))
    name = "IdleDown";
  // The id -1 stands in place of kAnimationDone, so the end of a movement loop cannot be mistaken
  // for the end of a raise or a turn.
  m_hands.PlayArms(name, -1, kMovementPartition);
}

void MapScript::ShowMap(bool shown) { g_bDrawHUD = shown ? 0 : 1; }

void MapScript::Action_IdleEnter(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  // Must be cleared before OnMovementChange reads it below, or a player standing still would get
  // "IdleDown" in Idle.
  self.m_lowered = 0;
  self.m_hands.SetSwitchable(1);
  self.m_hands.SetReady(0);
  self.OnMovementChange();
}

void MapScript::Action_OnMovementChange(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  self.m_hands.SetSwitchable(1);
  self.OnMovementChange();
}

bool MapScript::Guard_IsStandingStill(Context& c, const IEvent&, const Transition&) {
  return !Self(c).PlayerHas(kRunningFlag);
}

void MapScript::Action_Lower(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  self.m_hands.PlayArms("TurnDown", int(kAnimationDone));
  self.m_hands.SetSwitchable(0);
}

void MapScript::Action_LoweredIdle(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  self.m_hands.PlayArms("IdleDown", int(kAnimationDone));
  self.m_lowered = 1;
}

void MapScript::Action_Raise(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  self.m_hands.PlayArms("TurnUp", int(kAnimationDone));
  // Cleared as the turn-up starts, so IsLowered is already false while the clip still runs.
  self.m_lowered = 0;
}

void MapScript::Action_EquipMap(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  self.m_hands.SetSwitchable(0);
  self.PlayAnimation("Raise", "Raise", 0, int(kAnimationDone));
  self.m_hands.PlaySpine("Spine_MapIn", kSpinePartition, -1, kSpineBlend);
  ShowMap(true);
}

// The HUD stays off during this clip; Action_SendOutEvent turns it on when the clip has ended.
void MapScript::Action_UnequipMap(Context& c, const IEvent&, const Transition&) {
  MapScript& self = Self(c);
  self.m_hands.SetSwitchable(0);
  self.PlayAnimation("Lower", "Lower", 0, int(kAnimationDone));
  self.m_hands.PlaySpine("Spine_MapOut", kSpinePartition, -1, kSpineBlend);
}

void MapScript::Action_SendInEvent(Context& c, const IEvent&, const Transition&) { Self(c).SendSwapEvent(kSwitchIn); }

void MapScript::Action_SendOutEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchOut);
  ShowMap(false);
}

void MapScript::Action_ReviveOnEnter(Context& c, const IEvent&, const Transition&) {
  // kAnimationDone is the only event Revive has a row for, so the pose has to be started with it
  // or the state would never be left. The pose is undone on exit, before the raise begins.
  Self(c).m_hands.StartRevivePose(kAnimationDone);
}
void MapScript::Action_ReviveOnExit(Context& c, const IEvent&, const Transition&) { Self(c).m_hands.EndRevivePose(); }

bool MapScriptLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<MapScript>(object, classKey, msg, data);
}

int MapScript_ReferenceClass() { return s_mapScriptClass.m_crc == MapScript::kClassKey ? 1 : 0; }
