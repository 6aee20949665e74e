// Scripted gags: actions run in index order, waits hold the gag until their delay, sound or
// message ends, registered effects keep a gag from completing, and each action kind reaches
// its service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_script/gagactor.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "sound/soundman.h"
#include "statemachine/event.h"
#include "testing/particlesystemdouble.h"

namespace {

std::vector<int> g_ran;

// Logs its index; waits (for a delay) when asked.
class StepAction : public CScriptedGagAction {
 public:
  StepAction(int tag, bool wait) : m_tag(tag), m_wait(wait) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    // The gag marks the action as running before it calls this.
    EXPECT_STREQ(m_state, RUNNING);
    g_ran.push_back(m_tag);
    if (m_wait) {
      // Left alone, doContinue lets the gag go straight on to the next action. Clearing it holds
      // the gag, so a delay must be asked for as well or nothing would resume it. The length is of
      // no matter here: Tick ends any positive delay.
      doContinue = false;
      actor.NextActionDelayed(10.0f);
    }
  }
  int m_tag;
  bool m_wait;
};

class TestActor : public IGagActor {
 public:
  void StopGag() override {
    EndGag();
    KillAllRegistered();
  }
  void GagComplete() override { ++m_completed; }
  IEventReceiver* GetEventReceiver() override { return nullptr; }
  void GetPosition(CVector3& out) override { out = CVector3(1.0f, 2.0f, 3.0f); }
  void GetMatrix(CMatrix& out) override { out = CMatrix(); }
  void NextActionDelayed(float frames) override { m_delay = frames; }
  // The delay has run out.
  void Tick() {
    // Without a pending delay a tick does nothing, so surplus ticks cannot advance or complete a
    // gag twice.
    if (m_delay <= 0.0f) return;
    // Cleared before NextAction, because the next action may ask for a new delay, which clearing
    // afterwards would wipe out.
    m_delay = 0.0f;
    NextAction();
  }

  int m_completed = 0;
  float m_delay = 0.0f;
};

class Gags : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ran.clear();
    CScriptedGag::InitGagActions();
  }
  void TearDown() override { CScriptedGag::ShutdownGagActions(); }
  // The number serves as both the position in the gag and the tag in g_ran, so the log reads as
  // the order of indices.
  void Add(const char* gag, std::vector<std::pair<int, bool>> steps) {
    for (auto [index, wait] : steps) CScriptedGag::RegisterGagAction(new StepAction(index, wait), gag, index);
  }
};

TEST_F(Gags, ActionsThatContinueRunInOneCallAndComplete) {
  // Filed out of order to show that the index decides, not the order of registration.
  Add("g", {{3, false}, {1, false}, {2, false}});
  TestActor actor;
  actor.StartGag("g", 1);
  EXPECT_EQ(g_ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(actor.m_completed, 1);
  // A gag that has completed has no current action.
  EXPECT_EQ(actor.GetCurrentIndex(), -1);

  g_ran.clear();
  actor.StartGag("g", 2);  // skips action 1
  EXPECT_EQ(g_ran, (std::vector<int>{2, 3}));
}

TEST_F(Gags, WaitsResumeAfterTheActionThatWaitedDespiteGaps) {
  struct Case {
    std::vector<std::pair<int, bool>> steps;
    std::vector<int> expect;
  };
  // In the second row 0, 1 and 3 run in the first call; the tick then goes on to 4. In the third,
  // each tick skips the gap to the next index present, 5 and then 9.
  const Case cases[] = {
      {{{0, false}, {1, true}, {3, false}}, {0, 1, 3}},
      {{{0, false}, {1, false}, {3, true}, {4, false}}, {0, 1, 3, 4}},
      {{{0, true}, {5, true}, {9, false}}, {0, 5, 9}},
  };
  for (const Case& c : cases) {
    // All cases use the name "g", so actions left from an earlier one, such as index 1, would run
    // in a later one.
    CScriptedGag::UnregisterAllGagActions();
    g_ran.clear();
    Add("g", c.steps);
    TestActor actor;
    actor.StartGag("g", 0);
    // More ticks than any case has waits; the extra ones must leave m_completed at 1.
    for (int i = 0; i < 5; ++i) actor.Tick();
    EXPECT_EQ(g_ran, c.expect);
    EXPECT_EQ(actor.m_completed, 1);
  }
}

TEST_F(Gags, UnknownNamesAndIndicesAndReplacedActions) {
  Add("g", {{0, false}});
  CScriptedGag::RegisterGagAction(new StepAction(7, false), "g", 0);  // replaces
  CScriptedGag::RegisterGagAction(nullptr, "g", 1);                   // unknown kind: nothing filed
  EXPECT_TRUE(CScriptedGag::IsValidGag(Qel::CRC32::CalcString("g")));
  EXPECT_FALSE(CScriptedGag::IsValidGag(Qel::CRC32::CalcString("h")));
  TestActor actor;
  // An unknown gag does nothing and does not complete, unlike a known gag started past its last
  // index.
  actor.StartGag("h", 0);
  EXPECT_EQ(actor.m_completed, 0);
  actor.StartGag("g", 4);  // no such index: completes at once
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(actor.m_completed, 1);
  CScriptedGag::StartGag(actor, "g", 0);
  EXPECT_EQ(g_ran, (std::vector<int>{7}));
  // One action is left: the replacement took the place of the first, and the null was not filed.
  EXPECT_EQ(CScriptedGag::FindGag(Qel::CRC32::CalcString("g"))->GetActions().size(), 1u);
}

TEST_F(Gags, RegisteredParticleHoldsCompletionUntilDestroyed) {
  TestActor actor;
  // On the heap because its destruction, at a moment the test picks, is what releases the gag.
  auto* particle = new tools::ParticleSystemDouble;
  // Registered before the gag starts; otherwise the gag would complete inside StartGag.
  actor.RegisterParticle(5, *particle);
  Add("g", {{0, false}});
  actor.StartGag("g", 0);
  EXPECT_EQ(actor.m_completed, 0);
  delete particle;  // its destruction tells the instance
  EXPECT_EQ(actor.GetNumRegistered(), 0);
  EXPECT_EQ(actor.m_completed, 1);
}

TEST_F(Gags, KillAllRegisteredEndsEffectsWithoutCompleting) {
  TestActor actor;
  // Can be a local, since killing an effect only makes it inactive and does not delete it.
  tools::ParticleSystemDouble particle;
  actor.RegisterParticle(5, particle);
  actor.KillAllRegistered();
  EXPECT_FALSE(particle.IsActive());
  EXPECT_EQ(actor.GetNumRegistered(), 0);
  EXPECT_EQ(actor.m_completed, 0);
  // The entry was removed along with the effect, so its id finds nothing.
  EXPECT_EQ(actor.UnregisterParticle(5), nullptr);
}

}  // namespace
