/*
 * Collects the static-object definitions of a level and makes props, thrown objects and weapon
 * props from them. While the resources load, the handler fills one array slot per resource through
 * BeginResource, ProcessField and EndResource; its Init then sorts the slots and builds their
 * meshes, which must happen before any lookup because lookups are binary searches. Creation finds
 * a definition by name CRC, builds the object in pool memory and then copies the definition's
 * values into it. The handler pointer and the three pools are shared by all of the static methods,
 * so InitClass has to come before loading, and Init after loading and before the first creation.
 */
#include "object/staticobjectfactory.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ai_script/dumpobject.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/pickupinfo.h"
#include "object/staticobject.h"
#include "object/thrownobject.h"
#include "player/playerweaponhandler.h"
#include "player/playerweaponobject.h"
#include "scene/motiondata.h"
#include "staticmesh/staticmesh.h"
#include "system/vmheap.h"
#include "weapons/weapon.h"

namespace {

using Def = StaticObjectFactory::StaticObjectDef;
using Words = StaticObjectFactory::StaticObjectWords;
using Field = Velmora::ResourceManager::Field;

// Null until InitClass has run, and still null if its allocation failed, so the users below test
// it first. The factory's Shutdown empties the handler but keeps it, ready for another Notify.
StaticObjectFactory::StaticObjectHandler* s_pHandler = nullptr;

// The kind CRC of grenades: a grenade's pickup is of the grenade dump type.
constexpr uint32_t kGrenadeKind = 0xed497bea;
constexpr int32_t kDumpTypeGrenade = 11;
constexpr int32_t kDumpTypeWeapon = 4;
// Given to the recycled pool alone; the other two pools are set up with 0.0.
constexpr float kRecycleRatio = 0.8f;

// Dump type names and the dump types they give.
struct DumpTypeName {
  uint32_t crc;
  int type;
};

// The types start at 1, which leaves 0 free to mean that a name was not found.
constexpr DumpTypeName kDumpTypeNames[] = {
    {0x071d3027, 1},  {0x780a2792, 2},  {0x4fbdd114, 3},  {0x6e9fa2d0, 4}, {0x211fe820, 5},
    {0xc9e6368e, 6},  {0xf4a6b7d5, 7},  {0x203dd629, 8},  {0xb711e87f, 9}, {0x651f5f95, 10},
    {0xa55dda2d, 11}, {0xecb9b42a, 12}, {0xa0d5bb89, 13},
};

// The sort and the search must both use this order. The comparison is signed, so a CRC with its
// top bit set counts as negative: 0xF0000000 comes before 0x00000005.
bool SignedLess(const Words& a, const Words& b) { return a.m_nameCrc < b.m_nameCrc; }

// The one-value fields: where each one is stored.
struct WordField {
  uint32_t id;
  void (*store)(Def& def, const Field& field);
};

// Values are stored as the fields arrive, so when two fields write the same word the later one
// stays. That matters for m_pickupWords[2], which has two ids: the second one stores only in
// multiplayer, and there the order in the stream decides.
constexpr WordField kWordFields[] = {
    {0x22fa65c8, [](Def& d, const Field& f) { d.m_word2 = f.GetInt32(); }},
    {0x95ff1bb2, [](Def& d, const Field& f) { d.m_flags = f.GetInt32(); }},
    {0x83ddfa1d, [](Def& d, const Field& f) { d.m_noLighting = f.GetInt32(); }},
    {0x093c1813, [](Def& d, const Field& f) { d.m_noFog = f.GetInt32(); }},
    {0xd21e3d30, [](Def& d, const Field& f) { d.m_dumpTypeName = uint32_t(f.GetInt32()); }},
    {0x24fec0d9, [](Def& d, const Field& f) { d.m_pickupType = f.GetInt32(); }},
    {0x9fe9e228, [](Def& d, const Field& f) { d.m_pickupWords[0] = f.GetInt32(); }},
    {0x9cbbab2e, [](Def& d, const Field& f) { d.m_pickupWords[1] = f.GetInt32(); }},
    {0xe1ec2cc8, [](Def& d, const Field& f) { d.m_pickupWords[2] = f.GetInt32(); }},
    {0xb92cd2c7,
     [](Def& d, const Field& f) {
       // The multiplayer variant of w18.
       if (g_GameSettings.IsMultiplayer()) d.m_pickupWords[2] = f.GetInt32();
     }},
    {0x548813a6, [](Def& d, const Field& f) { d.m_pickupWords[3] = f.GetInt32(); }},
    {0x8641dc6e, [](Def& d, const Field& f) { d.m_pickupWords[4] = f.GetInt32(); }},
    {0x5beae6df, [](Def& d, const Field& f) { d.m_pickupWords[5] = f.GetInt32(); }},
    {0x078dddda, [](Def& d, const Field& f) { d.m_thrownType = uint32_t(f.GetInt32()); }},
    {0xeb7a7a5d, [](Def& d, const Field& f) { d.m_thrownFloats[0] = f.GetFloat32(); }},
    {0x879fb252, [](Def& d, const Field& f) { d.m_thrownFloats[1] = f.GetFloat32(); }},
    {0x6fc1dc98, [](Def& d, const Field& f) { d.m_thrownFloats[2] = f.GetFloat32(); }},
    {0xbcca393f, [](Def& d, const Field& f) { d.m_recycled = f.GetInt32(); }},
    {0xcc67be18, [](Def& d, const Field& f) { d.m_thrownInteger = float(f.GetInt32()); }},
    {0x5eb98bec, [](Def& d, const Field& f) { d.m_thrownFloat28 = f.GetFloat32(); }},
    {0xb1c12d50, [](Def& d, const Field& f) { d.m_aimFlag = f.GetInt32(); }},
    {0xa7d3c1db, [](Def& d, const Field& f) { d.m_aimValue = f.GetFloat32(); }},
    {0x34097209, [](Def& d, const Field& f) { d.m_meshKind = f.GetInt32(); }},
    {0xcc31f458, [](Def& d, const Field& f) { d.m_thrownFloat66 = f.GetFloat32(); }},
};

constexpr uint32_t kFieldMesh = 0x415d9568;
constexpr uint32_t kFieldCollision = 0xd93ca11d;
constexpr uint32_t kFieldMotionData = 0xf252a4de;

// Assigning through the base type resets the words without touching m_mesh. The mesh asset
// pointers and sizes are words too, so they are saved before the assignment and put back after it.
void ResetDefStruct(Def& def) {
  void* meshes[StaticObjectFactory::kMaxMeshAssets];
  uint32_t sizes[StaticObjectFactory::kMaxMeshAssets];
  std::copy(std::begin(def.m_meshAssets), std::end(def.m_meshAssets), meshes);
  std::copy(std::begin(def.m_meshAssetSizes), std::end(def.m_meshAssetSizes), sizes);
  static_cast<Words&>(def) = Words{};
  // The mesh asset words and the holder are left alone.
  std::copy(std::begin(meshes), std::end(meshes), def.m_meshAssets);
  std::copy(std::begin(sizes), std::end(sizes), def.m_meshAssetSizes);
}

// Destroying the holder first lets this run again on a definition that already has a mesh. A mesh
// kind other than 0 or 1, or a missing first asset, leaves the holder empty. Lighting and fogging
// are only ever switched off here; a zero word keeps the mesh's own setting.
void InitMeshData(Def& def) {
  def.m_mesh.Destroy();
  if ((def.m_meshKind == 0 || def.m_meshKind == 1) && def.m_meshAssets[0]) {
    def.m_mesh.InitMesh(def.m_meshAssets[0], def.m_meshAssetSizes[0]);
    if (CStaticMesh* mesh = def.m_mesh.ptr()) {
      if (def.m_noLighting) mesh->EnableLighting(false);
      if (def.m_noFog) mesh->EnableFogging(false);
    }
  }
  // Done whether or not a mesh was built, so a definition without one still has its dump type for
  // pickups.
  def.m_dumpType = StaticObjectFactory::DeterminePickupType(def.m_dumpTypeName);
}

// Memory of a pool, or null when the pool is full (the pool's own warning).
template <typename T>
T* MakeIn(GameObjectFactory& pool) {
  // The slot goes from GetMemoryForInstance on to FinishCreation, with the object constructed in
  // between. T has to be the class whose size Init gave to this pool, because the object is built
  // directly in the pool's memory.
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  T* object = new (memory) T;
  pool.FinishCreation(object, slot);
  return object;
}

// No definition is needed, since CreateStaticObject does not read its argument. The object's m_def
// therefore stays 0, which tells a weapon prop from one made by a static-object definition. A full
// pool gives null, which the fill function accepts.
CStaticObject* MakeWeaponProp(CStaticMesh* mesh) {
  CStaticObject* object = StaticObjectFactory::CreateStaticObject(static_cast<Def*>(nullptr));
  StaticObjectFactory::FillOutStaticObjectFromWeaponDef(object, mesh);
  return object;
}

}  // namespace

