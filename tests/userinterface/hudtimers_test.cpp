/*
 * Steps the HUD's timers through simulated frames and checks what they show, which sounds they
 * play and where they move. A time is fed in by hand, through a fake avatar, SetStopWatchTime or
 * SetNumTicks, and text is read back only after an Update, where 1.0 stands for one frame of about
 * 1/60 s. The global multiplayer flag decides whether a HudTimer writes its own text or drives the
 * stopwatch registered with the HUD, so the fixture clears it after each test.
 */
#include <string>
#include <vector>

#include "gamerecords/gamesettings.h"
#include "hud_fixture.h"
#include "userinterface/compass.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudbombtimerfactory.h"
#include "userinterface/hudtimer_local.h"
#include "userinterface/stopwatchtimer.h"

namespace {

// Copies the text, so a later Update cannot change a result already taken. A missing text object
// yields "(none)", which fails a comparison readably instead of dereferencing null.
std::u16string TimerTextOf(const FontObject* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text->GetText())) : u"(none)";
}

// An avatar whose HUD countdown a test sets.
class TimerAvatar : public hudtest::FakeAvatar {
 public:
  float GetHudTimer() const override { return m_seconds; }
  float m_seconds = 0.0f;
};

// A stopwatch that writes down the sounds it plays, with the frame of each.
class TimerListeningStopWatch : public hud::StopWatchTimer {
 public:
  using StopWatchTimer::StopWatchTimer;
  // Stamps the sound with m_frame, so the test must set m_frame before it steps the stopwatch.
  void PlayTickSound(unsigned int alias) override { m_heard.push_back({alias, m_frame}); }
  struct Heard {
    unsigned alias;
    int frame;
  };
  std::vector<Heard> m_heard;
  int m_frame = 0;
};

class TimersTest : public hudtest::ActiveHudTest {
 protected:
  void TearDown() override {
    g_GameSettings.SetMultiplayer(false);
    ActiveHudTest::TearDown();
  }
};

TEST_F(TimersTest, AMultiplayerCountdownShowsMinutesAndSecondsAndHidesAtZero) {
  g_GameSettings.SetMultiplayer(true);
  auto& timer = Register(new hud::HudTimer(3));
  timer.CreateTimer("", CVector3(0.0f, 0.0f, 0.0f), 16);
  TimerAvatar avatar;
  // Fractions are dropped: 75.9 is 1 * 60 + 15 whole seconds, "01:15", and 0.4 has no whole second
  // left, so it hides. Minutes do not roll into hours. The cases after the hidden one prove that
  // the same timer comes back.
  struct Case {
    float seconds;
    const char16_t* text;
    bool shown;
  } cases[] = {{75.9f, u"01:15", true}, {0.4f, u"", false}, {3600.0f, u"60:00", true}, {9.0f, u"00:09", true}};
  for (const Case& c : cases) {
    avatar.m_seconds = c.seconds;
    timer.Update(1.0f, &avatar);
    EXPECT_EQ(TimerTextOf(timer.GetText()), c.text) << c.seconds;
    EXPECT_EQ(timer.IsVisible(), c.shown) << c.seconds;
  }
}

TEST_F(TimersTest, ASinglePlayerCountdownDrivesTheStopwatchUntilItEnds) {
  auto& stopwatch = Register(new hud::StopWatchTimer(4));
  m_hud.SetStopWatchTimer(&stopwatch);
  hud::HudTimer timer(3);
  TimerAvatar avatar;
  avatar.m_seconds = 4.5f;
  timer.Update(1.0f, &avatar);
  EXPECT_EQ(stopwatch.GetTime(), 4.5f);
  EXPECT_TRUE(stopwatch.IsRunning());
  avatar.m_seconds = 0.0f;
  timer.Update(1.0f, &avatar);
  EXPECT_FALSE(timer.IsRunning());
  // The countdown would never write 7 here, so finding 7 after the next Update shows that it wrote
  // nothing.
  stopwatch.SetStopWatchTime(7.0f, false);
  timer.Update(1.0f, &avatar);
  EXPECT_EQ(stopwatch.GetTime(), 7.0f) << "a stopped countdown leaves the stopwatch alone";
}

TEST_F(TimersTest, ARunningStopwatchTicksEveryQuarterSecondThenClosesOnce) {
  auto& stopwatch = Register(new TimerListeningStopWatch(4));
  stopwatch.SetupStopWatchTimer(CVector3(1.0f, 2.0f, 3.0f), 0.0f);
  // A length of zero falls back to six seconds for a full turn: 360 / 6 = 60 degrees.
  EXPECT_FLOAT_EQ(stopwatch.GetDegreesPerSecond(), 60.0f) << "no length: six seconds";
  float left = 5.0f;
  for (int frame = 0; frame < 240; ++frame) {
    stopwatch.m_frame = frame;
    stopwatch.SetStopWatchTime(left, true);
    stopwatch.Update(1.0f, nullptr);
    left -= 1.0f / 59.94f;
  }
  const auto& heard = stopwatch.m_heard;
  // Three sounds are the least that give two ticks, and so one gap to measure, before the end
  // sound.
  ASSERT_GE(heard.size(), 3u);
  for (size_t i = 0; i + 1 < heard.size(); ++i) {
    EXPECT_EQ(heard[i].alias, hud::StopWatchTimer::kTickSound[i % 2]) << i;
    // Leaves out the gap between the last tick and the end sound, which need not be 15 frames.
    if (i + 2 < heard.size()) {
      EXPECT_EQ(heard[i + 1].frame - heard[i].frame, 15) << i;
    }
  }
  EXPECT_EQ(heard.back().alias, hud::StopWatchTimer::kEndSound) << "the end sound, once, and nothing after";
  // Recovers the time left when the end sound played: frame 110, for example, gives 5 - 110 /
  // 59.94, about 3.16. The loop runs on to about 1 second left, so a repeated end sound would be
  // caught.
  const float endAt = 5.0f - float(heard.back().frame) / 59.94f;
  EXPECT_LE(endAt, 3.25f);
  EXPECT_GT(endAt, 3.0f);
  EXPECT_TRUE(stopwatch.IsFinished());
}

