// Holds only what start-up and the level and frame loops call so far.
#include "gfx/fog.h"

CFog g_fog;

void CFog::InitClass() {}
void CFog::Enable() {}
void CFog::Disable() {}
void CFog::UpdateSettings(float /*dt*/) {}