// ---- "StaticObjectType" ----

StaticObjectFactory::StaticObjectHandler::~StaticObjectHandler() { Shutdown(); }

void StaticObjectFactory::StaticObjectHandler::Notify(const Id& /*type*/,
                                                      const Velmora::ResourceManager::NotifyParams& params) {
  Shutdown();
  if (params.count > 0) {
    // Every holder starts empty.
    m_pDefs = new (std::nothrow) Def[params.count];
    // If the allocation fails the count stays 0, Current() returns null, and BeginResource refuses
    // each resource instead of writing through a null array.
    m_count = m_pDefs ? params.count : 0;
  }
  m_current = 0;
}

// The slot is only prepared here; m_current moves on in EndResource. Restarting the mesh count
// makes the first mesh field of this definition land in entry 0, the one InitMeshData builds from.
bool StaticObjectFactory::StaticObjectHandler::BeginResource(const Id& type, int id) {
  Def* def = Current();
  if (!def) {
    SysPrintMsg("StaticObjectHandler: definition 0x%08x beyond the announced count (%d) ignored\n", unsigned(id),
                m_count);
    return false;
  }
  ResetDefStruct(*def);
  def->m_nameCrc = id;
  def->m_typeId = type.GetValue();
  m_meshAssetCount = 0;
  return true;
}

