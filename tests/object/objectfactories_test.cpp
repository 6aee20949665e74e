// The animated-object and static-object factories over definitions read from written resource
// streams: sorting and search, meshes and shape files, the classes the animated-object factory
// makes, and the props, thrown objects and pickup descriptions of the static-object factory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ai_script/objectcreation.h"
#include "anim/posemesh.h"
#include "anim/taskfactory.h"
#include "character/skeleton.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobject.h"
#include "object/animobjectfactory.h"
#include "object/animobjectfactoryprivate.h"
#include "object/animobjhandler.h"
#include "object/pickupinfo.h"
#include "object/soldierobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "prop_fixture.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/resourcestream.h"
#include "testing/staticobjects.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/animstate.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

using tools::AnimObjectDesc;
using tools::StaticObjectDesc;
using tools::StreamResource;
namespace AF = tools::AnimObjectFields;
namespace SF = tools::StaticObjectFields;

// Definitions, helmets, weapons and joint-free words are looked up by the CRC of their name, so
// the tests compute the key from the same spelling they write into the stream instead of keeping
// numbers in step by hand.
uint32_t NameCrc(const char* s) { return Qel::CRC32::CalcString(s); }

// The ids must stay distinct, because a definition's fields name their assets by these values
// alone. The first five are supplied by Assets(); the armed skeleton is written only by the
// AnimFactory fixture, so a plain Definitions test cannot refer to it.
constexpr uint32_t kMeshAsset = 0x5E5E0101;
constexpr uint32_t kOtherMeshAsset = 0x5E5E0102;
constexpr uint32_t kShapeAsset = 0x5E5E0103;
constexpr uint32_t kSkeletonAsset = 0x5E5E0104;
constexpr uint32_t kStaticMeshAsset = 0x5E5E0105;
constexpr uint32_t kArmedSkeletonAsset = 0x5E5E0106;

// Bytes no model loader takes: each becomes an empty mesh that never draws.
std::vector<uint8_t> NotAModule(uint8_t fill) { return std::vector<uint8_t>(48, fill); }

// The default handler files assets; the definitions' handlers are registered as at start-up.
class Definitions : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes googletest skip the test body but still run TearDown. The
  // default handler is registered before a stream is read, since it is the one that files the
  // assets the definitions refer to.
  void SetUp() override {
    mallocinit();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    ASSERT_TRUE(Velmora::ResourceManager::Initialize());
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    IAnimObjectFactory::InitClass();
    StaticObjectFactory::InitClass();
    Dornal::Character::SkeletonData::Reset();
  }
  // The definitions go before the asset table and the default handler, the reverse of the order in
  // SetUp, so whatever they hold from the assets is given up while the table still exists. The
  // multiplayer setting is global and is put back for the next test.
  void TearDown() override {
    AnimObjectFactoryPrivate::Shutdown();
    StaticObjectFactory::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    g_GameSettings.SetMultiplayer(false);
    OSHostUnmapPersistent();
  }

  static AnimObjHandler& Handler() { return *IAnimObjectFactory::GetHandler(); }
  // ASSERT_TRUE returns from this helper alone. After a failed read the calling test runs on with
  // the failure recorded, which is why the tests still check the pointers they get from Find
  // before using them.
  static void Read(const std::vector<StreamResource>& resources) {
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(resources)));
  }
  // Returns exactly five resources, and the number matters:
  // ValuesAreReadAndOverfullTablesIgnoreTheirExtraEntries announces five assets and takes index 5
  // as the first definition. The skeleton is a pelvis with parent -1, the root, and a head whose
  // parent is joint 0, which gives the joint count of 2 expected further down.
  static std::vector<StreamResource> Assets() {
    tools::StaticMeshDesc staticMesh;
    const std::vector<tools::SkeletonJointDesc> joints = {{"JO_pelvis", CMatrix(), -1}, {"JO_head", CMatrix(), 0}};
    return {tools::AssetResource(kMeshAsset, NotAModule(0x5A)), tools::AssetResource(kOtherMeshAsset, NotAModule(0x6B)),
            tools::AssetResource(kShapeAsset, NotAModule(0x7C)),
            tools::AssetResource(kSkeletonAsset, tools::WriteSkeleton(joints)),
            tools::AssetResource(kStaticMeshAsset, tools::WriteStaticMesh(staticMesh).record)};
  }
  // Puts the assets in front of the definitions, so an asset has been read by the time a
  // definition names it.
  template <typename... R>
  static std::vector<StreamResource> WithAssets(R... resources) {
    // The fold over the comma operator appends the arguments from left to right, so the
    // definitions keep the order in which the caller wrote them.
    std::vector<StreamResource> all = Assets();
    (all.push_back(resources), ...);
    return all;
  }
};

// ---- Animated-object definitions ----

