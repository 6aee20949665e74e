// Holds only what start-up and the level and frame loops call so far.
#include "gfx/font.h"

void CFont::InitClass(CScreen* /*screen*/) {}
void CFont::Reset() {}
void CFont::Shutdown() {}
