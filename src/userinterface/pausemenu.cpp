/*
 * Keeps the pause as a set of reason bits in m_pauseType: the player's own pause, controller
 * prompts, the round description and the tutorial. Each Update asks CheckPauseState, or
 * CheckPauseStateMP_SS for several players, for a reason and a direction, reads the cheats, and
 * passes the result to PauseGame or UnpauseGame, which set and clear the bits. Fades, UI, redraws
 * and sound go through g_pauseMenuServices. Input is checked only after Init and while
 * m_pauseAllowed is set.
 */
#include "userinterface/pausemenu.h"

#include "compartment/worldobject.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/loophooks.h"
#include "input/inputmanager.h"
#include "sound/gamesound.h"
#include "sound/soundaliasevent.h"
#include "userinterface/pausetransitionobject.h"
#include "userinterface/tutorialtextmanager.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uimanager.h"

CPauseMenu g_PauseScreen;
// The player slot that paused a multiplayer game; -1 when nobody has.
int32_t iPausePlayerID = -1;
int32_t g_bDisableShellShock = 0;

namespace {

// The profile's option bit that shows the HUD.
constexpr uint16_t kPauseHudOption = 0x0800;
constexpr int8_t kSoundPauseFrames = 2;
constexpr int kResumeRedraws = 3;

void OpenGameUI(int state) {
  if (CUIManager::m_pUIManager) CUIManager::m_pUIManager->SetGameStateInGame(CUIManager::eGameState(state));
}
void CloseGameUI() {
  if (CUIManager::m_pUIManager) CUIManager::m_pUIManager->Shutdown();
}
void DrawOneFrame() {
  UpdateVANT();
  Gameloop_Draw(0.0f);
}

// The first port with a controller in it; 0 when there is none.
int8_t FirstActivePort() {
  for (int port = 0; port < g_inputMgr.GetNumPorts(); ++port)
    if (g_inputMgr.IsActive(int8_t(port))) return int8_t(port);
  return 0;
}

// A slot is a player's place and a port is where the pad is plugged in, so the slot is mapped to
// its port before the state is read.
bool SlotConnected(int slot) {
  return g_inputMgr.GetCurrentState(int8_t(g_inputMgr.GetPortNum(slot))) == CDeviceManager::kPortController;
}

bool SinglePlayerPortLocked() {
  return g_GameSettings.Core() && g_GameSettings.Core()->m_lockedPad != SCoreGameSettings::kNoLockedPad;
}

int NumPlayers() { return g_GameSettings.Core() ? g_GameSettings.GetNumPlayers() : 1; }
bool MultiplayerGame() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

bool LevelBeingLeft() {
  const GameFlow& flow = Game::s_Game.GetGameFlow();
  return flow.m_changeLevel || flow.m_levelFinished || flow.m_endTimer > 0.0f;
}

// The single player's pad when the player has none connected: the settings' locked pad keeps
// its place, and while none is locked (and the settings allow a choice) the first connected
// port becomes the player's and, outside the front end, is locked.
void ChooseSinglePlayerPort(int8_t& spPort) {
  // Reads the settings without a check, so the caller must have made sure that Core() exists.
  if (SlotConnected(0) || g_GameSettings.IsMultiplayer()) return;
  spPort = int8_t(g_inputMgr.GetPortNum(0));
  SCoreGameSettings& core = *g_GameSettings.Core();
  if (core.m_lockedPad != SCoreGameSettings::kNoLockedPad || (core.m_gameFlags & SCoreGameSettings::kClearedByReset))
    return;
  spPort = FirstActivePort();
  // In the front end the port is chosen but not locked, so a later Init can choose again.
  if (g_GameSettings.CurrentLevelIsShell()) return;
  g_inputMgr.SetSPLockedPort(spPort);
  core.m_lockedPad = uint8_t(spPort);
}

}  // namespace

// The entries are matched to the members of PauseMenuServices by position, so their order must
// follow the struct.
const PauseMenuServices kGamePauseMenuServices = {
    CFader::GetFullscreenState,
    [] { CFader::FadeOut(CFader::BLACK, 0.0f, true, 0, CFader::MODE_NORMAL); },
    CFader::SetFullscreenState,
    OpenGameUI,
    CloseGameUI,
    DrawOneFrame,
    WaitForCompartmentsToLoad,
    SOUND_PauseAll,
    [] { PlayScriptedSoundFromCode("PauseButton"); },
};
PauseMenuServices g_pauseMenuServices = kGamePauseMenuServices;

