// The basic trigger: volume events and messages drive its four states, and what it sends (ids,
// groups, the sending object, the entering object and the data) is read off a recording bus.
#include "gamescripts/basictrigger_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "gamescripts/scriptids.h"
#include "scriptlevel.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

// The trigger and the mate both carry kTriggerGroup, and the recording bus is opened on that group
// alone. kOtherGroup is only there to give the soldiers a group that does not match.
constexpr uint32_t kTriggerGroup = 100, kOtherGroup = 200;

// Who an event comes from: nobody, a soldier sharing the trigger's group, one that does not,
// or the object that sends "Activate" (with its own data).
enum Who { kNobody, kMate, kStranger, kActivator };

// One input to the trigger. The sender also decides the route: kActivator arrives as a message
// with its own data, the others as volume events.
struct Step {
  uint32_t id;
  Who who;
};

// One message the trigger should send. The value of other fixes two expectations at once, the
// entering object and the data pointer that must come with it.
struct Sent {
  const char* message;
  Who other;
};

// Everything defaults to false, so a table row names only the flags it turns on, and an empty {}
// is a trigger that is active from the start.
struct Options {
  bool activatable = false, startActive = false, deactivatable = false, oneShot = false, sameGroupOnly = false;
};

// The sent list covers the whole run in order, while state and inside are compared only once,
// after the last step.
struct Case {
  const char* what;
  Options options;
  std::vector<Step> steps;
  std::vector<Sent> sent;
  const char* state;
  bool inside;
};

uint32_t TriggerCrc(const char* text) { return Qel::CRC32::CalcString(text); }

// Record 0 the trigger, 1 a soldier of its group, 2 a soldier of another group, 3 the activator.
tools::PropertyBlockWriter TriggerLevel(const Options& o) {
  // The order of the records is fixed: Play finds the trigger at index 0, the soldiers at 1 and 2
  // and the activator at 3.
  tools::PropertyBlockWriter w;
  // Each list holds names used by no other list, so a heard message tells which list was sent. The
  // two names in the NPC enter list also check that a list is sent whole and in order.
  w.AddFieldRecord(tools::PropFieldRecord("Gate", "BasicTrigger")
                       .Bool(ScriptKey::kActivatable, o.activatable)
                       .Bool(ScriptKey::kStartActive, o.startActive)
                       .Bool(ScriptKey::kDeactivatable, o.deactivatable)
                       .Bool(ScriptKey::kOneShot, o.oneShot)
                       .Bool(ScriptKey::kSameGroupOnly, o.sameGroupOnly)
                       .Names(ScriptKey::kOnPlayerEnter, {"Open"})
                       .Names(ScriptKey::kOnPlayerExit, {"Close"})
                       .Names(ScriptKey::kOnNPCEnter, {"Alarm", "Lights"})
                       .Names(ScriptKey::kOnNPCExit, {"AllClear"})
                       .List(ScriptKey::kGroup, {kTriggerGroup}));
  // The shared group is second in the mate's list, so a comparison with only the first entry would
  // wrongly treat him as a stranger.
  w.AddFieldRecord(tools::PropFieldRecord("Mate", "Soldier").List(ScriptKey::kGroup, {kOtherGroup, kTriggerGroup}));
  w.AddFieldRecord(tools::PropFieldRecord("Stranger", "Soldier").List(ScriptKey::kGroup, {kOtherGroup}));
  w.AddFieldRecord(tools::PropFieldRecord("Lever", "Soldier"));
  return w;
}

class BasicTriggerTable : public ::testing::Test {
 protected:
  // Plays the steps on a fresh level and checks what was sent and where the trigger ended.
  void Play(const Case& c) {
    // Each case builds its own level, so no state or inside flag carries over from the case
    // before.
    tools::PropertyBlockWriter w = TriggerLevel(c.options);
    ScriptLevel level(w);
    // A failed ASSERT returns only from Play, so the table loop still goes on to the remaining
    // cases.
    ASSERT_TRUE(level.Loaded()) << c.what;
    auto* trigger = dynamic_cast<BasicTrigger*>(level.Behaviour(0));
    ASSERT_NE(trigger, nullptr) << c.what;
    // The soldiers' classes are not script classes: their level objects are made here.
    BSObject soldiers[3];
    for (int i = 0; i < 3; ++i) soldiers[i].m_pTrigger = GetTrigger(1 + i);
    // Indexed by the Who enumerators, so the order here has to match theirs: who[kActivator] is
    // who[3], the object tied to record 3.
    BSObject* const who[] = {nullptr, &soldiers[0], &soldiers[1], &soldiers[2]};
    // Only the addresses of these two matter. Being different, they show whether the trigger
    // passed on the data of the volume event or that of the message.
    int tracker = 0, payload = 0;
    // The bus is created after the level has loaded, so it records only what the steps cause.
    RecordingBus bus({kTriggerGroup});

    for (const Step& s : c.steps) {
      if (s.who == kActivator) {
        BSMessageEvent message(s.id, 1, who[kActivator], GetTrigger(3), nullptr, &payload);
        trigger->HandleEventOrMessage(message);
      } else {
        level.Trigger(0, s.id, &tracker, who[s.who]);
      }
    }

    // For example, {"Open", kActivator} expects the CRC of "Open" from the trigger's own object,
    // with soldiers[2] as the other object and the address of payload as data.
    std::vector<Heard> expected;
    for (const Sent& s : c.sent)
      expected.push_back({TriggerCrc(s.message),
                          {kTriggerGroup},
                          level.Object(0),
                          who[s.other],
                          s.other == kActivator ? static_cast<void*>(&payload) : static_cast<void*>(&tracker)});
    // Comparing whole vectors checks order and count too, so one message too many fails just as a
    // missing one does.
    EXPECT_EQ(bus.heard, expected) << c.what;
    EXPECT_STREQ(trigger->GetStateName(), c.state) << c.what;
    EXPECT_EQ(trigger->IsPlayerInside(), c.inside) << c.what;
  }
};

