#include "input/inputmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "corelib/pad.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/mpuihandler.h"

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
    m_previousRetrace = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
    m_input.SetKeymap(0, g_keymap);
    m_input.SetController(0, 0);
  }
  void TearDown() override {
    VISetPreRetraceCallback(m_previousRetrace);
    PAD_restore();
    PADHostReset();
    OSHostUnmapPersistent();
  }
  // One game frame: the retrace steps the pads, the update latches them.
  void Frame() {
    VIWaitForRetrace();
    m_input.Update(1.0f);
  }
  // Port 0 holds the state from the next frame on.
  void Hold(const std::string& state) {
    ASSERT_TRUE(PADHostLoadInputText("0 0 " + state + "\n", nullptr));
    Frame();
  }
  float Axis(int event) const { return CInputManager::NormalizeAxis(m_input.GetValue(0, event, 0, 0)); }

  CInputManager m_input;
  VIRetraceCallback m_previousRetrace = nullptr;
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
  KEYMAP map[] = {{156, 17}, {157, 18}, {158, 15}, {159, 16}, {160, 20}, {23, 0},  {63, 1},    {64, 23},
                  {110, 22}, {111, 23}, {113, 21}, {19, 64},  {20, 32},  {65, 64}, {0xffff, 0}};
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
      {"cstick=74,0", 158, 127},     // 59: the limit
      {"cstick=73,0", 158, 124},     // 58 of 59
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
      {"lt=131", 113, -102},         // -101 >> 1 = -51
      {"cstick=-128,0", 113, -126},  // (1 - 128) / 2 = -63
      {"cstick=127,0", 113, 126},
      {"cstick=-128,0 rt=130", 113, 100},  // the triggers come first
      // The analog triggers read 0..255 (the pad layer bounds them to 150).
      {"lt=130", 23, 100},
      {"lt=255", 23, 150},
      {"rt=81", 63, 51},
      {"none", 23, 0},
      // The trigger bits of the button word: past 25 after the pad layer's dead zone of 30.
      {"lt=55", 19, 0},
      {"lt=56", 19, 1},
      {"rt=56 L", 20, 1},
      // An analog key past the state reads 0 (the multiplayer maps bind event 23 to key 64).
      {"lt=255", 65, 0},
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
      {"none", false},      {"stick=10,0", false},  // inside the dead zone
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

// Button events over several frames: an edge reads 1 once per press, a chord needs every bit
// of its key, a level-sensitive button reads while held.
TEST_F(PadSticks, EdgeChordAndLevelEventsOverFrames) {
  KEYMAP map[] = {{16, 1}, {0, 13}, {29, 13}, {19, 1}, {0xffff, 0}};
  m_input.SetKeymap(0, map);
  const struct {
    const char* state;
    int edge16, edgeChord0, chord29, level19;
  } frames[] = {
      {"A", 1, 0, 0, 1},     {"A", 0, 0, 0, 1},     {"none", 0, 0, 0, 0}, {"A", 1, 0, 0, 1},     {"A X", 0, 0, 0, 1},
      {"A X Y", 0, 1, 1, 1}, {"A X Y", 0, 0, 1, 1}, {"X Y", 0, 0, 0, 0},  {"A X Y", 1, 1, 1, 1},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.state);
    Hold(f.state);
    EXPECT_EQ(m_input.GetValue(0, 16, 0, 0), f.edge16);
    EXPECT_EQ(m_input.GetValue(0, 0, 0, 0), f.edgeChord0);
    EXPECT_EQ(m_input.GetValue(0, 29, 0, 0), f.chord29);
    EXPECT_EQ(m_input.GetValue(0, 19, 0, 0), f.level19);
  }
}

// Several updates within one retrace share the sample latched by the first.
TEST_F(PadSticks, UpdatesWithinOneRetraceLatchOnce) {
  ASSERT_TRUE(PADHostLoadInputText("0 0 none\n2 0 A\n3 0 B\n", nullptr));
  Frame();
  EXPECT_EQ(m_input.GetValue(0, 18, 0, 0), 0);  // event 18: A
  PADHostNextFrame();                           // frame 2 is sampled, but no retrace has passed
  m_input.Update(1.0f);
  EXPECT_EQ(m_input.GetValue(0, 18, 0, 0), 0);
  m_input.Update(1.0f);
  EXPECT_EQ(m_input.GetValue(0, 18, 0, 0), 0);
  Frame();                                      // frame 3
  EXPECT_EQ(m_input.GetValue(0, 26, 0, 0), 1);  // event 26: B
}

