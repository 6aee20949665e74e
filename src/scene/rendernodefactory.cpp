// Holds only what start-up and the level and frame loops call so far.
#include "scene/rendernodefactory.h"

void RenderNodeFactory::Reset() {}
void RenderNodeFactory::Shutdown() {}
