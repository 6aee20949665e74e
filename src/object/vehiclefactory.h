#pragma once
// What the vehicles of a level share: the two vehicle pools, the handler of "VehicleType"
// resources, the tuning and runtime tables, and the creation of the level's vehicles from their
// level objects.

#include <new>

#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/gameobjectfactory.h"
#include "object/vehicledata.h"
#include "scene/scene.h"

// The vehicle pools, made at class set-up and kept for the whole run.
extern GameObjectFactory g_wheeledVehicleFactory;
extern GameObjectFactory g_treadedVehicleFactory;

namespace ResourceManager {

// Collects the "VehicleType" resources of a level, one SVehicleData each, up to the count the
// stream announces.
class VehicleDataHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;
  using NotifyParams = Velmora::ResourceManager::NotifyParams;

  static const Id s_vehicleTypeFieldID;
  static const Id s_sobFieldID;
  static const Id s_behaviourIdFieldID;
  static const Id s_stripFieldID;
  static const Id s_centerOfMassOffsetXFieldID;
  static const Id s_centerOfMassOffsetYFieldID;
  static const Id s_centerOfMassOffsetZFieldID;
  static const Id s_collisionBoxSizeXFieldID;
  static const Id s_collisionBoxSizeYFieldID;
  static const Id s_collisionBoxSizeZFieldID;
  static const Id s_collisionBoxOffsetXFieldID;
  static const Id s_collisionBoxOffsetYFieldID;
  static const Id s_collisionBoxOffsetZFieldID;
  static const Id s_particleStartSpeedFieldID;
  static const Id s_npcWeaponFieldID;
  static const Id s_npcMachineGunFieldID;
  static const Id s_explosionFieldID;
  static const Id s_damageSmokeFieldID;
  static const Id s_muzzleFlashFieldID;
  static const Id s_engineExhaustFieldID;
  static const Id s_dustTrailFieldID;
  static const Id s_soundAliasHeaderFieldID;
  static const Id s_soundBehaviourTypeFieldID;
  static const Id s_enginePitchMultiplierFieldID;

  ~VehicleDataHandler() override;
  // The handler keeps no asset data.
  void* Allocate(const Id&, int, int) override { return nullptr; }
  void ProcessField(const Id& type, int id, const Field& field) override;
  // Files the finished record; a record past the announced count is refused (debug print).
  void EndResource(const Id& type, int id) override;
  void Notify(const Id& type, const NotifyParams& params) override;

  // The first finished record with that key; null when none.
  SVehicleData* GetVehicleData(unsigned key) const;
  // Frees every record; capacity and count 0.
  void Shutdown();
  int GetCount() const { return m_count; }

 private:
  static bool IsVehicleType(const Id& type);

  SVehicleData m_working;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  SVehicleData** m_records = nullptr;
};

}  // namespace ResourceManager

class VehicleFactory {
 public:
  // Makes the two vehicle pools ("WheeledVehicles" of 3, "TreadedVehicles" of 8, no recycling)
  // and registers the vehicle type handler (made once) under "VehicleType".
  static void InitClass();
  static void Startup();
  static void Reset();
  // The level's end: the type records go, the four tables empty and the pools free.
  static void Shutdown();
  // Copies a finished tuning record into the next entry of its table; a record past the
  // table's capacity is refused (debug print).
  static void AddVehicleBehaviour(const SWheeledVehicleBehaviour& behaviour);
  static void AddVehicleBehaviour(const STreadedVehicleBehaviour& behaviour);
  // The runtime record of a vehicle type; null when no vehicle of the type was made.
  static SWheeledVehicleRuntimeData* GetWheeledVehicleRuntimeData(unsigned key);
  static STreadedVehicleRuntimeData* GetTreadedVehicleRuntimeData(unsigned key);
  // The vehicle type handler; null before InitClass.
  static ResourceManager::VehicleDataHandler* GetHandler();
};

// The level-object property naming a vehicle's type.
inline constexpr uint32_t kVehicleTypeProperty = 0xd43ddd1a;

// Builds the vehicle of one kind for a level object: a pooled vehicle of the type its "Vehicle"
// property names, initialised from the type's smart-object definition and the tuning record
// the type names, added to the scene at the level object's place. The first vehicle of a type
// makes the type's runtime record, which later ones share. A level object whose type or tuning
// is unknown, or whose kind's pool is full, is skipped (debug print).
template <class TVehicle, class TBehaviour, int NB, FixedIdContainer<TBehaviour, NB>& Behaviours, class TRuntime,
          int NR, FixedIdContainer<TRuntime, NR>& Runtime, GameObjectFactory& Pool>
void VehicleCreationCallback(TriggerObject* trigger) {
  if (!trigger) return;
  const uint32_t typeKey = trigger->GetCRC(kVehicleTypeProperty);
  ResourceManager::VehicleDataHandler* handler = VehicleFactory::GetHandler();
  const SVehicleData* data = handler ? handler->GetVehicleData(typeKey) : nullptr;
  if (!data) {
    SysPrintMsg("VehicleCreationCallback: %s names no vehicle type (%08x); skipped\n", trigger->GetName(), typeKey);
    return;
  }
  const TBehaviour* behaviour = Behaviours.Find(&TBehaviour::nameCrc, data->behaviourId);
  if (!behaviour) {
    SysPrintMsg("VehicleCreationCallback: %s: no tuning %08x; skipped\n", trigger->GetName(), data->behaviourId);
    return;
  }
  unsigned char* slot = nullptr;
  unsigned char* memory = Pool.GetMemoryForInstance(slot);
  if (!memory) {
    SysPrintMsg("VehicleCreationCallback: %s: pool %s is full; skipped\n", trigger->GetName(), Pool.GetName());
    return;
  }
  TVehicle* vehicle = new (memory) TVehicle;
  Pool.FinishCreation(vehicle, slot);
  vehicle->SetAssociatedTrigger(trigger);
  CScene::Add(*vehicle, nullptr);
  vehicle->Initialize(data->sob, trigger, -1);
  vehicle->InitVehicle(*data);
  vehicle->InitVehicleBehaviour(*behaviour);
  if (!Runtime.Find(&TRuntime::key, typeKey)) {
    if (TRuntime* runtime = Runtime.Append()) {
      runtime->Reset();
      runtime->key = typeKey;
      vehicle->InitRuntimeData(*runtime, *behaviour);
    } else {
      SysPrintMsg("VehicleCreationCallback: no room for the runtime data of type %08x\n", typeKey);
    }
  }
  CMatrix placement;
  trigger->GetMatrix(placement);
  vehicle->SetTMLocalToWorld(placement);
  SysPrintMsg("VehicleCreationCallback: %s made in pool %s at (%g, %g, %g), type %08x, tuning %08x\n",
              trigger->GetName(), Pool.GetName(), double(placement.m[3][0]), double(placement.m[3][1]),
              double(placement.m[3][2]), typeKey, data->behaviourId);
}
