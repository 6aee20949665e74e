// Holds only what start-up and the level and frame loops call so far.
#include "scene/simnodefactory.h"

void CSimNodeFactory::Reset() {}
void CSimNodeFactory::Shutdown() {}
