// Holds only what the vehicle base, the creation and the pools need so far: the wheeled kind,
// its tuning copied and its runtime data found.
#pragma once

#include "object/vehicle.h"

class CWheeledVehicle : public CVehicle {
 public:
  void InitVehicle(const SVehicleData& data);
  // Copies the tuning and its AI timings.
  void InitVehicleBehaviour(const SWheeledVehicleBehaviour& behaviour);
  // The coax joint and the joints of the wheels that are posed.
  void InitRuntimeData(SWheeledVehicleRuntimeData& runtime, const SWheeledVehicleBehaviour& behaviour);

  void UpdateBehaviour(const IVehicleBehaviourUpdater*) override {}
  float GetMaxSpeed() const override { return m_behaviour.maxSpeed; }
  float GetRpm() const override { return 0.0f; }
  float GetIdleRpm() const override { return m_behaviour.minRPM; }
  void DoVehicleInput(IAvatarContext*, float, float, float, float, bool, bool, bool) override {}
  int32_t TakeDamage(unsigned, float, bool) override { return 0; }
  void SetPose() override {}

 protected:
  SVehiclePivot* GetMachineGunPivotRecord() override;

 private:
  SWheeledVehicleBehaviour m_behaviour;
};
