// Holds only what the world streaming calls so far.
#include "gfxlib/rendercontext.h"

uint32_t QelGL::RenderContext::gCurrentFrameNumber = 0;
