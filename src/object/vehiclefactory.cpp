// Holds only what start-up, the level and frame loops and the class set-up call so far.
#include "object/vehiclefactory.h"

#include "object/vehicle.h"

namespace {
ResourceManager::VehicleDataHandler* s_pHandler = nullptr;
}  // namespace

void VehicleFactory::InitClass() {
  g_wheeledVehicleFactory.Init("WheeledVehicles", int(sizeof(CWheeledVehicle)), 3, 0.0f);
  g_treadedVehicleFactory.Init("TreadedVehicles", int(sizeof(CTreadedVehicle)), 8, 0.0f);
  if (!s_pHandler) s_pHandler = new ResourceManager::VehicleDataHandler;
  Velmora::ResourceManager::Register(*s_pHandler, Velmora::ResourceManager::Id("VehicleType"));
}

void VehicleFactory::Startup() {}
void VehicleFactory::Reset() {}
void VehicleFactory::Shutdown() {}

ResourceManager::VehicleDataHandler* VehicleFactory::GetHandler() { return s_pHandler; }
