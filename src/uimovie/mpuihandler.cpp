// Holds only what start-up, the level and frame loops and the multiplayer round end call so far.
#include "uimovie/mpuihandler.h"

bool CMPUIHandler::m_bRoundDescriptionShown = false;
bool CMPUIHandler::m_bRoundDescriptionDone = false;
bool CMPUIHandler::m_bShowFinalStatsOnly = false;
