// Holds only what start-up, the level loop and the scene's draw need so far.
#include "gfx/light.h"

void CLight::InitClass() {}
void CLight::ResetClass() {}

CLight::~CLight() = default;
