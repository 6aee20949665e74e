// Holds only what start-up and the level and frame loops call so far.
#include "weapons/projectilebullet.h"

void CProjectileBullet::InitClass(CScreen* /*screen*/) {}
void CProjectileBullet::DeInitTracerTexture() {}
void CProjectileBullet::ResetHandler() {}
