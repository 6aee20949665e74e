/*
 * Turns the fields of weapon definition resources into an array of records that other code looks
 * up by id. Notify sizes the array for the announced count; then each definition goes through
 * BeginResource, a run of ProcessField calls and EndResource, in that order. Textures and static
 * meshes gather in two lists shared by all definitions and are joined to the record only at the
 * end, when every field has been seen. m_current marks how many records are complete, and lookups
 * go no further than that. Shutdown frees everything, and also runs before each new batch.
 */
#include "player/playerweaponhandler.h"

#include <algorithm>
#include <new>

#include "anim/posemesh.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "staticmesh/staticmesh.h"
#include "system/stringtable.h"

namespace ResourceManager {

namespace {

using Def = PlayerWeaponDefStruct;
using Field = Velmora::ResourceManager::Field;

// Field ids (CRC-32 of the field names) the handler treats apart from the table below.
constexpr uint32_t kWeaponFieldSkeleton = 0x24aecb7c;
constexpr uint32_t kWeaponFieldSkinnedMesh = 0x029b988a;
constexpr uint32_t kFieldStaticMesh = 0x89f08a82;
constexpr uint32_t kWeaponFieldTexture = 0x4ddb34ee;
constexpr uint32_t kWeaponFieldAnimFolder = 0x795a6533;

// The clamps of the two speed modifiers.
constexpr float kMinMovementSpeedModifier = 0.1f;
constexpr float kMinTurnSpeedModifier = 0.25f;
constexpr float kMaxSpeedModifier = 1.0f;

// The target member is a template argument, so each instance is a plain function with the same
// signature and its address can sit in kDefFields.
template <auto kMember>
void StoreInt(Def& d, const Field& f) {
  d.*kMember = f.GetInt32();
}
template <auto kMember>
void StoreCrc(Def& d, const Field& f) {
  d.*kMember = f.GetCRC();
}
template <auto kMember>
void StoreFloat(Def& d, const Field& f) {
  d.*kMember = f.GetFloat32();
}
template <auto kArray, int kIndex>
void StoreIntAt(Def& d, const Field& f) {
  (d.*kArray)[kIndex] = f.GetInt32();
}
template <auto kArray, int kIndex>
void StoreFloatAt(Def& d, const Field& f) {
  (d.*kArray)[kIndex] = f.GetFloat32();
}
// A vector arrives as three separate fields, one per axis, so a field that is absent leaves just
// that component at its reset value.
template <CVector3 Def::*kVector, float CVector3::*kAxis>
void StoreAxis(Def& d, const Field& f) {
  (d.*kVector).*kAxis = f.GetFloat32();
}
// Any non-zero value, negative ones included, is stored as 1: a field of 5 reads back as 1.
template <auto kMember>
void StoreSwitch(Def& d, const Field& f) {
  d.m_props.*kMember = f.GetInt32() != 0 ? 1 : 0;
}
template <auto kMember>
void StoreProperty(Def& d, const Field& f) {
  d.m_props.*kMember = f.GetFloat32();
}
// Up to two ids; further ones are ignored.
template <auto kArray, auto kCount>
void AppendId(Def& d, const Field& f) {
  // The count is tested before it serves as the index and is then raised, so the write stays
  // inside the array.
  if (d.*kCount < Def::kMaxMuzzleParticles) (d.*kArray)[(d.*kCount)++] = f.GetCRC();
}
void StoreAimOverlay(Def& d, const Field& f) {
  // FindAsset has to be given a size to fill in, but only the pointer is kept in the definition.
  uint32_t size = 0;
  d.m_pAimOverlay = DefinitionAssets::FindAsset(f, size);
}
void StoreMovementSpeed(Def& d, const Field& f) {
  // A value of 0.05 is stored as 0.1 and 1.4 as 1.0, so a weapon can slow its carrier down but
  // never speed him up or stop him. Without the field, the reset value stays and is not clamped
  // here.
  d.m_movementSpeedModifier = std::clamp(f.GetFloat32(), kMinMovementSpeedModifier, kMaxSpeedModifier);
}
void StoreTurnSpeed(Def& d, const Field& f) {
  d.m_turnSpeedModifier = std::clamp(f.GetFloat32(), kMinTurnSpeedModifier, kMaxSpeedModifier);
}

// Pairs a field id with the function that stores its value.
struct DefField {
  uint32_t id;
  void (*store)(Def&, const Field&);
};

// The definition's own fields, and those of the properties block that only player weapons carry;
// the rest of the block goes through the table the enemies' definitions share.
constexpr DefField kDefFields[] = {
    {0x458c50d3, AppendId<&Def::m_muzzleParticles, &Def::m_numMuzzleParticles>},  // "MuzzleParticle"
    {0x6cbc90fb, AppendId<&Def::m_thirdPersonMuzzleParticles, &Def::m_numThirdPersonMuzzleParticles>},
    {0xefdceefd, StoreCrc<&Def::m_muzzleFlashPropId>},  // "MuzzleFlashMesh"
    {0xe10f95dc, StoreCrc<&Def::m_thirdPersonMuzzleFlashPropId>},
    {0x46f0535d, StoreCrc<&Def::m_muzzleLightId>},
    {0xad4cec30, StoreFloat<&Def::m_muzzleFlashScale>},  // "MuzzleFlashScale"
    {0xc2f25c21, StoreAimOverlay},                       // "AimOverlay"
    {0x7ebf8f6b, StoreFloat<&Def::m_fov>},               // "FOV"
    {0xf5f7ba51, StoreInt<&Def::m_ammoCount>},           // "AmmoCount"
    {0x5a17a6d0, StoreInt<&Def::m_value5a17a6d0>},
    {0x79ff9500, StoreInt<&Def::m_value79ff9500>},
    {0xe690b5dc, StoreInt<&Def::m_valueE690b5dc>},
    {0xadfa8e57, StoreInt<&Def::m_valueAdfa8e57>},
    {0x7a368cab, StoreInt<&Def::m_value7a368cab>},
    {0x3ce16bd6, StoreInt<&Def::m_sightType>},
    {0xe6daf76c, StoreCrc<&Def::m_displayNameId>},
    {0x34bbae48, StoreCrc<&Def::m_shellObjectId>},
    {0x3816c8df, StoreCrc<&Def::m_lastShellObjectId>},
    {0x5c424f00, StoreAxis<&Def::m_shellVelocityMin, &CVector3::x>},
    {0xfa3544b4, StoreAxis<&Def::m_shellVelocityMin, &CVector3::y>},
    {0xcbdd5e29, StoreAxis<&Def::m_shellVelocityMin, &CVector3::z>},
    {0x604f7059, StoreAxis<&Def::m_shellVelocityMax, &CVector3::x>},
    {0xc6387bed, StoreAxis<&Def::m_shellVelocityMax, &CVector3::y>},
    {0xf7d06170, StoreAxis<&Def::m_shellVelocityMax, &CVector3::z>},
    {0x18ce6ac7, StoreAxis<&Def::m_shellRotationMin, &CVector3::x>},
    {0xbeb96173, StoreAxis<&Def::m_shellRotationMin, &CVector3::y>},
    {0x8f517bee, StoreAxis<&Def::m_shellRotationMin, &CVector3::z>},
    {0x24c3559e, StoreAxis<&Def::m_shellRotationMax, &CVector3::x>},
    {0x82b45e2a, StoreAxis<&Def::m_shellRotationMax, &CVector3::y>},
    {0xb35c44b7, StoreAxis<&Def::m_shellRotationMax, &CVector3::z>},
    {0x636916af, StoreCrc<&Def::m_deathDropPropId>},
    {0x9fe9e228, StoreIntAt<&Def::m_pickupValues, 0>},
    {0x9cbbab2e, StoreIntAt<&Def::m_pickupValues, 1>},
    {0x548813a6, StoreIntAt<&Def::m_pickupValues, 2>},
    {0x8641dc6e, StoreIntAt<&Def::m_pickupValues, 3>},
    {0xcdbcfda8, StoreFloat<&Def::m_scopeFovMin>},
    {0xf1b1c2f1, StoreFloat<&Def::m_scopeFovMax>},
    {0x2fabdd57, StoreFloatAt<&Def::m_keptValues, 0>},
    {0x7542552a, StoreFloatAt<&Def::m_keptValues, 1>},
    {0x8e75c86c, StoreFloatAt<&Def::m_keptValues, 2>},
    {0x75691216, StoreInt<&Def::m_fixedView>},
    {0xb0bb4d33, StoreFloat<&Def::m_aimFov>},
    {0x6af9529d, StoreFloatAt<&Def::m_viewValues, 0>},
    {0x6994247e, StoreFloatAt<&Def::m_viewValues, 1>},
    {0xa6fc8714, StoreFloatAt<&Def::m_viewValues, 2>},  // the rally factor
    {0x0f7ec660, StoreFloatAt<&Def::m_viewValues, 3>},
    {0x297d738f, StoreFloatAt<&Def::m_viewValues, 4>},
    {0x44e20316, StoreCrc<&Def::m_ironSightPartId>},
    {0x4a39e825, StoreCrc<&Def::m_hipPartId>},
    {0xebc0432f, StoreInt<&Def::m_meshActorId>},
    {0xad47a993, StoreMovementSpeed},
    {0x0c706e0f, StoreTurnSpeed},  // "TurnSpeedModifier"
    {0xf8e773dc, StoreFloat<&Def::m_valueF8e773dc>},
    {0x3264ca0a, StoreProperty<&WeaponProperties::m_kick>},
    {0x6af99558, StoreProperty<&WeaponProperties::m_kickReturnRate>},
    {0x6adeaab8, StoreSwitch<&WeaponProperties::m_proneAllowed>},
    {0x1c85a824, StoreSwitch<&WeaponProperties::m_reloadOnlyWhenEmpty>},
};

}  // namespace

PlayerWeaponHandler::~PlayerWeaponHandler() { Shutdown(); }

// Starts a new batch. The old array is deleted first, so pointers obtained from FindDefinition
// before this call no longer hold. A count of zero or less leaves the handler empty.
void PlayerWeaponHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  Shutdown();
  if (params.count <= 0) return;
  m_pDefs = new (std::nothrow) PlayerWeaponDefStruct[params.count];
  if (!m_pDefs) {
    SysPrintMsg("PlayerWeaponHandler: no memory for %d definitions\n", params.count);
    return;
  }
  // Set only once the array exists: after a failed allocation the count stays at 0, and the loop
  // in Shutdown does not touch the null array.
  m_count = params.count;
}

