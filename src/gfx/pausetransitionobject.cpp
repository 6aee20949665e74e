// Holds only what start-up and the level and frame loops call so far.
#include "gfx/pausetransitionobject.h"

void PauseTransitionObject::Draw() {}
void PauseTransitionObject::Shutdown() {}