TEST_F(Definitions, DescendingNamesAreFoundAfterInitAndHighBitNamesSortFirst) {
  // In descending order as signed values; "Zeta" is above 0x7fffffff, so the smallest.
  ASSERT_GT(NameCrc("Beta"), NameCrc("Alpha"));
  // A value above 0x7fffffff has its top bit set and is negative when taken as a signed 32-bit
  // number. That is why this name is expected at index 0 although its unsigned value is large.
  // Both asserts guard the premise: with other names the stream might already be in order and the
  // test would prove nothing.
  ASSERT_GT(NameCrc("Zeta"), 0x7fffffffu);
  Read({tools::AnimObjectResource({.name = "Beta"}), tools::AnimObjectResource({.name = "Alpha", .light = true}),
        tools::AnimObjectResource({.name = "Zeta"})});
  // Reading alone adds the definitions to the table, in stream order. Init comes next and sorts
  // them, and the searches below are made only after it.
  ASSERT_EQ(Handler().GetNumDefinitions(), 3);
  AnimObjectFactoryPrivate::Init();
  EXPECT_EQ(Handler().GetDefinition(0)->m_nameCrc, NameCrc("Zeta"));
  for (const char* name : {"Alpha", "Beta", "Zeta"}) {
    const CAnimObjDef* def = Handler().Find(NameCrc(name));
    ASSERT_NE(def, nullptr) << name;
    EXPECT_EQ(def->m_nameCrc, NameCrc(name));
  }
  // A name that was never read must end the search with null, not with a neighbouring entry.
  EXPECT_EQ(Handler().Find(NameCrc("Gamma")), nullptr);
}

// Each case is one definition, and the table separates two things that are easy to confuse: how
// many meshes the definition reports and which of its four slots are filled.
TEST_F(Definitions, MeshFieldsCountLevelsAndShapeFilesGiveAtLeastOneMesh) {
  struct Case {
    const char* name;
    std::vector<tools::StreamField> fields;
    // Not the number of filled slots. ThreeLevels fills four slots but counts 3, because the extra
    // mesh is left out, while ShapeFileWithoutMesh counts 1 with all four slots null. Code that
    // walks the meshes up to this count therefore still has to check a slot for null.
    int meshCount;
    bool meshes[4];
  } const cases[] = {
      // "Mesh" then level 0: the second mesh holds slot 0, only the level field counts.
      {"MeshThenLevel0",
       {tools::CRCField(AF::kMesh, kMeshAsset), tools::CRCField(AF::kMeshLOD0, kOtherMeshAsset)},
       1,
       {true, false, false, false}},
      {"ThreeLevels",
       {tools::CRCField(AF::kMeshLOD0, kMeshAsset), tools::CRCField(AF::kMeshLOD1, kMeshAsset),
        tools::CRCField(AF::kMeshLOD2, kOtherMeshAsset), tools::CRCField(AF::kExtraMesh, kMeshAsset)},
       3,
       {true, true, true, true}},
      {"ShapeFileOnly",
       {tools::CRCField(AF::kMesh, kMeshAsset), tools::CRCField(AF::kTexture, kShapeAsset)},
       1,
       {true, false, false, false}},
      {"ShapeFileWithoutMesh", {tools::CRCField(AF::kShapeFile1, kShapeAsset)}, 1, {false, false, false, false}},
      {"NoMesh", {}, 0, {false, false, false, false}},
  };
  // All the cases share one stream, so they also show that the fields of one definition do not
  // spill into the next.
  std::vector<StreamResource> stream = Assets();
  for (const Case& c : cases) stream.push_back(tools::AnimObjectResource({.name = c.name, .fields = c.fields}));
  Read(stream);
  AnimObjectFactoryPrivate::Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked up by name, because Init has sorted the table and a definition's index no longer
    // matches its place in the cases.
    const CAnimObjDef* def = Handler().Find(NameCrc(c.name));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->m_meshCount, c.meshCount);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(def->m_meshes[i] != nullptr, c.meshes[i]) << i;
  }
}

// The definition holds the only reference on its meshes: the one a later field replaces goes at
// once, the others when the level ends.
TEST_F(Definitions, AReplacedMeshAndTheLevelsMeshesAreReleased) {
  Read(WithAssets(tools::AnimObjectResource({.name = "Soldier", .lodMeshes = {kMeshAsset}})));
  AnimObjectFactoryPrivate::Init();
  CAnimObjDef* def = Handler().Find(NameCrc("Soldier"));
  ASSERT_NE(def, nullptr);
  // A weak pointer adds nothing to the use count, so the count of 1 belongs to the definition
  // itself, and the pointer can still be asked after the definitions are gone.
  std::weak_ptr<Dornal::Anim::Pose::Mesh> mesh = def->m_meshes[0];
  EXPECT_EQ(mesh.use_count(), 1);
  // The table is empty after this, so def must not be read again; only the weak pointer and the
  // handler are used below. The fixture's TearDown calls Shutdown once more, so it has to accept
  // being called on an empty table.
  AnimObjectFactoryPrivate::Shutdown();
  EXPECT_TRUE(mesh.expired());
  EXPECT_EQ(Handler().GetNumDefinitions(), 0);
}

