// A resource stream from arbitrary bytes read through the handlers of the object, animated-object,
// static-object, enemy and player weapon and player arms definition types, of the ragdoll prototypes, of the input
// manager's controller configurations and stick tuning, and of the AI's archetypes, tactics lists and mounted-gun
// definitions, which file what it carries into their definition arrays (and the player tuning); resources of other
// types become assets those definitions name (a weapon's mesh, state block, skinned mesh and textures). The arrays
// and the assets are freed after each input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/archetypemanager.h"
#include "ai/mmgmanager.h"
#include "ai/runtimerig.h"
#include "ai/tacticmanager.h"
#include "anim/control/ragdollcontrolinfo.h"
#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/posemesh.h"
#include "corelib/crc32.h"
#include "fuzz_seeds.h"
#include "fuzz_stream.h"
#include "input/inputmanager.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/resourcemanager/streamfile.h"
#include "object/animobjectfactory.h"
#include "object/animobjectfactoryprivate.h"
#include "object/animobjhandler.h"
#include "object/meshactormanager.h"
#include "object/staticobjectfactory.h"
#include "object/vehiclefactory.h"
#include "platform/os/persistent.h"
#include "player/playerarms.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "staticmesh/staticmesh.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "weapons/bulletfactory.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"
#include "writers/airesources.h"
#include "writers/controllerconfig.h"
#include "writers/playerarms.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/resourcestream/ragdolltypes.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/resourcestream/vehicletype.h"
#include "writers/runtimerigs.h"
#include "writers/staticmesh.h"

// The handlers' own namespace is ResourceManager; the stream reader is Velmora's.
using Reader = Velmora::ResourceManager;

namespace {

// Seeds and lookups must hash the same spelling, because the Touch functions find a seed's
// definitions by these values.
uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }

// A type no handler takes: its resources are filed as assets.
constexpr uint32_t kAssetType = 0x5E5E0001;
// Holds a static mesh record with attach points in the seeds that use it.
constexpr uint32_t kMeshAsset = 0x5E5E0002;
// Holds plain bytes. Besides weapon state, the seeds name it as texture, skinned mesh, shape file
// and skeleton, so one small asset serves many references.
constexpr uint32_t kStateAsset = 0x5E5E0003;

// The handlers register once, as at program start. Further definition types join here.
void RegisterHandlers() {
  // The reader, the registry and the asset table are set up before the definition types that work
  // with them.
  Reader::Initialize();
  System::Registry::Manager::InitClass();
  System::AssetTable::InitClass();
  Loading::ResourceManager::DefaultType::InitClass();
  CProjectileBullet::InitClass(nullptr);
  CThrownBullet::InitClass();
  MeshActor::Manager::InitClass();
  CWeapon::InitClass();
  PlayerWeaponObject::InitClass();
  PlayerArms::InitClass();
  // Selecting a configuration reads the game settings in the persistent block.
  OSHostMapPersistent(nullptr);
  // Must stay below the mapping of the persistent block, since selecting a configuration reads
  // settings from there.
  g_inputMgr.Init();
  AI::Archetype::CArchetypeManager::InitClass();
  TacticManager::InitClass();
  AI::RuntimeRig::RigManager::InitClass();
  AI::RuntimeRig::MMGManager::InitClass();
  VehicleFactory::InitClass();
  IAnimObjectFactory::InitClass();
  StaticObjectFactory::InitClass();
  Dornal::Anim::Control::RagdollControlInfo::InitClass();
}

