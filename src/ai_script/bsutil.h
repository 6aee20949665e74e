// Start-up and the level and frame loops call these; scripting set-up and update are still to come.
#pragma once

#include <cstdint>

void BSUtilUpdate(float dt);
void BSUtilInitScriptingSystem(bool restart);
void BSUtilSetScriptingSystemState(int state);
void BSUtilShutdownScriptingSystem();
void ResetProximityManagement();
// The level loop's form: message `messageId` to `group` (0 = everyone) from no sender.
// Forwards to BSSendMessageToGroup of ai_script/bsmessage.h.
void BSSendMessageToGroup(uint32_t group, uint32_t messageId, void* sender);
