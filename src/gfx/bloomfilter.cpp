// Holds only what the scripted gags call so far.
#include "gfx/bloomfilter.h"

bool CBloomFilter::s_staticCamera = false;

void CBloomFilter::Set(bool /*enable*/, float /*value*/, uint32_t /*colour*/, float /*value2*/, float /*value3*/) {}
void CBloomFilter::Pop(bool /*enable*/, float /*value*/) {}
