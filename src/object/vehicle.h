// Holds only what start-up, the level and frame loops and the class set-up call so far.
#pragma once

class CVehicle {
 public:
  static void Reset();
};

// The two vehicle kinds; their pools are sized by these classes.
class CWheeledVehicle : public CVehicle {};
class CTreadedVehicle : public CVehicle {};