// Fixes the rigs up as a level's load does, then copies a collection and makes single rigs.
float TouchRigs() {
  // Runs for each input after the stream was read, and is paired with the RigManager shutdown at
  // the end of the input.
  AI::RuntimeRig::RigManager::Startup();
  AI::RuntimeRig::RigManager& rigs = AI::RuntimeRig::RigManager::GetSingleton();
  float sum = 0.0f;
  // In the seeds Crate names a collection and Cover a rig definition. Each name goes to both
  // calls, so lookups that find nothing are exercised too, and a null result is skipped.
  for (uint32_t name : {Crc("Crate"), Crc("Cover"), 0u}) {
    if (AI::RuntimeRig::IRigCollection* copy = rigs.CreateCollection(name)) {
      CMatrix m;
      m.GetSlot(0);
      copy->SetLocalToWorld(m);
      copy->SetFlags(AI::RuntimeRig::kRigFlagHooked);
      sum += float(copy->GetNumRigs());
      // The manager made the copy, so it goes back to the manager; nothing may use it after this.
      rigs.DestroyCollection(copy);
    }
    if (AI::RuntimeRig::IRigInstance* rig = rigs.CreateRig(name)) {
      AI::RuntimeRig::RigAliasQuery aliases;
      rig->GetEntries(aliases);
      sum += float(aliases.count) + rig->GetRadius();
      // The same query object serves entries and exits. The entry count was added to the sum
      // before this call, and the loop below runs over the count that the object holds now.
      rig->GetExits(aliases);
      for (uint32_t i = 0; i < aliases.count; ++i) sum += aliases.aliases[i].position.x;
      rigs.DestroyRig(rig);
    }
  }
  return sum;
}

// Sorts and finishes the animated-object and static-object definitions as a level's load does,
// then reads them back.
float TouchObjectDefinitions() {
  float sum = 0.0f;
  if (AnimObjHandler* handler = IAnimObjectFactory::GetHandler()) {
    // Sorting comes before the calls to Find, in the order of a level's load.
    handler->Sort();
    for (int i = 0; i < handler->GetNumDefinitions(); ++i) {
      const CAnimObjDef* def = handler->GetDefinition(i);
      sum += def->m_scale + float(def->m_meshCount) + float(def->m_pSkeleton != nullptr);
      // Looks each definition up again by its own name. A miss only adds 1 to the sum and does not
      // stop the run, because arbitrary input may hold odd names.
      if (handler->Find(def->m_nameCrc) == nullptr) sum += 1.0f;
    }
  }
  if (StaticObjectFactory::StaticObjectHandler* handler = StaticObjectFactory::GetHandler()) {
    handler->Init();
    // Crate and Shell are the names in the static-object seed; 0 stands for a reference without a
    // name.
    for (uint32_t crc : {Crc("Crate"), Crc("Shell"), 0u}) {
      if (const StaticObjectFactory::StaticObjectDef* def = StaticObjectFactory::FindStaticObjectDef(int(crc)))
        sum += float(def->m_dumpType) + def->m_thrownInteger + float(def->m_mesh.ptr() != nullptr);
    }
  }
  return sum;
}

// Reads back every ragdoll prototype a soldier would be built from, and the definitions.
float TouchRagdolls() {
  using Dornal::Anim::Control::RagdollControlInfo;
  float sum = 0.0f;
  const RagdollControlInfo* info = RagdollControlInfo::Instance();
  // Takes its keys from the same helper library that builds the ragdoll seed, so the two lists
  // stay in step.
  for (uint32_t key : tools::SoldierRagdollBodyKeys()) {
    hkRigidBodyCinfo body;
    // The body is read only after the lookup reports success, so a failed lookup adds nothing.
    if (info->GetRigidBodyInfo(key, body)) sum += body.m_mass + body.m_friction + body.m_position(2);
  }
  for (uint32_t key : tools::SoldierRagdollJointKeys()) {
    hkRagdollConstraintCinfo joint;
    if (info->GetRagdollConstraintInfo(key, joint)) sum += joint.m_twistAxisInA(0) + joint.m_coneMinAngle;
  }
  // Walks the definitions directly, without a key, so those with unexpected names are read as
  // well.
  for (const auto& definition : RagdollControlInfo::GetHandler()->GetDefinitions()) sum += float(definition.third);
  return sum;
}

