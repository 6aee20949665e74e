// The HUD swap, the slow-motion object and the command icon: what each does on activation and
// deactivation, and how a slow-motion moment ends.
#include <gtest/gtest.h>

#include <memory>

#include "corelib/crc32.h"
#include "game_logic/slowqrv.h"
#include "gamescripts/commandicon_local.h"
#include "gamescripts/hudswap_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/slowqrv_local.h"
#include "gfx/motionblur.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudobject.h"

namespace gamescripts_test {
namespace presentation {
namespace {

using namespace ScriptEvent;

// Update and Draw do nothing, so a box is only a visibility flag that the swap can change.
class PresHudBox : public HudObject {
 public:
  using HudObject::HudObject;
  void Update(float, IAvatarContext*) override {}
  void Draw() override {}
};

// The HUD identifies an element by the CRC of its name. The level record below holds the same
// names as strings, so both sides arrive at the same id.
int PresElementId(const char* name) { return int(Qel::CRC32::CalcString(name)); }

// Covers the whole cycle: the first activation swaps, a second one does nothing, deactivation
// leaves the elements as they are, and the next activation swaps again.
TEST(HudSwapTest, SwapsOnceUntilDeactivatedAndNeverSwapsBack) {
  GameScripts_ReferenceClasses();
  CHeadsUpDisplay hud;
  auto* map = new PresHudBox(PresElementId("Map"));
  auto* compass = new PresHudBox(PresElementId("Compass"));
  hud.AddHudObject(map, HudManager::HUD_MODE_NORMAL);
  hud.AddHudObject(compass, HudManager::HUD_MODE_NORMAL);
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  // Restores the opposite of what the swap produces. Without this between events, a second swap
  // would look the same as no swap.
  const auto reset = [&] {
    map->SetVisibility(false);
    compass->SetVisibility(true);
  };
  reset();

  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("ShowMap", "HudSwap")
                       .String(HudSwap::kShowKey, "Map")
                       .String(HudSwap::kHideKey, "Compass"));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  ASSERT_NE(level.Behaviour(0), nullptr);

  level.Trigger(0, kActivate);
  EXPECT_TRUE(map->IsVisible());
  EXPECT_FALSE(compass->IsVisible());
  reset();
  level.Trigger(0, kActivate);
  EXPECT_FALSE(map->IsVisible()) << "already active";
  level.Trigger(0, kDeactivate);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "InActive");
  EXPECT_FALSE(map->IsVisible()) << "no swap back";
  EXPECT_TRUE(compass->IsVisible());
  level.Trigger(0, kActivate);
  EXPECT_TRUE(map->IsVisible());
  EXPECT_FALSE(compass->IsVisible());
  // The HUD is a local object, so the global pointer must be cleared before it goes out of scope.
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
}

// The slow-motion moment and the frame blur are global state, so both are stopped before and after
// each test.
class SlowQrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameScripts_ReferenceClasses();
    SlowQRV_Stop();
    MotionBlur::StopFrameBlur();
  }
  void TearDown() override {
    SlowQRV_Stop();
    MotionBlur::StopFrameBlur();
  }
  // Times are in seconds and the time scale is a percentage: 1 in, 2 held and 1 out make a moment
  // of 4 seconds, and 25 becomes a scalar of 0.25.
  static tools::PropFieldRecord Record(const char* name, bool blur) {
    return tools::PropFieldRecord(name, "SlowQrv")
        .Float(SlowQrv::kRampInKey, 1.0f)
        .Float(SlowQrv::kDurationKey, 2.0f)
        .Float(SlowQrv::kRampOutKey, 1.0f)
        .Float(SlowQrv::kTimeScaleKey, 25.0f)
        .Bool(SlowQrv::kUseMotionBlurKey, blur)
        .Float(SlowQrv::kIntensityKey, 50.0f);
  }
};

