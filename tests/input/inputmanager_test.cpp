#include "input/inputmanager.h"

#include <gtest/gtest.h>

#include <string>

#include "corelib/pad.h"
#include "game_logic/gamesettings.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"

namespace {

TEST(InputAxes, StickValuesScaleToMinusOneToOne) {
  EXPECT_EQ(CInputManager::kFirstStickEvent, 156);
  EXPECT_EQ(CInputManager::kLastStickEvent, 159);
  EXPECT_FLOAT_EQ(CInputManager::CNTRL_NORMALIZER, 1.0f / 127.0f);
  struct Case {
    int value;
    float scaled;
  } cases[] = {{0, 0.0f}, {127, 1.0f}, {-127, -1.0f}, {-128, -1.0f}, {64, 64.0f / 127.0f}, {-1, -1.0f / 127.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CInputManager::NormalizeAxis(c.value), c.scaled) << c.value;
}

TEST(InputAxes, AStickEventReadThroughGetValueScalesIntoRange) {
  CInputManager input;
  input.SetController(0, 0);
  for (int event = CInputManager::kFirstStickEvent; event <= CInputManager::kLastStickEvent; ++event) {
    input.SetValueForTest(0, event, -127);
    const float scaled = CInputManager::NormalizeAxis(input.GetValue(0, event, 0, 0));
    EXPECT_FLOAT_EQ(scaled, -1.0f) << event;
  }
  // A device without a port reads 0.
  input.SetValueForTest(1, CInputManager::kFirstStickEvent, 127);
  EXPECT_EQ(input.GetValue(1, CInputManager::kFirstStickEvent, 0, 0), 0);
}

// The stick events read the pad's latched sample through the single player's key map.
class PadSticks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key map's choice reads the game settings in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    PADHostReset();
    PAD_restore();
    PAD_init();
    m_input.SetKeymap(0, g_keymap);
    m_input.SetController(0, 0);
  }
  void TearDown() override {
    PAD_restore();
    PADHostReset();
    OSHostUnmapPersistent();
  }
  // Port 0 holds the state from the next frame on.
  void Hold(const std::string& state) {
    ASSERT_TRUE(PADHostLoadInputText("0 0 " + state + "\n", nullptr));
    PADHostNextFrame();
    m_input.Update(1.0f);
  }
  float Axis(int event) const { return CInputManager::NormalizeAxis(m_input.GetValue(0, event, 0, 0)); }

  CInputManager m_input;
};

TEST_F(PadSticks, StickEventsGiveMinusOneToOne) {
  struct Case {
    const char* state;
    float x, y, cx, cy;  // events 156 to 159
  } const cases[] = {
      {"none", 0.0f, 0.0f, 0.0f, 0.0f},
      {"stick=0,127", 0.0f, -1.0f, 0.0f, 0.0f},  // pushed up reads negative
      {"stick=-128,0 cstick=0,-128", -1.0f, 0.0f, 0.0f, 1.0f},
      {"cstick=127,0 A", 0.0f, 0.0f, 1.0f, 0.0f},
      {"stick=127,127", 1.0f, -1.0f, 0.0f, 0.0f},  // the gate's corner reads full on both axes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Hold(c.state);
    EXPECT_FLOAT_EQ(Axis(156), c.x);
    EXPECT_FLOAT_EQ(Axis(157), c.y);
    EXPECT_FLOAT_EQ(Axis(158), c.cx);
    EXPECT_FLOAT_EQ(Axis(159), c.cy);
  }
}

TEST_F(PadSticks, APartlyPushedStickGivesAPartValue) {
  Hold("stick=40,0");
  EXPECT_GT(Axis(156), 0.0f);
  EXPECT_LT(Axis(156), 1.0f);
  Hold("unplugged");  // no sample: every event reads 0
  EXPECT_EQ(m_input.GetValue(0, 156, 0, 0), 0);
}

}  // namespace
