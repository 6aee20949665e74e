// Holds only what start-up and the level and frame loops call so far.
#include "scene/spriterendernode.h"

void CSpriteRenderNode::InitClass() {}
