// Holds only what start-up and the level and frame loops call so far.
#include "userinterface/headsupdisplay.h"

CHeadsUpDisplay* CHeadsUpDisplay::ms_pMPGlobalHUD = nullptr;

void CHeadsUpDisplay::InitClass() {}
void CHeadsUpDisplay::ShutdownClass() {}
void CHeadsUpDisplay::Update(float /*dt*/) {}
void CHeadsUpDisplay::Draw(float /*dt*/) {}
void CHeadsUpDisplay::ShowTextMessage(int /*type*/, const char* /*text*/) {}
