// Holds only what start-up and the level and frame loops call so far.
#include "gfx/drawcontext.h"

void CDrawContext::Begin(int /*flag*/) {}
void CDrawContext::End() {}
