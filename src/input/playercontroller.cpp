/*
 * Once per frame the controller reads its device's events from the input manager and turns them
 * into calls on the owning player. Aim is handled first, then the control mode is taken from the
 * player's sights and passed with most button reads. Turning, movement and stance follow, then two
 * tables of actions with the squad command or quick-chat between them. The yaw input also feeds a
 * timer that tells how long the stick has been held at its edge.
 */
#include "input/playercontroller.h"

#include <cmath>

#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"

namespace {

// Seconds per frame of 1/59.94 s.

// The input events the controller reads.
enum : int {
  kEventContextAction = 18,
  kEventSquadHeld = 19,
  kEventSquadPressed = 20,
  kEventAim = 23,
  kEventStanceUp = 16,
  kEventStanceDown = 17,
  kEventStrafe = 156,
  kEventForward = 157,
  kEventYaw = 158,
  kEventPitch = 159,
  kEventContextActionHeld = 210,
  kEventCommIntentOpen = 35,
  kEventCommIntentClose = 36,
  // First of four consecutive events, 37 to 40, for directions 0 to 3.
  kEventCommIntentFirstDirection = 37,
};
constexpr unsigned kSlotStanceUp = 4;
constexpr unsigned kSlotStanceDown = 5;
constexpr unsigned kSlotSquadHeld = 13;
constexpr unsigned kSlotSquadPressed = 14;
constexpr int kNumCommIntentDirections = 4;

// An event that, when non-zero, runs one call on the player; the mode check applies to all but
// the zoom events.
struct ActionEvent {
  int event;
  unsigned slot;
  // False reads the event with mode 0, which skips the controller definition's check of the slot.
  bool modeApplies;
  void (*call)(Player& player);
};

// In this order, before the squad command.
constexpr ActionEvent kActionsBeforeSquad[] = {
    {21, 7, true, [](Player& p) { p.ShootWeapon(); }},
    {27, 10, true, [](Player& p) { p.MeleeAttack(); }},
    {33, 0, false, [](Player& p) { p.ZoomWeapon(); }},
    {34, 0, false, [](Player& p) { p.UnZoomWeapon(); }},
};
// And after it.
constexpr ActionEvent kActionsAfterSquad[] = {
    {31, 15, true, [](Player& p) { p.ActivateMedkit(); }},
    {32, 16, true, [](Player& p) { p.ActivateRallyMode(); }},
    {22, 8, true, [](Player& p) { p.ReloadWeapon(); }},
    {kEventContextAction, 11, true, [](Player& p) { p.ContextSensitiveAction(); }},
    {28, 12, true, [](Player& p) { p.ObjectCenterView(); }},
    {26, 9, true, [](Player& p) { p.SwitchWeapon(); }},
    {30, 17, true, [](Player& p) { p.SwitchGrenade(GRENADE_TYPES(0)); }},
};

// Mode 1 while a telescopic scope is raised: only the bindings allowed there work.
int ControlMode(const Player& player) {
  // The weapon may be null, which gives mode 0.
  const PlayerWeaponObject* weapon = player.GetCurrentPlayerWeapon();
  return player.AreSightsRaised() && weapon && weapon->m_sightType == PlayerWeaponObject::kTelescopicSight ? 1 : 0;
}

}  // namespace

// During construction the virtual call resolves to this class's own SetControllerID.
CPlayerController::CPlayerController(int id) { SetControllerID(id); }

void CPlayerController::SetControllerID(int id) {
  m_controllerId = id;
  const int configuration = g_GameSettings.IsMultiplayer() ? g_GameSettings.GetMPControllerConfig(id)
                                                           : g_GameSettings.GetProfile()->m_controllerConfig;
  // A number without a stored definition changes nothing, so the configurations must be loaded
  // before this call for the binding to take hold.
  g_inputMgr.SetGameControllerConfiguration(configuration, id);
}

int CPlayerController::Value(int event, unsigned controlSlot, int mode) const {
  return g_inputMgr.GetValue(m_controllerId & 0xff, event, controlSlot, mode);
}

void CPlayerController::CheckForFullDeflection(float yaw, float dt) {
  // Either direction counts, and exactly 0.95 does not. In raw stick values 121 passes (121/127 is
  // about 0.953) and 120 does not (about 0.945).
  if (std::fabs(yaw) <= kFullDeflection) {
    m_fullDeflectionTime = 0.0f;
    m_fullDeflection = 0;
    return;
  }
  // Frames become seconds here, because the tuning time it is compared with is in seconds.
  m_fullDeflectionTime += dt * IControlled::kSecondsPerFrame;
  if (m_fullDeflectionTime > g_playerTuning.m_turnAccelerationTime) m_fullDeflection = 1;
}