class Controllers : public PadSticks {
 protected:
  void TearDown() override {
    CMPUIHandler::m_bIsMPShell = false;
    g_GameSettings.Core()->m_numPlayers = 0;
    PadSticks::TearDown();
  }
  std::vector<int> Ports() const {
    std::vector<int> ports;
    for (int device = 0; device < m_input.GetNumDevices(); ++device) ports.push_back(m_input.GetPortNum(device));
    return ports;
  }
};

// Pulling the controller of port 2 marks the controllers changed; assignment then renumbers the
// ports that remain, in the front end by port order, in the multiplayer shell after the slots.
TEST_F(Controllers, PullingAPortRenumbersTheDevices) {
  ASSERT_TRUE(PADHostLoadInputText("0 1 none\n0 2 none\n0 3 none\n5 2 unplugged\n", nullptr));
  Frame();  // ports 1-3 are reset
  Frame();
  EXPECT_EQ(m_input.CheckControllers(false), 4);
  EXPECT_EQ(Ports(), (std::vector<int>{0, 1, 2, 3}));
  Frame();
  EXPECT_FALSE(m_input.ControllersChanged());
  EXPECT_EQ(m_input.CheckControllers(true), 4) << "nothing changed: nothing to do";
  while (PADHostFrame() < 5) Frame();
  EXPECT_TRUE(m_input.ControllersChanged());
  EXPECT_EQ(m_input.GetCurrentState(2), CDeviceManager::kPortEmpty);
  EXPECT_EQ(m_input.CheckControllers(true), 3);
  EXPECT_EQ(Ports(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(m_input.GetPortNum(3), CInputManager::kNoPort);

  CMPUIHandler::m_bIsMPShell = true;
  SCoreGameSettings& core = *g_GameSettings.Core();
  core.m_numPlayers = 2;
  core.m_slots[0].m_pad = 3;
  core.m_slots[1].m_pad = 1;
  EXPECT_EQ(m_input.CheckControllers(false), 3);
  EXPECT_EQ(Ports(), (std::vector<int>{3, 1, 0}));
}

// In the front end with no pad locked, the update renumbers the controllers by itself, but only
// while the shell level runs: not while it loads or is being left.
TEST_F(Controllers, TheRunningFrontEndReassignsPulledControllersByItself) {
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  GameFlow& flow = Game::s_Game.GetGameFlow();
  ASSERT_TRUE(levels.Init(1));
  ASSERT_NE(levels.AddLevel("1_99", Level::SHELL), nullptr);
  ASSERT_NE(levels.SelectLevel(0), nullptr);
  g_GameSettings.Core()->m_lockedPad = SCoreGameSettings::kNoLockedPad;
  ASSERT_TRUE(PADHostLoadInputText("0 1 none\n0 2 none\n3 1 unplugged\n", nullptr));
  Frame();
  Frame();
  EXPECT_EQ(m_input.CheckControllers(false), 3);
  EXPECT_EQ(Ports(), (std::vector<int>{0, 1, 2}));

  flow.m_inLevel = 0;
  while (PADHostFrame() < 4) Frame();
  EXPECT_EQ(Ports(), (std::vector<int>{0, 1, 2})) << "no level running: the assignment stays";
  flow.m_inLevel = 1;
  Frame();
  EXPECT_EQ(Ports(), (std::vector<int>{0, 2}));

  flow.m_inLevel = 0;
  levels.Shutdown();
}

// A controller seen anew gets its device reset: events that were held read afresh.
TEST_F(Controllers, ANewlySeenPortIsCounted) {
  ASSERT_TRUE(PADHostLoadInputText("0 0 A\n2 0 unplugged\n3 0 A\n", nullptr));
  Frame();
  EXPECT_EQ(m_input.GetCurrentState(0), CDeviceManager::kPortController);
  EXPECT_TRUE(m_input.IsReady(0));
  EXPECT_TRUE(m_input.IsAnyControllerAttached());
  Frame();  // frame 2: pulled
  EXPECT_FALSE(m_input.IsReady(0));
  EXPECT_FALSE(m_input.IsAnyControllerAttached());
  EXPECT_EQ(m_input.GetValue(0, 18, 0, 0), 0);
  Frame();  // frame 3: plugged back, reset by the pad layer first
  Frame();
  EXPECT_TRUE(m_input.IsReady(0));
  EXPECT_EQ(m_input.GetValue(0, 18, 0, 0), 1);
  EXPECT_EQ(m_input.GetCurrentState(4), -1);
}

// --- rumble ---------------------------------------------------------------------------------

class Rumble : public Controllers {
 protected:
  void SetUp() override {
    Controllers::SetUp();
    ASSERT_TRUE(PADHostLoadInputText("0 0 none\n", nullptr));
    Frame();
    m_start = PADHostFrame();
    // A port seen anew has its rumble stopped: that is not this test's.
    m_logStart = PADHostMotorLog().size();
  }
  void TearDown() override {
    g_PauseScreen.m_pauseType = 0;
    g_GameSettings.SetMultiplayer(false);
    Controllers::TearDown();
  }
  // The motor log of port 0 as (frames since the start, command).
  std::vector<std::pair<u32, u32>> Commands() const {
    std::vector<std::pair<u32, u32>> out;
    const std::vector<PADHostMotorEvent> log = PADHostMotorLog();
    for (size_t i = m_logStart; i < log.size(); ++i) {
      if (log[i].chan == 0) out.emplace_back(log[i].frame - m_start, log[i].command);
    }
    return out;
  }
  u32 m_start = 0;
  size_t m_logStart = 0;
};

// Effect 10 pulses 177/2550 s on and the rest of 0.1 s off until its time is up, then stops.
TEST_F(Rumble, PulsesOfEffect10ThenAPlainStop) {
  m_input.SetFeedback(0, 10, 0, 1.0f, 0.12f);
  Frame();
  const ActuatorEffect& fx = m_input.GetDevice(0).GetActuator(0);
  EXPECT_NEAR(fx.onTime, 177.0f / 2550.0f, 1e-5f);          // about 0.069 s
  EXPECT_NEAR(fx.offTime, 0.1f - 177.0f / 2550.0f, 1e-5f);  // about 0.031 s
  for (int i = 0; i < 10; ++i) Frame();
  using C = std::vector<std::pair<u32, u32>>;
  EXPECT_EQ(Commands(), (C{{1, PAD_MOTOR_RUMBLE}, {6, PAD_MOTOR_STOP}, {8, PAD_MOTOR_RUMBLE}, {9, PAD_MOTOR_STOP}}));
  EXPECT_EQ(fx.active, 0);
}

// Effect 11 runs the motor without a break; after 15 s it is hard-stopped every frame for 5 s,
// then rumbles again while the request lasts.
TEST_F(Rumble, ContinuousVibrationIsSilencedAfter15SecondsFor5) {
  m_input.SetFeedback(0, 11, 0, 1.0f, 30.0f);
  const int frames = int(22.0f * 59.94f);
  for (int i = 0; i < frames; ++i) Frame();
  const auto log = Commands();
  auto firstHard = std::find_if(log.begin(), log.end(), [](auto& c) { return c.second == PAD_MOTOR_STOP_HARD; });
  ASSERT_NE(firstHard, log.end());
  EXPECT_NEAR(firstHard->first, 15.0 * 59.94, 3.0);
  EXPECT_EQ(firstHard[-1].second, PAD_MOTOR_RUMBLE);
  auto lastHard = std::find_if(log.rbegin(), log.rend(), [](auto& c) { return c.second == PAD_MOTOR_STOP_HARD; });
  EXPECT_NEAR(lastHard->first - firstHard->first, 5.0 * 59.94, 3.0);
  EXPECT_EQ(size_t(lastHard->first - firstHard->first + 1),
            size_t(std::count_if(log.begin(), log.end(), [](auto& c) { return c.second == PAD_MOTOR_STOP_HARD; })))
      << "a hard stop every frame of the cool-down";
  EXPECT_NE(lastHard, log.rbegin());
  EXPECT_EQ(log.back().second, PAD_MOTOR_RUMBLE);
}

TEST_F(Rumble, ThePauseScreenHardStopsAndDropsRequests) {
  m_input.SetFeedback(0, 11, 0, 1.0f, 5.0f);
  Frame();
  g_PauseScreen.m_pauseType = 1;
  Frame();
  Frame();
  m_input.SetFeedback(0, 10, 0, 1.0f, 1.0f);  // dropped
  using C = std::vector<std::pair<u32, u32>>;
  EXPECT_EQ(Commands(), (C{{1, PAD_MOTOR_RUMBLE}, {2, PAD_MOTOR_STOP_HARD}}));
  EXPECT_EQ(m_input.GetDevice(0).GetActuator(0).effect, 11);
}

TEST_F(Rumble, BlockedDevicesAndUnknownEffectsDoNotRumble) {
  m_input.SetBlockVibrations(true, 0);
  m_input.SetFeedback(0, 10, 0, 1.0f, 1.0f);
  m_input.SetBlockVibrations(false, 0);
  m_input.SetFeedback(0, 14, 0, 1.0f, 1.0f);
  m_input.SetFeedback(0, 13, 1, 1.0f, 1.0f);  // effect 13 drives the first actuator only
  Frame();
  EXPECT_TRUE(Commands().empty());
  m_input.SetFeedback(0, 11, 0, 1.0f, 1.0f);
  Frame();
  m_input.SetMasterBlockVibrations(true, 0);  // stops it
  Frame();
  using C = std::vector<std::pair<u32, u32>>;
  EXPECT_EQ(Commands(), (C{{2, PAD_MOTOR_RUMBLE}, {3, PAD_MOTOR_STOP_HARD}}));
}

// In a multiplayer game of one player every request goes to device 0.
TEST_F(Rumble, OnePlayerMultiplayerRumblesDevice0) {
  g_GameSettings.SetMultiplayer(true);
  g_GameSettings.Core()->m_numPlayers = 1;
  m_input.SetController(2, 2);
  m_input.SetFeedback(2, 10, 0, 1.0f, 1.0f);
  EXPECT_EQ(m_input.GetDevice(0).GetActuator(0).active, 1);
  EXPECT_EQ(m_input.GetDevice(2).GetActuator(0).active, 0);
  g_GameSettings.Core()->m_numPlayers = 2;
  m_input.SetFeedback(2, 9, 0, 1.0f, 1.0f);
  EXPECT_EQ(m_input.GetDevice(2).GetActuator(0).effect, 9);
}

// A frame whose latched sample reports an error leaves the rumble exactly as it was.
TEST_F(Rumble, APortWithAnErrorKeepsItsRumbleForThatFrame) {
  m_input.SetFeedback(0, 10, 0, 1.0f, 1.0f);
  Frame();
  Frame();
  const ActuatorEffect before = m_input.GetDevice(0).GetActuator(0);
  const size_t commands = Commands().size();
  ASSERT_TRUE(PADHostLoadInputText("0 0 unplugged\n1 0 none\n", nullptr));
  m_start = 0;
  Frame();  // latches the empty port
  const ActuatorEffect& after = m_input.GetDevice(0).GetActuator(0);
  EXPECT_EQ(after.remaining, before.remaining);
  EXPECT_EQ(after.onTime, before.onTime);
  EXPECT_EQ(after.motorOn, before.motorOn);
  EXPECT_EQ(Commands().size(), commands);
}

// The first pulse of each effect: its level sets the on-time (level / 2550 s of each 0.1 s);
// the ramps rise from 75 or fall to it over the effect's time, levels above 230 run full and
// levels below 25 not at all.
TEST_F(Rumble, FirstPulseOfEachEffect) {
  const struct {
    int effect;
    float level;
    int wantLevel;
  } cases[] = {
      {1, 1.0f, 79},    // 180 + 75 - trunc(180 x 0.983)
      {2, 1.0f, 255},   // trunc(180 x 0.983) + 75 = 251, above 230
      {2, 0.1f, 92},    // trunc(18 x 0.983) + 75
      {3, 0.0f, 177},   // 3 to 8 run as 10
      {9, 0.0f, 100},   //
      {12, 0.0f, 255},  //
      {13, 0.5f, 127},  // trunc(0.5 x 255)
      {13, 0.09f, 0},   // 22: below 25
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    m_input.SetFeedback(0, c.effect, 0, c.level, 1.0f);
    Frame();
    const ActuatorEffect& fx = m_input.GetDevice(0).GetActuator(0);
    EXPECT_EQ(fx.effect, c.effect >= 3 && c.effect <= 8 ? 10 : c.effect);
    EXPECT_NEAR(fx.onTime, float(c.wantLevel) / 2550.0f, 1e-6f);
    EXPECT_NEAR(fx.offTime, 0.1f - float(c.wantLevel) / 2550.0f, 1e-6f);
  }
}

TEST_F(Rumble, StopAllVibrationsHardStops) {
  m_input.SetFeedback(0, 11, 0, 1.0f, 5.0f);
  Frame();
  m_input.StopAllVibrations();
  using C = std::vector<std::pair<u32, u32>>;
  EXPECT_EQ(Commands(), (C{{1, PAD_MOTOR_RUMBLE}, {1, PAD_MOTOR_STOP_HARD}}));
}

}  // namespace