// A repeated call does nothing until Shutdown has run.
void CPauseMenu::Init() {
  if (m_initialised) return;
  m_initialised = 1;
  m_unplugged = std::make_unique<CUnplugged>();
  m_pauseType = 0;
  m_pauseController = m_spPort = m_promptController = 0;
  m_pauseAllowed = 0;
  g_inputMgr.Update(1.0f);
  if (g_GameSettings.Core()) ChooseSinglePlayerPort(m_spPort);
  m_screenName = MultiplayerGame() ? "MPPause.fng" : "Pause.fng";
}

void CPauseMenu::Shutdown() {
  m_unplugged.reset();
  m_initialised = 0;
}

// Only the lowest bit of the event's value counts.
bool CPauseMenu::EventOn(int slot, int event) const { return (g_inputMgr.GetValue(slot, event, 0, 0) & 1) != 0; }

void CPauseMenu::Update(float /*dt*/) {
  // Starts from the present state, so a check that finds nothing leaves it unchanged.
  bool pause = m_pauseType != 0;
  PauseType type = PAUSE_NONE;
  if (m_initialised && m_pauseAllowed) {
    if (NumPlayers() > 1 || CMPUIHandler::m_bIsMPShell)
      CheckPauseStateMP_SS(type, pause);
    else
      CheckPauseState(type, pause);
  } else {
    pause = false;
  }
  if (type == PAUSE_NONE && m_pauseType != 0 && !(m_pauseType & kControllerPrompts)) {
    // Cheats are read only while the player's own pause is the only one: beside another reason
    // the resume they ask for cannot happen, so the entry is emptied here whatever follows.
    if (m_pauseType == PAUSE_USER && CheckCheatCodes()) {
      m_resumeRequested = 1;
      Disarm();
    }
    // A requested resume is treated like a press of the pause button by the player.
    if (m_resumeRequested) {
      type = PAUSE_USER;
      pause = false;
    }
  }
  if (type != PAUSE_NONE) {
    // Acts only on a change: pausing for a reason already set, or ending one that is not set, does
    // nothing.
    const bool active = (m_pauseType & type) != 0;
    if (pause && !active) PauseGame(type, 0);
    // The round description is ended only by its own caller.
    if (!pause && active && type != PAUSE_ROUND_DESCRIPTION) UnpauseGame(type, 0);
  }
  // PauseGame sets 2 and this line runs in the same Update, so the count is 1 at once and the
  // sound stops in the next Update. UnpauseGame sets -1, which cancels a stop still pending.
  if (m_soundPauseCountdown > 0 && --m_soundPauseCountdown == 0) g_pauseMenuServices.pauseAllSound(true);
}

// Answers through type and pause: type is the reason to change, pause whether to set or clear it.
// The tests run by priority, controller prompts before the pause button and that before the
// tutorial.
void CPauseMenu::CheckPauseState(PauseType& type, bool& pause) {
  type = PAUSE_NONE;
  m_spPort = -1;
  m_promptWanted = 0;
  if (LevelBeingLeft()) return;
  const bool locked = SinglePlayerPortLocked();
  if (locked) CheckMultitap(type, pause);
  if (m_pauseType & (PAUSE_CONTROLLER_CHANGED | PAUSE_CONTROLLER_CHANGED_BACK)) return;
  // With a locked pad that is missing, nothing else is looked at until it is back.
  if (!SlotConnected(0) && locked) return;
  // The pad is connected again, so the removed prompt gives way to the one that waits for the
  // pause button.
  if (m_pauseType & PAUSE_CONTROLLER_REMOVED) {
    UnpauseGame(PAUSE_CONTROLLER_REMOVED, m_spPort);
    return;
  }
  if ((m_pauseType & PAUSE_CONTROLLER_BACK) && EventOn(0, kEventPause)) {
    type = PAUSE_CONTROLLER_BACK;
    pause = false;
    return;
  }
  if ((g_GameSettings.Core() && g_GameSettings.CurrentLevelIsShell()) || !m_pauseAllowed) return;
  if (EventOn(0, kEventPause) || EventOn(0, kEventMap)) {
    // The press is used up here, but Update does not end a round description, so the screen stays.
    if (m_pauseType == PAUSE_ROUND_DESCRIPTION) {
      type = PAUSE_ROUND_DESCRIPTION;
      pause = false;
      return;
    }
    g_pauseMenuServices.playPauseSound();
    type = PAUSE_USER;
    // Pauses when nothing else holds the game, otherwise asks to resume. During a tutorial that
    // request has no effect, since the player's own bit is not set.
    pause = m_pauseType == 0;
    m_pauseController = 0;
    return;
  }
  if (m_pauseType != PAUSE_TUTORIAL) return;
  if (EventOn(0, kEventTutorialNext)) {
    type = PAUSE_TUTORIAL;
    TutorialTextManager::GetSingleton()->EndTutorialMessage(TutorialTextManager::TUTORIAL_NEXT);
    // If another message is now showing, pause stays true and the tutorial bit is kept; otherwise
    // Update clears it.
    pause = TutorialTextManager::IsShowing();
  } else if (EventOn(0, kEventTutorialSkip)) {
    type = PAUSE_TUTORIAL;
    pause = false;
    TutorialTextManager::GetSingleton()->EndTutorialMessage(TutorialTextManager::TUTORIAL_SKIP_ALL);
  }
}

