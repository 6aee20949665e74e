// Holds only what start-up and the level and frame loops call so far.
#include "uimovie/mpuihandler.h"

bool CMPUIHandler::m_bRoundDescriptionShown = false;
bool CMPUIHandler::m_bRoundDescriptionDone = false;