TEST_F(Definitions, ValuesAreReadAndOverfullTablesIgnoreTheirExtraEntries) {
  // The fields leave gaps on purpose: dust entries 0 and 2 are written and 1 is not, so a value
  // stored under the wrong index shows up. The field with an unknown id stands before the shape
  // files, so reading has to carry on past it.
  std::vector<tools::StreamField> fields = {
      tools::IntField(AF::kAlwaysVisible, 1), tools::IntField(AF::kRenderNodeFlag, 7),
      tools::CRCField(AF::kBodyDust[0], 11),  tools::CRCField(AF::kBodyDust[2], 13),
      tools::CRCField(AF::kImpact[1], 21),    tools::CRCField(AF::kVoiceType, NameCrc("Gruff")),
      tools::IntField(0x12345678, 5) /* unexpected: printed */};
  // One entry more than the pending table holds. The last one has to be dropped without a write
  // past the end and without spoiling the values checked below; the hidden parts do the same for
  // their own table.
  for (int i = 0; i < AnimObjHandler::kMaxPendingShapeFiles + 1; ++i)
    fields.push_back(tools::CRCField(AF::kTexture, kShapeAsset));
  std::vector<uint32_t> hidden(AnimObjHandler::kMaxPendingHiddenParts + 1, NameCrc("helmetShape"));
  // The stream announces one definition and carries two: the second is not read.
  std::vector<StreamResource> stream = WithAssets(tools::AnimObjectResource({.name = "Soldier",
                                                                             .skeleton = kSkeletonAsset,
                                                                             .lodMeshes = {kMeshAsset},
                                                                             .scale = 1.5f,
                                                                             .helmet = int32_t(NameCrc("Helmet")),
                                                                             .billboard = int32_t(NameCrc("Board")),
                                                                             .hiddenParts = hidden,
                                                                             .fields = fields}),
                                                  tools::AnimObjectResource({.name = "Extra"}));
  // The counts are given by hand here: five resources of the asset type and one of the definition
  // type, though two definitions follow. Index 5 is the first definition only as long as Assets()
  // returns five entries, so a new asset there means changing both numbers.
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({{stream[0].type, 5}, {stream[5].type, 1}}, stream)));
  AnimObjectFactoryPrivate::Init();
  EXPECT_EQ(Handler().GetNumDefinitions(), 1);
  EXPECT_EQ(Handler().Find(NameCrc("Extra")), nullptr);
  const CAnimObjDef* def = Handler().Find(NameCrc("Soldier"));
  ASSERT_NE(def, nullptr);
  EXPECT_FLOAT_EQ(def->m_scale, 1.5f);
  // The member is signed while the hash is unsigned, so it is cast back before comparing; a hash
  // with its top bit set would otherwise compare as a negative number.
  EXPECT_EQ(uint32_t(def->m_helmetCrc), NameCrc("Helmet"));
  EXPECT_EQ(def->m_billboardCrc, NameCrc("Board"));
  EXPECT_EQ(def->m_alwaysVisible, 1);
  // The stream carries 7 and the definition keeps 1: the value is reduced to a yes or no, not
  // stored as read.
  EXPECT_EQ(def->m_renderNodeFlag, 1);
  EXPECT_EQ(def->m_bodyDustParticles[0], 11u);
  // No field was written for this entry, so it keeps zero and the third value stays at index 2
  // instead of moving down.
  EXPECT_EQ(def->m_bodyDustParticles[1], 0u);
  EXPECT_EQ(def->m_bodyDustParticles[2], 13u);
  EXPECT_EQ(def->m_impactWords[1], 21u);
  EXPECT_EQ(def->m_voiceType, NameCrc("Gruff"));
  // One level mesh was written together with more than a table's worth of shape files. The count
  // stays 1, so shape files raise it to at least one but do not add to it.
  EXPECT_EQ(def->m_meshCount, 1);
  ASSERT_NE(def->m_pSkeleton, nullptr);
  EXPECT_EQ(def->m_pSkeleton->GetJointCount(), 2u);
}

// ---- The animated-object factory ----

