// Interval timers of the scheduler: a timer fires on the first tick at which the ticks' lengths
// exceed its interval and then every interval, at most once per tick, with its parameters as
// arguments; a full set of timers refuses another; shutdown frees what they hold.

#include <string>
#include <vector>

#include "harness.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"

namespace {

std::vector<std::string>* gTimerCalls = nullptr;

// Writes down its arguments (the first on top of the stack).
VyxValue* Record(VyxValue*, int argCount) {
  std::string call;
  for (int i = 0; i < argCount; ++i) {
    QelStringC text;
    gVyxActionInterpreter.Top(i)->toString(text);
    call += std::string(i ? "," : "") + text.c_str();
  }
  gTimerCalls->push_back(call);
  return gpUndefinedValue;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vyxtest::Rec() = vyxtest::Recorder();
    gVyxFuncs = vyxtest::RecordingTable();
    gTimerCalls = &m_calls;
    VyxInitParmsT parms;
    parms.intervalTimerCount = 2;
    ASSERT_TRUE(VyxInitialize(&parms));
  }
  void TearDown() override {
    VyxShutdown(0);
    EXPECT_EQ(vyxtest::LiveBlocks(), 0u) << "blocks outlived the runtime";
    gTimerCalls = nullptr;
    gVyxFuncs = VyxUserFunctions();
  }

  std::vector<std::string> m_calls;
};

TEST_F(TimerTest, AnIntervalFiresOncePerTickWhenItsTimeRunsOut) {
  auto* function = new VyxNativeFunction(Record);
  VyxString* first = VyxString::Create();
  first->m_string = QelStringC("one");
  VyxValue* params[] = {first, nullptr};
  ASSERT_EQ(gpPool->addIntervalTimer(function, 100, nullptr, params, 2), 0);
  std::vector<int> fired;
  for (int tick = 1; tick <= 7; ++tick) {
    const size_t before = m_calls.size();
    gpPool->tickIntervalTimers(33);
    if (m_calls.size() != before) fired.push_back(tick);
  }
  EXPECT_EQ(fired, (std::vector<int>{4, 7})) << "132 ms, then 231 ms";
  EXPECT_EQ(m_calls[0], "one,") << "the first parameter is the first argument, the second undefined";
  EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);

  // A tick longer than several intervals still fires once.
  m_calls.clear();
  gpPool->tickIntervalTimers(1000);
  EXPECT_EQ(m_calls.size(), 1u);

  ASSERT_EQ(gpPool->addIntervalTimer(function, 10, nullptr, nullptr, 0), 1);
  vyxtest::Rec().lines.clear();
  EXPECT_EQ(gpPool->addIntervalTimer(function, 10, nullptr, nullptr, 0), -1) << "both timers taken";
  EXPECT_EQ(vyxtest::Rec().lines.size(), 1u);
  gpPool->freeIntervalTimer(0);
  EXPECT_EQ(gpPool->ActiveTimers(), 1);
  EXPECT_EQ(gpPool->addIntervalTimer(function, 10, nullptr, nullptr, 0), 0) << "a freed timer is taken again";
  // Shutdown frees the two left with what they hold.
}

TEST_F(TimerTest, ACollectionKeepsWhatAnActiveTimerHolds) {
  auto* function = new VyxNativeFunction(Record);
  auto* param = new VyxObject();
  VyxValue* params[] = {param};
  ASSERT_EQ(gpPool->addIntervalTimer(function, 10, nullptr, params, 1), 0);
  VyxGC::CleanUnreachable();
  gpPool->tickIntervalTimers(33);
  ASSERT_EQ(m_calls.size(), 1u) << "the function and its parameter live on";
  EXPECT_EQ(m_calls[0], "[object Object]");
}

}  // namespace
