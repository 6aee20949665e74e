// Holds only what start-up and the level and frame loops call so far.
#include "gfx/glare.h"

uint32_t CGlare::sm_currentFrameId = 0;

void CGlare::InitClass() {}
void CGlare::Reset() {}
void CGlare::Shutdown() {}
