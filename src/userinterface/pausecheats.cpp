// The cheat entry of the pause screen: two buttons arm it, the ready sequence entered while they
// are held makes it ready, and one of the action sequences then acts and resumes the game.
#include <cstring>

#include "corelib/sysprint.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "input/inputmanager.h"
#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "userinterface/pausemenu.h"

namespace {

// A sequence of six input masks as stored: big-endian 16-bit words.
using CheatSequence = uint8_t[2 * CPauseMenu::kSequenceLength];

// A sequence needs six masks other than 0. CheckCheatCodes records no empty mask, and a 0 at the
// end would match the cleared rest of an unfinished entry.
constexpr CheatSequence READY_FOR_CHEATS = {0x00, 0x0c, 0x00, 0xa0, 0x06, 0x00, 0x0c, 0x00, 0x05, 0x00, 0x0a, 0x00};
constexpr CheatSequence UNLOCK_DEBUG_PROFILES = {0x00, 0x0b, 0x00, 0x60, 0x0a, 0x00,
                                                 0x09, 0x00, 0x0c, 0x00, 0x05, 0x00};
constexpr CheatSequence IMMORTALITY_CHEAT = {0x00, 0xc0, 0x00, 0x50, 0x0a, 0x00, 0x06, 0x00, 0x09, 0x00, 0x0c, 0x00};
constexpr CheatSequence SUICIDE_CHEAT = {0x00, 0x07, 0x00, 0x0c, 0x00, 0x90, 0x00, 0xa0, 0x06, 0x00, 0x05, 0x00};
constexpr CheatSequence UNLIMITEDAMMO_CHEAT = {0x00, 0x0b, 0x0a, 0x00, 0x0c, 0x00, 0x09, 0x00, 0x06, 0x00, 0x0a, 0x00};
constexpr CheatSequence TOGGLE_HUD = {0x00, 0xa0, 0x00, 0xc0, 0x00, 0x50, 0x09, 0x00, 0x0a, 0x00, 0x06, 0x00};
constexpr CheatSequence RALLYMODE_CHEAT = {0x00, 0x07, 0x00, 0x0b, 0x00, 0xc0, 0x00, 0x60, 0x0c, 0x00, 0x0a, 0x00};
constexpr CheatSequence KILL_NEMESIS_CHEAT = {0x0c, 0x00, 0x05, 0x00, 0x06, 0x00, 0x09, 0x00, 0x0a, 0x00, 0x0c, 0x00};
constexpr CheatSequence KILL_DOCUMENT_CHEAT = {0x00, 0x60, 0x0a, 0x00, 0x05, 0x00, 0x0c, 0x00, 0x06, 0x00, 0x09, 0x00};
constexpr CheatSequence DISABLESHELLSHOCK_CHEAT = {0x00, 0x0c, 0x00, 0x07, 0x00, 0x0b,
                                                   0x00, 0xa0, 0x00, 0x50, 0x09, 0x00};

// The watched input events of slot 0, by mask bit (bits 0 and 1 both read the same event).
constexpr int kCheatInputEvents[12] = {147, 147, 148, 152, 143, 146, 145, 144, 140, 139, 141, 142};

// Indexes into g_cheats.m_switch.
constexpr int kCheatInvincible = CShippingCheats::kGodActive;
constexpr int kCheatUnlimitedAmmo = CShippingCheats::kAmmoActive;
// The profile's option bit that shows the HUD.
constexpr uint16_t kCheatHudOption = 0x0800;
constexpr float kCheatRallyPoints = 100.0f;

const char* OnOff(uint32_t on) { return on ? "ON" : "OFF"; }

// Switching on also fills the health of the avatars present; switching off leaves health as it is.
void ToggleImmortality() {
  uint32_t& on = g_cheats.m_switch[kCheatInvincible];
  on = !on;
  SysPrintMsg("PlayerIsInvincible %s\n", OnOff(on));
  if (!on) return;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i)
    if (IAvatarContext* avatar = CScene::GetAvatar(i)) avatar->SetHealth(avatar->GetHealthMax());
}

void ToggleUnlimitedAmmo() {
  uint32_t& on = g_cheats.m_switch[kCheatUnlimitedAmmo];
  on = !on;
  SysPrintMsg("Unlimited Ammo %s\n", OnOff(on));
}

void UnlockDebugProfiles() {
  if (g_GameSettings.Core()) g_GameSettings.Core()->m_cheatEntry = 1;
}

// Acts only with exactly one avatar in the scene; otherwise it just prints that it was ignored.
void Suicide() {
  SysPrintMsg("\nSUICIDE CHEAT RECEIVED!\n\n");
  IAvatarContext* avatar = CScene::GetNumAvatars() == 1 ? CScene::GetAvatar(0) : nullptr;
  if (avatar)
    avatar->SetHealth(0.0f);
  else
    SysPrintMsg("Cheat ignored -- only enabled for single player.\n");
}

void ToggleHud() {
  if (!g_GameSettings.Core()) return;
  SPlayerProfile& profile = *g_GameSettings.GetProfile();
  // Flips this one bit and keeps the rest: 0x0801 becomes 0x0001. g_bDrawHUD is not touched here;
  // ResumeUser sets it from this bit when the pause ends.
  profile.m_optionBits = uint16_t(profile.m_optionBits ^ kCheatHudOption);
}

