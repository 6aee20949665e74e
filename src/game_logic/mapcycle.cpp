// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/mapcycle.h"

namespace GameSettings {

void MapCycle::LoadCycleWithCurrentSettings() {}
unsigned MapCycle::CallNextLevel() { return 0; }
// No cycle entries are kept yet: a cycle can only lead back to the shell.
bool MapCycle::ReturnToShell() { return true; }
bool MapCycle::IsFinished() { return false; }
void MapCycle::ClearFinished() {}
const char* MapCycle::GetCurrentLevelName() { return nullptr; }
int MapCycle::GetCurrentMapVariation() { return 0; }

}  // namespace GameSettings
