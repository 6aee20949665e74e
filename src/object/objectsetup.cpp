// The object module's statics, in the order they must be built: the pools and tables are
// empty, and the registration objects link themselves into registries that are plain static
// lists (usable before any start-up code runs). Nothing here is torn down.
#include "object/objectsetup.h"

#include <cmath>

#include "ai_script/propertycreationcallbackobject.h"
#include "object/gamevar.h"
#include "object/soldierobject.h"
#include "object/soldierobjectfactory_local.h"
#include "object/staticobjectfactory.h"
#include "object/treadedvehicle.h"
#include "object/vehicledata.h"
#include "object/vehiclefactory.h"
#include "object/wheeledvehicle.h"
#include "player/avatarbody.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/cameraattachnode.h"

namespace {

// Half the vertical field of view, kept in radians because std::tan takes radians. The 180/pi
// factor below turns the final result back into degrees.
constexpr double kHalfVFovRadians = 0.61086529;  // 35 degrees
constexpr double kAspect = 1.3333334;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

using RM = Velmora::ResourceManager;

}  // namespace

// The aspect ratio scales the tangent, not the angle: tan 35° is about 0.700, times 1.3333 gives
// 0.934, and its arctangent is about 43.0 degrees. Multiplying the angle itself would give 46.7.
// The value may be computed during start-up, so a static in another source file must not read it
// in its own initialiser.
const float DEFAULT_HALF_HFOV_WIDE =
    static_cast<float>(std::atan(std::tan(kHalfVFovRadians) * kAspect) * kDegreesPerRadian);

SoldierObjectFactory g_SoldierObjectFactory;
// Built after g_SoldierObjectFactory, so that factory's constructor must not use this map. It
// holds raw pointers: erasing an entry does not delete the TriggerObject.
std::map<uint32_t, TriggerObject*> SoldierObjectFactory::s_definitions;
// Nothing refers to this object by name; it exists for what its constructor does. It takes the
// factory's address, so the factory is defined above it.
static SimNodeConstructorRegistrationObject s_SoldierObjectConstructor(SoldierObjectFactory::kTypeId,
                                                                       &g_SoldierObjectFactory);

Dornal::Character::Skeleton::Partition PlayerWeaponObject::m_partitionMMG;
Dornal::Character::Skeleton::Partition PlayerWeaponObject::m_partitionMMGBelt;
Dornal::Character::Skeleton::Partition PlayerArms::m_partitionSpine;

GameObjectFactory StaticObjectFactory::m_StaticObjectFactory;
GameObjectFactory StaticObjectFactory::m_ThrownObjectFactory;
GameObjectFactory StaticObjectFactory::m_RecycledThrownObjectFactory;

Dornal::Character::Skeleton::Partition CAvatarBody::m_partitionUpper;
Dornal::Character::Skeleton::Partition CAvatarBody::m_partitionLower;

// The map holds raw pointers, so removing an entry leaves the namespace object itself alive.
std::map<int32_t, CGameVarNamespace*> CGameVarNamespace::s_Namespaces;

// The capacities 2 and 4 are part of the container types and appear again in the callback template
// arguments below. Change both places together, or the callbacks no longer compile.
FixedIdContainer<SWheeledVehicleBehaviour, 2> s_wheeledBehaviours;
FixedIdContainer<STreadedVehicleBehaviour, 4> s_treadedBehaviours;
FixedIdContainer<SWheeledVehicleRuntimeData, 2> s_wheeledRuntimeData;
FixedIdContainer<STreadedVehicleRuntimeData, 4> s_treadedRuntimeData;

GameObjectFactory g_wheeledVehicleFactory;
GameObjectFactory g_treadedVehicleFactory;

// The containers and the factory are template arguments, so this instantiation is a plain function
// with its storage compiled in and needs no context pointer.
static const PropertyCreationCallbackObject s_wheeledVehicleCallback(
    "WheeledVehicle",
    VehicleCreationCallback<CWheeledVehicle, SWheeledVehicleBehaviour, 2, s_wheeledBehaviours,
                            SWheeledVehicleRuntimeData, 2, s_wheeledRuntimeData, g_wheeledVehicleFactory>);