class AnimFactory : public Definitions {
 protected:
  // Builds on the base fixture, then makes the pools and reads three definitions shared by the
  // tests below. The order runs from level counts to pools to definitions, and Init comes last
  // because it works on the definitions that were read.
  void SetUp() override {
    Definitions::SetUp();
    CScene::Reset();
    Level::InitClass();
    // The counts size the pools, so they are set before the render-node factory and the object
    // creators start. They are small so that a test can exhaust a pool: with a soldier count of 1,
    // the second soldier is already refused.
    Level::GetLevelData()->m_skinnedRenderNodeCount = 4;
    Level::GetLevelData()->m_avatarBodyCount = 2;
    Level::GetLevelData()->m_soldierCount = 1;
    RenderNodeFactory::Init();
    ASSERT_TRUE(InitObjectCreators(0));
    // Unlike the skeleton in Assets(), this one has both hand joints, which the rifle test needs
    // as places to attach the weapon.
    const std::vector<tools::SkeletonJointDesc> armed = {
        {"JO_pelvis", CMatrix(), -1}, {"rt_hand", CMatrix(), 0}, {"lt_hand", CMatrix(), 0}};
    // The definitions differ in ways the tests lean on. Crate has a mesh and a scale but no
    // helmet; Soldier has a helmet but no mesh; Rifleman is the one with hands. Giving Soldier a
    // mesh or Crate a helmet would empty the skin-change test of its meaning.
    Read(WithAssets(tools::AssetResource(kArmedSkeletonAsset, tools::WriteSkeleton(armed)),
                    tools::AnimObjectResource({.name = "Rifleman", .skeleton = kArmedSkeletonAsset}),
                    tools::AnimObjectResource(
                        {.name = "Crate", .skeleton = kSkeletonAsset, .lodMeshes = {kMeshAsset}, .scale = 2.0f}),
                    tools::AnimObjectResource(
                        {.name = "Soldier",
                         .skeleton = kSkeletonAsset,
                         .helmet = int32_t(NameCrc("Helmet")),
                         .fields = {tools::CRCField(AF::kBodyDust[1], 12), tools::CRCField(AF::kImpact[0], 31),
                                    tools::CRCField(AF::kVoiceType, 41)}})));
    AnimObjectFactoryPrivate::Init();
  }
  // The definitions and the scene are emptied before the render-node factory and the level data go
  // away. The base TearDown then shuts the animated-object factory down a second time, which
  // Shutdown has to allow.
  void TearDown() override {
    AnimObjectFactoryPrivate::Shutdown();
    CScene::Reset();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    Definitions::TearDown();
  }
  IAnimObjectFactory& Factory() { return *IAnimObjectFactory::GetSingleton(); }
};

TEST_F(AnimFactory, AnAnimatedObjectComesFromTheBodyPoolSetUpFromItsDefinition) {
  CAnimObject* object = Factory().AllocateObject(NameCrc("Crate"), IAnimObjectFactory::OBJECT_CLASS_ANIM, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(AnimObjectFactoryPrivate::m_avatarBodyFactory.Holds(object));
  EXPECT_EQ(object->GetSkeleton()->GetNumJoints(), 2);
  EXPECT_FLOAT_EQ(object->GetScale(), 2.0f);
  // A plain animated object gets no collision id, unlike a soldier, which is set up with id 0.
  EXPECT_EQ(object->GetCollisionId(), CAnimObject::kNoCollisionId);
  ASSERT_NE(object->GetSkinnedRenderNode(), nullptr);
  // The asset's bytes are no real model, yet the slot is not null: an empty mesh is still a mesh
  // object. The check shows that the definition's mesh reached the render node, not that anything
  // can be drawn.
  EXPECT_NE(object->GetSkinnedRenderNode()->GetLODMesh(CSkinnedRenderNode::SKIN_LOD_0), nullptr);
  Factory().ReleaseObject(object);
  EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(), 0);
}

// An object that finds the skinned render-node pool empty is refused: the factory takes it back
// into its pool, answers null, and nothing joins the scene. Destroy gives a made object back.
TEST_F(AnimFactory, AnObjectWithoutARenderNodeIsGivenBackAndDestroyReturnsOneToItsPool) {
  // Empties the pool by allocating until it answers null, so the test does not depend on the size
  // set in the fixture. The nodes are kept because they have to be handed back by the end.
  std::vector<CRenderNode*> taken;
  while (CRenderNode* node = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kSkinnedRenderNode))
    taken.push_back(node);
  // Guards the call to back() below, which is undefined on an empty vector.
  ASSERT_FALSE(taken.empty());
  const int nodesInScene = CScene::GetNumRenderNodes();
  EXPECT_EQ(Factory().AllocateObject(NameCrc("Crate"), IAnimObjectFactory::OBJECT_CLASS_ANIM, nullptr), nullptr);
  EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(), 0);
  EXPECT_EQ(Factory().AllocateObject(NameCrc("Soldier"), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, nullptr), nullptr);
  EXPECT_EQ(AnimObjectFactoryPrivate::m_soldierFactory.GetNumUsed(), 0);
  EXPECT_EQ(CScene::GetNumRenderNodes(), nodesInScene);
  // The refused objects neither took a node nor gave back one they did not own: the number in use
  // is still what the loop above took.
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), int(taken.size()));

  // One free node is enough for one object. If the loop took 4, 3 stay in taken, the crate uses
  // the fourth, and after Destroy the number in use is 3 again, equal to taken.size().
  RenderNodeFactory::DeallocateRenderNode(taken.back());
  taken.pop_back();
  CAnimObject* object = Factory().AllocateObject(NameCrc("Crate"), IAnimObjectFactory::OBJECT_CLASS_ANIM, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(), 1);
  // Destroy hands back the body and its render node together, as the two counts below show. The
  // pointer is not used after this call.
  object->Destroy();
  EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(), 0);
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), int(taken.size()));
  for (CRenderNode* node : taken) RenderNodeFactory::DeallocateRenderNode(node);
}

