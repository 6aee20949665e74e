// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/mputilities.h"

void MPUtilities::InitClass() {}
void MPUtilities::GetRoundWinner(int* /*team*/, int* /*player*/) {}
