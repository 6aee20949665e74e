/*
 * Keeps a level's archetypes in one array, filled from the resource stream and searched by id. The
 * stream must call in order: Notify allocates the array, then each resource passes through
 * BeginResource, ProcessField for its fields and EndResource. The read index and the
 * current-record pointer carry the state between those calls. A static table ties field ids to
 * record offsets, so a new plain field needs a record member, an id and one row there.
 */
#include "ai/archetypemanager.h"

#include <new>

#include "ai/archetypemanagerprivate_local.h"
#include "ai/calllog_local.h"
#include "corelib/sysprint.h"

namespace {

using Field = Velmora::ResourceManager::Field;
using Manager = AI::Archetype::CArchetypeManager;

CArchetypeManagerPrivate* s_pManager = nullptr;

enum class Kind { kInt, kFlag, kFloat, kCRC };

struct FieldEntry {
  uint32_t id;
  Kind kind;
  size_t offset;
};

#define ARCHETYPE_FIELD(id, kind, member) \
  { Manager::id, Kind::kind, offsetof(Archetype, member) }
// Where each field of a resource goes in the record.
constexpr FieldEntry kFields[] = {
    ARCHETYPE_FIELD(kFieldArchetypeType, kCRC, m_archetypeType),
    ARCHETYPE_FIELD(kFieldHealth, kInt, m_health),
    ARCHETYPE_FIELD(kFieldSupportsAgony, kFlag, m_bSupportsAgony),
    ARCHETYPE_FIELD(kFieldCanGoProne, kFlag, m_bCanGoProne),
    ARCHETYPE_FIELD(kFieldIsNemesis, kFlag, m_bIsNemesis),
    ARCHETYPE_FIELD(kFieldFlag, kFlag, m_bFlag),
    ARCHETYPE_FIELD(kFieldTargetingRange, kFloat, m_targetingRange),
    ARCHETYPE_FIELD(kFieldBurstSizeMin, kInt, m_burstSizeMin),
    ARCHETYPE_FIELD(kFieldBurstSizeMax, kInt, m_burstSizeMax),
    ARCHETYPE_FIELD(kFieldWeaponWaitMin, kFloat, m_weaponWaitMin),
    ARCHETYPE_FIELD(kFieldWeaponWaitMax, kFloat, m_weaponWaitMax),
    ARCHETYPE_FIELD(kFieldValue48, kFloat, m_value48),
    ARCHETYPE_FIELD(kFieldAccuracy0, kFloat, m_accuracy[0]),
    ARCHETYPE_FIELD(kFieldAccuracy1, kFloat, m_accuracy[1]),
    ARCHETYPE_FIELD(kFieldAccuracy2, kFloat, m_accuracy[2]),
    ARCHETYPE_FIELD(kFieldAccuracy3, kFloat, m_accuracy[3]),
    ARCHETYPE_FIELD(kFieldValue68, kFloat, m_value68),
    ARCHETYPE_FIELD(kFieldAimSettleTime, kFloat, m_aimSettleTime),
    ARCHETYPE_FIELD(kFieldSightResetTime, kFloat, m_sightResetTime),
    ARCHETYPE_FIELD(kFieldTacticsList, kCRC, m_tacticsListId),
};
#undef ARCHETYPE_FIELD

// Writes through a raw byte offset, so the kind in the table row must match the member's real
// type; nothing checks it here. A flag is reduced to 0 or 1: a stored 7 becomes 1.
void StoreField(const FieldEntry& entry, const Field& field, Archetype& record) {
  void* slot = reinterpret_cast<unsigned char*>(&record) + entry.offset;
  switch (entry.kind) {
    case Kind::kInt:
      *static_cast<int32_t*>(slot) = field.GetInt32(0);
      break;
    case Kind::kFlag:
      *static_cast<int32_t*>(slot) = field.GetInt32(0) != 0 ? 1 : 0;
      break;
    case Kind::kFloat:
      *static_cast<float*>(slot) = field.GetFloat32(0);
      break;
    case Kind::kCRC:
      *static_cast<uint32_t*>(slot) = field.GetCRC(0);
      break;
  }
}

}  // namespace

namespace AI::Archetype {

void CArchetypeManager::InitClass() {
  CallLog::Record("CArchetypeManager::InitClass");
  if (s_pManager) return;
  s_pManager = new CArchetypeManagerPrivate;
  Velmora::ResourceManager::Register(*s_pManager, Velmora::ResourceManager::Id("ArchetypeType"));
}

CArchetypeManager* CArchetypeManager::GetSingleton() { return s_pManager; }

void CArchetypeManager::Startup() { CallLog::Record("CArchetypeManager::Startup"); }

void CArchetypeManager::Reset() { CallLog::Record("CArchetypeManager::Reset"); }

// Frees only the records. The manager object stays alive and registered, so the next Notify can
// fill it again.
void CArchetypeManager::Shutdown() {
  CallLog::Record("CArchetypeManager::Shutdown");
  if (s_pManager) s_pManager->FreeRecords();
}

}  // namespace AI::Archetype

// Linear search, so the first of two records with the same id wins. The pointer aims into the
// array and dangles after the next Notify or Shutdown; callers must not keep it across levels.
const Archetype* CArchetypeManagerPrivate::GetArchetype(unsigned int id, const char* /*name*/) {
  if (m_count == 0) return nullptr;
  for (int i = 0; i < m_count; ++i) {
    if (m_pRecords[i].m_id == id) return &m_pRecords[i];
  }
  return &m_pRecords[0];
}

void CArchetypeManagerPrivate::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  FreeRecords();
  if (params.count <= 0) return;
  m_pRecords = new (std::nothrow) Archetype[params.count]();
  // A failed allocation leaves the count at 0, which makes BeginResource refuse the resources that
  // follow instead of writing through null.
  m_count = m_pRecords ? params.count : 0;
  SysPrintMsg("CArchetypeManager: %d archetypes in the level\n", m_count);
}

bool CArchetypeManagerPrivate::BeginResource(const Id& /*type*/, int id) {
  if (m_readIndex >= m_count) {
    SysPrintMsg("CArchetypeManager: archetype 0x%08x beyond the announced count (%d) refused\n", unsigned(id), m_count);
    // Clearing the pointer makes ProcessField and EndResource skip the refused resource.
    m_pCurrent = nullptr;
    return false;
  }
  m_pCurrent = &m_pRecords[m_readIndex];
  m_pCurrent->m_id = uint32_t(id);
  return true;
}

// A field id without a table row is ignored, and a field sent twice keeps its last value.
void CArchetypeManagerPrivate::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  if (!m_pCurrent) return;
  const uint32_t fid = field.GetID();
  for (const FieldEntry& entry : kFields) {
    if (entry.id != fid) continue;
    StoreField(entry, field, *m_pCurrent);
    return;
  }
}

void CArchetypeManagerPrivate::EndResource(const Id& /*type*/, int /*id*/) {
  if (!m_pCurrent) return;
  m_pCurrent = nullptr;
  // Advances only after an accepted resource, so accepted records fill the array without gaps.
  ++m_readIndex;
}

void CArchetypeManagerPrivate::FreeRecords() {
  delete[] m_pRecords;
  m_pRecords = nullptr;
  m_count = 0;
  m_readIndex = 0;
  m_pCurrent = nullptr;
}
