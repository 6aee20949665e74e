// Holds only what start-up and the level and frame loops call so far.
#include "gfx/backbuffercopy.h"

void BackBufferCopy::InitClass() {}
