// Holds only what start-up and the level and frame loops call so far.
#include "userinterface/pausemenu.h"

CPauseMenu g_PauseScreen;

void CPauseMenu::Update(float /*dt*/) {}
void CPauseMenu::Draw() {}
void CPauseMenu::Shutdown() {}
void CPauseMenu::PauseGame(uint32_t type, int /*arg*/) {
  m_pauseType = type;
  m_active = 1;
}

void CPauseMenu::UnpauseGame(int /*arg0*/, int /*arg1*/) {
  m_pauseType = 0;
  m_active = 0;
}
