// The counter, the timer and the dispatcher over levels written with the property block writer:
// what they send (read off a recording bus), the state they end in, the counter's prompt on the
// active display and the timer's stopwatch.
#include "gamescripts/counter_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "gamescripts/basictimer_local.h"
#include "gamescripts/dispatcher_local.h"
#include "gamescripts/scriptids.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/stopwatchtimer.h"

namespace gamescripts_test {
namespace counters {
namespace {

using namespace ScriptEvent;

constexpr uint32_t kOwnGroup = 300, kTargetGroup = 400;

// Names written into a record are matched to messages by this checksum, so a test can look for
// Crc("AllDown") on the bus after writing "AllDown".
uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }

// Counts by id alone; which groups are heard is settled by the bus that is passed in.
int CountHeard(const RecordingBus& bus, uint32_t id) {
  int n = 0;
  for (const Heard& h : bus.heard) n += h.id == id;
  return n;
}

// ---- Counter.

struct CounterOptions {
  int target = 3;
  bool repeat = false;
  bool startActive = true;
  const char* prompt = nullptr;
};

// Announcements go to the counter's own group and the target messages to another, so a bus
// listening to one does not hear the other. The prompt field is written only when a prompt is
// given.
tools::PropertyBlockWriter CounterLevel(const CounterOptions& o) {
  tools::PropertyBlockWriter w;
  tools::PropFieldRecord counter("Tally", "Counter");
  counter.Int(Counter::kTargetCount, o.target)
      .Bool(Counter::kRepeat, o.repeat)
      .Bool(ScriptKey::kStartActive, o.startActive)
      .Names(Counter::kOnTargetReached, {"AllDown", "OpenGate"})
      .List(Counter::kTargetReachedGroups, {kTargetGroup})
      .List(ScriptKey::kGroup, {kOwnGroup});
  if (o.prompt) counter.String(Counter::kPrompt, o.prompt);
  w.AddFieldRecord(counter);
  return w;
}

TEST(Counter, FiresWhenTheCountReachesTheTargetFromEitherSide) {
  constexpr uint32_t I = Counter::kIncrement, D = Counter::kDecrement;
  struct Case {
    const char* what;
    CounterOptions options;
    std::vector<uint32_t> steps;
    int fired;
    const char* state;
  };
  // Reaching the target is what counts, from above or below. With target 3, seven increments under
  // Repeat fire at the third and the sixth, as the count starts over, and leave one towards the
  // next. Four decrements go to -4 and never meet 3. With target 0 the counter does not fire at
  // the start, although its count is already 0; the steps give 1, 2, 1, 0 and it fires on the
  // last. Without Repeat the first firing completes it, so the later increments do nothing.
  const Case cases[] = {
      {"target 3 fires on the third increment and completes", {}, {I, I, I, I, I, I}, 1, "Complete"},
      {"with Repeat it fires again after three more", {.repeat = true}, {I, I, I, I, I, I, I}, 2, "Active"},
      {"decrements below the target never fire", {.repeat = true}, {D, D, D, D}, 0, "Active"},
      {"driven down onto the target it fires", {.target = -2}, {D, D}, 1, "Complete"},
      {"no TargetCount fires when the count comes back to 0", {.target = 0, .repeat = true}, {I, I, D, D}, 1, "Active"},
      {"an inactive counter counts nothing", {.startActive = false}, {I, I, I}, 0, "Inactive"},
  };
  for (const Case& c : cases) {
    tools::PropertyBlockWriter w = CounterLevel(c.options);
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded()) << c.what;
    RecordingBus targets({kTargetGroup});
    level.Trigger(0, kLevelStart);
    for (uint32_t id : c.steps) level.Trigger(0, id);
    // Both listed names go out at each firing, so their counts have to agree.
    EXPECT_EQ(CountHeard(targets, Crc("AllDown")), c.fired) << c.what;
    EXPECT_EQ(CountHeard(targets, Crc("OpenGate")), c.fired) << c.what;
    EXPECT_STREQ(level.Behaviour(0)->GetStateName(), c.state) << c.what;
  }
}

TEST(Counter, EveryIncrementIsAnnouncedToItsGroupsAndActivateStartsIt) {
  tools::PropertyBlockWriter w = CounterLevel({.startActive = false});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  RecordingBus own({kOwnGroup});
  level.Trigger(0, kLevelStart);
  level.Trigger(0, kActivate);
  level.Trigger(0, Counter::kIncrement);
  level.Trigger(0, Counter::kDecrement);
  level.Trigger(0, Counter::kIncrement);
  // Two increments and one decrement were sent, so a count of 2 shows that the decrement is not
  // announced. A failure here must end the test, because the next checks read heard[0].
  ASSERT_EQ(CountHeard(own, Counter::kCounterIncrement), 2);
  EXPECT_EQ(own.heard[0].groups, std::vector<uint32_t>{kOwnGroup});
  EXPECT_EQ(own.heard[0].from, level.Object(0));
  EXPECT_EQ(own.heard[0].data, nullptr);
}

// Reads the target a CounterTarget message points at while it is delivered.
class TargetListener : public RecordingBus {
 public:
  TargetListener() : RecordingBus({kOwnGroup}) {}
  void HandleEventOrMessage(IEvent& event) override {
    // A message without data is passed over here but still recorded by the base class below.
    if (event.GetUID() == Counter::kCounterTarget && event.GetData())
      targets.push_back(*static_cast<const int32_t*>(event.GetData()));
    RecordingBus::HandleEventOrMessage(event);
  }
  std::vector<int32_t> targets;
};

TEST(Counter, AnswersATargetRequestEvenWhileInactive) {
  tools::PropertyBlockWriter w = CounterLevel({.target = 5, .startActive = false});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  TargetListener objective;
  // Not even LevelStart has been sent, and the state check afterwards shows that answering does
  // not activate the counter.
  level.Trigger(0, Counter::kCounterTargetRequest);
  EXPECT_EQ(objective.targets, std::vector<int32_t>{5});
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Inactive");
}

TEST(Counter, ThePromptShowsOnEveryIncrementShortOfTheTarget) {
  constexpr const char* kPromptName = "counter_prompt_crates";
  CHeadsUpDisplay hud;
  // The counter finds the display through this global. It points at a local, so it is cleared
  // before the test returns.
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  {
    tools::PropertyBlockWriter w = CounterLevel({.prompt = kPromptName});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    // The text is stored under the checksum of the prompt's name, while the record holds the name
    // itself.
    ASSERT_NE(System::StringTable::AddCopy(int32_t(Crc(kPromptName)), "Destroy the crates",
                                           System::StringTable::GAME_GLOBAL_TABLE),
              0);
    ASSERT_NE(System::StringTable::Find(int32_t(Crc(kPromptName))), nullptr);
    level.Trigger(0, kLevelStart);
    const TextMessageHandler& messages = hud.GetTextMessageHandler();
    // The target is 3, so the counts 1 and 2 show the prompt and the third increment reaches the
    // target without showing it.
    for (int i = 0; i < 3; ++i) level.Trigger(0, Counter::kIncrement);
    EXPECT_STREQ(messages.GetNthCurrentMessage(1)->text, "Destroy the crates");
    EXPECT_STREQ(messages.GetNthCurrentMessage(2)->text, "Destroy the crates");
    EXPECT_FALSE(messages.GetNthCurrentMessage(3)->active);  // not on reaching the target
  }
  {
    // A prompt that names no string-table entry shows nothing.
    tools::PropertyBlockWriter w = CounterLevel({.prompt = "no_such_entry"});
    ScriptLevel level(w);
    // Clears the two messages left from the first block; otherwise the check below would find one
    // still active.
    hud.GetTextMessageHandler().Init();
    level.Trigger(0, kLevelStart);
    level.Trigger(0, Counter::kIncrement);
    EXPECT_FALSE(hud.GetTextMessageHandler().GetNthCurrentMessage(1)->active);
  }
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

// ---- Timer.

constexpr int kSeconds = 2;
// The length of one run in timer frames. The tests stop one frame short of it and then step past
// it, so they do not depend on the exact frame in which a run ends.
constexpr float kRunFrames = kSeconds * ESM::Timer::kFramesPerSecond;

struct TimerOptions {
  int repeat = 0;
  bool oneShot = false;
  bool startActive = true;
  bool showOnHud = false;
};

// With the defaults this is a single run of two seconds that starts with the level. The position
// is there for the stopwatch test, which expects to find it as the sound position.
tools::PropertyBlockWriter TimerLevel(const TimerOptions& o) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Fuse", "BasicTimer")
                       .At(4.0f, 5.0f, 6.0f)
                       .Int(BasicTimer::kDuration, kSeconds)
                       .Int(BasicTimer::kRepeat, o.repeat)
                       .Bool(ScriptKey::kOneShot, o.oneShot)
                       .Bool(ScriptKey::kStartActive, o.startActive)
                       .Bool(BasicTimer::kShowOnHud, o.showOnHud)
                       .Names(BasicTimer::kOnTimerEnd, {"Boom"})
                       .List(BasicTimer::kTimerEndGroups, {kTargetGroup}));
  return w;
}

