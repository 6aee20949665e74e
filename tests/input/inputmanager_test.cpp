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

// Each row holds the pad's raw state (the pad layer takes out the dead zone of 15 and bounds the
// sticks to their gates before the manager sees them) and one event's value.
TEST_F(PadSticks, SticksAreShapedAndHalfAxesDoubled) {
  KEYMAP map[] = {{156, 17}, {157, 18}, {158, 15}, {159, 16}, {160, 20}, {23, 0},      {63, 1},
                  {64, 23},  {110, 22}, {111, 23}, {113, 21}, {0xffff, 0}};
  m_input.SetKeymap(0, map);
  struct Case {
    const char* state;
    int event;
    int value;
  } const cases[] = {
      // Main stick: the smaller axis times 31/41 is added to both, full at 72.
      {"stick=65,65", 156, 127},  // 45 degrees, at the gate (41, 41): both axes full
      {"stick=65,65", 157, -127},
      {"stick=45,45", 156, 92},  // (30, 30) pushed to 52.7 of 72
      {"stick=45,45", 157, -93},
      {"stick=55,25", 156, 83},  // (40, 10): 47.6 and 17.6 of 72
      {"stick=55,25", 157, -31},
      {"stick=87,0", 156, 127},  // 72: the limit
      {"stick=86,0", 156, 125},  // 71 of 72
      {"stick=-87,0", 156, -127},
      {"stick=0,-87", 157, 127},
      // C stick: 27/32 of the smaller axis, full at 59.
      {"cstick=74,0", 158, 127},  // 59: the limit
      {"cstick=73,0", 158, 124},  // 58 of 59
      {"cstick=127,127", 158, 127},  // at the gate (32, 32): 32 + 27 = 59
      {"cstick=127,127", 159, -127},
      {"cstick=35,35", 158, 79},  // (20, 20): 36.9 of 59
      {"cstick=35,35", 159, -80},
      // The D-pad axis and the trigger half axes (keys above 18) are doubled, then clamped.
      {"UP", 160, -127},
      {"DOWN", 160, 127},
      {"lt=130", 110, 100},  // left half axis: 100 / 2 = 50, doubled
      {"rt=81", 111, 50},    // right half axis: 51 halves to 25
      {"rt=130", 64, 255},   // an uncentred half axis: 178 doubled, clamped to 255
      // Byte 23: the trigger difference shifted right, or the C stick halved toward zero.
      {"rt=130", 113, 100},
      {"lt=131", 113, -102},  // -101 >> 1 = -51
      {"cstick=-128,0", 113, -126},  // (1 - 128) / 2 = -63
      {"cstick=127,0", 113, 126},
      {"cstick=-128,0 rt=130", 113, 100},  // the triggers come first
      // The analog triggers read 0..255 (the pad layer bounds them to 150).
      {"lt=130", 23, 100},
      {"lt=255", 23, 150},
      {"rt=81", 63, 51},
      {"none", 23, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " event " + std::to_string(c.event));
    Hold(c.state);
    EXPECT_EQ(m_input.GetValue(0, c.event, 0, 0), c.value);
  }
}

TEST_F(PadSticks, AnyInputCountsButtonsAndSticks) {
  struct Case {
    const char* state;
    bool any;
  } const cases[] = {
      {"none", false}, {"stick=10,0", false},  // inside the dead zone
      {"stick=40,0", true}, {"cstick=0,-40", true}, {"A", true}, {"START", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Hold(c.state);
    EXPECT_EQ(m_input.GetInputAnyDevice(), c.any);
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
