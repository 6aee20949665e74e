// Dump objects: the age order, giving up the oldest when the static objects run out, the pools
// of volumes, and the impact sound of weapon drops.
#include "ai_script/dumpobject.h"

#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "objects_fixture.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "testing/memorystreamfile.h"
#include "testing/staticobjects.h"
#include "tools/testing/records/sound.h"
#include "volume/volume.h"
#include "writers/resourcestream.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace objects_test {
namespace {

constexpr int kDumpDef = 0x1234;
// Definitions whose dump type names give the dump types 1, 2 and 3.
constexpr int kDumpDefs[] = {kDumpDef, 0x1235, 0x1236, 0x1237};
constexpr uint32_t kDumpTypeNames[] = {0, 0x071d3027, 0x780a2792, 0x4fbdd114};

class DumpObjectsTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    ASSERT_TRUE(InitObjectCreators(1));
    LoadDefinitions(256);
  }
  void TearDown() override {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    StaticObjectFactory::Shutdown();
    ObjectsTest::TearDown();
  }

  // Before any object is made: the prop pool holds `props`.
  static void LoadDefinitions(int props) {
    std::vector<tools::StreamResource> defs;
    for (int i = 0; i < 4; ++i) {
      defs.push_back(tools::StaticObjectResource({.name = "Drop", .dumpTypeName = kDumpTypeNames[i]}));
      defs.back().id = uint32_t(kDumpDefs[i]);
    }
    ASSERT_TRUE(tools::LoadStaticObjects(defs, {.props = props}));
  }

  DumpObject* Drop(bool persistent, BSObject* notify = nullptr, EPowerupType type = POWERUP_NONE, int def = kDumpDef) {
    CMatrix m;
    m.BuildTrans(CVector3(0.0f, 0.0f, 0.0f));
    return CreateDumpObject(m, def, persistent, false, notify, 0, type, false, nullptr, false, 0);
  }
  static std::vector<DumpObject*> AgeOrder() {
    std::vector<DumpObject*> order;
    for (DumpObject* d = g_DumpObjectContainer.GetFirstDumpObject(); d; d = d->m_pNext) order.push_back(d);
    return order;
  }
};

TEST_F(DumpObjectsTest, TheOldestRemovableDumpObjectMakesRoom) {
  LoadDefinitions(3);
  BSObject* notify = nullptr;
  ASSERT_EQ(CreateBSObject("", &notify, nullptr, nullptr), 0);
  std::vector<Heard> heard;
  std::deque<Recorder> recorders;
  Listen(notify, recorders, &heard);

  DumpObject* kept = Drop(true);
  DumpObject* oldest = Drop(false, notify);
  DumpObject* newer = Drop(false);
  ASSERT_TRUE(kept && oldest && newer);
  EXPECT_EQ(AgeOrder(), (std::vector<DumpObject*>{kept, oldest, newer}));

  DumpObject* newest = Drop(false);
  ASSERT_NE(newest, nullptr);
  // The persistent one stays; the oldest other one went and its notify object heard of it. Its
  // static object is freed: the newest one may well have been made at the same address, so the
  // old address proves nothing; its slot shows it went.
  EXPECT_EQ(AgeOrder(), (std::vector<DumpObject*>{kept, newer, newest}));
  EXPECT_EQ(oldest->m_pStaticObject, nullptr);
  EXPECT_FALSE(oldest->m_flags & DumpObject::kFlagInUse);
  for (DumpObject* dump : AgeOrder()) EXPECT_EQ(g_DumpObjectContainer.GetDumpObject(dump->m_pStaticObject), dump);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].id, kEventPickupGone);
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 3);
  EXPECT_EQ(tools::LiveStaticObjects(), 3);
}

// DestroyOldestDumpObject, as the static-object factory calls it when its pool is full: the
// oldest dump object that is not persistent goes with its static object; with none, nothing.
TEST_F(DumpObjectsTest, DestroyOldestDumpObjectFreesTheOldestSlot) {
  DestroyOldestDumpObject();
  const int objects = tools::LiveStaticObjects();
  DumpObject* kept = Drop(true);
  DumpObject* oldest = Drop(false);
  DumpObject* newer = Drop(false);
  ASSERT_TRUE(kept && oldest && newer);
  DestroyOldestDumpObject();
  EXPECT_EQ(AgeOrder(), (std::vector<DumpObject*>{kept, newer}));
  EXPECT_EQ(tools::LiveStaticObjects(), objects + 2);
  DestroyOldestDumpObject();
  EXPECT_EQ(AgeOrder(), (std::vector<DumpObject*>{kept}));
  DestroyOldestDumpObject();
  EXPECT_EQ(AgeOrder(), (std::vector<DumpObject*>{kept}));
  EXPECT_EQ(tools::LiveStaticObjects(), objects + 1);
}

TEST_F(DumpObjectsTest, NothingIsDroppedWhenOnlyPersistentOnesCouldMakeRoom) {
  LoadDefinitions(2);
  ASSERT_NE(Drop(true), nullptr);
  ASSERT_NE(Drop(true), nullptr);
  EXPECT_EQ(Drop(false), nullptr);
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 2);
}