// Advances the script timers frame by frame.
void RunFrames(float frames) {
  // Steps by one frame at a time and finishes with the remainder: 2.5 frames are run as 1, 1 and
  // 0.5. Single steps let a repeating timer end and start again between updates.
  for (; frames > 0.0f; frames -= 1.0f) ESM::Timer::UpdateTimers(frames < 1.0f ? frames : 1.0f);
}

TEST(BasicTimer, RepeatsRunOnceEachAndAreNeverGivenBack) {
  for (bool oneShot : {false, true}) {
    // Two repeats mean three runs in all: the first one and two more.
    tools::PropertyBlockWriter w = TimerLevel({.repeat = 2, .oneShot = oneShot});
    ScriptLevel level(w);
    ASSERT_TRUE(level.Loaded());
    RecordingBus bus({kTargetGroup});
    level.Trigger(0, kLevelStart);  // StartActive: runs at once
    EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Active");
    RunFrames(kRunFrames - 1.0f);
    EXPECT_EQ(CountHeard(bus, Crc("Boom")), 0);
    // Brings the total to one frame past the first end, so exactly one message is due.
    RunFrames(2.0f);
    EXPECT_EQ(CountHeard(bus, Crc("Boom")), 1);
    // Two more run lengths cover both repeats. The three run lengths after that show that no
    // fourth run follows.
    RunFrames(2.0f * kRunFrames);
    EXPECT_EQ(CountHeard(bus, Crc("Boom")), 3);
    EXPECT_STREQ(level.Behaviour(0)->GetStateName(), oneShot ? "Complete" : "Ready");
    RunFrames(3.0f * kRunFrames);
    EXPECT_EQ(CountHeard(bus, Crc("Boom")), 3);

    // Started again, it ends after a single run: the runs already done count.
    level.Trigger(0, BasicTimer::kStartTimer);
    RunFrames(3.0f * kRunFrames);
    EXPECT_EQ(CountHeard(bus, Crc("Boom")), oneShot ? 3 : 4);
    EXPECT_STREQ(level.Behaviour(0)->GetStateName(), oneShot ? "Complete" : "Ready");
  }
}

