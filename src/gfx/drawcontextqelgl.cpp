// Holds only what start-up and the level and frame loops call so far.
#include "gfx/drawcontextqelgl.h"

void CDrawContextQelGL::InitClass() {}
