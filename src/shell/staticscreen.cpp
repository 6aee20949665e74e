// Holds only what start-up and the level and frame loops call so far.
#include "shell/staticscreen.h"

CStaticScreen g_StaticScreen;

void CStaticScreen::Init(CScreen* /*screen*/) {}
void CStaticScreen::StartLoading() {}
void CStaticScreen::StopLoading() {}
void CStaticScreen::DrawScreens() {}
void CStaticScreen::DrawLoadingText() {}
void CStaticScreen::DrawLoadingScreen(CSprite* /*sprite*/, int /*arg*/) {}
void CStaticScreen::DrawLoadingProgress(float /*fraction*/) {}
void CStaticScreen::ReturnAnyBorrowedMemory() {}