TEST_F(AnimFactory, UnknownDefinitionsAndClassesWithoutObjectsGiveNull) {
  EXPECT_EQ(Factory().AllocateObject(NameCrc("Nothing"), IAnimObjectFactory::OBJECT_CLASS_ANIM, nullptr), nullptr);
  // The definition exists here, so the null answer comes from the class: two named classes this
  // factory makes no objects for, and one value given by a cast to stand for an unexpected class.
  for (auto cls : {IAnimObjectFactory::OBJECT_CLASS_PLAYER, IAnimObjectFactory::OBJECT_CLASS_BOT,
                   IAnimObjectFactory::EObjectClass(7)}) {
    SCOPED_TRACE(int(cls));
    EXPECT_EQ(Factory().AllocateObject(NameCrc("Crate"), cls, nullptr), nullptr);
  }
  // A refusal must not leave a body taken from the pool, or repeated bad requests would use it up.
  EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(), 0);
  EXPECT_EQ(Factory().AllocateObject(NameCrc("Nothing"), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, nullptr), nullptr);
}

// A third-person body comes from the bodies' pool with its definition's helmet; a new skin brings
// another definition's meshes and keeps the helmet when that definition names none.
TEST_F(AnimFactory, AnAvatarBodyComesFromTheBodyPoolWithItsHelmet) {
  CAnimObject* object =
      Factory().AllocateObject(NameCrc("Soldier"), IAnimObjectFactory::OBJECT_CLASS_ANIM_3RD_PERSON, nullptr);
  ASSERT_NE(object, nullptr);
  CAvatarBody* body = object->AsAvatarBody();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(AnimObjectFactoryPrivate::m_avatarBodyFactory.Holds(object));
  EXPECT_EQ(body->GetHelmetPropId(), NameCrc("Helmet"));
  EXPECT_EQ(body->m_dead, 1) << "dead until its first respawn";
  // Soldier names no mesh, so the slot starts out null. That makes the non-null slot after the
  // skin change proof that the mesh came from Crate.
  EXPECT_EQ(body->GetSkinnedRenderNode()->GetLODMesh(CSkinnedRenderNode::SKIN_LOD_0), nullptr);
  Factory().ChangeAvatarSkin(body, NameCrc("Crate"));
  EXPECT_NE(body->GetSkinnedRenderNode()->GetLODMesh(CSkinnedRenderNode::SKIN_LOD_0), nullptr);
  EXPECT_EQ(body->GetHelmetPropId(), NameCrc("Helmet"));
  Factory().ReleaseObject(object);
  EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(), 0);
  // The bodies' partitions are shared by the class and were made over this test's skeleton:
  // later tests find them waiting for their owners again.
  CAvatarBody::m_partitionUpper = Dornal::Character::Skeleton::Partition();
  CAvatarBody::m_partitionLower = Dornal::Character::Skeleton::Partition();
}

TEST_F(AnimFactory, ASoldierTakesItsDefinitionsWordsAndAFullPoolGivesNone) {
  // The factory answers with the base type or null, so the cast is guarded; the single assert
  // below then covers both a refused allocation and an object of the wrong class.
  CAnimObject* body = Factory().AllocateObject(NameCrc("Soldier"), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, nullptr);
  CSoldierObject* soldier = body ? body->AsSoldierObject() : nullptr;
  ASSERT_NE(soldier, nullptr);
  EXPECT_TRUE(AnimObjectFactoryPrivate::m_soldierFactory.Holds(soldier));
  EXPECT_EQ(soldier->m_definitionCrc, NameCrc("Soldier"));
  EXPECT_EQ(uint32_t(soldier->m_helmetCrc), NameCrc("Helmet"));
  EXPECT_EQ(soldier->m_bodyDustParticles[1], 12u);
  EXPECT_EQ(soldier->m_impactWords[0], 31u);
  EXPECT_EQ(soldier->m_voiceType, 41u);
  Dornal::Character::Skeleton* skeleton = soldier->GetAnimationController().GetSkeleton();
  EXPECT_EQ(skeleton->GetNumJoints(), 2);
  // The scale is the one the soldiers' controller gives for all soldiers, in contrast to the
  // crate, whose skeleton object takes the scale of its definition.
  EXPECT_FLOAT_EQ(skeleton->GetScale(), SoldierAnimationController::GetSoldierSkeletonScale());
  // Set up as an animated object: its body draws, its proxy stands with the id of no team, and the
  // render node's flag is the negation of the definition's.
  ASSERT_NE(soldier->GetSkinnedRenderNode(), nullptr);
  EXPECT_EQ(soldier->GetSkinnedRenderNode()->GetFlag(), 1);
  ASSERT_NE(soldier->GetProxy(), nullptr);
  EXPECT_EQ(soldier->GetCollisionId(), EClsnId(0));
  // The choreographer and the controller work on the same skeleton object, so a pose made by one
  // is seen by the other.
  EXPECT_EQ(soldier->GetChoreographer()->GetSkeleton(), skeleton);

  EXPECT_EQ(Factory().AllocateObject(NameCrc("Soldier"), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, nullptr), nullptr)
      << "the pool holds one soldier";
  Factory().ReleaseObject(soldier);
  EXPECT_EQ(AnimObjectFactoryPrivate::m_soldierFactory.GetNumUsed(), 0);
}

