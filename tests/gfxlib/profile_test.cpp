// Named profiling scopes: linked once under the scope open at their first entry, counts and
// ticks per frame (a frame is an entry of the root), a wrapped tick counter restarting the sum.
#include "gfxlib/profile.h"

#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "platform/os/os_host.h"

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostSetManualTime(true);
    qProfileClear();
  }
  void TearDown() override {
    qProfileClear();
    OSHostSetManualTime(false);
  }
};

qProfileScope s_frame("Frame");
qProfileScope s_a("A");
qProfileScope s_b("B");

void RunFrame(int entriesOfB) {
  qProfileEnter(s_frame);
  {
    qProfile a(s_a);
    OSHostAdvanceTime(10);
    for (int i = 0; i < entriesOfB; ++i) {
      qProfile b(s_b);
      OSHostAdvanceTime(5);
    }
  }
  qProfileLeave();
}

TEST_F(Profile, TreeCountsAndTicksPerFrame) {
  RunFrame(2);
  EXPECT_EQ(qProfileRoot(), &s_frame);
  EXPECT_EQ(s_frame.m_firstChild, &s_a);
  EXPECT_EQ(s_a.m_firstChild, &s_b);
  EXPECT_EQ(s_b.m_parent, &s_a);
  EXPECT_EQ(qProfileFrame(), 1u);
  EXPECT_EQ(s_b.m_count, 2u);
  EXPECT_EQ(s_b.m_ticks, 10u);
  EXPECT_EQ(s_a.m_ticks, 20u);
  EXPECT_EQ(qProfileCurrent(), nullptr);

  RunFrame(1);  // a new frame starts the counts again
  EXPECT_EQ(qProfileFrame(), 2u);
  EXPECT_EQ(s_b.m_count, 1u);
  EXPECT_EQ(s_b.m_ticks, 5u);
  EXPECT_EQ(s_frame.m_count, 1u);
  EXPECT_EQ(s_b.m_nextSibling, nullptr);  // linked once
}

TEST_F(Profile, WrappedTickCounterRestartsTheSum) {
  RunFrame(1);
  // Bring the 32-bit tick counter to just below its wrap.
  OSHostAdvanceTime(0xffffff00u - OSGetTick());
  qProfileEnter(s_frame);
  {
    qProfile a(s_a);
    OSHostAdvanceTime(0x40);
  }
  {
    qProfile a(s_a);
    OSHostAdvanceTime(0x200);  // wraps
  }
  qProfileLeave();
  EXPECT_EQ(s_a.m_count, 2u);
  EXPECT_EQ(s_a.m_ticks, 0x200u);
}

}  // namespace