// Empties only the two gathering lists; the finished definitions stay as they are.
void PlayerWeaponHandler::Reset() {
  m_textures.Clear();
  m_staticMeshes.Clear();
}

void PlayerWeaponHandler::ResetDefStruct(PlayerWeaponDefStruct& def) {
  // The dropped mesh is a raw pointer owned by the record, so it must be deleted before the
  // assignment overwrites it.
  delete def.m_pDroppedMesh;
  def = PlayerWeaponDefStruct();
}

bool PlayerWeaponHandler::BeginResource(const Id& type, int id) {
  PlayerWeaponDefStruct* def = Current();
  if (!def) {
    SysPrintMsg("PlayerWeaponHandler: definition %08x beyond the %d announced; ignored\n", unsigned(id), m_count);
    return false;
  }
  // Clears what the previous definition gathered; otherwise its textures would be bound to this
  // one's mesh, and its static meshes would upset the count in FixupMeshes.
  Reset();
  ResetDefStruct(*def);
  // The id is written after the reset, which would wipe it.
  def->m_defId = uint32_t(id);
  def->m_typeId = type.GetValue();
  return true;
}

// Keeps the string table's copy of the folder name rather than the field's own text. The name is
// looked up by its CRC-32 first, so weapons that share a folder share one entry; a new name is
// added and then looked up again to get the stored pointer.
void PlayerWeaponHandler::SetAnimFolder(PlayerWeaponDefStruct& def, const Field& field) {
  const char* text = field.GetString();
  const int32_t id = int32_t(Qel::CRC32::CalcString(text));
  def.m_animFolder = System::StringTable::Find(id);
  if (def.m_animFolder) return;
  System::StringTable::AddCopy(id, text, System::StringTable::Table(kAnimFolderTable));
  def.m_animFolder = System::StringTable::Find(id);
}