TEST(BasicTimer, StopTimerReturnsToReadySilentlyAndStartTimerRunsTheFullDuration) {
  tools::PropertyBlockWriter w = TimerLevel({.startActive = false});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  RecordingBus bus({kTargetGroup});
  level.Trigger(0, kLevelStart);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Ready");
  level.Trigger(0, BasicTimer::kStartTimer);
  RunFrames(kRunFrames / 2.0f);
  // Stopped halfway through the run. The full run length that follows would bring out the end
  // message if the old run were still going.
  level.Trigger(0, BasicTimer::kStopTimer);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Ready");
  RunFrames(kRunFrames);
  EXPECT_EQ(CountHeard(bus, Crc("Boom")), 0);

  level.Trigger(0, BasicTimer::kStartTimer);
  // Half of the first run had already passed. If the timer had resumed with the remaining half,
  // the message would have come by now; none has, so it began again from the full duration.
  RunFrames(kRunFrames - 1.0f);
  EXPECT_EQ(CountHeard(bus, Crc("Boom")), 0);
  RunFrames(2.0f);
  EXPECT_EQ(CountHeard(bus, Crc("Boom")), 1);
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Ready");
}

TEST(BasicTimer, ShownOnTheHudItSetsTheStopwatchAtItsPlace) {
  CHeadsUpDisplay hud;
  hud::StopWatchTimer stopwatch;
  hud.SetStopWatchTimer(&stopwatch);
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  tools::PropertyBlockWriter w = TimerLevel({.startActive = false, .showOnHud = true});
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  level.Trigger(0, kLevelStart);
  level.Trigger(0, BasicTimer::kStartTimer);
  // The stopwatch is given the duration in seconds, not frames, and is set without being started.
  // Its sound position is that of the timer's record, 4 and 6 in x and z.
  EXPECT_EQ(stopwatch.GetTime(), float(kSeconds));
  EXPECT_FALSE(stopwatch.IsRunning());
  EXPECT_EQ(stopwatch.GetSoundPosition().x, 4.0f);
  EXPECT_EQ(stopwatch.GetSoundPosition().z, 6.0f);
  level.Trigger(0, BasicTimer::kStopTimer);
  // Stopping the timer also sets the displayed time back to zero.
  EXPECT_EQ(stopwatch.GetTime(), 0.0f);
  // The active display and its stopwatch are locals of this test, so both links are cut before
  // they go out of scope.
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
  hud.SetStopWatchTimer(nullptr);
}