// Goes through the players' slots in order and stops at the first one without a controller, so
// later slots are not read in that call.
void CPauseMenu::CheckPauseStateMP_SS(PauseType& type, bool& pause) {
  type = PAUSE_NONE;
  if (NumPlayers() > 0) CheckMultitap(type, pause);
  if (m_pauseType & (PAUSE_CONTROLLER_CHANGED | PAUSE_CONTROLLER_CHANGED_BACK)) return;
  for (int i = 0; i < NumPlayers() && i < CInputManager::kNumPads; ++i) {
    const int port = g_inputMgr.GetPortNum(i);
    if (g_inputMgr.GetCurrentState(int8_t(port)) != CDeviceManager::kPortController) break;
    if (m_pauseType == PAUSE_ROUND_DESCRIPTION) {
      type = PAUSE_ROUND_DESCRIPTION;
      pause = false;
      continue;
    }
    // While a pausing player is set, the other slots are skipped, and a press on the returned pad
    // counts only from port m_spPort.
    if (m_pausingPlayer >= 0) {
      if (i != m_pausingPlayer) continue;
      if (m_pauseType & PAUSE_CONTROLLER_REMOVED) {
        UnpauseGame(PAUSE_CONTROLLER_REMOVED, m_spPort);
        break;
      }
      if ((m_pauseType & PAUSE_CONTROLLER_BACK) && EventOn(i, kEventPause) && port == m_spPort) {
        type = PAUSE_CONTROLLER_BACK;
        pause = false;
        m_pausingPlayer = -1;
        break;
      }
      continue;
    }
    if (!m_pauseAllowed || !EventOn(i, kEventPause) || !MultiplayerGame() ||
        CUIManager::GetGameState() == CUIManager::kMPStatistics)
      continue;
    g_pauseMenuServices.playPauseSound();
    type = PAUSE_USER;
    m_pauseController = int8_t(i);
    pause = m_pauseType == 0;
    // If player 1 pauses, iPausePlayerID is 1. A press by player 0 then changes nothing, while a
    // second press by player 1 resumes and sets it back to -1.
    if (pause) {
      CMPUIHandler::m_iPauseCtrlID = port;
      iPausePlayerID = i;
    } else if (iPausePlayerID == i) {
      iPausePlayerID = -1;
    } else {
      type = PAUSE_NONE;  // only the player who paused resumes
    }
    break;
  }
  m_promptWanted = (m_pauseType & (PAUSE_CONTROLLER_REMOVED | PAUSE_CONTROLLER_BACK)) != 0;
}

// Reasons add up in m_pauseType, except that the player's own pause is taken only when no other
// reason is set.
void CPauseMenu::PauseGame(PauseType type, int controller) {
  g_inputMgr.StopAllVibrations();
  switch (type) {
    case PAUSE_USER:
      if (m_pauseType == 0) PauseUser(controller);
      break;
    case PAUSE_CONTROLLER_REMOVED:
    case PAUSE_CONTROLLER_CHANGED:
      // Remembered for DrawUnplugged, which names this controller in the prompt. The later BACK
      // reasons do not change it.
      m_promptController = int8_t(controller);
      [[fallthrough]];
    case PAUSE_CONTROLLER_4:
    case PAUSE_CONTROLLER_8:
    case PAUSE_CONTROLLER_BACK:
    case PAUSE_CONTROLLER_CHANGED_BACK:
      if (m_unplugged) m_unplugged->DisplayInit();
      m_pauseType = uint16_t(m_pauseType | type);
      break;
    case PAUSE_ROUND_DESCRIPTION:
    case PAUSE_TUTORIAL:
      m_pauseType = uint16_t(m_pauseType | type);
      break;
    default:
      break;
  }
  m_soundPauseCountdown = kSoundPauseFrames;
}

