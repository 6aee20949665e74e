// Destructables: placement, volumes and carrier, and what happens when carriers or static
// objects run out.
#include <bit>

#include "../ai_script/fixture.h"
#include "ai_script/bsgo.h"
#include "ai_script/propertyblock.h"
#include "ai_script/proximitytracker.h"
#include "corelib/crc32.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "objects_fixture.h"
#include "volume/volume.h"
#include "writers/propertyblock.h"

namespace objects_test {
namespace {

constexpr int kDef = 0x55;
constexpr uint32_t kScriptKey = 0x58f42855;
constexpr uint32_t kNativeBindingKey = 0x511e901e;

// The level objects' script class: a plain behaviour object.
const BSObjectClassInfo s_crateScript(Qel::CRC32::CalcString("Crate"), nullptr, BSObject::TYPE_PLAIN);

// Two crates whose script field names their own class (a child script): one of a destructable
// binding, one of another binding.
std::vector<uint8_t> CrateLevel() {
  tools::PropertyBlockWriter w;
  w.AddClass({"Crate", "", {{int32_t(kScriptKey), 2, 0}, {int32_t(kNativeBindingKey), 0, 4}}});
  const uint32_t crate = w.String("Crate");
  tools::PropRecordDef bound{"bound", "Crate"};
  bound.words = {crate, 0xa8e29ec6};
  tools::PropRecordDef other{"other", "Crate"};
  other.words = {crate, 0x12345678};
  w.AddRecord(bound);
  w.AddRecord(other);
  return w.Build();
}

// Box volumes that can still be had.
int FreeBoxes() {
  std::vector<CVolBox*> boxes;
  while (CVolBox* box = AllocateBoxVolume()) boxes.push_back(box);
  for (CVolBox* box : boxes) FreeBoxVolume(box);
  return int(boxes.size());
}

class DestructableTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    ASSERT_TRUE(InitObjectCreators(1));
  }
  void TearDown() override {
    for (BSGO_Destructable* carrier : m_made) {
      CStaticObject* object = carrier->GetStaticObject();
      carrier->Destroy();
      StaticObjectFactory::DeallocateStaticObject(object);
    }
    ObjectsTest::TearDown();
  }

  std::vector<BSGO_Destructable*> m_made;
  TriggerObject m_trigger;
};

TEST_F(DestructableTest, ADestructableIsPlacedWithItsBoxAndCarrier) {
  BSGO_Destructable* carrier = static_cast<BSGO_Destructable*>(CreateObject(&m_trigger, 0x9ed0b804, kDef, nullptr));
  ASSERT_NE(carrier, nullptr);
  m_made.push_back(carrier);
  CStaticObject* object = carrier->GetStaticObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetCollisionId(), EClsnId(19));
  EXPECT_TRUE(CScene::IsNodeInScene(*object));
  EXPECT_FLOAT_EQ(carrier->m_fValue, 1.0f);
  const auto* box = static_cast<const CVolBox*>(object->GetLocalBoundingVolume());
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->m_vExtents.x, 1.0f);
  EXPECT_NE(object->GetWorldBoundingVolume(), nullptr);
  // Other class keys make nothing here.
  EXPECT_EQ(CreateObject(&m_trigger, 0x12345678, kDef, nullptr), nullptr);
}

TEST_F(DestructableTest, CarriersAndStaticObjectsRunningOutMakeNothing) {
  // A missing definition gives its carrier back.
  EXPECT_EQ(CreateDestructable(&m_trigger, 0), nullptr);
  for (int i = 0; i < kMaxDestructableCarriers; ++i) {
    BSGO_Destructable* carrier = CreateDestructable(&m_trigger, kDef);
    ASSERT_NE(carrier, nullptr) << i;
    m_made.push_back(carrier);
  }
  const int objects = tools::LiveStaticObjects();
  EXPECT_EQ(CreateDestructable(&m_trigger, kDef), nullptr);
  EXPECT_EQ(tools::LiveStaticObjects(), objects);
}

// CreateSpecialThrownObject asks the static-object factory for a thrown object (kind 2), which
// is set up with collision id 19 at the scene's root; DeleteSpecialThrownObject runs CleanUp
// and hands it back. It also takes the object out of the scene, which the scene would
// otherwise keep after the object is gone.
TEST_F(DestructableTest, ASpecialThrownObjectCreatedAndDeletedLeavesItsPoolAsItWas) {
  const int before = tools::LiveStaticObjects();
  for (TriggerObject* levelObject : {static_cast<TriggerObject*>(nullptr), &m_trigger}) {
    CThrownObject* thrown = CreateSpecialThrownObject(levelObject, kDef);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(tools::LiveStaticObjects(), before + 1);
    EXPECT_EQ(thrown->GetCollisionId(), EClsnId(19));
    EXPECT_TRUE(CScene::IsNodeInScene(*thrown));
    EXPECT_EQ(thrown->GetParent(), CScene::GetRoot());
    // No child script on the level object: no behaviour object.
    EXPECT_EQ(thrown->GetScriptObject(), nullptr);
    DeleteSpecialThrownObject(thrown);
    EXPECT_EQ(tools::LiveStaticObjects(), before);
  }
  // A definition the factory cannot make gives null and takes nothing.
  EXPECT_EQ(CreateSpecialThrownObject(nullptr, 0), nullptr);
  EXPECT_EQ(tools::LiveStaticObjects(), before);
  DeleteSpecialThrownObject(nullptr);
}

