// Holds only what start-up and the level and frame loops call so far.
#include "gfx/projector.h"

void CProjector::InitClass() {}
void CProjector::Shutdown() {}
