// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/bonusobjectivemanager.h"

void BonusObjectiveManager::EvaluateBonusObjectives(const void* /*levelStats*/) {}