// Reads every filled definition, so a bad one shows under the sanitizers.
float TouchDefinitions() {
  float sum = 0.0f;
  // Each name is asked for among projectiles and among thrown bullets. The seeds file Rifle under
  // both types, but Pistol only as a projectile.
  for (uint32_t crc : {Crc("Rifle"), Crc("Pistol"), 0u}) {
    if (const ProjectileBulletProperties* def = g_BulletFactory.FindBullet(crc, CBulletFactory::BULLET_REQUEST_DEFAULT))
      sum += def->m_fDamage + def->m_fLifetime + def->m_fTracerWidth;
    if (const ThrownBulletProperties* def = g_BulletFactory.FindThrown(crc, CBulletFactory::BULLET_REQUEST_DEFAULT))
      sum += def->m_fDamage + def->m_fFuse + def->m_fBlastRadius;
  }
  for (uint32_t crc : {Crc("Rifle"), Crc("Mounted"), 0u}) {
    if (const ResourceManager::EnemyWeaponDefStruct* def = CWeapon::FindDefinition(crc)) {
      sum += def->m_muzzleFlashScale + def->m_props.m_spread + float(def->m_numMuzzleParticles);
      // Reads as many entries as the definition claims, so a count larger than its array shows up
      // as a read out of bounds.
      for (int i = 0; i < def->m_numMuzzleParticles; ++i) sum += float(def->m_muzzleParticles[i]);
      // Touches the last byte of the state block to test that size and pointer agree: for a size
      // of 8 it reads index 7.
      if (def->m_pStateData && def->m_stateSize > 0)
        sum += float(static_cast<const uint8_t*>(def->m_pStateData)[def->m_stateSize - 1]);
      CMatrix muzzle;
      // The matrix is read only if the mesh has the muzzle point. In the seed mesh this element,
      // the second of the last row, is 0.5.
      if (def->m_pMesh && def->m_pMesh->FindAttachPoint(CWeapon::kMuzzleAttachPoint, muzzle)) sum += muzzle.m[3][1];
    }
  }
  for (uint32_t crc : {Crc("Rifle"), Crc("Carbine"), 0u}) {
    if (const ResourceManager::PlayerWeaponDefStruct* def = PlayerWeaponObject::FindDefinition(crc)) {
      sum += def->m_movementSpeedModifier + def->m_props.m_overheatThreshold + float(def->m_numMuzzleParticles);
      for (int i = 0; i < def->m_numMuzzleParticles; ++i) sum += float(def->m_muzzleParticles[i]);
      // Reads the first character only, which exists even for an empty string.
      if (def->m_animFolder) sum += float(def->m_animFolder[0]);
      if (def->m_skinnedMesh) sum += float(def->m_skinnedMesh->GetModel() != nullptr);
      CMatrix muzzle;
      if (def->m_pDroppedMesh && def->m_pDroppedMesh->FindAttachPoint(CWeapon::kMuzzleAttachPoint, muzzle))
        sum += muzzle.m[3][1];
    }
  }
  for (uint32_t crc : {Crc("PlayerArms"), Crc("Arms"), 0u}) {
    if (const ResourceManager::PlayerArmsDefStruct* def = PlayerArms::FindDefinition(crc)) {
      // Reads the last character of the fixed array, whatever the length of the name, so a copy
      // that leaves the tail unset can show. The seed's folder name has 45 characters.
      sum += float(def->m_value4) + float(def->m_animFolder[sizeof def->m_animFolder - 1]) + float(def->m_skeletonSize);
      if (def->m_skinnedMesh) sum += float(def->m_skinnedMesh->GetModel() != nullptr);
    }
  }
  sum += float(MeshActor::Manager::GetNumDefinitions());
  // Tries the five numbers from -1 to 3. The definition is fetched after each selection, because
  // the getter takes no configuration number.
  for (int configuration = -1; configuration < 4; ++configuration) {
    g_inputMgr.SetGameControllerConfiguration(configuration, 0);
    if (const CGameControllerDef* def = g_inputMgr.GetCurrentControllerDefinition(0))
      sum += float(def->m_numKeys + def->m_digitalAim + def->LookupKey(kActionAim));
  }
  // The tuning is a global without a lookup, so its curves are sampled even when the stream
  // carried none.
  sum += g_playerTuning.m_pitchCurve.GetHeight(0.5f) + g_playerTuning.m_yawCurve.GetHeight(0.7f);
  for (uint32_t id : {Crc("Rifleman"), Crc("Sniper"), 0u}) {
    if (const Archetype* a = AI::Archetype::CArchetypeManager::GetSingleton()->GetArchetype(id, nullptr))
      sum += float(a->m_health) + a->m_accuracy[3] + float(a->m_tacticsListId);
    // Reads the count and the last slot, at kMaxTactics - 1. The slot is only compared with null,
    // since a short list may leave it empty.
    if (const TacticsList* list = TacticManager::GetInstance()->GetTacticList(id, nullptr))
      sum += float(list->GetNumTactics()) + float(list->GetTactic(TacticsList::kMaxTactics - 1) != nullptr);
  }
  // Empty is a seed definition without fields, so this also reads members for which the stream
  // gave no value.
  for (uint32_t name : {Crc("MG42"), Crc("Empty"), 0u})
    if (const AI::RuntimeRig::MMGDefinition* gun = AI::RuntimeRig::MMGManager::FindMMGDefinition(name))
      sum += float(gun->rigDefinition + gun->playerGun + gun->npcWeapon + gun->staticObjectA + gun->staticObjectB);
  // Reads the last byte of the sound alias header. The seed named Long supplies 40 characters for
  // it.
  for (uint32_t key : {Crc("Jeep"), Crc("Long"), 0u})
    if (const SVehicleData* v = VehicleFactory::GetHandler()->GetVehicleData(key))
      sum += v->collisionBoxSize.m_z + float(v->soundAliasHeader[SVehicleData::kSoundAliasHeaderSize - 1]);
  return sum;
}

}  // namespace