// Offers a field to three stages in turn: assets and the folder name in the switch, then
// kDefFields, then the shared properties. The first stage that knows the id ends the search.
void PlayerWeaponHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  PlayerWeaponDefStruct* def = Current();
  if (!def) return;
  switch (field.GetID()) {
    case kWeaponFieldSkeleton:
      def->m_pSkeleton = DefinitionAssets::LoadSkeleton(field, def->m_skeletonSize);
      return;
    case kWeaponFieldSkinnedMesh:
      def->m_skinnedMesh = DefinitionAssets::LoadSkinnedMesh(field, def->m_skinnedMeshSize);
      return;
    case kFieldStaticMesh:
      m_staticMeshes.Append(field, "PlayerWeaponHandler", "static meshes", def->m_defId);
      return;
    case kWeaponFieldTexture:
      m_textures.Append(field, "PlayerWeaponHandler", "textures", def->m_defId);
      return;
    case kWeaponFieldAnimFolder:
      SetAnimFolder(*def, field);
      return;
    default:
      break;
  }
  for (const DefField& entry : kDefFields) {
    if (entry.id != field.GetID()) continue;
    entry.store(*def, field);
    return;
  }
  ProcessWeaponPropertyField(def->m_props, field);
}

// Only a definition that names exactly one static mesh gets a dropped-weapon model.
void PlayerWeaponHandler::FixupMeshes(PlayerWeaponDefStruct& def) {
  if (m_staticMeshes.Count() != 1 || def.m_pDroppedMesh || !m_staticMeshes.Data(0)) return;
  def.m_pDroppedMesh = new (std::nothrow) CStaticMesh(m_staticMeshes.Data(0), m_staticMeshes.Size(0));
}

