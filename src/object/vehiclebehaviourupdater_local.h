// Holds only what the wheeled and treaded vehicles need so far.
#pragma once

class CVehicle;

// What a vehicle hands itself to from UpdateBehaviour.
class IVehicleBehaviourUpdater {
 public:
  virtual ~IVehicleBehaviourUpdater() = default;
  virtual void Update(CVehicle& vehicle) const = 0;
};