// Each stopwatch has art of its own: parts made over the same art ids would be the same HUD
// objects, and the second stopwatch would move the first one's face.
TEST_F(TimersTest, AStartedStopwatchSlidesBesideTheCompassUnlessAnimateIsOff) {
  // The sliding case's target is worked out from these beads: x is 200 plus a quarter of their
  // width, 210, and y is 100 less 20 scaled by kHeightScale.
  auto& beads = Register(new SpriteObject(hud::Compass::kBeadParentId));
  beads.SetPosition(CVector3(200.0f, 100.0f, 0.0f));
  beads.SetSize(40, 40);
  struct Case {
    bool slides;
    int id;
    unsigned face, hand;
    float faceX, faceY;
  } const cases[] = {
      {true, 4, 0x11, 0x12, 200.0f + 40.0f * 0.25f, 100.0f - 20.0f * kHeightScale},
      {false, 5, 0x21, 0x22, 10.0f, 10.0f},
  };
  for (const Case& c : cases) {
    auto& stopwatch = Register(new hud::StopWatchTimer(c.id));
    stopwatch.SetSize(20, 20);
    stopwatch.SetPosition(CVector3(10.0f, 10.0f, 0.0f));
    stopwatch.SetSlides(c.slides);
    stopwatch.CreateSprites(c.face, c.hand);
    stopwatch.SetupStopWatchTimer(CVector3(0.0f, 0.0f, 0.0f), 6.0f);
    stopwatch.SetStopWatchTime(6.0f, true);
    // Twelve frames last 12 / 59.94, just over 0.2 s, enough for the slide to reach its full 1.0.
    for (int frame = 0; frame < 12; ++frame) stopwatch.Update(1.0f, nullptr);
    ASSERT_NE(stopwatch.GetFace(), nullptr);
    ASSERT_EQ(m_hud.GetHudManager().GetObject(int(c.face)), stopwatch.GetFace());
    EXPECT_EQ(stopwatch.GetFace()->GetParent(), &stopwatch);
    EXPECT_FLOAT_EQ(stopwatch.GetSlide(), c.slides ? 1.0f : 0.0f) << "there in 0.2 s";
    const CVector3& face = stopwatch.GetFace()->GetPosition();
    EXPECT_FLOAT_EQ(face.x, c.faceX) << c.slides;
    EXPECT_FLOAT_EQ(face.y, c.faceY) << c.slides;
  }
}

TEST_F(TimersTest, ABombTimerNeverCountsBelowZeroAndShowsNothingThen) {
  auto& timer = Register(new hud::HudBombTimer(6));
  timer.CreateTimer("Bomb", "", 16, CVector3(0.0f, 0.0f, 0.0f), 0);
  timer.SetNumTicks(-5.0f);
  EXPECT_EQ(timer.GetNumTicks(), 0.0f);
  timer.Update(1.0f, nullptr);
  EXPECT_EQ(TimerTextOf(timer.GetText()), u" ");
  EXPECT_FALSE(timer.IsShowing());
  // A positive count must bring back the timer that zero had just hidden.
  timer.SetNumTicks(150.0f);
  timer.Update(1.0f, nullptr);
  EXPECT_EQ(TimerTextOf(timer.GetText()), u"2");
  EXPECT_TRUE(timer.IsShowing());
}

TEST_F(TimersTest, TheAnimatedBombTimerFliesFromTheLargeIconAndRevealsTheTimer) {
  hud::HudBombTimerFactory factory;
  auto& animated = Register(factory.CreateAnimatedBombTimer(hud::HudBombTimerFactory::kAnimatedBombTimerId, 10));
  animated.SetVisibility(false);
  auto& icon = Register(new SpriteObject(0x77));
  icon.SetSize(64, 64);
  icon.SetColor(CColor{1, 2, 3, 255});
  m_hud.SetLargeBombIcon(&icon);
  auto& timer = Register(new hud::HudBombTimer(8));
  timer.SetSize(16, 16);
  timer.SetOffset(CVector3(100.0f, 50.0f, 0.0f));
  timer.SetVisibility(false);
  // Needs the large icon set beforehand: the flight starts with the icon's colour, hence the green
  // of 2 below.
  factory.AnimateBombTimer(&m_hud, &timer);
  EXPECT_TRUE(animated.IsVisible());
  EXPECT_EQ(animated.GetColor().g, 2);
  // By the last of these frames the flying copy has taken on the timer's width and offset and
  // hidden itself, leaving the real timer visible in its place.
  for (int frame = 0; frame < 11; ++frame) animated.Update(1.0f, nullptr);
  EXPECT_FALSE(animated.IsVisible());
  EXPECT_TRUE(timer.IsVisible());
  EXPECT_NEAR(animated.GetWidth(), 16.0f, 0.5f);
  EXPECT_NEAR(animated.GetOffset().x, 100.0f, 0.5f);
}

}  // namespace
