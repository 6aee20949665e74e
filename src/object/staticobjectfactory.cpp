// Holds only what start-up, the level and frame loops, object creation and dump objects call
// so far.
#include "object/staticobjectfactory.h"

#include <map>

#include "ai_script/dumpobject.h"
#include "game_logic/leveldata.h"
#include "object/pickupinfo.h"
#include "object/staticobject.h"
#include "object/thrownobject.h"

namespace {
constexpr int kDefaultCapacity = 256;
int s_capacity = kDefaultCapacity;
int s_allocated = 0;

std::map<int, PickupInfo>& Pickups() {
  static auto* s_pickups = new std::map<int, PickupInfo>;
  return *s_pickups;
}

std::map<int, int>& DumpTypes() {
  static auto* s_dumpTypes = new std::map<int, int>;
  return *s_dumpTypes;
}
}  // namespace

void StaticObjectFactory::InitClass() {}

void StaticObjectFactory::Init() {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  m_RecycledThrownObjectFactory.Init("RecycledThrownObjects", int(sizeof(CThrownObject)),
                                     Level::GetCommonData()->m_value, 0.8f);
  m_StaticObjectFactory.Init("StaticObjects", int(sizeof(CStaticObject)), level ? level->m_staticObjectCount : 0, 0.0f);
  m_ThrownObjectFactory.Init("ThrownObjects", int(sizeof(CThrownObject)), level ? level->m_thrownObjectCount : 0, 0.0f);
}

void StaticObjectFactory::Reset() {
  m_RecycledThrownObjectFactory.Reset();
  m_StaticObjectFactory.Reset();
  m_ThrownObjectFactory.Reset();
}

void StaticObjectFactory::Shutdown() {
  m_RecycledThrownObjectFactory.Shutdown();
  m_StaticObjectFactory.Shutdown();
  m_ThrownObjectFactory.Shutdown();
}

CStaticObject* StaticObjectFactory::AllocateStaticObject(int def, int kind, int, PickupInfo* pickup, BSObject* script,
                                                         int) {
  if (def == 0) return nullptr;
  if (s_allocated >= s_capacity) DestroyOldestDumpObject();
  if (s_allocated >= s_capacity) return nullptr;
  CStaticObject* object = kind == KIND_THROWN ? new CThrownObject : new CStaticObject;
  object->m_def = def;
  object->SetScript(script);
  if (pickup) {
    const auto known = Pickups().find(def);
    *pickup = known != Pickups().end() ? known->second : PickupInfo{};
  }
  ++s_allocated;
  return object;
}

void StaticObjectFactory::DeallocateStaticObject(CStaticObject* object) {
  if (!object) return;
  --s_allocated;
  delete object;
}

int StaticObjectFactory::GetDumpTypeFromStaticObjectDef(int def) {
  const auto known = DumpTypes().find(def);
  return known != DumpTypes().end() ? known->second : 0;
}

void StaticObjectFactory::SetDumpType(int def, int dumpType) { DumpTypes()[def] = dumpType; }

void StaticObjectFactory::SetPickupInfo(int def, const PickupInfo& pickup) { Pickups()[def] = pickup; }

void StaticObjectFactory::SetCapacity(int count) { s_capacity = count; }
int StaticObjectFactory::GetNumAllocated() { return s_allocated; }
