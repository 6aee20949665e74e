// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

void BSUtilUpdate(float dt);
void BSUtilInitScriptingSystem(bool restart);
void BSUtilSetScriptingSystemState(int state);
void BSUtilShutdownScriptingSystem();
void ResetProximityManagement();
// Sends a message to every level object of a broadcast group (0 = everyone) but the sender.
void BSSendMessageToGroup(uint32_t group, uint32_t messageId, void* sender);
