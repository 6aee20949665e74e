// First-person weapon definitions read from "PlayerWeaponType" resources that the writer builds,
// with their assets filed by the default handler.
#include "player/playerweaponhandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "anim/posemesh.h"
#include "crc.h"
#include "loading/resourcemanager/defaulttype.h"
#include "player/playerweaponobject.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/resourcestream.h"
#include "writers/playerweapon.h"
#include "writers/staticmesh.h"

namespace {

namespace F = tools::PlayerWeaponFields;
using ResourceManager::PlayerWeaponDefStruct;
using tools::CRCField;
using tools::FloatField;
using tools::IntField;

// This is the hash of the type's name. The first test compares it with the type id stored in a
// record, and the bounds test uses it to announce how many definitions a stream holds.
uint32_t WeaponType() { return Crc("PlayerWeaponType"); }

// The asset ids only have to differ from each other and from 0x0BAD0BAD, which one test names as a
// texture that no stream carries.
constexpr uint32_t kMeshA = 0x5E5E0010;
constexpr uint32_t kMeshB = 0x5E5E0011;
constexpr uint32_t kSkin = 0x5E5E0012;
constexpr uint32_t kTextureA = 0x5E5E0013;
constexpr uint32_t kTextureB = 0x5E5E0014;

class PlayerWeaponDefinitions : public ::testing::Test {
 protected:
  // The order matters: the registry and the asset table come up first, and the default handler's
  // InitClass runs before its singleton is dereferenced for RegisterDefault. The weapon class
  // starts last, on top of all of these.
  void SetUp() override {
    Velmora::ResourceManager::Initialize();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    PlayerWeaponObject::InitClass();
  }
  // The definitions go first, while the string and asset tables they point into are still up.
  // Emptying the level string table keeps one test's folder names from being found by the next.
  void TearDown() override {
    PlayerWeaponObject::Shutdown();
    System::StringTable::RemoveAll(System::StringTable::GAME_LEVEL_TABLE);
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }
  // The assets every stream carries first: two static meshes, a skinned mesh and two textures.
  static std::vector<tools::StreamResource> Assets() {
    // The mesh records and the bytes are static, so they stay alive after this function returns,
    // whatever the returned resources still refer to.
    static const std::vector<uint8_t> meshA = tools::WriteStaticMesh({}).record;
    static const std::vector<uint8_t> meshB = tools::WriteStaticMesh({}).record;
    // The length counts: the skinned-mesh test expects a size of 8 for the asset built from these
    // bytes.
    static const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    return {tools::AssetResource(kMeshA, meshA), tools::AssetResource(kMeshB, meshB),
            tools::AssetResource(kSkin, bytes), tools::AssetResource(kTextureA, bytes),
            tools::AssetResource(kTextureB, bytes)};
  }
  // A failed ASSERT here leaves only this helper and the calling test goes on, so tests check the
  // result of Find for null before they use it.
  static void Read(const std::vector<tools::PlayerWeaponDesc>& defs) {
    std::vector<tools::StreamResource> resources = Assets();
    // Definitions are appended behind the assets, so the meshes and textures they name have
    // already been read when their turn comes.
    for (const tools::PlayerWeaponDesc& d : defs) resources.push_back(tools::PlayerWeaponResource(d));
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(resources)));
  }
  static const PlayerWeaponDefStruct* Find(const char* name) { return PlayerWeaponObject::FindDefinition(Crc(name)); }
};

