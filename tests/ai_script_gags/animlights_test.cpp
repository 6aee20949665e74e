// Animated lights from a written level: the placed "AnimLightDef" and "DynamicLightTuning"
// objects file their definitions as the triggers are made, and a gag's actions create a light
// from one and give it up through the destructor queue.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/gagactor.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "display/animlightmanager.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "tests/ai_script/fixture.h"
#include "tests/ai_script_gags/gagfields.h"
#include "writers/propertyblock.h"

namespace {

// Fields of the light actions. kRegId is in both the create and the destroy action; equal strings
// there tie the two together.
constexpr int32_t kLightName = int32_t(0x96184bcb), kAttachPoint = int32_t(0xdc5290af), kRegId = int32_t(0x962c25ef);

uint32_t Crc(const std::string& text) { return Qel::CRC32::CalcString(text.c_str()); }

// A class of the named fields, one word each in the order given, and a record of its values.
struct Fields {
  // The order matters: it fixes the offsets in Class(), and the words of a record must follow it.
  std::vector<std::pair<std::string, uint32_t>> typed;

  // Field i lies at offset 4 * i, so in kAnimLightDef "FadeEnd", the fourth field, is at 12 and
  // "Color4MultB", the sixteenth, at 60.
  tools::PropClassDef Class(const char* name) const {
    tools::PropClassDef c{name, "", {}};
    for (size_t i = 0; i < typed.size(); ++i)
      c.fields.push_back({int32_t(Crc(typed[i].first)), typed[i].second, uint32_t(4 * i)});
    return c;
  }
};

// Only some of the colour fields are present, on purpose: the test checks that those left out read
// as 0.
const Fields kAnimLightDef = {{{"Type", kTypeInt},
                               {"Radius", kTypeFloat},
                               {"FadeStart", kTypeFloat},
                               {"FadeEnd", kTypeFloat},
                               {"InterpolationFunction", kTypeInt},
                               {"FunctionTimeMin", kTypeFloat},
                               {"FunctionTimeMax", kTypeFloat},
                               {"FunctionNoise", kTypeFloat},
                               {"ActiveColorCount", kTypeInt},
                               {"Color0MultR", kTypeInt},
                               {"Color0MultG", kTypeInt},
                               {"Color0MultB", kTypeInt},
                               {"Color0AddR", kTypeInt},
                               {"Color0AddG", kTypeInt},
                               {"Color0AddB", kTypeInt},
                               {"Color4MultB", kTypeInt}}};

// Has no fade, noise or colour count fields, so these values of the resulting definition do not
// come from the record.
const Fields kDynamicLightTuning = {{{"Name", kTypeString},
                                     {"Radius", kTypeFloat},
                                     {"LerpTime", kTypeFloat},
                                     {"Color1_red", kTypeInt},
                                     {"Color1_green", kTypeInt},
                                     {"Color1_blue", kTypeInt},
                                     {"Color2_red", kTypeInt},
                                     {"Color2_green", kTypeInt},
                                     {"Color2_blue", kTypeInt}}};

std::vector<uint8_t> LightsLevel() {
  tools::PropertyBlockWriter w;
  w.AddClass(kAnimLightDef.Class("AnimLightDef"));
  w.AddClass(kDynamicLightTuning.Class("DynamicLightTuning"));
  // The gag name and index take offsets 0 and 4, so the fields of the derived actions start at 8.
  w.AddClass({"ActionBase", "", {{kGagName, kTypeString, 0}, {kGagIndex, kTypeInt, 4}}});
  w.AddClass({"Action_CreateAnimLight",
              "ActionBase",
              {{kLightName, kTypeString, 8}, {kAttachPoint, kTypeInt, 12}, {kRegId, kTypeString, 16}}});
  w.AddClass({"Action_DestroyAnimLight", "ActionBase", {{kRegId, kTypeString, 8}}});

  // Fade start past the fade end, time min past the time max and seven colours: all brought
  // into line. A second "lamp" comes too late to count.
  w.AddRecord({"lamp",
               "AnimLightDef",
               {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
               {2, F(4.0f), F(30.0f), F(20.0f), 1, F(0.5f), F(0.25f), F(10.0f), 7, 1, 2, 3, 4, 5, 6, 9}});
  // The radius of 99 tells the two apart: the first lamp has 4.
  w.AddRecord({"lamp",
               "AnimLightDef",
               {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
               {0, F(99.0f), 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}});
  // The record name and the "Name" string differ, to show which of them the definition is filed
  // under.
  w.AddRecord({"tuning1",
               "DynamicLightTuning",
               {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
               {w.String("muzzle"), F(6.0f), F(0.2f), 100, 50, 25, 10, 20, 30}});

  // The create and destroy records share glow as their registration name; "off" finds the light of
  // "on" through it.
  const uint32_t on = w.String("on"), off = w.String("off"), glow = w.String("glow");
  // The words are gag name, index, light name, attach point and registration name. The light is
  // given as a path, while the definition is filed as plain "lamp", so directory and extension
  // must be dropped to find it.
  w.AddRecord({"a",
               "Action_CreateAnimLight",
               {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
               {on, 0, w.String("fx/lights/lamp.ald"), 0, glow}});
  w.AddRecord({"b", "Action_DestroyAnimLight", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {off, 0, glow}});
  return w.Build();
}

// The least an actor can be. It has no event receiver and ignores delays, so a gag whose action
// waited would never go on; the two light actions do not need it to.
class LightsActor : public IGagActor {
 public:
  void StopGag() override { EndGag(); }
  void GagComplete() override {}
  IEventReceiver* GetEventReceiver() override { return nullptr; }
  void GetPosition(CVector3& out) override { out = CVector3(0.0f, 0.0f, 0.0f); }
  void GetMatrix(CMatrix& out) override { out.GetSlot(0); }
  void NextActionDelayed(float) override {}
};

// Alpha is expected to be exactly 0 in every colour, whether its fields were present or not.
void ExpectColor(const CColor4f& c, float r, float g, float b) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_EQ(c.a, 0.0f);
}

class AnimLightLevel : public ::testing::Test {
 protected:
  // The manager, the creation callbacks and the gag actions must all be set up before
  // LoadPropertyBPD, since loading files the light definitions and the gag actions.
  void SetUp() override {
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    // The level data is shared with other tests, so TearDown puts this back to 0.
    Level::GetLevelData()->m_field116 = 4;
    CAnimLightManager::Init();  // before the level's objects file their definitions
    PropertyCreationCallbackObject::InitClass();
    CScriptedGag::InitGagActions();
    ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
  }
  // The destructor queue is emptied while the manager still exists, as lights waiting in it are
  // still counted there. Property memory is released before m_block is freed.
  void TearDown() override {
    CDestructorQueue::Clear();
    CAnimLightManager::Shutdown();
    CScriptedGag::ShutdownGagActions();
    FreePropertyMemory();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    CScene::Reset();
    Level::GetLevelData()->m_field116 = 0;
  }
  static const CAnimLightManager& Manager() { return CAnimLightManager::GetSingleton(); }
  ArenaBlock m_block{LightsLevel()};
};

TEST_F(AnimLightLevel, PlacedObjectsFileTheirDefinitions) {
  const CAnimLightDef* lamp = Manager().FindAnimLightDef(Crc("lamp"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->m_type, CAnimLightDef::Loop);
  EXPECT_EQ(lamp->m_id, 0u);
  EXPECT_EQ(lamp->m_radius, 4.0f);  // the first "lamp"
  // The record has the fade starting at 30 and ending at 20; the start is pulled down to the end.
  EXPECT_EQ(lamp->m_fadeStart, 20.0f);
  EXPECT_EQ(lamp->m_fadeEnd, 20.0f);
  EXPECT_EQ(lamp->m_function, CAnimLightDef::Step);
  // Written as 0.5 to 0.25; here too the minimum is lowered to the maximum.
  EXPECT_EQ(lamp->m_timeMin, 0.25f);
  EXPECT_EQ(lamp->m_timeMax, 0.25f);
  EXPECT_EQ(lamp->m_noise, 10.0f);
  // Seven is cut to five, which keeps the colour indices within 0 to 4.
  EXPECT_EQ(lamp->m_activeColorCount, 5);
  ExpectColor(lamp->m_multColors[0], 1.0f, 2.0f, 3.0f);
  ExpectColor(lamp->m_addColors[0], 4.0f, 5.0f, 6.0f);
  // Of colour 4 the class has only the blue multiplier, so red and green stay 0.
  ExpectColor(lamp->m_multColors[4], 0.0f, 0.0f, 9.0f);  // absent fields read 0
  ExpectColor(lamp->m_addColors[3], 0.0f, 0.0f, 0.0f);

  // Filed by its "Name" field: a one-shot blend of two keys, fading from 20 to 30.
  const CAnimLightDef* muzzle = Manager().FindAnimLightDef(Crc("muzzle"));
  ASSERT_NE(muzzle, nullptr);
  // The record's own name is not a second key for it.
  EXPECT_EQ(Manager().FindAnimLightDef(Crc("tuning1")), nullptr);
  EXPECT_EQ(muzzle->m_type, CAnimLightDef::Once);
  EXPECT_EQ(muzzle->m_function, CAnimLightDef::Linear);
  EXPECT_EQ(muzzle->m_radius, 6.0f);
  // The tuning class has no fade fields; 20 and 30 are fixed for every definition made this way.
  EXPECT_EQ(muzzle->m_fadeStart, 20.0f);
  EXPECT_EQ(muzzle->m_fadeEnd, 30.0f);
  // LerpTime fills both ends of the range, so the blend has one fixed length.
  EXPECT_EQ(muzzle->m_timeMin, 0.2f);
  EXPECT_EQ(muzzle->m_timeMax, 0.2f);
  EXPECT_EQ(muzzle->m_noise, 0.0f);
  EXPECT_EQ(muzzle->m_activeColorCount, 2);
  // The multiplier is 0.4 of the key's colour, while the added colour is the colour itself: red
  // 100 gives 40, and red 10 of the second key gives 4.
  ExpectColor(muzzle->m_multColors[0], 40.0f, 20.0f, 10.0f);
  ExpectColor(muzzle->m_addColors[0], 100.0f, 50.0f, 25.0f);
  ExpectColor(muzzle->m_multColors[1], 4.0f, 8.0f, 12.0f);
  ExpectColor(muzzle->m_addColors[1], 10.0f, 20.0f, 30.0f);
  // Colours past the active count of 2 stay zero.
  ExpectColor(muzzle->m_addColors[2], 0.0f, 0.0f, 0.0f);
}

TEST_F(AnimLightLevel, AGagCreatesALightAndGivesItUpThroughTheDestructorQueue) {
  LightsActor actor;
  actor.StartGag("on", 0);
  // The light is now held in three places: registered with the actor, counted by the manager and
  // listed in the scene.
  EXPECT_EQ(actor.GetNumRegistered(), 1);
  EXPECT_EQ(Manager().GetNumAnimLights(), 1);
  EXPECT_EQ(CScene::GetNumLights(), 1);

  // Giving the light up takes it out of the actor and the scene at once, but the object itself is
  // only queued. Code that counts the manager's lights sees it until Execute runs.
  actor.StartGag("off", 0);
  EXPECT_EQ(actor.GetNumRegistered(), 0);
  EXPECT_EQ(CScene::GetNumLights(), 0);
  EXPECT_EQ(Manager().GetNumAnimLights(), 1);  // until the queue destroys it
  CDestructorQueue::Execute();
  EXPECT_EQ(Manager().GetNumAnimLights(), 0);
}

}  // namespace
