// Holds only what start-up and the level and frame loops call so far.
#include "ai_script/scriptedgag.h"

void CScriptedGag::UnregisterAllGagActions() {}
void CScriptedGag::ShutdownGagActions() {}
