// Holds only what start-up and the level and frame loops call so far.
#include "gfx/light.h"

void CLight::InitClass() {}
void CLight::ResetClass() {}
