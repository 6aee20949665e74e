// Holds only what start-up, the level and frame loops, the gag actions and the multiplayer
// round call so far.
#include "userinterface/headsupdisplay.h"

CHeadsUpDisplay* CHeadsUpDisplay::ms_pMPGlobalHUD = nullptr;

void CHeadsUpDisplay::InitClass() {}
void CHeadsUpDisplay::ShutdownClass() {
  delete ms_pMPGlobalHUD;
  ms_pMPGlobalHUD = nullptr;
}

void CHeadsUpDisplay::InitMPGlobalHUD() {
  delete ms_pMPGlobalHUD;
  ms_pMPGlobalHUD = new CHeadsUpDisplay;
}
void CHeadsUpDisplay::Update(float /*dt*/) {}
void CHeadsUpDisplay::Draw(float /*dt*/) {}
void CHeadsUpDisplay::ShowTextMessage(int type, const char* text) {
  m_messageType = type;
  m_message = text ? text : "";
}
