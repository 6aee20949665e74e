// Holds only what start-up and the level and frame loops call so far.
#include "gfx/sharedtextures.h"

void SharedTextures::UnregisterTextures() {}