// Only one object can own the moment. When the second starts, the first is told to stop and goes
// Inactive, but its stop must not clear the timer that now belongs to the second.
TEST_F(SlowQrvTest, ASecondObjectEndsTheFirstOnesMomentAndKeepsItsOwn) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(Record("First", false));
  w.AddFieldRecord(Record("Second", false));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  IEventReceiver* first = level.Behaviour(0);
  IEventReceiver* second = level.Behaviour(1);
  ASSERT_TRUE(first && second);

  level.Trigger(0, kActivate);
  EXPECT_STREQ(first->GetStateName(), "Active");
  EXPECT_EQ(g_pSlowQrvBSObject, level.Object(0));
  EXPECT_FLOAT_EQ(g_slowQrvRampIn, ESM::Timer::kFramesPerSecond);
  EXPECT_FLOAT_EQ(g_slowQrvHold, 2.0f * ESM::Timer::kFramesPerSecond);
  EXPECT_FLOAT_EQ(g_slowQrvScalar, 0.25f);

  level.Trigger(1, kActivate);
  EXPECT_STREQ(first->GetStateName(), "Inactive") << "told with event 3";
  EXPECT_STREQ(second->GetStateName(), "Active");
  EXPECT_EQ(g_pSlowQrvBSObject, level.Object(1));
  EXPECT_FLOAT_EQ(g_slowQrvTimer, 4.0f * ESM::Timer::kFramesPerSecond) << "the first one's stop spared it";

  // The moment runs out by itself: the owner hears 3 and may start again.
  for (int frame = 0; frame < 300 && g_pSlowQrvBSObject; ++frame) {
    // Four seconds are about 240 frames, so the limit of 300 leaves room while still ending the
    // loop if the owner is never released. The step is set anew on each pass, so a change made by
    // SlowQRV_Update could not carry over.
    float dt = 1.0f;
    SlowQRV_Update(dt);
  }
  EXPECT_STREQ(second->GetStateName(), "Inactive");
  level.Trigger(1, kActivate);
  EXPECT_STREQ(second->GetStateName(), "Active");
}

// Runs the same steps with and without the blur option. Each start must set the blur only if the
// option is on, and each stop must end it only then.
TEST_F(SlowQrvTest, TheFrameBlurIsTouchedOnlyWithUseMotionBlur) {
  for (bool useBlur : {false, true}) {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(Record("Moment", useBlur));
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());

    MotionBlur::StopFrameBlur();
    level.Trigger(0, kActivate);
    EXPECT_EQ(MotionBlur::IsFrameBlurSet(), useBlur) << "start, blur " << useBlur;
    // Setting a blur by hand makes the stop visible in both cases: with the option off it has to
    // survive, and with it on it is removed. The slow-motion timer returns to 0 either way.
    MotionBlur::SetFrameBlur(0.3f, 0.0f, 0.0f, 10.0f);  // someone else's blur
    level.Trigger(0, kDeactivate);
    EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Inactive");
    EXPECT_EQ(MotionBlur::IsFrameBlurSet(), !useBlur) << "stop, blur " << useBlur;
    EXPECT_EQ(g_slowQrvTimer, 0.0f);
  }
}

// The class has a fixed key whose name is not part of the program: level data carries a name
// made to have that CRC-32.
TEST(CommandIconScriptTest, FollowsItsEventsWithoutEffect) {
  GameScripts_ReferenceClasses();
  constexpr const char* kPresCommandIconName = "CommandIcont0JOEw";
  // Checked first because the class is found by this CRC; with a name that does not match, the
  // later failures would be hard to explain.
  ASSERT_EQ(Qel::CRC32::CalcString(kPresCommandIconName), CommandIconScript::kClassKey);
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Icon", kPresCommandIconName));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  IEventReceiver* icon = level.Behaviour(0);
  ASSERT_NE(dynamic_cast<CommandIconScript*>(icon), nullptr);
  // An activation before the level starts is ignored; only the level start makes the icon Active,
  // and none of the four events after it changes that.
  level.Trigger(0, kActivate);
  EXPECT_STREQ(icon->GetStateName(), "Inactive");
  level.Trigger(0, kLevelStart);
  EXPECT_STREQ(icon->GetStateName(), "Active");
  for (uint32_t id : {kStart, kActivate, kStop, kDeactivate}) {
    level.Trigger(0, id);
    EXPECT_STREQ(icon->GetStateName(), "Active") << id;
  }
}

}  // namespace
}  // namespace presentation
}  // namespace gamescripts_test
