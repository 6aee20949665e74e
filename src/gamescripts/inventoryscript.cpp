/*
 * Drives a carried item in the player's hands through raising, idling, use and lowering. Events
 * pick a row in the current state's table, and the entry actions of the states play the animations
 * and do the work. Most steps end when the arms animation reports kAnimationDone, which moves the
 * machine on. Using a medkit heals the player and nearby soldiers, then takes one from the ammo
 * count. The ready and switchable flags are cleared for use and lowering, and entering Idle sets
 * them again.
 */
#include "gamescripts/inventoryscript_local.h"

#include <algorithm>

#include "ai/healthevent.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weaponscript.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "statemachine/event.h"
#include "volume/volume.h"
#include "weapons/weapon.h"

namespace {

const BSObjectClassInfo s_inventoryScriptClass(InventoryScript::kClassKey, InventoryScriptLifeManager,
                                               BSObject::TYPE_STATE_MACHINES);

using namespace WeaponScriptEvent;
using I = InventoryScript;

// Row 3 of the local-to-world matrix holds the translation, which is the node's position in the
// world.
CVector3 NodePosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Left squared to save a square root, so callers must compare it with a squared range: for a range
// of 10, with 100.
float DistanceSquared(const CVector3& a, const CVector3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

}  // namespace

// kActivate and kStart go straight to Idle without a raise animation; only kSwitchIn passes
// through SwappingIn.
const InventoryScript::Transition InventoryScript::s_transitions_Inactive[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Idle, nullptr, nullptr},
    {kStart, nullptr, &s_state_Idle, nullptr, nullptr},
    {kSwitchIn, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// A movement change stays in Idle and runs just its own action. The entry action is not repeated,
// so it does not replace the "Walk" that action may have started.
const InventoryScript::Transition InventoryScript::s_transitions_Idle[] = {
    {kMovementChange, nullptr, &s_state_Idle, I::Action_OnMovementChange, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kFire, nullptr, &s_state_UsingItem, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Fire repeats every frame it is held: the item is used on entry only, so a held press uses one
// item, not one a frame.
const InventoryScript::Transition InventoryScript::s_transitions_UsingItem[] = {
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kFire, nullptr, &s_state_UsingItem, nullptr, nullptr},
    {kStopFire, nullptr, &s_state_Idle, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const InventoryScript::Transition InventoryScript::s_transitions_SwappingIn[] = {
    {kAnimationDone, nullptr, &s_state_Idle, I::Action_SendInEvent, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The swap event goes out when the lowering animation has ended, not when kSwitchOut arrives.
const InventoryScript::Transition InventoryScript::s_transitions_SwappingOut[] = {
    {kAnimationDone, nullptr, &s_state_Inactive, I::Action_SendOutEvent, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const InventoryScript::State InventoryScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                  nullptr,    nullptr, nullptr};
const InventoryScript::State InventoryScript::s_state_Idle = {"Idle",  nullptr, s_transitions_Idle, I::Action_IdleEnter,
                                                              nullptr, nullptr};
const InventoryScript::State InventoryScript::s_state_UsingItem = {"UsingItem",       nullptr, s_transitions_UsingItem,
                                                                   I::Action_UseItem, nullptr, nullptr};
const InventoryScript::State InventoryScript::s_state_SwappingIn = {
    "SwappingIn", nullptr, s_transitions_SwappingIn, I::Action_RaiseItem, nullptr, nullptr};
const InventoryScript::State InventoryScript::s_state_SwappingOut = {
    "SwappingOut", nullptr, s_transitions_SwappingOut, I::Action_LowerItem, nullptr, nullptr};

InventoryScript::InventoryScript(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

// Only the arms get the event id, so the pair is timed by the arms animation. PlayArms takes the
// event before the partition, the reverse of the order here.
void InventoryScript::PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) const {
  m_hands.PlayWeapon(weaponName);
  m_hands.PlayArms(armsName, eventId, partition);
}

bool InventoryScript::HealSoldiersInView(Player& player, float amount) const {
  const CCamera* camera = player.GetCamera();
  if (!camera) return false;
  const float range = g_playerTuning.m_medicHealRange;
  CVolFrustum view;
  // The far plane lies beyond the heal range, so the distance test below sets the reach and the
  // frustum only narrows the direction. With a range of 10, the frustum runs from 0.1 to 15, but a
  // soldier 12 away is skipped.
  view.Set(g_playerTuning.m_medicViewWidth, g_playerTuning.m_medicViewHeight, kHealNear, range + kHealFarMargin);
  const CVector3 eye = camera->GetPosition();
  bool healed = false;
  for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
    SceneNode* node = *it;
    if (!node->AsSoldierObject()) continue;
    // The cheap distance test comes before the view test. A soldier at exactly the range still
    // counts.
    if (DistanceSquared(NodePosition(*node), eye) > range * range) continue;
    if (!player.NodeIsInView(node, &view)) continue;
    IEventReceiver* receiver = node->GetEventReceiver();
    if (!receiver) continue;
    AI::Life::HealEvent heal;
    heal.InitializeAsGenericHeal(amount);
    receiver->HandleEventOrMessage(heal);
    healed = true;
  }
  return healed;
}

// The null test on the weapon comes before the reserve is read. A weapon without properties gives
// an amount of 0.
void InventoryScript::UseMedkit() {
  CWeapon* gun = m_hands.Gun();
  Player* player = GetPlayerOwner();
  if (g_GameSettings.IsMultiplayer() || !gun || !player || m_hands.Reserve() <= 0) return;
  // The medkit's definition keeps its healing in the field that guns use for their refire delay.
  const float amount = gun->GetProperties() ? float(gun->GetProperties()->m_fireDelay) : 0.0f;
  bool used = false;
  // The sum is capped at the maximum: 80 health plus 50 with a maximum of 100 gives 100, not 130.
  // A player at full health is left alone and does not count as a use by himself.
  if (player->GetHealth() < player->GetHealthMax()) {
    player->SetHealth(std::min(player->GetHealth() + amount, player->GetHealthMax()));
    used = true;
  }
  // Called whether or not the player was healed, so one medkit serves both. Folding it into a
  // short-circuit test on used would leave the soldiers out.
  if (HealSoldiersInView(*player, amount)) used = true;
  // With nobody to heal, no medkit is spent and no animation starts, so kStopFire is what then
  // returns the machine to Idle.
  if (!used) return;
  gun->DecreaseAmmoCount();
  m_hands.PlayWeapon("Fire");
  m_hands.PlayArms("Fire", int(kAnimationDone), 0, kUseBlend);
}

// Restores both flags after use, and sets them after a raise, which does not touch them itself.
void InventoryScript::Action_IdleEnter(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  hands.SetReady(1);
  hands.SetSwitchable(1);
  hands.PlayWeapon("Idle");
  hands.PlayArms("Idle", -1);
}

// Without a player the hands are treated as standing still.
void InventoryScript::Action_OnMovementChange(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  const Player* player = hands.GetPlayerOwner();
  const bool moving = player && player->IsEnabled(kMovingFlags);
  hands.PlayWeapon("Idle");
  hands.PlayArms(moving ? "Walk" : "Idle", int(kAnimationDone));
}

// The flags are cleared before the weapon is checked, so an item other than the medkit also blocks
// switching until Idle is entered again, though it has no effect.
void InventoryScript::Action_UseItem(Context& c, const IEvent&, const Transition&) {
  InventoryScript& self = Self(c);
  self.m_hands.SetReady(0);
  self.m_hands.SetSwitchable(0);
  const PlayerWeaponObject* weapon = self.GetWeaponObject();
  if (weapon && weapon->GetWeaponCRC() == kMedkitDefinition) self.UseMedkit();
}

// The weapon keeps its "Idle" pose while the arms do the raising; their kAnimationDone is what
// leads out of SwappingIn.
void InventoryScript::Action_RaiseItem(Context& c, const IEvent&, const Transition&) {
  Self(c).PlayAnimation("Idle", "Raise", 0, int(kAnimationDone));
}

void InventoryScript::Action_LowerItem(Context& c, const IEvent&, const Transition&) {
  InventoryScript& self = Self(c);
  self.m_hands.SetReady(0);
  self.m_hands.SetSwitchable(0);
  self.PlayAnimation("Idle", "Lower", 0, int(kAnimationDone));
}

// Runs on the way from SwappingIn to Idle and sends the same id that began the raise, now that it
// is complete.
void InventoryScript::Action_SendInEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchIn);
}
void InventoryScript::Action_SendOutEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchOut);
}

bool InventoryScriptLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<InventoryScript>(object, classKey, msg, data);
}

int InventoryScript_ReferenceClass() { return s_inventoryScriptClass.m_crc == InventoryScript::kClassKey ? 1 : 0; }