void PlayerWeaponHandler::EndResource(const Id& /*type*/, int /*id*/) {
  PlayerWeaponDefStruct* def = Current();
  if (!def) return;
  // Binding waits until here because the mesh and its textures are separate fields, and nothing in
  // ProcessField demands an order between them.
  if (def->m_skinnedMesh) m_textures.BindTextures(*def->m_skinnedMesh);
  FixupMeshes(*def);
  // The first-person model shows its iron sights only while drawn aiming down them.
  if (def->m_skinnedMesh && def->m_ironSightPartId != 0) def->m_skinnedMesh->Hide(def->m_ironSightPartId);
  // Runs after FixupMeshes because it takes the dropped mesh, which is null unless exactly one
  // static mesh was named.
  FinishWeaponProperties(def->m_props, def->m_defId, def->m_pDroppedMesh);
  // From here on FindDefinition can see the record, since it searches only below m_current.
  ++m_current;
  SysPrintMsg("PlayerWeaponHandler: definition %08x read (%d of %d)\n", unsigned(def->m_defId), m_current, m_count);
}

// Returns null for an unknown id; if two records share an id, the one read first wins. The pointer
// leads into the handler's array and lasts until the next Notify or Shutdown.
PlayerWeaponDefStruct* PlayerWeaponHandler::FindDefinition(unsigned id) const {
  for (int i = 0; i < m_current; ++i)
    if (m_pDefs[i].m_defId == id) return &m_pDefs[i];
  return nullptr;
}

void PlayerWeaponHandler::Shutdown() {
  // Goes by m_count, not m_current, so a definition whose reading was cut short also gives up its
  // meshes.
  for (int i = m_count - 1; i >= 0; --i) {
    delete m_pDefs[i].m_pDroppedMesh;
    m_pDefs[i].m_pDroppedMesh = nullptr;
    m_pDefs[i].m_skinnedMesh.reset();
  }
  delete[] m_pDefs;
  // With the pointer null and both counts 0, a second call, such as the destructor's, finds
  // nothing left to free.
  m_pDefs = nullptr;
  m_count = 0;
  m_current = 0;
  Reset();
}

}  // namespace ResourceManager
