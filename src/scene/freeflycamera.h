// Holds only what start-up, the level and frame loops and the camera shakes call so far.
#pragma once

// Updates the debug free-fly camera when it is active.
void FreeFlyCameraUpdate();
// True while the debug free-fly camera is active; it never is yet.
bool IsFreeFlyCameraOn();
