// Holds only what the vehicle base, the creation and the pools need so far.
#include "object/wheeledvehicle.h"

#include <algorithm>

#include "object/vehiclefactory.h"

void CWheeledVehicle::InitVehicle(const SVehicleData& data) {
  CVehicle::InitVehicle(data);
  m_bDead = 0;
  m_damageTotal = 0.0f;
}

void CWheeledVehicle::InitVehicleBehaviour(const SWheeledVehicleBehaviour& behaviour) {
  std::copy(std::begin(behaviour.aiTiming), std::end(behaviour.aiTiming), GetVehicleAI().m_timings);
  m_behaviour = behaviour;
}

void CWheeledVehicle::InitRuntimeData(SWheeledVehicleRuntimeData& runtime, const SWheeledVehicleBehaviour& behaviour) {
  runtime.coaxJoint = FindJoint("JO_COAX_01");
  for (int i = 0; i < SWheeledVehicleRuntimeData::kMaxWheels; ++i) {
    const SWheeledVehicleWheel& wheel = behaviour.wheels[i];
    const bool posed = i < behaviour.numWheels && wheel.skipJointPose == 0;
    runtime.wheelJoints[i] = posed ? FindJoint(wheel.jointCrc) : -1;
  }
}

SVehiclePivot* CWheeledVehicle::GetMachineGunPivotRecord() {
  SWheeledVehicleRuntimeData* runtime = VehicleFactory::GetWheeledVehicleRuntimeData(GetTypeKey());
  return runtime ? &runtime->machineGunPivot : nullptr;
}