void FillRally() {
  SysPrintMsg("Rally Bar Filled\n");
  // Without loaded settings the game counts as single player, and just the first avatar gets the
  // points.
  const bool multiplayer = g_GameSettings.Core() && g_GameSettings.IsMultiplayer();
  const int count = multiplayer ? CScene::GetNumAvatars() : 1;
  for (int i = 0; i < count; ++i)
    if (Player* player = CScene::GetAvatarPlayer(i)) player->GetRallyModeManager().AddRallyPoints(kCheatRallyPoints);
}

// Works by reporting the statistic for the first avatar's player.
void KillNemesis() { NotifyStatAndRally(CScene::GetAvatarPlayer(0), STAT_NEMESIS_ELIMINATED, 0, 1); }

void CollectDocument() {
  if (g_GameSettings.Core()) GetLevelStatsRecordSP().Notify(STAT_DOCUMENT_COLLECTED, 0, 1);
}

void ToggleShellShock() { g_bDisableShellShock = !g_bDisableShellShock; }

struct CheatAction {
  const CheatSequence* sequence;
  void (*act)();
};
// In the order they are compared.
constexpr CheatAction kCheatActions[] = {
    {&IMMORTALITY_CHEAT, ToggleImmortality},
    {&UNLIMITEDAMMO_CHEAT, ToggleUnlimitedAmmo},
    {&UNLOCK_DEBUG_PROFILES, UnlockDebugProfiles},
    {&SUICIDE_CHEAT, Suicide},
    {&TOGGLE_HUD, ToggleHud},
    {&RALLYMODE_CHEAT, FillRally},
    {&KILL_NEMESIS_CHEAT, KillNemesis},
    {&KILL_DOCUMENT_CHEAT, CollectDocument},
    {&DISABLESHELLSHOCK_CHEAT, ToggleShellShock},
};

}  // namespace

// The zeroing matters as much as the count: BufferHolds compares six words without looking at
// m_codeCount, so old masks left behind could complete a sequence.
void CPauseMenu::ClearCheatEntry() {
  m_codeCount = 0;
  std::memset(m_codeBuffer, 0, sizeof m_codeBuffer);
}

void CPauseMenu::Disarm() {
  m_cheatArmed = m_cheatReady = m_cheatFailed = 0;
  ClearCheatEntry();
}

// Events that are on together make one mask: those of bits 3 and 9 give 0x0208. The event shared
// by bits 0 and 1 sets both, giving 0x0003.
uint16_t CPauseMenu::CheatInputMask() const {
  uint16_t mask = 0;
  for (int bit = 0; bit < 12; ++bit)
    if (EventOn(0, kCheatInputEvents[bit])) mask = uint16_t(mask | (1u << bit));
  return mask;
}

// Compares from the start of the buffer and needs whole masks to be equal, so an extra button held
// down spoils a step. A byte pair 0x01, 0x40 reads as 0x0140.
bool CPauseMenu::BufferHolds(const uint8_t (&sequence)[2 * kSequenceLength]) const {
  for (int i = 0; i < kSequenceLength; ++i)
    if (m_codeBuffer[i] != uint16_t(sequence[2 * i] << 8 | sequence[2 * i + 1])) return false;
  return true;
}

// Called by Update while the player's own pause is the sole reason. It moves from idle to armed to
// ready, and returns 1 in the call where an action ran, upon which Update resumes the game. Each
// call adds at most one mask, so input that reads as on in two calls takes two places.
int CPauseMenu::CheckCheatCodes() {
  if (!m_cheatArmed) {
    // Arming first clears the failed and ready flags and the old entry. The input of this call is
    // not recorded.
    if (EventOn(0, kEventArmA) && EventOn(0, kEventArmB)) {
      Disarm();
      m_cheatArmed = 1;
    }
    return 0;
  }
  const uint16_t input = CheatInputMask();
  // Room for 63 entries and the ending 0.
  if (input != 0 && m_codeCount < kCodeBufferSize - 1) {
    m_codeBuffer[m_codeCount++] = input;
    m_codeBuffer[m_codeCount] = 0;
  }
  int recognised = 0;
  if (!m_cheatReady) {
    // Letting go of either button before the ready sequence is complete starts everything over.
    // Once ready, the two need not be held.
    if (!EventOn(0, kEventReadyA) || !EventOn(0, kEventReadyB)) {
      Disarm();
      return 0;
    }
    if (BufferHolds(READY_FOR_CHEATS)) {
      m_cheatReady = 1;
      // The action sequence is matched from the first place too, so the ready masks have to go.
      // The count of 0 also keeps the test for six masks below from failing the entry.
      ClearCheatEntry();
    }
  } else {
    for (const CheatAction& action : kCheatActions) {
      if (!BufferHolds(*action.sequence)) continue;
      action.act();
      recognised = 1;
      break;
    }
  }
  // Six masks that matched nothing end the attempt. The arming buttons must be pressed again, and
  // that clears the ready flag left set here.
  if (m_codeCount > 5 && !recognised) {
    m_cheatArmed = 0;
    m_cheatFailed = 1;
  }
  return recognised;
}
