// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/multiplayerspawnmanager.h"

void MultiPlayerSpawnManager::InitClass() {}
void MultiPlayerSpawnManager::ShutdownClass() {}
