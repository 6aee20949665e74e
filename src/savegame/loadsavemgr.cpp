// Holds only what start-up, the level loader and the level and frame loops call so far.
#include "savegame/loadsavemgr.h"

void CLoadSaveMgr::SetLanguageForMultiLangLOCFiles() {}
void CLoadSaveMgr::Update() {}
void CLoadSaveMgr::Shutdown() {}