TEST_F(BasicTriggerTable, EdgeCases) {
  // An empty sent list demands silence. In the one-shot row three events give a single "Open", yet
  // the inside flag ends true, because the trigger goes on following the player after it has
  // switched off.
  const Case cases[] = {
      {"every entry and exit sends its list",
       {},
       {{kPlayerEnter, kNobody}, {kPlayerLeave, kNobody}, {kPlayerEnter, kNobody}},
       {{"Open", kNobody}, {"Close", kNobody}, {"Open", kNobody}},
       "ActiveState",
       true},
      {"a one-shot trigger sends once and stays off",
       {.oneShot = true},
       {{kPlayerEnter, kNobody}, {kPlayerLeave, kNobody}, {kPlayerEnter, kNobody}},
       {{"Open", kNobody}},
       "PermanentlyDeactivatedState",
       true},
      {"not Activatable: active whatever StartActive says",
       {.activatable = false, .startActive = false},
       {{kPlayerEnter, kNobody}},
       {{"Open", kNobody}},
       "ActiveState",
       true},
      {"Activatable and StartActive starts active",
       {.activatable = true, .startActive = true},
       {{kNPCEnter, kMate}},
       {{"Alarm", kMate}, {"Lights", kMate}},
       "ActiveState",
       false},
      {"Activate with the player inside sends the enter list with the message's sender and data",
       {.activatable = true},
       {{kPlayerEnter, kNobody}, {kActivate, kActivator}},
       {{"Open", kActivator}},
       "ActiveState",
       true},
      {"Activate with the player outside only activates",
       {.activatable = true},
       {{kActivate, kActivator}, {kNPCLeave, kStranger}},
       {{"AllClear", kStranger}},
       "ActiveState",
       false},
      {"Deactivate is refused without Deactivatable",
       {.deactivatable = false},
       {{kDeactivate, kActivator}, {kPlayerEnter, kNobody}},
       {{"Open", kNobody}},
       "ActiveState",
       true},
      {"Deactivate with Deactivatable keeps tracking the player",
       {.deactivatable = true},
       {{kDeactivate, kActivator}, {kPlayerEnter, kNobody}},
       {},
       "InactiveState",
       true},
      {"SameGroupOnly ignores a stranger but not a mate or an event without a sender",
       {.sameGroupOnly = true},
       {{kNPCEnter, kStranger}, {kNPCEnter, kMate}, {kNPCEnter, kNobody}},
       {{"Alarm", kMate}, {"Lights", kMate}, {"Alarm", kNobody}, {"Lights", kNobody}},
       "ActiveState",
       false},
      {"a leave while inactive clears the inside flag, so Activate sends nothing",
       {.activatable = true},
       {{kPlayerEnter, kNobody}, {kPlayerLeave, kNobody}, {kActivate, kActivator}},
       {},
       "ActiveState",
       false},
      {"DisablePermanently ends an inactive trigger",
       {.activatable = true},
       {{kDisablePermanently, kActivator}, {kActivate, kActivator}, {kPlayerEnter, kNobody}},
       {},
       "PermanentlyDeactivatedState",
       false},
  };
  for (const Case& c : cases) Play(c);
}

// A trigger without message lists changes nothing on entry: the guards fail and the state stays.
TEST(BasicTrigger, EmptyListsSendNothingAndKeepTheState) {
  tools::PropertyBlockWriter w;
  // No flag is written to this record either, and the trigger still has to end in ActiveState.
  w.AddFieldRecord(tools::PropFieldRecord("Bare", "BasicTrigger").List(ScriptKey::kGroup, {kTriggerGroup}));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  EXPECT_TRUE(GetTrigger(0)->IsBasicTrigger());
  RecordingBus bus({kTriggerGroup});
  for (uint32_t id : {kPlayerEnter, kNPCEnter, kNPCLeave, kPlayerLeave}) level.Trigger(0, id);
  EXPECT_TRUE(bus.heard.empty());
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "ActiveState");
}

}  // namespace
}  // namespace gamescripts_test
