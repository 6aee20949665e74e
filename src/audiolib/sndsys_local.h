#pragma once
// The library's global state as its own files reach it (audiolib only).

#include "audiolib/sndsys.h"

inline SNDGLOBALSTATE& GS() { return SNDSYSI_globalstate(); }

// The render-mode bit that places a sample's data in the DSP's memory.
constexpr int kPlayLocDsp = 0x200;
