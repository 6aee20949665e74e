// Holds only what start-up and the level and frame loops call so far.
#include "ai_script/bsutil.h"

void BSUtilUpdate(float /*dt*/) {}
void BSUtilInitScriptingSystem(bool /*restart*/) {}
void BSUtilSetScriptingSystemState(int /*state*/) {}
void BSUtilShutdownScriptingSystem() {}
void ResetProximityManagement() {}
void BSSendMessageToGroup(uint32_t /*group*/, uint32_t /*messageId*/, void* /*sender*/) {}