// A soldier made from the stream stands in the scene, plays a sub-state of a written state file
// through its controller and holds the rifle the weapon pool makes from its written definition.
TEST_F(AnimFactory, ASoldierFromTheStreamStandsInTheSceneAnimatesAndHoldsItsRifle) {
  // The two values together are the key of the sub-state. RegisterFactory, AddTask and the checks
  // on the playing context must use the same pair; the numbers themselves carry no meaning for the
  // test.
  constexpr unsigned kStandState = 0x5a, kStandSubstate = 0x7b;
  const std::vector<uint8_t> stateBlock = tools::WriteAnimationState({{{"stand", tools::StateMessage()}}, {}, {}});
  Dornal::Character::StateHandle state =
      Dornal::Character::State::Load(stateBlock.data(), int32_t(stateBlock.size()), "rifleman");
  ASSERT_TRUE(state);
  // The written state has a single sub-state, "stand", so index 0 is the one registered. It must
  // be registered before AddTask asks for it by its key.
  Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(kStandState, kStandSubstate, state->GetSubstate(0));
  CWeapon::InitClass();
  // The mesh field names the static mesh that the fixture has already read along with the other
  // assets, so this second stream needs to carry only the weapon definition.
  const tools::StreamResource rifle{NameCrc("Rifle"), Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
                                    {tools::CRCField(Velmora::ResourceManager::CreateID("Mesh").GetValue(),
                                                     kStaticMeshAsset),
                                     tools::IntField(ResourceManager::EnemyWeaponHandler::kFieldClipSize, 30)}};
  Read({rifle});
  // Runs after the definition is read and before a weapon is asked for, so the pool is made with
  // the rifle already known.
  CWeaponFactory::Init();

  CAnimObject* body = Factory().AllocateObject(NameCrc("Rifleman"), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, nullptr);
  CSoldierObject* soldier = body ? body->AsSoldierObject() : nullptr;
  ASSERT_NE(soldier, nullptr);
  CScene::Add(*soldier);
  EXPECT_TRUE(CScene::IsNodeInScene(*soldier));

  // Adding the task is not enough for the check below: the animation is advanced once before the
  // choreographer is asked what it is playing.
  soldier->GetAnimationController().AddTask(kStandState, kStandSubstate, nullptr, 0.0f);
  soldier->UpdateAnimation(1.0f);
  const Dornal::Anim::Pose::Choreographer::Context* playing = soldier->GetChoreographer()->FindContext(nullptr);
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(playing->m_state, kStandState);
  EXPECT_EQ(playing->m_substate, kStandSubstate);

  // The slot names its weapon by the definition's CRC, passed as a signed int. This yields the
  // weapon; SetupNpcWeapons is what puts it in a hand.
  CWeapon* held = soldier->SetWeaponSlot(0, int(NameCrc("Rifle")));
  ASSERT_NE(held, nullptr);
  soldier->SetupNpcWeapons();
  // Either hand is accepted, so the test does not tie itself to the side on which a weapon is
  // carried. What counts is that the attached object is the very weapon from the slot.
  const CStaticObject* inHand = soldier->GetAttachedObjectAt("rt_hand");
  if (!inHand) inHand = soldier->GetAttachedObjectAt("lt_hand");
  EXPECT_EQ(inHand, held);
  EXPECT_TRUE(held->IsDrawEnabled());

  // Taken apart from user to used: the soldier leaves the scene and returns to its pool, the
  // destructor queue is emptied while the weapon pool still stands, and the state handle is
  // dropped only after the task factory that held its sub-state is shut down.
  CScene::Remove(*soldier);
  Factory().ReleaseObject(soldier);
  CDestructorQueue::Clear();
  CWeaponFactory::Shutdown();
  CWeapon::Shutdown();
  Dornal::Anim::Pose::TaskFactory::Shutdown();
  state = nullptr;
  Dornal::Character::State::UnloadAll();
}

// ---- The static-object factory ----

class StaticFactory : public prop_test::PropTest {
 protected:
  void SetUp() override {
    PropTest::SetUp();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
  }
  // The static definitions are released before the asset table that holds their meshes, and the
  // base fixture goes last because it was set up first.
  void TearDown() override {
    StaticObjectFactory::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    PropTest::TearDown();
  }
  // Takes the definitions by value so that the mesh asset can be put in front of them. The
  // multiplayer test calls this twice without a TearDown between, so a second load has to replace
  // the first.
  static void Load(std::vector<StreamResource> defs, tools::StaticObjectPools pools = {}) {
    tools::StaticMeshDesc mesh;
    defs.insert(defs.begin(), tools::AssetResource(kStaticMeshAsset, tools::WriteStaticMesh(mesh).record));
    ASSERT_TRUE(tools::LoadStaticObjects(defs, pools));
  }
  // A flags value of -1 leaves the choice to the definition; another value takes the place of the
  // definition's flags. The result is null when the name is unknown or no object can be had, so
  // callers check it.
  static CStaticObject* Create(const char* name, int flags) {
    return StaticObjectFactory::AllocateStaticObject(int(NameCrc(name)), 8, -1, nullptr, nullptr, flags);
  }
};