// At difficulty 3 no dump object is made of a definition whose dump type is 1 or 2; at any other
// difficulty, or with another dump type, it is.
TEST_F(DumpObjectsTest, TheHardestDifficultyDropsNoDumpTypesOneAndTwo) {
  const int difficulty = g_GameSettings.GetDifficulty();
  const struct {
    int difficulty, dumpType;
    bool made;
  } cases[] = {{3, 0, true}, {3, 1, false}, {3, 2, false}, {3, 3, true}, {2, 1, true}, {2, 2, true}};
  for (const auto& c : cases) {
    g_GameSettings.SetDifficulty(c.difficulty);
    const int objects = tools::LiveStaticObjects();
    DumpObject* dump = Drop(false, nullptr, POWERUP_NONE, kDumpDefs[c.dumpType]);
    EXPECT_EQ(dump != nullptr, c.made) << c.difficulty << " " << c.dumpType;
    EXPECT_EQ(tools::LiveStaticObjects(), objects + (c.made ? 1 : 0));
  }
  g_GameSettings.SetDifficulty(difficulty);
}

TEST_F(DumpObjectsTest, AFullContainerDropsNothing) {
  EXPECT_EQ(g_DumpObjectContainer.GetSize(), CDumpObjectContainer::kDefaultSize);
  for (int i = 0; i < CDumpObjectContainer::kDefaultSize; ++i) ASSERT_NE(Drop(false), nullptr) << i;
  EXPECT_EQ(Drop(false), nullptr);
}

TEST_F(DumpObjectsTest, APickupIsFoundByItsStaticObject) {
  DumpObject* dump = Drop(false, nullptr, POWERUP_WEAPON);
  ASSERT_NE(dump, nullptr);
  EXPECT_EQ(dump->m_pStaticObject->GetCollisionId(), EClsnId(13));
  EXPECT_TRUE(dump->m_pStaticObject->m_flags & CStaticObject::kFlagDumpObject);
  PickupInfo info;
  HitDumpObject(dump->m_pStaticObject, &info);
  EXPECT_EQ(info.m_type, POWERUP_WEAPON);
  CStaticObject stranger;
  info.m_type = 7;
  HitDumpObject(&stranger, &info);
  EXPECT_EQ(info.m_type, 0);
}

TEST_F(DumpObjectsTest, OnlyTheFirstContactBetweenProcessCallbacksPlays) {
  DumpObject* dump = Drop(false, nullptr, POWERUP_WEAPON);
  ASSERT_NE(dump, nullptr);
  CHKDumpObjCListener listener(nullptr, dump);
  hkContactPoint point;
  hkContactPointAddedEvent added;
  added.m_contactPoint = &point;
  added.m_projectedVelocity = -3.0f;
  hkContactProcessEvent process;

  records::sound::LoadAliasNames({"ProjType_Weapon"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Weapon");
  listener.contactPointAddedCallback(added);
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  listener.contactProcessCallback(process);
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(records::sound::StartedSince(mark), 2);
  // Slow landings are silent.
  listener.contactProcessCallback(process);
  added.m_projectedVelocity = -0.5f;
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(records::sound::StartedSince(mark), 2);
}

TEST_F(DumpObjectsTest, OnlyWeaponDropsSoundTheirImpact) {
  DumpObject* dump = Drop(false, nullptr, EPowerupType(2));
  ASSERT_NE(dump, nullptr);
  records::sound::LoadAliasNames({"ProjType_Weapon"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Weapon");
  dump->CollisionListenerCallback(0, 5.0f, CVector3(0, 0, 0));
  EXPECT_EQ(records::sound::StartedSince(mark), 0);
}

TEST_F(DumpObjectsTest, TheVolumePoolRunsOut) {
  std::vector<CVolBox*> boxes;
  // Each dump object above holds two; none is alive here.
  for (int i = 0; i < kMaxCollisionVolumes; ++i) {
    boxes.push_back(AllocateBoxVolume());
    ASSERT_NE(boxes.back(), nullptr) << i;
  }
  EXPECT_EQ(AllocateBoxVolume(), nullptr);
  EXPECT_EQ(AllocateSphereVolume(), nullptr);
  EXPECT_EQ(boxes[0]->m_vExtents.x, 0.5f);
  // With no volume left, no dump object can be placed.
  EXPECT_EQ(Drop(false), nullptr);
  EXPECT_EQ(tools::LiveStaticObjects(), 0);
  FreeBoxVolume(boxes[0]);
  EXPECT_NE(AllocateSphereVolume(), nullptr);
  for (size_t i = 1; i < boxes.size(); ++i) FreeBoxVolume(boxes[i]);
}

// A dump object whose mesh has faded out goes at its next PostUpdate: its record is freed and its
// static object queued for destruction.
TEST_F(DumpObjectsTest, AFadedDumpObjectIsRetiredAtItsPostUpdate) {
  using Velmora::ResourceManager;
  const std::vector<uint8_t> stream = tools::WriteResourceStream(
      {{1, Qel::CRC32::CalcString("LevelSpecificDataType"), {tools::IntField(0x12C8AABD, 4)}}});
  MemoryStreamFile file(stream);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 1000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  ASSERT_FALSE(ResourceManager::HasFailed(*s));
  ResourceManager::Terminate(*s);
  RenderNodeFactory::Init();

  DumpObject* dump = Drop(false);
  ASSERT_NE(dump, nullptr);
  CStaticObject* object = dump->m_pStaticObject;
  ASSERT_NE(object->m_pRenderNode, nullptr);
  object->BeginUpdate(1.0f);
  object->PostUpdate(1.0f);
  EXPECT_TRUE(dump->m_flags & DumpObject::kFlagInUse);

  object->FadeOut(0.5f, 0.0f);
  object->BeginUpdate(60.0f);  // one second
  EXPECT_LE(object->FadeValue(), 0.0f);
  object->PostUpdate(60.0f);
  EXPECT_FALSE(dump->m_flags & DumpObject::kFlagInUse);
  EXPECT_TRUE(CDestructorQueue::IsQueued(object));
  CDestructorQueue::Clear();
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), 0);
  RenderNodeFactory::Shutdown();
}

}  // namespace
}  // namespace objects_test
