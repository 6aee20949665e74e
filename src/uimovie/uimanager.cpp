// Holds only what start-up and the level and frame loops call so far.
#include "uimovie/uimanager.h"

int CUIManager::s_gameState = 0;

void CUIManager::Update(float /*dt*/) {}
void CUIManager::Draw(CDrawContext* /*context*/, float /*dt*/) {}
void CUIManager::Shutdown() {}
void CUIManager::SetGameStateInGame(int state) { s_gameState = state; }
int CUIManager::GetGameState() { return s_gameState; }
