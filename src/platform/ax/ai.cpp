// The audio interface: the output rate is fixed; the clock itself is the host's (ax_output.cpp).

#include "platform/ax/ai.h"

void AIInit(u8*) {}

u32 AIGetDSPSampleRate() { return AI_SAMPLE_RATE; }
