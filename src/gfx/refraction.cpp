// Holds only what start-up and the level and frame loops call so far.
#include "gfx/refraction.h"

void CRefraction::InitClass() {}
void CRefraction::Update(float /*dt*/) {}
