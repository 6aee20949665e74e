// Holds only what start-up and the level and frame loops call so far.
#include "gfx/envmap.h"

void CEnvmap::InitClass() {}