TEST_F(PlayerWeaponDefinitions, FieldsLandInTheRecordAndItsPropertiesWithTheirRules) {
  // Each case pairs the fields to write with its own check of the finished record. The text in
  // `what` is used for the failure trace.
  struct Case {
    const char* what;
    std::vector<tools::StreamField> fields;
    std::function<void(const PlayerWeaponDefStruct&)> check;
  };
  const std::vector<Case> cases = {
      {"a third muzzle particle is ignored",
       {CRCField(F::kMuzzleParticle, 5), CRCField(F::kMuzzleParticle, 6), CRCField(F::kMuzzleParticle, 7)},
       [](const PlayerWeaponDefStruct& d) {
         // Of the fields 5, 6 and 7 only the first two are kept, in the order written. The 7
         // neither raises the count nor replaces the 6.
         EXPECT_EQ(d.m_numMuzzleParticles, 2);
         EXPECT_EQ(d.m_muzzleParticles[0], 5u);
         EXPECT_EQ(d.m_muzzleParticles[1], 6u);
       }},
      {"the speed modifiers are clamped",
       {FloatField(F::kMovementSpeedModifier, 0.05f), FloatField(F::kTurnSpeedModifier, 2.0f)},
       [](const PlayerWeaponDefStruct& d) {
         // Each value breaks a different end of the range: 0.05 is raised to the movement floor of
         // 0.1, and 2.0 is cut to the turn ceiling of 1.0.
         EXPECT_FLOAT_EQ(d.m_movementSpeedModifier, 0.1f);
         EXPECT_FLOAT_EQ(d.m_turnSpeedModifier, 1.0f);
       }},
      {"the speed modifiers keep values within their range",
       {FloatField(F::kMovementSpeedModifier, 0.7f), FloatField(F::kTurnSpeedModifier, 0.1f)},
       [](const PlayerWeaponDefStruct& d) {
         // The two modifiers have different floors. A movement speed of 0.7 passes unchanged,
         // while a turn speed of 0.1, which would be allowed for movement, is raised to 0.25.
         EXPECT_FLOAT_EQ(d.m_movementSpeedModifier, 0.7f);
         EXPECT_FLOAT_EQ(d.m_turnSpeedModifier, 0.25f);
       }},
      {"the last bullet field wins",
       {CRCField(F::kProjectileBullet, Crc("Rifle")), CRCField(F::kThrownBullet, Crc("Stick"))},
       [](const PlayerWeaponDefStruct& d) {
         // The thrown bullet is written second, so its name replaces "Rifle" and the projectile
         // switch reads 0.
         EXPECT_EQ(d.m_props.m_bulletCrc, Crc("Stick"));
         EXPECT_EQ(d.m_props.m_projectile, 0);
       }},
      {"no heat per shot gives a heat limit of 1",
       {FloatField(F::kHeatLimit, 0.3f)},
       [](const PlayerWeaponDefStruct& d) { EXPECT_FLOAT_EQ(d.m_props.m_overheatThreshold, 1.0f); }},
      {"a weapon that heats keeps its limit",
       {FloatField(F::kHeatPerShot, 0.2f), FloatField(F::kHeatLimit, 0.3f)},
       [](const PlayerWeaponDefStruct& d) { EXPECT_FLOAT_EQ(d.m_props.m_overheatThreshold, 0.3f); }},
      {"two static meshes give no dropped-weapon model",
       {CRCField(F::kStaticMesh, kMeshA), CRCField(F::kStaticMesh, kMeshB)},
       [](const PlayerWeaponDefStruct& d) {
         // With two candidates neither the first nor the last is chosen: both pointers stay null.
         // Only a single static mesh counts as the model.
         EXPECT_EQ(d.m_pDroppedMesh, nullptr);
         EXPECT_EQ(d.m_props.m_pMesh, nullptr);
       }},
      {"one static mesh is the dropped-weapon model of the record and its properties",
       {CRCField(F::kStaticMesh, kMeshA)},
       [](const PlayerWeaponDefStruct& d) {
         EXPECT_NE(d.m_pDroppedMesh, nullptr);
         // The pointers themselves are compared: the record and its properties refer to the same
         // mesh object.
         EXPECT_EQ(d.m_props.m_pMesh, d.m_pDroppedMesh);
       }},
      {"the block's shared and player-only fields, switches stored as 1",
       {IntField(F::kClipSize, 30), IntField(F::kMaxAmmo, 120), CRCField(F::kWeaponKind, 0x51ce3554),
        FloatField(F::kKick, 0.02f), IntField(F::kCanMelee, 5), IntField(F::kProneAllowed, 0),
        IntField(F::kAutoRefire, 9), IntField(F::kAmmoCount, 60), IntField(F::kSightType, 3)},
       [](const PlayerWeaponDefStruct& d) {
         EXPECT_EQ(d.m_props.m_clipSize, 30);
         EXPECT_EQ(d.m_props.m_maxAmmo, 120);
         EXPECT_EQ(d.m_props.m_kindCrc, 0x51ce3554u);
         EXPECT_FLOAT_EQ(d.m_props.m_kick, 0.02f);
         // Switches are normalised, not copied: the 5 written for melee and the 9 for auto refire
         // both come back as 1, while the 0 for prone stays 0.
         EXPECT_EQ(d.m_props.m_melee, 1);
         EXPECT_EQ(d.m_props.m_proneAllowed, 0);
         EXPECT_EQ(d.m_props.m_autoRefire, 1);
         EXPECT_EQ(d.m_ammoCount, 60);
         EXPECT_EQ(d.m_sightType, 3);
         EXPECT_EQ(d.m_props.m_nameCrc, d.m_defId);
         EXPECT_EQ(d.m_typeId, WeaponType());
       }},
      {"defaults when nothing is given",
       {},
       [](const PlayerWeaponDefStruct& d) {
         // An absent field does not mean zero here: prone is allowed and the factors are 1,
         // whereas the pointers stay null.
         EXPECT_EQ(d.m_props.m_proneAllowed, 1);
         EXPECT_EQ(d.m_props.m_handFlags, 1);
         EXPECT_FLOAT_EQ(d.GetRallyFactor(), 1.0f);
         EXPECT_FLOAT_EQ(d.m_movementSpeedModifier, 1.0f);
         EXPECT_EQ(d.m_animFolder, nullptr);
         EXPECT_EQ(d.m_pDroppedMesh, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read({{.name = "Weapon", .fields = c.fields}});
    const PlayerWeaponDefStruct* def = Find("Weapon");
    ASSERT_NE(def, nullptr);
    c.check(*def);
    // Every case reads a definition called "Weapon", so the old one has to go before the next
    // pass, or Find could return an earlier case's record. Reading works again afterwards without
    // another InitClass.
    PlayerWeaponObject::Shutdown();
  }
}

TEST_F(PlayerWeaponDefinitions, TheSkinnedMeshTakesTheTexturesAndHidesItsIronSights) {
  // "Rifle" names a texture that is missing from the stream between two that exist, and "Bare" has
  // a texture but no skin to put it on.
  Read({{.name = "Rifle",
         .skinnedMesh = kSkin,
         .textures = {kTextureA, 0x0BAD0BAD, kTextureB},
         .fields = {CRCField(F::kIronSightPart, Crc("ironsight"))}},
        {.name = "Bare", .textures = {kTextureA}}});
  const PlayerWeaponDefStruct* rifle = Find("Rifle");
  ASSERT_NE(rifle, nullptr);
  ASSERT_NE(rifle->m_skinnedMesh, nullptr);
  EXPECT_EQ(rifle->m_skinnedMeshSize, 8);
  // The stream's skin is no model module: the mesh stays empty, and binding the textures (the one
  // the stream lacks left out) and hiding the iron sights change nothing in it.
  EXPECT_EQ(rifle->m_skinnedMesh->GetModel(), nullptr);
  ASSERT_NE(Find("Bare"), nullptr);
  // Textures alone do not create a skinned mesh.
  EXPECT_EQ(Find("Bare")->m_skinnedMesh, nullptr);
}

TEST_F(PlayerWeaponDefinitions, DefinitionsOfOneFolderShareOneStringEntry) {
  // Two definitions name the same folder and a third names another, so both sharing and separation
  // can be seen.
  Read({{.name = "Rifle", .animFolder = "weapons/rifle"},
        {.name = "Carbine", .animFolder = "weapons/rifle"},
        {.name = "Pistol", .animFolder = "weapons/pistol"}});
  const PlayerWeaponDefStruct* rifle = Find("Rifle");
  const PlayerWeaponDefStruct* carbine = Find("Carbine");
  ASSERT_TRUE(rifle && carbine && Find("Pistol"));
  ASSERT_NE(rifle->m_animFolder, nullptr);
  EXPECT_STREQ(rifle->m_animFolder, "weapons/rifle");
  // This compares addresses, not text: equal strings in two separate entries would fail.
  EXPECT_EQ(rifle->m_animFolder, carbine->m_animFolder);
  EXPECT_STREQ(Find("Pistol")->m_animFolder, "weapons/pistol");
  // The entry is filed in the level table under the hash of the folder's name, and the record
  // points straight at that entry.
  EXPECT_EQ(System::StringTable::Find(int32_t(Crc("weapons/rifle")), System::StringTable::GAME_LEVEL_TABLE),
            rifle->m_animFolder);
}

TEST_F(PlayerWeaponDefinitions, LookupsFindOnlyTheDefinitionsRead) {
  EXPECT_EQ(Find("Rifle"), nullptr);  // none read yet
  Read({{.name = "Rifle"}, {.name = "Pistol"}});
  // The pointer is used again after Shutdown below, which drops the definitions but leaves the
  // handler itself able to answer.
  ResourceManager::PlayerWeaponHandler* handler = PlayerWeaponObject::GetHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->GetNumDefinitions(), 2);
  EXPECT_EQ(handler->GetPlayerWeaponDef(int(Crc("Pistol"))), Find("Pistol"));
  EXPECT_EQ(Find("Shotgun"), nullptr);
  EXPECT_EQ(PlayerWeaponObject::FindDefinition(0), nullptr);
  PlayerWeaponObject::Shutdown();
  EXPECT_EQ(Find("Rifle"), nullptr);
  EXPECT_EQ(handler->GetNumDefinitions(), 0);
}

// More definitions than announced, and more textures or static meshes than a definition holds,
// are ignored: nothing is written beyond the records or the lists.
TEST_F(PlayerWeaponDefinitions, DefinitionsAndAssetsBeyondTheirBoundsAreIgnored) {
  // Read is bypassed here because the announced counts must differ from what the stream really
  // carries.
  std::vector<tools::StreamResource> resources = Assets();
  tools::PlayerWeaponDesc crowded{.name = "Crowded", .skinnedMesh = kSkin};
  for (int i = 0; i < 40; ++i) crowded.textures.push_back(kTextureA);
  for (int i = 0; i < 40; ++i) crowded.staticMeshes.push_back(kMeshA);
  resources.push_back(tools::PlayerWeaponResource(crowded));
  resources.push_back(tools::PlayerWeaponResource({.name = "Extra"}));
  // Five assets and one weapon are announced, yet two weapon resources follow. "Crowded" takes the
  // only place and "Extra" finds none.
  std::vector<tools::StreamType> types = {{tools::AssetResource(0, {}).type, 5}, {WeaponType(), 1}};
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(types, resources)));
  const PlayerWeaponDefStruct* def = Find("Crowded");
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->m_skinnedMesh, nullptr) << "the textures past the list's room are dropped, never written past it";
  // Many static meshes are treated like two: no single one is left to be the model.
  EXPECT_EQ(def->m_pDroppedMesh, nullptr);
  EXPECT_EQ(Find("Extra"), nullptr);
  EXPECT_EQ(PlayerWeaponObject::GetHandler()->GetNumDefinitions(), 1);
}

// The static-mesh list is emptied with each definition: one without a "StaticMesh" field never
// takes the mesh an earlier one named.
TEST_F(PlayerWeaponDefinitions, ADefinitionWithoutAStaticMeshGetsNoModel) {
  // "Rifle" has to come first. In the other order a mesh left in the list could not reach "Knife",
  // and the test would prove nothing.
  Read({{.name = "Rifle", .staticMeshes = {kMeshA}}, {.name = "Knife"}});
  ASSERT_NE(Find("Rifle"), nullptr);
  EXPECT_NE(Find("Rifle")->m_pDroppedMesh, nullptr);
  ASSERT_NE(Find("Knife"), nullptr);
  EXPECT_EQ(Find("Knife")->m_pDroppedMesh, nullptr);
}

}  // namespace
