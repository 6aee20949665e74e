// Holds only what start-up and the level and frame loops call so far.
#pragma once

// Updates the debug free-fly camera when it is active.
void FreeFlyCameraUpdate();
