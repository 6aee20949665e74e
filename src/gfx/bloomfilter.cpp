// Holds only what the scripted gags and the player's effects call so far.
#include "gfx/bloomfilter.h"

bool CBloomFilter::s_staticCamera = false;

void CBloomFilter::Set(bool /*enable*/, float /*value*/, uint32_t /*colour*/, float /*value2*/, float /*value3*/) {}
void CBloomFilter::Pop(bool /*enable*/, float /*value*/) {}

int CBloomFilter::s_viewportSets = 0;
int CBloomFilter::s_viewportPops = 0;
int CBloomFilter::s_lastViewport = -1;

void CBloomFilter::Set(int viewport, float /*intensity*/, uint32_t /*colour*/, int /*mode*/, float /*fadeInTime*/,
                       bool /*push*/) {
  ++s_viewportSets;
  s_lastViewport = viewport;
}

void CBloomFilter::Pop(int viewport, float /*fadeOutTime*/) {
  ++s_viewportPops;
  s_lastViewport = viewport;
}