// The mesh, collision and motion fields are handled first because they need an asset lookup or
// carry several values. Everything else is one value, stored through the table.
void StaticObjectFactory::StaticObjectHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  Def* def = Current();
  if (!def) return;
  const uint32_t fieldId = field.GetID();
  uint32_t size = 0;
  if (fieldId == kFieldMesh) {
    if (m_meshAssetCount >= kMaxMeshAssets) {
      SysPrintMsg("StaticObjectHandler: more than %d meshes in definition 0x%08x; ignored\n", kMaxMeshAssets,
                  unsigned(def->m_nameCrc));
      return;
    }
    def->m_meshAssets[m_meshAssetCount] = Loading::ResourceManager::DefaultType::FindAsset(field, &size);
    def->m_meshAssetSizes[m_meshAssetCount] = size;
    ++m_meshAssetCount;
    // Only an unset kind is changed. A kind such as 2 that arrived earlier is kept, and
    // InitMeshData then builds no mesh even though the asset was recorded.
    if (def->m_meshKind == 0) def->m_meshKind = 1;
    return;
  }
  if (fieldId == kFieldCollision) {
    // This field holds three values: two integers, then at index 2 the CRC by which the asset is
    // looked up.
    def->m_collision[0] = field.GetInt32(0);
    def->m_collision[1] = field.GetInt32(1);
    def->m_pCollisionAsset = Loading::ResourceManager::DefaultType::FindAsset(field.GetCRC(2), &size);
    return;
  }
  if (fieldId == kFieldMotionData) {
    void* data = Loading::ResourceManager::DefaultType::FindAsset(field, &size);
    // Without an asset the pointer stays null, and objects made from the definition report that
    // they follow no path.
    if (data) def->m_pMotionData = InitRawMotionData(static_cast<char*>(data), size);
    return;
  }
  for (const WordField& word : kWordFields) {
    if (word.id != fieldId) continue;
    word.store(*def, field);
    return;
  }
}

// Counts the slot as a finished definition. The test keeps m_current from passing m_count, so the
// sort and the search stay inside the array.
void StaticObjectFactory::StaticObjectHandler::EndResource(const Id& /*type*/, int /*id*/) {
  if (Current()) ++m_current;
}

