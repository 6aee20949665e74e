// Holds only what start-up and the level and frame loops call so far.
#include "scene/freeflycamera.h"

void FreeFlyCameraUpdate() {}