// Must name the treaded containers and factory throughout; the capacity here is 4, not the 2 of
// the wheeled ones.
static const PropertyCreationCallbackObject s_treadedVehicleCallback(
    "TreadedVehicle",
    VehicleCreationCallback<CTreadedVehicle, STreadedVehicleBehaviour, 4, s_treadedBehaviours,
                            STreadedVehicleRuntimeData, 4, s_treadedRuntimeData, g_treadedVehicleFactory>);

namespace ResourceManager {
// RM is the alias from the top of the file. Inside this namespace the bare name ResourceManager
// would mean the namespace itself. Each id is made from the literal text, so the spelling and case
// of the strings matter.
const RM::Id VehicleDataHandler::s_vehicleTypeFieldID = RM::CreateID("VehicleType");
const RM::Id VehicleDataHandler::s_sobFieldID = RM::CreateID("sob");
const RM::Id VehicleDataHandler::s_behaviourIdFieldID = RM::CreateID("behaviourId");
const RM::Id VehicleDataHandler::s_stripFieldID = RM::CreateID("strip");
const RM::Id VehicleDataHandler::s_centerOfMassOffsetXFieldID = RM::CreateID("centerOfMassOffsetX");
const RM::Id VehicleDataHandler::s_centerOfMassOffsetYFieldID = RM::CreateID("centerOfMassOffsetY");
const RM::Id VehicleDataHandler::s_centerOfMassOffsetZFieldID = RM::CreateID("centerOfMassOffsetZ");
const RM::Id VehicleDataHandler::s_collisionBoxSizeXFieldID = RM::CreateID("collisionBoxSizeX");
const RM::Id VehicleDataHandler::s_collisionBoxSizeYFieldID = RM::CreateID("collisionBoxSizeY");
const RM::Id VehicleDataHandler::s_collisionBoxSizeZFieldID = RM::CreateID("collisionBoxSizeZ");
const RM::Id VehicleDataHandler::s_collisionBoxOffsetXFieldID = RM::CreateID("collisionBoxOffsetX");
const RM::Id VehicleDataHandler::s_collisionBoxOffsetYFieldID = RM::CreateID("collisionBoxOffsetY");
const RM::Id VehicleDataHandler::s_collisionBoxOffsetZFieldID = RM::CreateID("collisionBoxOffsetZ");
const RM::Id VehicleDataHandler::s_particleStartSpeedFieldID = RM::CreateID("particleStartSpeed");
const RM::Id VehicleDataHandler::s_npcWeaponFieldID = RM::CreateID("npcWeapon");
const RM::Id VehicleDataHandler::s_npcMachineGunFieldID = RM::CreateID("npcMachineGun");
const RM::Id VehicleDataHandler::s_explosionFieldID = RM::CreateID("explosion");
const RM::Id VehicleDataHandler::s_damageSmokeFieldID = RM::CreateID("damageSmoke");
const RM::Id VehicleDataHandler::s_muzzleFlashFieldID = RM::CreateID("muzzleFlash");
const RM::Id VehicleDataHandler::s_engineExhaustFieldID = RM::CreateID("engineExhaust");
const RM::Id VehicleDataHandler::s_dustTrailFieldID = RM::CreateID("dustTrail");
const RM::Id VehicleDataHandler::s_soundAliasHeaderFieldID = RM::CreateID("soundAliasHeader");
const RM::Id VehicleDataHandler::s_soundBehaviourTypeFieldID = RM::CreateID("soundBehaviourType");
const RM::Id VehicleDataHandler::s_enginePitchMultiplierFieldID = RM::CreateID("enginePitchMultiplier");
}  // namespace ResourceManager

WeakPtr<CSoldierObject, WEAKPTR_MARKED_OR_DESTROYED> g_SoldierLipsyncHandles[kNumSoldierLipsyncHandles];
// Each slot starts as unused through the struct's own initialisers. Zeroed memory would not do,
// because 0 is a valid index into g_SoldierLipsyncHandles. There are 80 handles but 32 slots, so
// at most 32 soldiers can move their jaws at once.
LipSyncSoldier g_setOfLipSyncSoldiers[kNumLipSyncSoldiers];

// Takes a ready-made function: no container or factory of this file stands behind it.
static const PropertyCreationCallbackObject s_cameraAttachNodeCallback(
    "CameraAttachNode", CameraAttachNode::LoadCameraAttachNodePropertiesTrigger);
