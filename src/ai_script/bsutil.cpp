// Start-up and the level and frame loops call these; scripting set-up and update are still to come.
#include "ai_script/bsutil.h"

#include "ai_script/bsmessage.h"

void BSUtilUpdate(float /*dt*/) {}
void BSUtilInitScriptingSystem(bool /*restart*/) {}
void BSUtilShutdownScriptingSystem() {}
void ResetProximityManagement() {}

void BSSendMessageToGroup(uint32_t group, uint32_t messageId, void* sender) {
  BSSendMessageToGroup(messageId, int(group), static_cast<BSObject*>(sender), nullptr, nullptr, nullptr);
}
