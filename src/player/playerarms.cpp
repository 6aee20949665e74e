// Holds only what start-up and the level and frame loops call so far.
#include "player/playerarms.h"

void PlayerArms::InitClass() {}
void PlayerArms::ShutdownHandler() {}
