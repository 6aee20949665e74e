// Holds only what the scripted gags call so far.
#include "gfx/blurfilter.h"

bool CBlurFilter::s_staticCamera = false;
