// Holds only what the scripted gags and the player's effects call so far.
#include "gfx/blurfilter.h"

bool CBlurFilter::s_staticCamera = false;
int CBlurFilter::s_sets = 0;
int CBlurFilter::s_pops = 0;
int CBlurFilter::s_lastViewport = -1;

void CBlurFilter::Set(int viewport, float /*value1*/, uint32_t /*colour*/, float /*value2*/, float /*rate*/,
                      float /*value3*/, bool /*switch1*/, bool /*switch2*/, bool /*switch3*/, float /*time*/,
                      bool /*push*/) {
  ++s_sets;
  s_lastViewport = viewport;
}

void CBlurFilter::Pop(int viewport, float /*fadeOutTime*/) {
  ++s_pops;
  s_lastViewport = viewport;
}
