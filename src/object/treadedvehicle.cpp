// Holds only what the vehicle base, the creation and the pools need so far.
#include "object/treadedvehicle.h"

#include <algorithm>

#include "object/vehiclefactory.h"

void CTreadedVehicle::InitVehicle(const SVehicleData& data) {
  CVehicle::InitVehicle(data);
  m_bDead = 0;
  m_damageTotal = 0.0f;
}

void CTreadedVehicle::InitVehicleBehaviour(const STreadedVehicleBehaviour& behaviour) {
  std::copy(std::begin(behaviour.aiTiming), std::end(behaviour.aiTiming), GetVehicleAI().m_timings);
  m_behaviour = behaviour;
}

void CTreadedVehicle::InitRuntimeData(STreadedVehicleRuntimeData& runtime, const STreadedVehicleBehaviour&) {
  const char* const turrets[] = {"JO_TURRET_01", "JO_TURRET_02", "JO_TURRET_03"};
  for (int i = 0; i < 3; ++i) runtime.turretJoints[i] = FindJoint(turrets[i]);
  runtime.coaxJoint = FindJoint("JO_COAX_01");
}

SVehiclePivot* CTreadedVehicle::GetMachineGunPivotRecord() {
  STreadedVehicleRuntimeData* runtime = VehicleFactory::GetTreadedVehicleRuntimeData(GetTypeKey());
  return runtime ? &runtime->machineGunPivot : nullptr;
}
