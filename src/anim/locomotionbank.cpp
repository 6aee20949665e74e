// Holds only what start-up and the level and frame loops call so far.
#include "anim/locomotionbank.h"

void LocomotionBank::Shutdown() {}
