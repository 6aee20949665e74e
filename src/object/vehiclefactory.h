// Holds only what start-up, the level and frame loops and the class set-up call so far.
#pragma once

#include "loading/resourcemanager/resourcemanager.h"
#include "object/gameobjectfactory.h"

// The vehicle pools, made at class set-up and kept for the whole run.
extern GameObjectFactory g_wheeledVehicleFactory;
extern GameObjectFactory g_treadedVehicleFactory;

namespace ResourceManager {

// The handler of "VehicleType" resources, with the ids of the fields it reads (CRC-32 of the exact
// field names). Reads no field yet.
class VehicleDataHandler : public Velmora::ResourceManager::Handler {
 public:
  static const Velmora::ResourceManager::Id s_vehicleTypeFieldID;
  static const Velmora::ResourceManager::Id s_sobFieldID;
  static const Velmora::ResourceManager::Id s_behaviourIdFieldID;
  static const Velmora::ResourceManager::Id s_stripFieldID;
  static const Velmora::ResourceManager::Id s_centerOfMassOffsetXFieldID;
  static const Velmora::ResourceManager::Id s_centerOfMassOffsetYFieldID;
  static const Velmora::ResourceManager::Id s_centerOfMassOffsetZFieldID;
  static const Velmora::ResourceManager::Id s_collisionBoxSizeXFieldID;
  static const Velmora::ResourceManager::Id s_collisionBoxSizeYFieldID;
  static const Velmora::ResourceManager::Id s_collisionBoxSizeZFieldID;
  static const Velmora::ResourceManager::Id s_collisionBoxOffsetXFieldID;
  static const Velmora::ResourceManager::Id s_collisionBoxOffsetYFieldID;
  static const Velmora::ResourceManager::Id s_collisionBoxOffsetZFieldID;
  static const Velmora::ResourceManager::Id s_particleStartSpeedFieldID;
  static const Velmora::ResourceManager::Id s_npcWeaponFieldID;
  static const Velmora::ResourceManager::Id s_npcMachineGunFieldID;
  static const Velmora::ResourceManager::Id s_explosionFieldID;
  static const Velmora::ResourceManager::Id s_damageSmokeFieldID;
  static const Velmora::ResourceManager::Id s_muzzleFlashFieldID;
  static const Velmora::ResourceManager::Id s_engineExhaustFieldID;
  static const Velmora::ResourceManager::Id s_dustTrailFieldID;
  static const Velmora::ResourceManager::Id s_soundAliasHeaderFieldID;
  static const Velmora::ResourceManager::Id s_soundBehaviourTypeFieldID;
  static const Velmora::ResourceManager::Id s_enginePitchMultiplierFieldID;
};

}  // namespace ResourceManager

class VehicleFactory {
 public:
  // Makes the two vehicle pools ("WheeledVehicles" of 3, "TreadedVehicles" of 8, no recycling)
  // and registers the vehicle type handler (made once) under "VehicleType".
  static void InitClass();
  static void Startup();
  static void Reset();
  static void Shutdown();
  // The vehicle type handler; null before InitClass.
  static ResourceManager::VehicleDataHandler* GetHandler();
};