// A prop of a level object with a child script gets the script (behaviour object on the level
// object, handed to the prop). DelayDestroyObject sets the behaviour object's 16-bit back
// reference (m_id) to -1 at once; the carrier's Destroy then frees both boxes and, for the
// destructable bindings only, hands the prop back to DeallocateStaticObject. A special thrown
// object of such a level object carries the script until it is deleted.
TEST_F(DestructableTest, AScriptedPropOfADestructableBindingGoesBackToItsFactory) {
  BSObjectClassInfo::RegisterAll(false);
  ArenaBlock block(CrateLevel());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), int(block.size()), nullptr, 0, false));
  BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  const int boxes = FreeBoxes();
  const struct {
    int trigger;
    bool factoryOwned;
  } cases[] = {{0, true}, {1, false}};
  for (const auto& c : cases) {
    TriggerObject* levelObject = GetTrigger(c.trigger);
    ASSERT_NE(levelObject, nullptr);
    ASSERT_STREQ(levelObject->GetChildScript(), "Crate");
    const int objects = tools::LiveStaticObjects();
    BSGO_Destructable* carrier = CreateDestructable(levelObject, kDef);
    ASSERT_NE(carrier, nullptr);
    CStaticObject* prop = carrier->GetStaticObject();
    BSObject* script = carrier->m_pBSObject;
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_pTrigger, levelObject);
    EXPECT_EQ(prop->GetScriptObject(), script);
    EXPECT_EQ(FreeBoxes(), boxes - 2);
    EXPECT_NE(script->m_id, -1);

    DelayDestroyObject(carrier);
    EXPECT_EQ(script->m_id, -1);
    CDestructorQueue::Execute();
    EXPECT_EQ(FreeBoxes(), boxes) << c.trigger;
    EXPECT_EQ(tools::LiveStaticObjects(), objects + (c.factoryOwned ? 0 : 1)) << c.trigger;
    if (!c.factoryOwned) StaticObjectFactory::DeallocateStaticObject(prop);
  }

  const int objects = tools::LiveStaticObjects();
  CThrownObject* thrown = CreateSpecialThrownObject(GetTrigger(0), kDef);
  ASSERT_NE(thrown, nullptr);
  BSObject* script = thrown->GetScriptObject();
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->m_pTrigger, GetTrigger(0));
  ASSERT_NE(script->m_pOwner, nullptr);
  EXPECT_EQ(script->m_pOwner->GetSceneNode(), thrown);
  DeleteSpecialThrownObject(thrown);
  EXPECT_EQ(tools::LiveStaticObjects(), objects);
}

// A sphere trigger of radius 3 at the origin ("sensor", record 0) and a plain level object
// ("crate", record 1) at x; the prop tree splits on x at 0 and both leaves list the sensor.
std::vector<uint8_t> SensorLevel(float crateX) {
  tools::PropertyBlockWriter w;
  w.AddClass({"Sensor", "", {}});
  w.AddClass({"Prop", "", {}});
  tools::PropRecordDef sensor{"sensor", "Sensor"};
  sensor.words = {0, std::bit_cast<uint32_t>(3.0f)};
  tools::PropRecordDef crate{"crate", "Prop"};
  crate.placement[9] = crateX;
  w.AddRecord(sensor);
  w.AddRecord(crate);
  return w.Build();
}

std::vector<uint8_t> SensorTree() {
  auto root = tools::PropTreeItem::Node(0.0f, 0, tools::PropTreeItem::Leaf({0}, {-10, 0, -10, 10, -10, 10}),
                                        tools::PropTreeItem::Leaf({0}, {0, 10, -10, 10, -10, 10}));
  return tools::BuildPropTree(*root);
}

// A prop made inside a proximity trigger is tested before CreateDestructable returns: the
// trigger hears it enter with no script update between (a prop that never moves would
// otherwise stay unknown to the trigger until the next update).
TEST_F(DestructableTest, APropMadeInsideAProximityTriggerIsReportedAtOnce) {
  const struct {
    float x;
    bool inside;
  } cases[] = {{1.0f, true}, {8.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    ArenaBlock properties(SensorLevel(c.x));
    ArenaBlock tree(SensorTree());
    ASSERT_TRUE(LoadPropertyBPD(properties.data(), properties.size(), nullptr, 0, false));
    ASSERT_TRUE(LoadPropBSPTree(tree.data(), tree.size(), false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    TriggerObject* sensor = GetTrigger(0);
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(CreateBSObject("", &sensor->m_pBSObject, nullptr, sensor), 0);
    std::deque<Recorder> recorders;
    std::vector<Heard> heard;
    Listen(sensor->m_pBSObject, recorders, &heard);

    BSGO_Destructable* carrier = CreateDestructable(GetTrigger(1), kDef);
    ASSERT_NE(carrier, nullptr);
    m_made.push_back(carrier);
    CStaticObject* prop = carrier->GetStaticObject();
    if (c.inside) {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].id, 82u);  // a prop enters as "other"
      EXPECT_EQ(heard[0].data, &prop->m_proximityTracker);
    } else {
      EXPECT_TRUE(heard.empty());
    }
    // The next update does not report it a second time.
    BSUtilUpdate(1.0f);
    EXPECT_EQ(heard.size(), c.inside ? 1u : 0u);

    carrier->Destroy();
    StaticObjectFactory::DeallocateStaticObject(prop);
    m_made.clear();
    ResetProximityManagement();
    DestroyBSObject(sensor->m_pBSObject);
    sensor->m_pBSObject = nullptr;
    FreePropertyMemory();
  }
}

}  // namespace
}  // namespace objects_test
