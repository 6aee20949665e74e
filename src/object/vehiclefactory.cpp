/*
 * Collects vehicle type records from the resource stream, fills the tuning tables, and sets up and
 * clears the vehicle pools. Notify sizes the record table, ProcessField gathers fields in one
 * working record, and EndResource copies that record to its own memory and resets the working one
 * for the next type. The order matters: until a Notify succeeds the capacity is 0 and finished
 * records are refused. VehicleFactory::Shutdown frees the type records, empties the tables and
 * resets the pools, but keeps the handler object for reuse.
 */
#include "object/vehiclefactory.h"

#include <cstring>

#include "object/treadedvehicle.h"
#include "object/wheeledvehicle.h"
#include "system/alloc.h"

namespace ResourceManager {

namespace {

using Id = Velmora::ResourceManager::Id;

// Ids are held by address because they are not compile-time constants: the table can still be
// constexpr, and GetValue is asked when a field arrives.
struct CrcField {
  const Id* id;
  uint32_t SVehicleData::*member;
};
constexpr CrcField kCrcFields[] = {
    {&VehicleDataHandler::s_sobFieldID, &SVehicleData::sob},
    {&VehicleDataHandler::s_behaviourIdFieldID, &SVehicleData::behaviourId},
    {&VehicleDataHandler::s_stripFieldID, &SVehicleData::strip},
    {&VehicleDataHandler::s_npcWeaponFieldID, &SVehicleData::npcWeapon},
    {&VehicleDataHandler::s_npcMachineGunFieldID, &SVehicleData::npcMachineGun},
    {&VehicleDataHandler::s_explosionFieldID, &SVehicleData::explosion},
    {&VehicleDataHandler::s_damageSmokeFieldID, &SVehicleData::damageSmoke},
    {&VehicleDataHandler::s_muzzleFlashFieldID, &SVehicleData::muzzleFlash},
    {&VehicleDataHandler::s_engineExhaustFieldID, &SVehicleData::engineExhaust},
    {&VehicleDataHandler::s_dustTrailFieldID, &SVehicleData::dustTrail},
};

struct FloatField {
  const Id* id;
  float SVehicleData::*member;
};
constexpr FloatField kFloatFields[] = {
    {&VehicleDataHandler::s_particleStartSpeedFieldID, &SVehicleData::particleStartSpeed},
    {&VehicleDataHandler::s_enginePitchMultiplierFieldID, &SVehicleData::enginePitchMultiplier},
};

// A vector arrives as separate float fields, one per component. Each row names the vector and then
// the component, so the id of the box size's Y writes collisionBoxSize.m_y and leaves X and Z
// alone.
struct VectorField {
  const Id* id;
  CVector4 SVehicleData::*member;
  float CVector4::*component;
};
constexpr VectorField kVectorFields[] = {
    {&VehicleDataHandler::s_centerOfMassOffsetXFieldID, &SVehicleData::centerOfMassOffset, &CVector4::m_x},
    {&VehicleDataHandler::s_centerOfMassOffsetYFieldID, &SVehicleData::centerOfMassOffset, &CVector4::m_y},
    {&VehicleDataHandler::s_centerOfMassOffsetZFieldID, &SVehicleData::centerOfMassOffset, &CVector4::m_z},
    {&VehicleDataHandler::s_collisionBoxSizeXFieldID, &SVehicleData::collisionBoxSize, &CVector4::m_x},
    {&VehicleDataHandler::s_collisionBoxSizeYFieldID, &SVehicleData::collisionBoxSize, &CVector4::m_y},
    {&VehicleDataHandler::s_collisionBoxSizeZFieldID, &SVehicleData::collisionBoxSize, &CVector4::m_z},
    {&VehicleDataHandler::s_collisionBoxOffsetXFieldID, &SVehicleData::collisionBoxOffset, &CVector4::m_x},
    {&VehicleDataHandler::s_collisionBoxOffsetYFieldID, &SVehicleData::collisionBoxOffset, &CVector4::m_y},
    {&VehicleDataHandler::s_collisionBoxOffsetZFieldID, &SVehicleData::collisionBoxOffset, &CVector4::m_z},
};

// The header holds 31 characters and its end mark; a longer text keeps its first 31.
void CopySoundAliasHeader(char (&to)[SVehicleData::kSoundAliasHeaderSize], const char* text) {
  // strncpy writes no end mark when the text fills the limit, so the last byte is set by hand: 40
  // characters become the first 31 and a mark at index 31.
  std::strncpy(to, text, sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

void StoreField(SVehicleData& data, uint32_t fieldId, const Velmora::ResourceManager::Field& field) {
  for (const CrcField& f : kCrcFields)
    if (f.id->GetValue() == fieldId) data.*f.member = field.GetCRC();
  for (const FloatField& f : kFloatFields)
    if (f.id->GetValue() == fieldId) data.*f.member = field.GetFloat32();
  for (const VectorField& f : kVectorFields)
    if (f.id->GetValue() == fieldId) (data.*f.member).*f.component = field.GetFloat32();
  if (VehicleDataHandler::s_soundAliasHeaderFieldID.GetValue() == fieldId)
    CopySoundAliasHeader(data.soundAliasHeader, field.GetString());
}

}  // namespace

VehicleDataHandler::~VehicleDataHandler() { Shutdown(); }

bool VehicleDataHandler::IsVehicleType(const Id& type) { return type == s_vehicleTypeFieldID; }

void VehicleDataHandler::Notify(const Id& type, const NotifyParams& params) {
  if (!IsVehicleType(type)) return;
  // The earlier batch is freed first, so a repeated notice replaces the old records, and pointers
  // obtained from GetVehicleData before it are no longer valid. A count of 0 or less leaves the
  // handler empty.
  Shutdown();
  if (params.count <= 0) return;
  m_records = static_cast<SVehicleData**>(
      ZNK_alloc("object/vehiclefactory.cpp:413", sizeof(SVehicleData*) * size_t(params.count), ZNK_ALLOC_STD));
  if (!m_records) {
    SysPrintMsg("VehicleDataHandler: no memory for %d vehicle types\n", params.count);
    return;
  }
  // Set only once the table exists: after a failed allocation the capacity stays 0, so EndResource
  // never writes through the null table.
  m_capacity = params.count;
}

void VehicleDataHandler::ProcessField(const Id& type, int id, const Field& field) {
  if (!IsVehicleType(type)) return;
  // Key 0 marks a working record that no field has reached yet. The first field of a type resets
  // it and takes the resource id as key; later fields find the key set and only add their values.
  // This relies on ids other than 0.
  if (m_working.key == 0) {
    m_working.Reset();
    m_working.key = uint32_t(id);
  }
  StoreField(m_working, field.GetID(), field);
}

void VehicleDataHandler::EndResource(const Id& type, int id) {
  if (!IsVehicleType(type)) return;
  if (m_count >= m_capacity) {
    SysPrintMsg("VehicleDataHandler: vehicle type %08x beyond the %d announced; ignored\n", unsigned(id), m_capacity);
  } else if (void* memory = ZNK_alloc("object/vehiclefactory.cpp:534", sizeof(SVehicleData), ZNK_ALLOC_STD)) {
    // The count grows only when a record was built, so entries 0 to m_count - 1 are valid pointers
    // and a failed allocation leaves no gap.
    m_records[m_count++] = new (memory) SVehicleData(m_working);
  }
  m_working.Reset();
}

SVehicleData* VehicleDataHandler::GetVehicleData(unsigned key) const {
  for (int i = 0; i < m_count; ++i)
    if (m_records[i]->key == key) return m_records[i];
  return nullptr;
}

void VehicleDataHandler::Shutdown() {
  // Records were built with placement new and are released without a destructor call, so
  // SVehicleData must not own anything that needs one.
  for (int i = 0; i < m_count; ++i) ZNK_free(m_records[i]);
  ZNK_free(m_records);
  m_records = nullptr;
  m_capacity = 0;
  m_count = 0;
}

}  // namespace ResourceManager

namespace {

ResourceManager::VehicleDataHandler* s_vehicleDataHandler = nullptr;

template <class T, int N>
void AddVehicleBehaviourT(FixedIdContainer<T, N>& table, const T& behaviour, const char* kind) {
  // Names are not compared here: two records with the same nameCrc take two entries.
  if (T* entry = table.Append()) {
    *entry = behaviour;
    return;
  }
  SysPrintMsg("VehicleFactory: %s tuning %08x beyond the table's %d; ignored\n", kind, behaviour.nameCrc, N);
}

}  // namespace

void VehicleFactory::InitClass() {
  g_wheeledVehicleFactory.Init("WheeledVehicles", int(sizeof(CWheeledVehicle)), 3, 0.0f);
  g_treadedVehicleFactory.Init("TreadedVehicles", int(sizeof(CTreadedVehicle)), 8, 0.0f);
  if (!s_vehicleDataHandler) s_vehicleDataHandler = new ResourceManager::VehicleDataHandler;
  Velmora::ResourceManager::Register(*s_vehicleDataHandler, Velmora::ResourceManager::Id("VehicleType"));
}

void VehicleFactory::Startup() {}

void VehicleFactory::Reset() {
  g_wheeledVehicleFactory.Reset();
  g_treadedVehicleFactory.Reset();
}

void VehicleFactory::Shutdown() {
  if (s_vehicleDataHandler) s_vehicleDataHandler->Shutdown();
  s_wheeledBehaviours.Clear();
  s_treadedBehaviours.Clear();
  s_wheeledRuntimeData.Clear();
  s_treadedRuntimeData.Clear();
  Reset();
}

void VehicleFactory::AddVehicleBehaviour(const SWheeledVehicleBehaviour& behaviour) {
  AddVehicleBehaviourT(s_wheeledBehaviours, behaviour, "wheeled");
}

void VehicleFactory::AddVehicleBehaviour(const STreadedVehicleBehaviour& behaviour) {
  AddVehicleBehaviourT(s_treadedBehaviours, behaviour, "treaded");
}

SWheeledVehicleRuntimeData* VehicleFactory::GetWheeledVehicleRuntimeData(unsigned key) {
  return s_wheeledRuntimeData.Find(&SWheeledVehicleRuntimeData::key, uint32_t(key));
}

STreadedVehicleRuntimeData* VehicleFactory::GetTreadedVehicleRuntimeData(unsigned key) {
  return s_treadedRuntimeData.Find(&STreadedVehicleRuntimeData::key, uint32_t(key));
}

ResourceManager::VehicleDataHandler* VehicleFactory::GetHandler() { return s_vehicleDataHandler; }