void CPlayerController::PreUpdate(IControlled* owner, float dt) {
  Player* player = owner ? owner->AsPlayer() : nullptr;
  if (!player) return;
  player->AimWeapon(Value(kEventAim, 0, 0));
  // Taken after AimWeapon, so the mode follows the sights as this frame's aim input left them.
  const int mode = ControlMode(*player);

  // Up is negative on the stick's Y axis, so the sign is turned: a raw -127 becomes a pitch of 1.
  float pitch = -CInputManager::CNTRL_NORMALIZER * float(Value(kEventPitch, 0, 0));
  const SControllerOptions* options = g_GameSettings.PeekControllerOptions(m_controllerId);
  // Inverted before the value is both passed on and stored, so GetLastPitchInput returns the
  // inverted pitch. Without options the pitch stays as read.
  if (options && options->m_invertLook) pitch = -pitch;
  const float yaw = -CInputManager::CNTRL_NORMALIZER * float(Value(kEventYaw, 0, 0));
  CheckForFullDeflection(yaw, dt);
  player->SetPlayerTurnInput(pitch, yaw);
  m_pitchInput = pitch;
  m_yawInput = yaw;

  const float forward = -CInputManager::CNTRL_NORMALIZER * float(Value(kEventForward, 0, 0));
  // Strafe keeps the stick's sign, unlike the other three axes.
  const float strafe = CInputManager::CNTRL_NORMALIZER * float(Value(kEventStrafe, 0, 0));
  // Stance-up while standing is a jump.
  float jump = 0.0f;
  bool stanceUp = false;
  if (Value(kEventStanceUp, kSlotStanceUp, mode) != 0) {
    // The stance is tested before any stance call of this frame, so one press cannot both stand
    // the player up and jump.
    if (player->GetStance() == Player::STANCE_STANDING)
      jump = 1.0f;
    else
      stanceUp = true;
  }
  player->SetPlayerMoveInput(forward, strafe, jump);
  // Stance-up wins over stance-down when both are set. A jump leaves stanceUp false, so
  // stance-down is still read on that frame.
  if (stanceUp)
    player->StanceUp();
  else if (Value(kEventStanceDown, kSlotStanceDown, mode) != 0)
    player->StanceDown();

  auto run = [&](const ActionEvent& action) {
    if (Value(action.event, action.slot, action.modeApplies ? mode : 0) != 0) action.call(*player);
  };
  for (const ActionEvent& action : kActionsBeforeSquad) run(action);
  if (g_GameSettings.IsMultiplayer()) {
    PreUpdateCommIntent(owner);
  } else if (PlayerSP* single = player->AsPlayerSP()) {
    // Both values are passed every frame, zeros included, whereas the table actions are called
    // only on a non-zero value.
    single->SetSquadCommand(unsigned(Value(kEventSquadHeld, kSlotSquadHeld, mode)),
                            unsigned(Value(kEventSquadPressed, kSlotSquadPressed, mode)));
  }
  for (const ActionEvent& action : kActionsAfterSquad) run(action);

  // The player's CSA is fetched after the second table, so it reflects whatever the context action
  // did this frame.
  if (CSAEntry* action = player->GetCSA()) action->UpdatePlayerCSAInput(player, Value(kEventContextActionHeld, 0, 0));
}

void CPlayerController::PreUpdateCommIntent(IControlled* owner) {
  Player* player = owner ? owner->AsPlayer() : nullptr;
  PlayerMP* multi = player ? player->AsPlayerMP() : nullptr;
  if (!multi) return;
  bool handled = false;
  // Open is tested first and passes 0, close passes 1.
  if (Value(kEventCommIntentOpen, 0, 0) != 0)
    handled = multi->SetCommunicateIntentEnableFlag(0);
  else if (Value(kEventCommIntentClose, 0, 0) != 0)
    handled = multi->SetCommunicateIntentEnableFlag(1);
  // When the player did not take the change, the directions are still read in the same frame.
  if (handled) return;
  for (int direction = 0; direction < kNumCommIntentDirections; ++direction) {
    if (Value(kEventCommIntentFirstDirection + direction, 0, 0) != 0) {
      multi->CommunicateIntent(direction);
      // One direction per frame, the lowest winning: events 38 and 40 together give direction 1.
      return;
    }
  }
}