// Only the words are sorted and copied back, and the meshes are built last, so each holder matches
// the words beside it. For example, names 0x10, 0xF0000000 and 0x05 end up as 0xF0000000, 0x05,
// 0x10. A definition pointer taken before this call may describe another definition afterwards.
void StaticObjectFactory::StaticObjectHandler::Init() {
  if (m_current > 1) {
    // The holders are emptied first: a mesh stays with the words it was built from.
    std::vector<Words> words;
    words.reserve(size_t(m_current));
    for (int i = 0; i < m_current; ++i) {
      m_pDefs[i].m_mesh.Destroy();
      words.push_back(m_pDefs[i]);
    }
    std::sort(words.begin(), words.end(), SignedLess);
    for (int i = 0; i < m_current; ++i) static_cast<Words&>(m_pDefs[i]) = words[size_t(i)];
  }
  for (int i = 0; i < m_current; ++i) InitMeshData(m_pDefs[i]);
}

// Walks all m_count slots, including those never filled. It can be called repeatedly, as Notify,
// the destructor and the factory's Shutdown do, because the pointer and the counts are cleared.
void StaticObjectFactory::StaticObjectHandler::Shutdown() {
  for (int i = 0; i < m_count; ++i) m_pDefs[i].m_mesh.Destroy();
  delete[] m_pDefs;
  m_pDefs = nullptr;
  m_count = 0;
  m_current = 0;
  m_meshAssetCount = 0;
}

// lower_bound gives the first entry not below the key, so equality still has to be checked. If two
// definitions share a name, either may be found, since std::sort does not keep the order of
// equals. The miss message also appears for weapon names, because CreateStaticObject asks here
// before it tries the weapon definitions.
StaticObjectFactory::StaticObjectDef* StaticObjectFactory::StaticObjectHandler::GetStaticObjectDef(int crc) const {
  Words key;
  key.m_nameCrc = crc;
  Def* end = m_pDefs + m_current;
  Def* found = m_pDefs ? std::lower_bound(m_pDefs, end, key, SignedLess) : nullptr;
  if (found && found != end && found->m_nameCrc == crc) return found;
  SysPrintMsg("Could not locate animated object definition of type '0x%x'\n", unsigned(crc));
  return nullptr;
}

// ---- The factory ----

void StaticObjectFactory::InitClass() {
  if (s_pHandler) return;
  s_pHandler = new (std::nothrow) StaticObjectHandler;
  if (s_pHandler)
    Velmora::ResourceManager::Register(*s_pHandler, Velmora::ResourceManager::CreateID("StaticObjectType"));
}

StaticObjectFactory::StaticObjectHandler* StaticObjectFactory::GetHandler() { return s_pHandler; }

void StaticObjectFactory::Init() {
  if (s_pHandler) {
    s_pHandler->Init();
    SysPrintMsg("StaticObjectFactory: %d static-object definitions in the level\n", s_pHandler->GetNumDefinitions());
  }
  const Level::LevelSpecificData* level = Level::GetLevelData();
  // Both thrown-object pools hold CThrownObject and differ in count and ratio. Without level data
  // the other two pools get a count of 0.
  m_RecycledThrownObjectFactory.Init("RecycledThrownObjects", int(sizeof(CThrownObject)),
                                     Level::GetCommonData()->m_value, kRecycleRatio);
  m_StaticObjectFactory.Init("StaticObjects", int(sizeof(CStaticObject)), level ? level->m_staticObjectCount : 0, 0.0f);
  m_ThrownObjectFactory.Init("ThrownObjects", int(sizeof(CThrownObject)), level ? level->m_thrownObjectCount : 0, 0.0f);
}

void StaticObjectFactory::Reset() {
  m_RecycledThrownObjectFactory.Reset();
  m_StaticObjectFactory.Reset();
  m_ThrownObjectFactory.Reset();
}

void StaticObjectFactory::Shutdown() {
  if (s_pHandler) s_pHandler->Shutdown();
  m_RecycledThrownObjectFactory.Shutdown();
  m_StaticObjectFactory.Shutdown();
  m_ThrownObjectFactory.Shutdown();
}

