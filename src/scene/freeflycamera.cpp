// Holds only what start-up, the level and frame loops and the camera shakes call so far.
#include "scene/freeflycamera.h"

void FreeFlyCameraUpdate() {}

bool IsFreeFlyCameraOn() { return false; }
