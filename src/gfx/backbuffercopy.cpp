// Holds only what start-up, the level and frame loops and the draw contexts call so far.
#include "gfx/backbuffercopy.h"

bool BackBufferCopy::s_cacheValid = false;

void BackBufferCopy::InitClass() {}

void BackBufferCopy::InvalidateCache() { s_cacheValid = false; }
