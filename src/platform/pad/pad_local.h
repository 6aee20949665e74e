#pragma once
// The SDL2 pad source, internal to the pad layer. Called holding the interrupt lock, on the
// thread that owns the window (the window's event pump keeps SDL's key and controller state
// current).

#include "platform/pad/pad_script_local.h"

// Starts SDL's game-controller support. False (with a debug print) when SDL cannot.
bool PADSDLOpen();
void PADSDLClose();
// What the keyboard (port 0) and the game controllers (ports 0-3) hold now.
void PADSDLSample(PadPortState states[4]);
void PADSDLRumble(s32 chan, bool on);
