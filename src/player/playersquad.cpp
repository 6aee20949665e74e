// Holds only what start-up and the level and frame loops call so far.
#include "player/playersquad.h"

void PlayerSquad::InitClass() {}
void PlayerSquad::Startup() {}
void PlayerSquad::Reset() {}
void PlayerSquad::Shutdown() {}
