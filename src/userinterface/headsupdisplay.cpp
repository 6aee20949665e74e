// Holds only what start-up, the level and frame loops, the gag actions, the multiplayer round
// and the soldiers call so far.
#include "userinterface/headsupdisplay.h"

CHeadsUpDisplay* CHeadsUpDisplay::ms_pMPGlobalHUD = nullptr;
CHeadsUpDisplay* CHeadsUpDisplay::ms_pActiveHUD = nullptr;

void CHeadsUpDisplay::InitClass() {}
void CHeadsUpDisplay::ShutdownClass() {
  ClearSprites();
  if (ms_pActiveHUD == ms_pMPGlobalHUD) ms_pActiveHUD = nullptr;
  delete ms_pMPGlobalHUD;
  ms_pMPGlobalHUD = nullptr;
}

void CHeadsUpDisplay::InitMPGlobalHUD() {
  if (ms_pActiveHUD == ms_pMPGlobalHUD) ms_pActiveHUD = nullptr;
  delete ms_pMPGlobalHUD;
  ms_pMPGlobalHUD = new CHeadsUpDisplay;
}
void CHeadsUpDisplay::Update(float /*dt*/) {}
void CHeadsUpDisplay::Draw(float /*dt*/) {}
void CHeadsUpDisplay::ShowTextMessage(int type, const char* text) {
  m_messageType = type;
  m_message = text ? text : "";
}

const char* CHeadsUpDisplay::GetValue(int /*key*/) const { return ""; }
