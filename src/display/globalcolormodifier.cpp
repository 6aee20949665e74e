// Holds only what start-up, the level and frame loops and the mesh materials need so far.
#include "display/globalcolormodifier.h"

CNormColor GlobalColorModifier::s_Scale = {1.0f, 1.0f, 1.0f, 1.0f};

void GlobalColorModifier::InitClass() {}
