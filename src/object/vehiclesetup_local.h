#pragma once
// Builds a wheeled vehicle's raycast vehicle from its tuning record: one construction record
// per component, filled from the tuning's values (one entry per wheel, in wheel order), the
// rest left at the kit's defaults; and the action that steps the vehicle with the world.

#include <cstdint>

#include "object/vehicledata.h"
#include "platform/physkit/hkaction.h"
#include "platform/physkit/hkraycastvehicle.h"

class hkWorld;

namespace VehicleSetup {

// The driver input with the tuning's response curve; the two numbers are not used. The caller
// holds the one reference.
hkDefaultAnalogDriverInput* buildVehicleInput(const SWheeledVehicleBehaviour& b, float unused1, float unused2);
// Null (debug print) when the kit refuses the construction values; the caller holds the one
// reference of a vehicle made.
hkRaycastVehicle* buildVehicle(hkWorld* world, hkDefaultAnalogDriverInput* driverInput, hkRigidBody* chassis,
                               const SWheeledVehicleBehaviour& b);
// Takes a reference on the vehicle (which may be null); the caller holds the framework's.
hkVehicleFramework* buildVehicleFramework(hkRaycastVehicle* vehicle, const SWheeledVehicleBehaviour& b);

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultWheels& wheels);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultChassis& chassis);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultSteering& steering);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultEngine& engine);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultTransmission& transmission);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultBrake& brake);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultSuspension& suspension);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultAerodynamics& aerodynamics);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkAngularVelocityDamper& damper);
void setupCinfo(const SWheeledVehicleBehaviour& b, hkRaycastVehicleCinfo& vehicle);

}  // namespace VehicleSetup

// Steps its vehicle on the physics steps whose turn it is: the shared counter runs through
// 0..turns-1 once per step of any such action.
class VehicleAction : public hkUnaryAction {
 public:
  // Holds a reference on the vehicle.
  VehicleAction(hkRigidBody* chassis, hkRaycastVehicle* vehicle, int32_t turn, int32_t turns);
  ~VehicleAction() override;
  void applyAction(const hkStepInfo& stepInfo) override;

  static int32_t m_currentTurn;

 private:
  int32_t m_turn;
  int32_t m_turns;
  hkRaycastVehicle* m_vehicle;
};
