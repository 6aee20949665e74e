// Holds only what start-up, the level loader and the level and frame loops call so far.
#include "uimovie/uimanager.h"

#include <cstdio>

int CUIManager::s_gameState = 0;
char CUIManager::s_screen[32] = "";

void CUIManager::Initialize() { s_screen[0] = '\0'; }
void CUIManager::LoadScreen(const char* name) { std::snprintf(s_screen, sizeof s_screen, "%s", name ? name : ""); }

void CUIManager::Update(float /*dt*/) {}
void CUIManager::Draw(CDrawContext* /*context*/, float /*dt*/) {}
void CUIManager::Shutdown() { s_screen[0] = '\0'; }
void CUIManager::SetGameStateInGame(int state) { s_gameState = state; }
int CUIManager::GetGameState() { return s_gameState; }