TEST_F(StaticFactory, TheFlagsArgumentOrTheDefinitionsChooseAThrownObject) {
  Load({tools::StaticObjectResource({.name = "Crate", .meshes = {kStaticMeshAsset}, .flags = 0}),
        tools::StaticObjectResource({.name = "Shell", .meshes = {kStaticMeshAsset}, .flags = 4})});
  // The value 4 asks for a thrown object. Shell has 4 in its definition, yet an argument of 0
  // makes it a plain prop, so the argument replaces the definition's flags and is not combined
  // with them. Crate with 5 is thrown as well, so the bit is tested and not the whole value.
  const struct {
    const char* name;
    int flags;
    bool thrown;
  } cases[] = {
      {"Crate", -1, false}, {"Shell", -1, true}, {"Crate", 4, true}, {"Shell", 0, false}, {"Crate", 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    CStaticObject* object = Create(c.name, c.flags);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->AsThrownObject() != nullptr, c.thrown);
    EXPECT_NE(object->GetMesh(), nullptr);
    StaticObjectFactory::DeallocateStaticObject(object);
  }
  EXPECT_EQ(Create("Nothing", -1), nullptr);
  // Objects of both kinds went back through the same call in the loop, and the unknown name took
  // nothing.
  EXPECT_EQ(tools::LiveStaticObjects(), 0);
}

TEST_F(StaticFactory, MeshKindTwoGivesNoMeshAndANinthMeshFieldIsIgnored) {
  // Ghost is given a mesh field all the same, so its missing mesh is due to the kind. Heap has
  // nine mesh fields, one more than are kept.
  Load({tools::StaticObjectResource({.name = "Ghost", .meshes = {kStaticMeshAsset}, .meshKind = 2}),
        tools::StaticObjectResource({.name = "Heap", .meshes = std::vector<uint32_t>(9, kStaticMeshAsset)})});
  const StaticObjectFactory::StaticObjectDef* ghost = StaticObjectFactory::FindStaticObjectDef(int(NameCrc("Ghost")));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->m_mesh.ptr(), nullptr);
  CStaticObject* prop = Create("Ghost", -1);
  // A definition without a mesh still gives an object, so users of a static object have to expect
  // GetMesh() to be null.
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->GetMesh(), nullptr);
  StaticObjectFactory::DeallocateStaticObject(prop);

  const StaticObjectFactory::StaticObjectDef* heap = StaticObjectFactory::FindStaticObjectDef(int(NameCrc("Heap")));
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->m_meshKind, 1);
  EXPECT_NE(heap->m_mesh.ptr(), nullptr);
  // Every kept entry must be filled, which shows that the surplus field was dropped instead of
  // upsetting the ones before it.
  for (void* asset : heap->m_meshAssets) EXPECT_NE(asset, nullptr);
}

TEST_F(StaticFactory, TheMultiplayerPickupWordWinsOnlyInMultiplayer) {
  for (bool multiplayer : {false, true}) {
    SCOPED_TRACE(multiplayer);
    // Set before loading, so the same setting is in force both when the fields are read and when
    // the pickup is filled in.
    g_GameSettings.SetMultiplayer(multiplayer);
    // Most values repeat the number in their field's name, so a word that lands in the wrong place
    // is easy to recognise. The fields are reordered on the way: 19 and 20 go to words 0 and 1, 16
    // and 17 to words 3 and 4.
    Load({tools::StaticObjectResource(
        {.name = "Ammo",
         .dumpTypeName = NameCrc("Ammo"),
         .fields = {tools::IntField(SF::kPickupWord18, 30), tools::IntField(SF::kPickupWord18Multiplayer, 90),
                    tools::IntField(SF::kPickupType, 7), tools::IntField(SF::kPickupWord16, 16),
                    tools::IntField(SF::kPickupWord17, 17), tools::IntField(SF::kPickupWord19, 19),
                    tools::IntField(SF::kPickupWord20, 20), tools::IntField(SF::kPickupWord21, 5)}})});
    PickupInfo pickup;
    CStaticObject* object = StaticObjectFactory::AllocateStaticObject(int(NameCrc("Ammo")), 0, 0, &pickup, nullptr, -1);
    ASSERT_NE(object, nullptr);
    // Both fields are in the stream in both rounds, the multiplayer one last. Outside multiplayer
    // the later 90 must not overwrite the 30.
    EXPECT_EQ(pickup.m_value, multiplayer ? 90 : 30);
    EXPECT_EQ(pickup.m_weapon, 7u);
    EXPECT_EQ(pickup.m_words[0], 19);
    EXPECT_EQ(pickup.m_words[1], 20);
    // The field holds 5 and the pickup gets 1, so this word is kept as a yes or no.
    EXPECT_EQ(pickup.m_words[2], 1);
    EXPECT_EQ(pickup.m_words[3], 16);
    EXPECT_EQ(pickup.m_words[4], 17);
    EXPECT_EQ(pickup.m_type, 3) << "the dump type of \"Ammo\"";
    // Two different numbers are called a type. This one is the pickup-type field, 7, which also
    // fills m_weapon; the dump type, 3, is worked out from the dump type name and fills m_type.
    EXPECT_EQ(StaticObjectFactory::GetPickupTypeFromDef(int(NameCrc("Ammo"))), 7);
    EXPECT_EQ(StaticObjectFactory::GetDumpTypeFromStaticObjectDef(int(NameCrc("Ammo"))), 3);
    StaticObjectFactory::DeallocateStaticObject(object);
  }
  EXPECT_EQ(StaticObjectFactory::GetPickupTypeFromDef(int(NameCrc("Nothing"))), 0);
}