void CPauseMenu::PauseUser(int controller) {
  ClearCheatEntry();
  // Must be saved before the fade to black, or ResumeUser would restore the black.
  m_savedFader = g_pauseMenuServices.saveFade();
  g_pauseMenuServices.fadeToBlack();
  PauseTransitionObject::Init();
  // The map button opens the map directly, with one player only.
  const bool map = NumPlayers() <= 1 && EventOn(controller, kEventMap);
  g_pauseMenuServices.openUI(map ? CUIManager::kPocketMap : CUIManager::kPause);
  g_bDrawHUD = 0;
  m_cheatFailed = m_resumeRequested = m_cheatArmed = m_cheatReady = 0;
  m_pauseType = uint16_t(m_pauseType | PAUSE_USER);
}

void CPauseMenu::UnpauseGame(PauseType type, int /*controller*/) {
  const bool restarting = LoopQueryState() == LOOPSTATE_RESTART;
  switch (type) {
    case PAUSE_USER:
      // The player's pause ends only when it is the sole reason; beside a controller prompt it
      // stays.
      if (m_pauseType == PAUSE_USER) ResumeUser(restarting);
      break;
    case PAUSE_CONTROLLER_REMOVED:
      // Swaps one reason for the next: REMOVED with USER becomes BACK with USER. As PauseGame adds
      // the new bit before the test for 0 below, the sound stays paused.
      m_pauseType = uint16_t(m_pauseType & ~type);
      PauseGame(PAUSE_CONTROLLER_BACK, 0);
      break;
    case PAUSE_CONTROLLER_CHANGED:
      m_pauseType = uint16_t(m_pauseType & ~type);
      PauseGame(PAUSE_CONTROLLER_CHANGED_BACK, 0);
      break;
    case PAUSE_CONTROLLER_4:
    case PAUSE_CONTROLLER_8:
    case PAUSE_CONTROLLER_BACK:
    case PAUSE_ROUND_DESCRIPTION:
    case PAUSE_TUTORIAL:
    case PAUSE_CONTROLLER_CHANGED_BACK:
      m_pauseType = uint16_t(m_pauseType & ~type);
      break;
    default:
      break;
  }
  // The sound returns when the last reason is gone, but not during a restart.
  if (m_pauseType == 0 && !restarting) {
    g_pauseMenuServices.pauseAllSound(false);
    m_soundPauseCountdown = -1;
  }
}

// The three frames without the pause overlay are drawn at once, so the game goes on from a
// finished picture; the world's cells are loaded before it does, unless a restart reloads them.
void CPauseMenu::ResumeUser(bool restarting) {
  m_unpausingType = 1;
  g_pauseMenuServices.closeUI();
  // Follows the profile's option instead of forcing the HUD on, so a HUD switched off stays off
  // and the HUD cheat shows its effect here.
  g_bDrawHUD = g_GameSettings.Core() && (g_GameSettings.GetProfile()->m_optionBits & kPauseHudOption) ? 1 : 0;
  g_pauseMenuServices.restoreFade(m_savedFader);
  m_cheatFailed = m_resumeRequested = m_cheatArmed = m_cheatReady = 0;
  // Cleared before the redraws, so that they no longer see the player's pause.
  m_pauseType = uint16_t(m_pauseType & ~PAUSE_USER);
  for (int i = 0; i < kResumeRedraws; ++i) g_pauseMenuServices.drawFrame();
  if (!restarting) g_pauseMenuServices.waitForWorldCells();
  m_unpausingType = 0;
}

void CPauseMenu::Draw() {
  HandleNotForRetailDisplays();
  DrawUnplugged();
}

void CPauseMenu::DrawUnplugged() {
  if (!m_initialised || m_pauseType == 0 || !m_unplugged) return;
  constexpr uint16_t kPromptOne = PAUSE_CONTROLLER_CHANGED | PAUSE_CONTROLLER_CHANGED_BACK;
  // A wrong or returned controller shows its prompt by itself; a removed one needs m_promptWanted.
  // A pause by the player or the tutorial alone draws nothing here.
  if (!m_promptWanted && !(m_pauseType & (PAUSE_CONTROLLER_BACK | kPromptOne))) return;
  // When both kinds of prompt apply, the wrong controller comes first.
  m_unplugged->Display(m_promptController,
                       (m_pauseType & kPromptOne) ? CUnplugged::PROMPT_WRONG_CONTROLLER : CUnplugged::PROMPT_RECONNECT);
}
