// Holds only what start-up, the level and frame loops, the class set-up and the controllers
// call so far.
#pragma once

#include "player/icontrolled.h"

// A vehicle: a controlled object, to which a player who enters hands his controllers.
class CVehicle : public IControlled {
 public:
  static void Reset();
  CVehicle* AsVehicle() override { return this; }
  const CVehicle* AsVehicle() const override { return this; }
};

// The two vehicle kinds; their pools are sized by these classes.
class CWheeledVehicle : public CVehicle {};
class CTreadedVehicle : public CVehicle {};
