// Holds only what start-up and the level and frame loops call so far.
#include "gfx/globalcolormodifier.h"

void GlobalColorModifier::InitClass() {}
