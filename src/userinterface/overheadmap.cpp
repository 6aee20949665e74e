// Holds only what start-up and the level and frame loops call so far.
#include "userinterface/overheadmap.h"

void OverheadMap::Startup() {}
