#pragma once
// Internal to the voice engine: what the device sink needs of the output side.

#include "platform/os/types.h"

namespace axi {

// Mixes up to `frames` frames into `stereo` (room for frames x 160 stereo samples), hands them
// to the WAV file and the capture, and returns how many were mixed (0 while the engine is off).
u32 ProduceFrames(s16* stereo, u32 frames);

}  // namespace axi
