// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/gameplaystatmanager.h"

void GameplayStatManager::InitClass() {}
void GameplayStatManager::Shutdown() {}
