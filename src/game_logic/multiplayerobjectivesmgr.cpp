// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/multiplayerobjectivesmgr.h"

void MultiPlayerObjectivesMgr::InitClass() {}
void MultiPlayerObjectivesMgr::ShutdownClass() {}
void MultiPlayerObjectivesMgr::DisplayMPObjectiveText() {}
