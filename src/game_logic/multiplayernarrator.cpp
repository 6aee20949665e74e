// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/multiplayernarrator.h"

void MultiPlayerNarrator::BroadcastGeneralMessage(int /*message*/) {}
