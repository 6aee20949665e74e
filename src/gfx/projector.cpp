// Holds only what start-up, the level loop and the scene's draw need so far.
#include "gfx/projector.h"

void CProjector::InitClass() {}
void CProjector::Shutdown() {}