CStaticObject* StaticObjectFactory::AllocateStaticObject(int crc, int, int, PickupInfo* pickup, BSObject* script,
                                                         int flags) {
  return CreateStaticObject(crc, 0, pickup, script, flags);
}

// Static-object definitions win over player weapons, and those over enemy weapons. The pickup is
// filled even if the pool was full and the result is null; an enemy weapon leaves it as the caller
// passed it. The script argument is not read, so attaching a script is up to the caller.
CStaticObject* StaticObjectFactory::CreateStaticObject(int crc, int, PickupInfo* pickup, BSObject* /*script*/,
                                                       int flags) {
  if (StaticObjectDef* def = s_pHandler ? s_pHandler->GetStaticObjectDef(crc) : nullptr) {
    // With a definition whose flags are 4, passing -1 gives 4 and a thrown object, while passing 0
    // overrides it and gives a plain prop.
    const int32_t effective = flags < 0 ? def->m_flags : flags;
    CStaticObject* object = (effective & kFlagThrown) ? CreateThrownObject(def) : CreateStaticObject(def);
    FillOutStaticObjectFromDef(object, def);
    FillOutPickupInfoFromDef(pickup, def);
    return object;
  }
  if (ResourceManager::PlayerWeaponDefStruct* weapon = PlayerWeaponObject::FindDefinition(unsigned(crc))) {
    CStaticObject* object = MakeWeaponProp(weapon->m_pDroppedMesh);
    FillOutPickupInfoFromDef(pickup, weapon);
    return object;
  }
  if (ResourceManager::EnemyWeaponDefStruct* weapon = CWeapon::FindDefinition(unsigned(crc)))
    return MakeWeaponProp(weapon->m_pMesh);
  return nullptr;
}

CStaticObject* StaticObjectFactory::CreateStaticObject(StaticObjectDef* /*def*/) {
  if (CStaticObject* object = MakeIn<CStaticObject>(m_StaticObjectFactory)) return object;
  // There is just one retry. If no slot came free, the result is null and the fill functions skip
  // it.
  DestroyOldestDumpObject();
  return MakeIn<CStaticObject>(m_StaticObjectFactory);
}

// Unlike a plain prop, this needs a definition, and a full pool gives null at once without
// destroying a dump object.
CThrownObject* StaticObjectFactory::CreateThrownObject(StaticObjectDef* def) {
  if (!def) return nullptr;
  GameObjectFactory& pool = def->m_recycled ? m_RecycledThrownObjectFactory : m_ThrownObjectFactory;
  CThrownObject* object = MakeIn<CThrownObject>(pool);
  if (!object) return nullptr;
  object->m_lifetime = def->m_thrownInteger;
  // Set or cleared explicitly, so that the flag agrees with the pool the memory came from.
  if (def->m_recycled)
    object->m_thrownFlags |= CThrownObject::kFlagRecycled;
  else
    object->m_thrownFlags &= ~CThrownObject::kFlagRecycled;
  // The order of the words is not the order of use: the second float is the mass, and the first is
  // physics attribute 0.
  object->m_mass = def->m_thrownFloats[1];
  object->m_physicsAttribute[0] = def->m_thrownFloats[0];
  object->m_physicsAttribute[1] = def->m_thrownFloat28;
  object->m_bulletPushFactor = def->m_thrownFloat66;
  object->SetTypeFromCRC(def->m_thrownType);
  return object;
}

// Also serves thrown objects. The mesh stays in the definition's holder and only its pointer is
// passed on, so objects of one definition share a mesh, along with its lighting and fogging
// settings.
void StaticObjectFactory::FillOutStaticObjectFromDef(CStaticObject* object, StaticObjectDef* def) {
  if (!object || !def) return;
  object->m_def = def->m_nameCrc;
  object->InitMotionProperties(def->m_mesh.ptr(), 1, 1, def->m_pMotionData);
  object->InitCollisionData(def->m_pCollisionAsset);
  object->InitAim(def->m_aimFlag != 0, def->m_aimValue);
}

void StaticObjectFactory::FillOutStaticObjectFromWeaponDef(CStaticObject* object, CStaticMesh* mesh) {
  if (object) object->InitMotionProperties(mesh, 1, 1, nullptr);
}