TEST_F(StaticFactory, DumpTypeNamesMapToTheirTypes) {
  const struct {
    uint32_t name;
    int type;
  } cases[] = {{0x071d3027, 1},  {NameCrc("Ammo"), 3},     {NameCrc("Weapon"), 4},  {NameCrc("Document"), 5},
               {0xa0d5bb89, 13}, {NameCrc("Grenade"), 11}, {NameCrc("Revive"), 12}, {NameCrc("Crate"), 0}};
  // The last row is a name with no dump type of its own and gives 0, the same answer an unknown
  // definition gets from GetPickupTypeFromDef.
  for (const auto& c : cases) EXPECT_EQ(StaticObjectFactory::DeterminePickupType(c.name), c.type) << c.name;
}

TEST_F(StaticFactory, AHelmetMadeFromItsDefinitionExpiresAfterItsLifetime) {
  // The flag value 4 makes it a thrown object, and the thrown-type field then decides which kind,
  // checked below as the helmet type.
  Load({tools::StaticObjectResource({.name = "Helmet",
                                     .meshes = {kStaticMeshAsset},
                                     .flags = 4,
                                     .lifetime = 3,
                                     .mass = 2.0f,
                                     .pushFactor = 0.5f,
                                     .fields = {tools::IntField(SF::kThrownType, int32_t(0x7d06eb90))}})});
  CStaticObject* object = Create("Helmet", -1);
  CThrownObject* helmet = object ? object->AsThrownObject() : nullptr;
  ASSERT_NE(helmet, nullptr);
  EXPECT_TRUE(StaticObjectFactory::m_ThrownObjectFactory.Holds(helmet));
  EXPECT_EQ(helmet->m_type, CThrownObject::TYPE_HELMET);
  EXPECT_FLOAT_EQ(helmet->m_bulletPushFactor, 0.5f);
  // The mass is checked only after Init, while the type and the push factor are already in place
  // when the factory returns the object.
  helmet->Init();
  EXPECT_FLOAT_EQ(helmet->m_mass, 2.0f);
  CScene::Add(*helmet);
  helmet->SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
  // Each pass checks first and then advances by 1, so the helmet is seen alive at ages 0, 1 and 2.
  // The third pass brings it to its lifetime of 3, and only then may it be in the queue.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(CDestructorQueue::IsQueued(helmet)) << frame;
    helmet->BeginUpdate(1.0f);
    helmet->PostUpdate(1.0f);
  }
  EXPECT_TRUE(CDestructorQueue::IsQueued(helmet));
  // Emptying the queue is what destroys the helmet and returns it to its pool, so the pointer is
  // dead from here on and the live count falls to zero.
  CDestructorQueue::Clear();
  EXPECT_EQ(tools::LiveStaticObjects(), 0);
}

TEST_F(StaticFactory, RecycledThrownObjectsComeFromTheirPoolAndAFullPropPoolStaysFull) {
  // Casing has both the thrown flag and the recycled field, which together lead to the third pool.
  // With room for a single prop, the first crate fills the prop pool and the next request has
  // nowhere to go.
  Load({tools::StaticObjectResource({.name = "Casing", .flags = 4, .fields = {tools::IntField(SF::kRecycled, 1)}}),
        tools::StaticObjectResource({.name = "Crate"})},
       {.props = 1, .thrown = 1, .recycled = 4});
  CStaticObject* casing = Create("Casing", -1);
  ASSERT_NE(casing, nullptr);
  EXPECT_TRUE(StaticObjectFactory::m_RecycledThrownObjectFactory.Holds(casing));
  EXPECT_NE(casing->AsThrownObject()->m_thrownFlags & CThrownObject::kFlagRecycled, 0u);
  CStaticObject* crate = Create("Crate", -1);
  ASSERT_NE(crate, nullptr);
  // No dump object to give up: the second prop is refused.
  EXPECT_EQ(Create("Crate", -1), nullptr);
  StaticObjectFactory::DeallocateStaticObject(crate);
  StaticObjectFactory::DeallocateStaticObject(casing);
}

}  // namespace
