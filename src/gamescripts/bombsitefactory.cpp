// Holds only what start-up and the level and frame loops call so far.
#include "gamescripts/bombsitefactory.h"

void BombSiteFactory::Shutdown() {}
