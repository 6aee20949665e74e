// Holds only what start-up, the level and frame loops, the class set-up and the controllers
// call so far.
#include "object/vehicle.h"

void CVehicle::Reset() {}
