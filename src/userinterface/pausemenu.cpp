// Holds only what start-up and the level and frame loops call so far.
#include "userinterface/pausemenu.h"

#include "game_logic/gamesettings.h"
#include "input/inputmanager.h"

CPauseMenu g_PauseScreen;

namespace {

// The first port with a controller in it; 0 when there is none.
int8_t FirstActivePort() {
  for (int port = 0; port < g_inputMgr.GetNumPorts(); ++port)
    if (g_inputMgr.IsActive(int8_t(port))) return int8_t(port);
  return 0;
}

// The single player's pad when the player has none connected: the settings' locked pad keeps
// its place, and while none is locked (and the settings allow a choice) the first connected
// port becomes the player's and, outside the front end, is locked.
void ChooseSinglePlayerPort(int8_t& spPort) {
  const int8_t slot0 = int8_t(g_inputMgr.GetPortNum(0));
  if (g_inputMgr.GetCurrentState(slot0) == CDeviceManager::kPortController || g_GameSettings.IsMultiplayer()) return;
  spPort = slot0;
  SCoreGameSettings& core = *g_GameSettings.Core();
  if (core.m_lockedPad != SCoreGameSettings::kNoLockedPad || (core.m_gameFlags & SCoreGameSettings::kClearedByReset))
    return;
  spPort = FirstActivePort();
  if (g_GameSettings.CurrentLevelIsShell()) return;
  g_inputMgr.SetSPLockedPort(spPort);
  core.m_lockedPad = uint8_t(spPort);
}

}  // namespace

void CPauseMenu::Init() {
  if (m_initialised) return;
  m_initialised = 1;
  m_pauseType = 0;
  m_pauseController = m_spPort = m_promptController = 0;
  m_levelActive = 0;
  g_inputMgr.Update(1.0f);
  if (g_GameSettings.Core()) ChooseSinglePlayerPort(m_spPort);
  m_screenName = g_GameSettings.Core() && g_GameSettings.IsMultiplayer() ? "MPPause.fng" : "Pause.fng";
}

void CPauseMenu::Update(float /*dt*/) {}
void CPauseMenu::Draw() {}
void CPauseMenu::Shutdown() { m_initialised = 0; }
// Each pause reason is a bit of the mask: ending one leaves the others in force.
void CPauseMenu::PauseGame(uint32_t type, int /*arg*/) {
  m_pauseType |= type;
  m_active = 1;
}

void CPauseMenu::UnpauseGame(int type, int /*controller*/) {
  m_pauseType &= ~uint32_t(type);
  m_active = m_pauseType != 0;
}