// Seeds: projectile and thrown definitions, each also in a stream announcing fewer definitions than it
// holds, mesh-actor definitions, enemy and player weapon definitions, animated-object and static-object
// definitions (also undercounted), runtime rigs (also undercounted), mounted-gun definitions (also undercounted).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  // Without a seed folder nothing is written, and fuzzing goes on with the inputs it has.
  if (!folder) return 0;
  using tools::FloatField;
  const uint32_t type = Crc("ProjectileBulletType");
  // Pistol leaves out the lifetime and tracer width that TouchDefinitions reads back, and carries
  // an integer under the bare id 0x1234.
  const std::vector<tools::StreamResource> defs = {
      {Crc("Rifle"),
       type,
       {FloatField(CProjectileBullet::kFieldDamage, 40.0f), FloatField(CProjectileBullet::kFieldTracerWidth, 1.5f),
        FloatField(CProjectileBullet::kFieldTracerDelay, 1.0f), FloatField(CProjectileBullet::kFieldLifetime, 2.0f),
        FloatField(CProjectileBullet::kFieldEarlyTracerTime, 3.0f)}},
      {Crc("Pistol"), type, {FloatField(CProjectileBullet::kFieldDamage, 20.0f), tools::IntField(0x1234, 7)}},
  };
  fuzzseeds::Write(folder, "projectiles", tools::WriteResourceStream(defs));
  // The extra argument lists announced counts as pairs of type and number. It announces one
  // projectile while two follow, so the handler meets a definition beyond the count it was told.
  fuzzseeds::Write(folder, "projectiles_undercounted", tools::WriteResourceStream({{type, 1}}, defs));
  const uint32_t thrownType = Crc("ThrownBulletType");
  // Rifle appears again here, so one name exists under two types and must be kept apart by type.
  const std::vector<tools::StreamResource> thrown = {
      {Crc("Grenade"),
       thrownType,
       {FloatField(0x5703b6f0, 10.0f), FloatField(0xb1631911, 40.0f), FloatField(0x1664515a, 150.0f),
        FloatField(0xc49152de, 3.0f)}},
      {Crc("Rifle"), thrownType, {FloatField(0xd28ac85f, 8.0f)}},
  };
  fuzzseeds::Write(folder, "thrown", tools::WriteResourceStream(thrown));
  fuzzseeds::Write(folder, "thrown_undercounted", tools::WriteResourceStream({{thrownType, 1}}, thrown));
  const uint32_t actorType = Reader::CreateID("MeshActorType").GetValue();
  // The ids come in falling order, 30 before 10, so the order of the stream is not the sorted
  // order.
  fuzzseeds::Write(folder, "mesh_actors",
                   tools::WriteResourceStream({{30, actorType, {tools::IntField(0x1234, 7)}},
                                               {10, actorType, {tools::CRCField(0x415D9568, 0x77)}}}));
  const uint32_t weaponType = Reader::CreateID("EnemyWeaponType").GetValue();
  const uint8_t state[] = {1, 2, 3, 4, 5, 6, 7, 8};
  tools::StaticMeshDesc mesh;
  // The nodes and the ids below are parallel lists. The second matrix is moved by 0.5 and 0.1 and
  // belongs to the muzzle point that TouchDefinitions looks for.
  mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.1f, 1}};
  mesh.attachNodeIds = {Crc("grip"), CWeapon::kMuzzleAttachPoint};
  const uint32_t meshId = Reader::CreateID("Mesh").GetValue();
  const uint32_t stateId = Reader::CreateID("AuthoredTransitionState").GetValue();
  // The assets come before the weapons that name them by id. Rifle repeats the MuzzleParticle
  // field three times to fill the list, while Mounted has neither a mesh nor a state field.
  const std::vector<tools::StreamResource> weapons = {
      {kMeshAsset, kAssetType, {tools::AssetField(1, tools::WriteStaticMesh(mesh).record)}},
      {kStateAsset, kAssetType, {tools::AssetField(1, state)}},
      {Crc("Rifle"),
       weaponType,
       {tools::IntField(0x32a20f02, 30), tools::IntField(0xd0622602, 90), tools::CRCField(0x40cfd4c1, Crc("Rifle")),
        FloatField(0x0cacdcbb, 0.05f), FloatField(Reader::CreateID("MuzzleFlashScale").GetValue(), 2.0f),
        tools::CRCField(Reader::CreateID("MuzzleParticle").GetValue(), 5),
        tools::CRCField(Reader::CreateID("MuzzleParticle").GetValue(), 6),
        tools::CRCField(Reader::CreateID("MuzzleParticle").GetValue(), 7), tools::CRCField(meshId, kMeshAsset),
        tools::CRCField(stateId, kStateAsset)}},
      {Crc("Mounted"), weaponType, {tools::IntField(0x6428f6ed, 1), FloatField(0xbe787d19, 0.2f)}},
  };
  fuzzseeds::Write(folder, "enemy_weapons", tools::WriteResourceStream(weapons));
  fuzzseeds::Write(folder, "enemy_weapons_undercounted", tools::WriteResourceStream({{weaponType, 1}}, weapons));
  namespace P = tools::PlayerWeaponFields;
  const uint8_t texture[] = {9, 9, 9, 9};
  // The order matters: two assets first, then the weapons, because the undercounted stream takes
  // the weapon type from index 2. Carbine names no skinned mesh or textures, and sets a heat per
  // shot of 0 beside a limit of 0.5.
  const std::vector<tools::StreamResource> playerWeapons = {
      tools::AssetResource(kMeshAsset, tools::WriteStaticMesh(mesh).record),
      tools::AssetResource(kStateAsset, texture),
      tools::PlayerWeaponResource(
          {.name = "Rifle",
           .skinnedMesh = kStateAsset,
           .textures = {kStateAsset, kStateAsset},
           .staticMeshes = {kMeshAsset},
           .animFolder = "weapons/rifle",
           .fields = {tools::CRCField(P::kMuzzleParticle, 5), tools::CRCField(P::kMuzzleParticle, 6),
                      tools::CRCField(P::kMuzzleParticle, 7), FloatField(P::kMovementSpeedModifier, 0.05f),
                      tools::CRCField(P::kIronSightPart, Crc("sights")), tools::IntField(P::kClipSize, 30)}}),
      tools::PlayerWeaponResource({.name = "Carbine",
                                   .staticMeshes = {kMeshAsset, kMeshAsset},
                                   .animFolder = "weapons/rifle",
                                   .fields = {FloatField(P::kHeatPerShot, 0.0f), FloatField(P::kHeatLimit, 0.5f)}}),
  };
  fuzzseeds::Write(folder, "player_weapons", tools::WriteResourceStream(playerWeapons));
  // Announces both assets correctly but one weapon instead of two. The empty asset resource is
  // built only to get at the asset type.
  fuzzseeds::Write(
      folder, "player_weapons_undercounted",
      tools::WriteResourceStream({{tools::AssetResource(0, {}).type, 2}, {playerWeapons[2].type, 1}}, playerWeapons));
  namespace PA = tools::PlayerArmsFields;
  // Forty references to one asset make a long texture list without a large stream.
  std::vector<uint32_t> manyTextures(40, kStateAsset);
  // The first arms have an overlong folder name and a long texture list; the second have only a
  // skeleton, so most of their fields stay at defaults. Index 1 must remain an arms resource for
  // the stream below.
  const std::vector<tools::StreamResource> playerArms = {
      tools::AssetResource(kStateAsset, texture),
      tools::PlayerArmsResource({.name = "PlayerArms",
                                 .skinnedMesh = kStateAsset,
                                 .textures = manyTextures,
                                 .animFolder = "ThisFolderNameIsLongerThanThirtyOneCharacters",
                                 .fields = {tools::IntField(PA::kValue4, 4)}}),
      tools::PlayerArmsResource({.name = "Arms", .skeleton = kStateAsset}),
  };
  fuzzseeds::Write(folder, "player_arms", tools::WriteResourceStream(playerArms));
  fuzzseeds::Write(
      folder, "player_arms_undercounted",
      tools::WriteResourceStream({{tools::AssetResource(0, {}).type, 1}, {playerArms[1].type, 1}}, playerArms));
  // The third configuration leaves its second value unset. The last resource is the stick tuning,
  // which ends up in the global that TouchDefinitions samples.
  const std::vector<tools::StreamResource> controls = {
      tools::ControllerConfigResource({1, 0, {{kActionAim, 0x686E96CB}, {0xF1D943E1, 0xD45E231B}}}),
      tools::ControllerConfigResource({2, 1, {{kActionAim, 0x2DAF98D3}, {kActionReload, 0x3EC30085}}}),
      tools::ControllerConfigResource({3, std::nullopt, {{kActionShoot, 0x9261ABA8}}}),
      tools::ControllerTuningResource({4, {0.2f, 0.4f, 0.9f}, {-1.0f, 0.5f, 2.0f}, 0.05f, 0.02f, 2.0f, 0.5f}),
  };
  fuzzseeds::Write(folder, "controller_configurations", tools::WriteResourceStream(controls));
  // Announces one configuration where three follow, while the tuning count is right. The indices 0
  // and 3 depend on the order of the list above.
  fuzzseeds::Write(folder, "controller_configurations_undercounted",
                   tools::WriteResourceStream({{controls[0].type, 1}, {controls[3].type, 1}}, controls));
  tools::ArchetypeDesc rifleman;
  rifleman.id = Crc("Rifleman");
  rifleman.health = 100;
  // Sets the element that TouchDefinitions reads back.
  rifleman.accuracy[3] = 2.0f;
  rifleman.tacticsListId = Crc("Default");
  // The copy differs only in its id, so both archetypes refer to the tactics list Default.
  tools::ArchetypeDesc sniper = rifleman;
  sniper.id = Crc("Sniper");
  // One list ends with the name Unknown and the other repeats a tactic 20 times, which covers a
  // doubtful name and a long list.
  const std::vector<tools::StreamResource> ai = {
      tools::ArchetypeResource(rifleman),
      tools::ArchetypeResource(sniper),
      tools::TacticsListResource(Crc("Default"), {"CoverPointTactic", "FixedFireTactic", "Unknown"}),
      tools::TacticsListResource(Crc("Long"), std::vector<std::string>(20, "TacticPathFinder")),
  };
  fuzzseeds::Write(folder, "ai_archetypes_and_tactics", tools::WriteResourceStream(ai));
  // Aliases and rigs refer to the definition Cover, and the rigs to the collection Crate. A and B
  // name each other in their last two values and so form a linked pair, while C has 0 in both
  // places.
  const std::vector<tools::StreamResource> rigs = {
      tools::RigDefinitionResource({Crc("Cover"), 0x4cc9a9c1, 0x77, 1.0f, 2, 1, true, {0xe4e8e26f, 0x38b3b911}}),
      tools::RigAliasResource(1, true, {Crc("Cover"), {0.2f, 0.1f, 0.0f}, {}, 1, 2, true}),
      tools::RigAliasResource(2, true, {Crc("Cover"), {-2.0f, 0.0f, 0.0f}, {}, 1, 3, false}),
      tools::RigAliasResource(3, false, {Crc("Cover"), {0.0f, 2.0f, 0.0f}, {}, 1, 4, false}),
      tools::RigCollectionResource({Crc("Crate"), 1.0f, 2}),
      tools::RigResource(true, {Crc("A"), Crc("Crate"), Crc("Cover"), {1, 0, 0}, {}, {Crc("Left")}, 0, Crc("B")}),
      tools::RigResource(true, {Crc("B"), Crc("Crate"), Crc("Cover"), {-1, 0, 0}, {}, {}, Crc("A"), 0}),
      tools::RigResource(false, {Crc("C"), Crc("Crate"), Crc("Cover"), {0, 3, 0}, {}, {}, 0, 0}),
  };
  fuzzseeds::Write(folder, "runtime_rigs", tools::WriteResourceStream(rigs));
  // Five types announce one resource each, while the stream carries three aliases and three rigs.
  fuzzseeds::Write(folder, "runtime_rigs_undercounted",
                   tools::WriteResourceStream({{tools::RigDefinitionType(), 1},
                                               {tools::RigEntryType(), 1},
                                               {tools::RigExitType(), 1},
                                               {tools::RigCollectionType(), 1},
                                               {tools::RigTemplateType(), 1}},
                                              rigs));
  namespace AF = tools::AnimObjectFields;
  // Soldier fills the lists for meshes, shapes and hidden parts; Crate sets its mesh through a raw
  // field instead. The type of index 2 is used for the undercounted stream.
  const std::vector<tools::StreamResource> animObjects = {
      tools::AssetResource(kMeshAsset, tools::WriteStaticMesh(mesh).record),
      tools::AssetResource(kStateAsset, texture),
      tools::AnimObjectResource(
          {.name = "Soldier",
           .lodMeshes = {kStateAsset, kStateAsset, kStateAsset},
           .shapeFiles = {kStateAsset},
           .scale = 1.1f,
           .helmet = int32_t(Crc("Helmet")),
           .hiddenParts = {Crc("helmetShape")},
           .fields = {tools::CRCField(AF::kVoiceType, Crc("Gruff")), tools::IntField(0x1234, 7)}}),
      tools::AnimObjectResource({.name = "Crate", .light = true, .fields = {tools::CRCField(AF::kMesh, kStateAsset)}}),
  };
  fuzzseeds::Write(folder, "anim_objects", tools::WriteResourceStream(animObjects));
  fuzzseeds::Write(folder, "anim_objects_undercounted",
                   tools::WriteResourceStream({{animObjects[0].type, 2}, {animObjects[2].type, 1}}, animObjects));
  namespace SF = tools::StaticObjectFields;
  // The names match those that TouchObjectDefinitions looks up. Shell's collision words include
  // the id of the mesh asset, so an asset reference also sits inside an integer array.
  const std::vector<tools::StreamResource> staticObjects = {
      tools::AssetResource(kMeshAsset, tools::WriteStaticMesh(mesh).record),
      tools::StaticObjectResource({.name = "Crate", .meshes = {kMeshAsset, kMeshAsset}, .dumpTypeName = Crc("Ammo")}),
      tools::StaticObjectResource({.name = "Shell",
                                   .meshes = {kMeshAsset},
                                   .flags = 4,
                                   .lifetime = 90,
                                   .mass = 0.2f,
                                   .fields = {tools::WordsField(SF::kCollision, tools::kStreamIntArray,
                                                                std::vector<uint32_t>{1, 2, kMeshAsset}),
                                              tools::IntField(SF::kPickupWord18, 3)}}),
  };
  fuzzseeds::Write(folder, "static_objects", tools::WriteResourceStream(staticObjects));
  fuzzseeds::Write(folder, "static_objects_undercounted",
                   tools::WriteResourceStream({{staticObjects[0].type, 1}, {staticObjects[1].type, 1}}, staticObjects));
  // Uses the resources from further up: two archetypes and two lists follow, and one of each is
  // announced.
  fuzzseeds::Write(folder, "ai_archetypes_and_tactics_undercounted",
                   tools::WriteResourceStream({{tools::ArchetypeType(), 1}, {tools::TacticsListType(), 1}}, ai));
  tools::VehicleTypeDesc jeep{.name = "Jeep", .sob = "jeep", .behaviour = "Jeep", .soundAliasHeader = "Veh_Jeep"};
  // A header of 40 characters tests how the fixed field takes a long name; Jeep has a short one.
  tools::VehicleTypeDesc longHeader{.name = "Long", .soundAliasHeader = std::string(40, 'h')};
  const std::vector<tools::StreamResource> vehicles = {tools::VehicleTypeResource(jeep),
                                                       tools::VehicleTypeResource(longHeader)};
  fuzzseeds::Write(folder, "vehicle_types", tools::WriteResourceStream(vehicles));
  // Starts from the full soldier set and appends to it, so a working ragdoll stands beside the odd
  // resources.
  std::vector<tools::StreamResource> ragdolls = tools::SoldierRagdollResources();
  ragdolls.push_back(tools::RagdollDefinitionResource({"Soldier", 1, 2, 3}));
  // Joins the bodies at indices 3 and 5, so the key list must have at least six entries.
  ragdolls.push_back(tools::RagdollHingeResource(
      {.key = Crc("Knee"), .bodyA = tools::SoldierRagdollBodyKeys()[3], .bodyB = tools::SoldierRagdollBodyKeys()[5]}));
  // Names Nobody as its first body and leaves the second at its default, to try a constraint
  // without a proper pair.
  ragdolls.push_back(tools::RagdollConstraintResource({.key = Crc("Loose"), .bodyA = Crc("Nobody")}));
  fuzzseeds::Write(folder, "ragdolls", tools::WriteResourceStream(ragdolls));
  fuzzseeds::Write(folder, "vehicle_types_undercounted",
                   tools::WriteResourceStream({{Reader::CreateID("VehicleType").GetValue(), 1}}, vehicles));
  // MG42 names a rig, weapon and static objects that other seeds define. This stream does not
  // contain them, so they are just ids here.
  const std::vector<tools::StreamResource> guns = {
      tools::MMGDefinitionResource({Crc("MG42"), Crc("Cover"), 0x31053dc7, Crc("Mounted"), Crc("Crate"), Crc("Shell")},
                                   {tools::IntField(0x1234, 7)}),
      {Crc("Empty"), tools::MMGDefinitionType(), {}},
  };
  fuzzseeds::Write(folder, "mmg_definitions", tools::WriteResourceStream(guns));
  fuzzseeds::Write(folder, "mmg_definitions_undercounted",
                   tools::WriteResourceStream({{tools::MMGDefinitionType(), 1}}, guns));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression runs the registration once, at the first input, and the static keeps it
  // from running again. State that an input changes must therefore be reset by the calls at the
  // end.
  static const bool s_registered = (RegisterHandlers(), true);
  (void)s_registered;
  fuzzseeds::ReadAndTerminateStream(data, size);
  // The volatile result keeps the compiler from dropping the reads. C++ does not fix the order in
  // which the four calls run, so none of them may rely on another having run before it.
  volatile float sink = TouchDefinitions() + TouchObjectDefinitions() + TouchRigs() + TouchRagdolls();
  (void)sink;
  // From here on the definition arrays are emptied, so that the next input does not see this one's
  // data. The handlers stay registered.
  AI::RuntimeRig::RigManager::Shutdown();
  AI::RuntimeRig::MMGManager::Shutdown();
  g_BulletFactory.Shutdown();
  MeshActor::Manager::Shutdown();
  CWeapon::Shutdown();
  PlayerWeaponObject::Shutdown();
  PlayerArms::ShutdownHandler();
  g_inputMgr.Unload();
  AI::Archetype::CArchetypeManager::Shutdown();
  TacticManager::Shutdown();
  VehicleFactory::GetHandler()->Shutdown();
  AnimObjectFactoryPrivate::Shutdown();
  StaticObjectFactory::Shutdown();
  Dornal::Anim::Control::RagdollControlInfo::Shutdown();
  // After the definitions: their meshes and state blocks point into the assets.
  System::AssetTable::Shutdown();
  // The table is set up again at once, because RegisterHandlers will not run for the next input.
  System::AssetTable::InitClass();
  Loading::ResourceManager::DefaultType::Shutdown();
  return 0;
}