// A timer of no duration runs out at the next timer update, however many times it repeats.
TEST(BasicTimer, NoDurationEndsAtTheNextUpdate) {
  tools::PropertyBlockWriter w;
  // No duration field is written at all. The large repeat count keeps the timer starting again, so
  // each update has a run to end.
  w.AddFieldRecord(tools::PropFieldRecord("Instant", "BasicTimer")
                       .Int(BasicTimer::kRepeat, 1000000)
                       .Bool(ScriptKey::kStartActive, true)
                       .Names(BasicTimer::kOnTimerEnd, {"Tick"})
                       .List(BasicTimer::kTimerEndGroups, {kTargetGroup}));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  RecordingBus bus({kTargetGroup});
  level.Trigger(0, kLevelStart);
  // Starting the timer does not end it on the spot, even with no duration: the message waits for
  // an update.
  EXPECT_EQ(CountHeard(bus, Crc("Tick")), 0);
  for (int i = 1; i <= 3; ++i) {
    ESM::Timer::UpdateTimers(1.0f);
    // One message per update: a run begun inside an update ends in the next one, so the million
    // repeats are not worked off in a single call.
    EXPECT_EQ(CountHeard(bus, Crc("Tick")), i);
  }
}

// ---- Dispatcher.

tools::PropertyBlockWriter DispatcherLevel(std::vector<std::string> on, bool startActive) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Relay", "Dispatcher")
                       .Names(Dispatcher::kDispatchOn, on)
                       .Names(Dispatcher::kDispatchMessages, {"Lights", "Sirens"})
                       .List(Dispatcher::kDispatchGroups, {kTargetGroup})
                       .Bool(ScriptKey::kStartActive, startActive));
  return w;
}

TEST(Dispatcher, OnceActiveEachListedMessageSendsTheWholeList) {
  tools::PropertyBlockWriter w = DispatcherLevel({"Alarm", "Intruder"}, false);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  RecordingBus bus({kTargetGroup});
  level.Trigger(0, kLevelStart);
  // LevelStart alone leaves it inactive here because StartActive is false, so a listed message is
  // ignored until Activate arrives.
  level.Trigger(0, Crc("Alarm"));  // inactive: nothing
  EXPECT_TRUE(bus.heard.empty());
  level.Trigger(0, kActivate);
  level.Trigger(0, Crc("Alarm"));
  level.Trigger(0, Crc("Unrelated"));
  level.Trigger(0, Crc("Intruder"));
  std::vector<uint32_t> sent;
  for (const Heard& h : bus.heard) sent.push_back(h.id);
  // The whole list goes out in its written order for each of the two listed messages, and the
  // unrelated one in between adds nothing: two messages times two triggers make four.
  EXPECT_EQ(sent, (std::vector<uint32_t>{Crc("Lights"), Crc("Sirens"), Crc("Lights"), Crc("Sirens")}));
  EXPECT_EQ(bus.heard[0].from, nullptr);  // sent without a sender
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Active");
}

// 0 would end the built transition table early: it is left out and the ids after it still work.
TEST(Dispatcher, AZeroInDispatchOnIsLeftOut) {
  tools::PropertyBlockWriter w;
  // Written as raw ids through List, because Names takes text and could not put a plain 0 in front
  // of the real id.
  w.AddFieldRecord(tools::PropFieldRecord("Relay", "Dispatcher")
                       .List(Dispatcher::kDispatchOn, {0, Crc("Alarm")})
                       .Names(Dispatcher::kDispatchMessages, {"Lights"})
                       .List(Dispatcher::kDispatchGroups, {kTargetGroup})
                       .Bool(ScriptKey::kStartActive, true));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  RecordingBus bus({kTargetGroup});
  level.Trigger(0, kLevelStart);
  level.Trigger(0, Crc("Alarm"));
  EXPECT_EQ(CountHeard(bus, Crc("Lights")), 1);
}

// The dispatcher is active from the start, so the silence comes from the empty list and not from
// its state. Even the ids of Activate and Deactivate make it send nothing.
TEST(Dispatcher, AnEmptyDispatchOnIgnoresEverything) {
  tools::PropertyBlockWriter w = DispatcherLevel({}, true);
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  RecordingBus bus({kTargetGroup});
  level.Trigger(0, kLevelStart);  // StartActive
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Active");
  for (const char* name : {"Alarm", "Activate", "Deactivate"}) level.Trigger(0, Crc(name));
  level.Trigger(0, kStart);
  EXPECT_TRUE(bus.heard.empty());
}

}  // namespace
}  // namespace counters
}  // namespace gamescripts_test
