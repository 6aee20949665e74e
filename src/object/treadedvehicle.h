// Holds only what the vehicle base, the creation and the pools need so far: the treaded kind,
// its tuning copied and its turret and coax joints found.
#pragma once

#include "object/vehicle.h"

class CTreadedVehicle : public CVehicle {
 public:
  void InitVehicle(const SVehicleData& data);
  void InitVehicleBehaviour(const STreadedVehicleBehaviour& behaviour);
  void InitRuntimeData(STreadedVehicleRuntimeData& runtime, const STreadedVehicleBehaviour& behaviour);

  void UpdateBehaviour(const IVehicleBehaviourUpdater*) override {}
  float GetMaxSpeed() const override { return m_behaviour.maxSpeed; }
  float GetRpm() const override { return 0.0f; }
  float GetIdleRpm() const override { return 1000.0f; }
  void DoVehicleInput(IAvatarContext*, float, float, float, float, bool, bool, bool) override {}
  int32_t TakeDamage(unsigned, float, bool) override { return 0; }
  void SetPose() override {}

 protected:
  SVehiclePivot* GetMachineGunPivotRecord() override;

 private:
  STreadedVehicleBehaviour m_behaviour;
};
