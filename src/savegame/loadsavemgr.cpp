// Holds only what start-up and the level and frame loops call so far.
#include "savegame/loadsavemgr.h"

void CLoadSaveMgr::Update() {}
void CLoadSaveMgr::Shutdown() {}
