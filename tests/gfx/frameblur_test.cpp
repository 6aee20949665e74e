// The whole-frame motion blur's requests as the amounts the render context is given, one update
// at a time: the phases of a timed request, a target beyond what can be shown, an instant
// request, a ramp-out of no time, and a paused frame.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/motionblur.h"
#include "gfxlib/rendercontext.h"
#include "tests/gfx/fullscreen_fixture.h"

namespace {

class FrameBlurTest : public fullscreen::FullScreenTest {
 protected:
  void SetUp() override {
    FullScreenTest::SetUp();
    MotionBlur::StopFrameBlur();
  }
  void TearDown() override {
    MotionBlur::StopFrameBlur();
    FullScreenTest::TearDown();
  }

  float Shown() { return m_screen->GetScreenPrivate().GetMotionBlurAmount(); }

  // One update per frame until the request is over (or the limit): the amount each update
  // showed, and how many updates ended in each phase.
  struct Run {
    std::vector<float> shown;
    int updatesIn[4] = {};
  };
  Run RunToIdle(int limit) {
    Run run;
    for (int i = 0; i < limit; ++i) {
      MotionBlur::Update(1.0f);
      run.shown.push_back(Shown());
      ++run.updatesIn[MotionBlur::GetState()];
      if (MotionBlur::GetState() == MotionBlur::STATE_IDLE) break;
    }
    return run;
  }
  static float Peak(const Run& run) {
    float peak = 0.0f;
    for (float a : run.shown) peak = std::max(peak, a);
    return peak;
  }
};

TEST_F(FrameBlurTest, ATimedRequestRampsInHoldsAndRampsOut) {
  MotionBlur::SetFrameBlur(0.5f, 30.0f, 30.0f, 20.0f);
  EXPECT_EQ(MotionBlur::GetDuration(), 61.0f) << "lengthened past the two ramps";
  const Run run = RunToIdle(400);
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_IDLE);
  EXPECT_NEAR(run.updatesIn[MotionBlur::STATE_RAMP_IN], 30, 1);
  EXPECT_EQ(run.updatesIn[MotionBlur::STATE_HOLD], 61) << "the hold lasts the whole duration";
  EXPECT_NEAR(run.updatesIn[MotionBlur::STATE_RAMP_OUT], 31, 1);
  EXPECT_EQ(run.shown[0], 0.0f) << "an amount shows one update after it is reached";
  EXPECT_NEAR(run.shown[15], 0.5f * 15.0f / 30.0f, 1e-4f);
  EXPECT_FLOAT_EQ(Peak(run), 0.5f);
  MotionBlur::Update(1.0f);
  EXPECT_EQ(Shown(), 0.0f);
}

// A target above what can be shown is kept at 0.95, so the request still ends; it would
// otherwise stay in its ramp-in until the next request.
TEST_F(FrameBlurTest, ATargetBeyondTheLimitEndsItsRampInAtTheLimitAndRampsOut) {
  MotionBlur::SetFrameBlur(2.0f, 10.0f, 10.0f, 100.0f);
  EXPECT_FLOAT_EQ(MotionBlur::GetTargetAmount(), 0.95f);
  const Run run = RunToIdle(400);
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_IDLE);
  EXPECT_NEAR(run.updatesIn[MotionBlur::STATE_RAMP_IN], 10, 1);
  EXPECT_EQ(run.updatesIn[MotionBlur::STATE_HOLD], 100);
  EXPECT_NEAR(run.updatesIn[MotionBlur::STATE_RAMP_OUT], 11, 1);
  EXPECT_FLOAT_EQ(Peak(run), 0.95f);
}

TEST_F(FrameBlurTest, ARampOutOfNoTimeDropsTheAmountInOneUpdate) {
  MotionBlur::SetFrameBlur(0.4f, 4.0f, 0.0f, 10.0f);
  Run run;
  while (MotionBlur::GetState() != MotionBlur::STATE_RAMP_OUT) {
    MotionBlur::Update(1.0f);
    ASSERT_LT(++run.updatesIn[0], 100);
  }
  EXPECT_FLOAT_EQ(MotionBlur::GetCurrentAmount(), 0.4f);
  MotionBlur::Update(1.0f);
  EXPECT_FLOAT_EQ(Shown(), 0.4f);
  EXPECT_LE(MotionBlur::GetCurrentAmount(), 0.0f);
  MotionBlur::Update(1.0f);
  EXPECT_EQ(Shown(), 0.0f);
}

TEST_F(FrameBlurTest, AnInstantRequestShowsFromTheSecondUpdateUntilStopped) {
  MotionBlur::SetFrameBlur(0.6f, 0.0f, 0.0f, 0.0f);
  MotionBlur::Update(1.0f);
  EXPECT_EQ(Shown(), 0.0f);
  for (int i = 0; i < 200; ++i) {
    MotionBlur::Update(1.0f);
    ASSERT_FLOAT_EQ(Shown(), 0.6f) << "update " << i + 2;
  }
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_IDLE);
  MotionBlur::StopFrameBlur();
  EXPECT_EQ(Shown(), 0.0f) << "stopped at once";
  MotionBlur::Update(1.0f);
  EXPECT_EQ(Shown(), 0.0f);
  // An instant request for no blur ends at once.
  MotionBlur::SetFrameBlur(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_IDLE);
}

TEST_F(FrameBlurTest, APausedFrameShowsNoBlurAndKeepsTheTimer) {
  MotionBlur::SetFrameBlur(0.5f, 2.0f, 2.0f, 20.0f);
  while (MotionBlur::GetState() != MotionBlur::STATE_HOLD) MotionBlur::Update(1.0f);
  MotionBlur::Update(1.0f);
  const float timer = MotionBlur::GetTransitionTimer();
  EXPECT_FLOAT_EQ(Shown(), 0.5f);
  MotionBlur::Pause();
  EXPECT_EQ(Shown(), 0.0f);
  EXPECT_EQ(MotionBlur::GetTransitionTimer(), timer);
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_HOLD);
  MotionBlur::Update(1.0f);
  EXPECT_FLOAT_EQ(Shown(), 0.5f);
}

}  // namespace
