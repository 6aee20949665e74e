// Holds only what start-up and the level and frame loops call so far.
#include "player/playerobjectives.h"

void PlayerObjectives::Reset() {}
