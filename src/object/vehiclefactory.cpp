// Holds only what start-up and the level and frame loops call so far.
#include "object/vehiclefactory.h"

void VehicleFactory::InitClass() {}
void VehicleFactory::Startup() {}
void VehicleFactory::Reset() {}
void VehicleFactory::Shutdown() {}
