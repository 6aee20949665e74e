// Holds only what start-up and the level and frame loops call so far.
#include "object/vehicle.h"

void CVehicle::Reset() {}