// The words change places on the way. Pickup words 10, 20, 30, 40, 50, 7 give a value of 30 and
// m_words of 40, 50, 1, 10, 20; the last source word is reduced to 0 or 1. m_type relies on the
// dump type worked out in the handler's Init.
void StaticObjectFactory::FillOutPickupInfoFromDef(PickupInfo* pickup, const StaticObjectDef* def) {
  if (!pickup || !def) return;
  pickup->m_value = def->m_pickupWords[2];
  pickup->m_weapon = uint32_t(def->m_pickupType);
  pickup->m_words[0] = def->m_pickupWords[3];
  pickup->m_words[1] = def->m_pickupWords[4];
  pickup->m_words[2] = def->m_pickupWords[5] != 0;
  pickup->m_words[3] = def->m_pickupWords[0];
  pickup->m_words[4] = def->m_pickupWords[1];
  pickup->m_type = def->m_dumpType;
}

// Pickup values 10, 20, 30, 40 put 30 and 40 in m_words[0] and [1], and 10 and 20 in [3] and [4].
// m_words[2] is not written, so it keeps what the caller had there.
void StaticObjectFactory::FillOutPickupInfoFromDef(PickupInfo* pickup,
                                                   const ResourceManager::PlayerWeaponDefStruct* def) {
  if (!pickup || !def) return;
  pickup->m_value = def->m_ammoCount;
  pickup->m_weapon = def->m_defId;
  pickup->m_words[0] = def->m_pickupValues[2];
  pickup->m_words[1] = def->m_pickupValues[3];
  pickup->m_words[3] = def->m_pickupValues[0];
  pickup->m_words[4] = def->m_pickupValues[1];
  pickup->m_type = def->m_props.m_kindCrc == kGrenadeKind ? kDumpTypeGrenade : kDumpTypeWeapon;
}

// Returns the word that FillOutPickupInfoFromDef stores as m_weapon, not the dump type. Weapon
// definitions are not consulted, so a weapon's name gives 0.
int StaticObjectFactory::GetPickupTypeFromDef(int crc) {
  const StaticObjectDef* def = FindStaticObjectDef(crc);
  return def ? def->m_pickupType : 0;
}

// Fills a temporary pickup so that the choice between grenade and weapon type stays in one place.
// An enemy weapon's name gives 0.
int StaticObjectFactory::GetDumpTypeFromStaticObjectDef(int crc) {
  PickupInfo pickup;
  if (const StaticObjectDef* def = FindStaticObjectDef(crc)) {
    FillOutPickupInfoFromDef(&pickup, def);
    return pickup.m_type;
  }
  if (const ResourceManager::PlayerWeaponDefStruct* weapon = PlayerWeaponObject::FindDefinition(unsigned(crc))) {
    FillOutPickupInfoFromDef(&pickup, weapon);
    return pickup.m_type;
  }
  return 0;
}

// The result points into the handler's array, so it must not be kept across Notify, Init or
// Shutdown.
StaticObjectFactory::StaticObjectDef* StaticObjectFactory::FindStaticObjectDef(int crc) {
  return s_pHandler ? s_pHandler->GetStaticObjectDef(crc) : nullptr;
}

// The message comes first because GetObjectType is a virtual call and needs the object still
// alive.
void StaticObjectFactory::DeallocateStaticObject(CStaticObject* object) {
  if (!object) return;
  SysPrintMsg("Deallocating static object %p <<<d %p, t %d>>>\n", static_cast<void*>(object),
              static_cast<void*>(object), object->GetObjectType());
  object->IGO_Destroy();
}

// The pages are stored back after CreateMotionData has run on the block; with no block, neither
// step happens.
MotionData* StaticObjectFactory::InitRawMotionData(char* data, uint32_t size) {
  if (!data) return nullptr;
  MotionData* motion = MotionData::CreateMotionData(reinterpret_cast<unsigned char*>(data), size);
  VirtualMemory::GetSingleton().StoreAllPages();
  return motion;
}

// For example, 0x6e9fa2d0 gives 4, the same type that a player weapon other than a grenade gets.
int StaticObjectFactory::DeterminePickupType(unsigned crc) {
  for (const DumpTypeName& name : kDumpTypeNames) {
    if (name.crc == crc) return name.type;
  }
  return 0;
}
