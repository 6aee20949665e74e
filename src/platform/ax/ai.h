#pragma once
// The audio interface: the output clock of the voice engine (ax.h). Output runs at 32,000
// samples per second in frames of 160 samples (5 ms); the host decides what drives the clock
// and where the samples go (ax_host.h).

#include "platform/os/types.h"

constexpr u32 AI_SAMPLE_RATE = 32000;
constexpr u32 AI_FRAME_SAMPLES = 160;
constexpr u32 AI_FRAMES_PER_SECOND = AI_SAMPLE_RATE / AI_FRAME_SAMPLES;

// Sets the interface up; the stack argument is kept for the caller's form and not used.
// Repeated calls do nothing.
void AIInit(u8* stack);
// The output rate in samples per second.
u32 AIGetDSPSampleRate();
