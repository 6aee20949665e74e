// Soldiers' voice calls as the sound services receive them: the voice set of each voice type, the
// azimuth and whole-unit distance from the listening player, the silent soldier, the calls that
// ride along with a stationary action, and the killer's call as its victim fades out.
#include <gtest/gtest.h>

#include <string>

#include "ai/aiactionlist.h"
#include "ai/dialoguemanager.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/tactic_local.h"
#include "corelib/sysprint_host.h"
#include "object/soldierobject.h"
#include "playable_anims.h"
#include "sound/aivocals.h"
#include "voicecall_ear.h"

namespace {

using aitest::HeardCall;
using aitest::VoiceCallEar;

constexpr int kDlgUsSgt = 9;
constexpr int32_t kDlgFireCall = 10;

// An action that ends in its first run, so that the one queued behind it runs next frame.
class DlgOneFrameAction : public AIAction {
 public:
  unsigned GetType() override { return 0x4f4e4546; }
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override { return 0; }
};

class Dialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ear.Start();
    m_soldier.m_voiceType = VoiceCallEar::VoiceType(kDlgUsSgt);
  }
  void TearDown() override { m_ear.Stop(); }

  // The debug lines printed while `run` runs.
  template <class F>
  static int DebugLinesOf(F run) {
    const bool verbose = SysPrintMsgIsVerbose();
    SysPrintMsgSetVerbose(true);
    testing::internal::CaptureStderr();
    run();
    const std::string printed = testing::internal::GetCapturedStderr();
    SysPrintMsgSetVerbose(verbose);
    int lines = 0;
    for (size_t at = 0;
         (at = printed.find("AID: No VoiceType specified for this soldier, bailing out!\n", at)) != std::string::npos;
         ++at)
      ++lines;
    return lines;
  }

  VoiceCallEar m_ear;
  CSoldierObject m_soldier{nullptr};
};

TEST_F(Dialogue, EachVoiceTypeSpeaksWithItsVoiceSet) {
  const struct {
    const char* voiceType;
    int voiceSet;
  } cases[] = {{"UK_OFC", 0}, {"UK_SGT", 1}, {"GE_OFC", 2}, {"RU_OFC", 3}, {"RU_PAR", 4},
               {"UK_ROD", 6}, {"GE_NEM", 7}, {"US_OFC", 8}, {"US_SGT", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voiceType);
    VoiceCallEar::Quiet();
    m_soldier.m_voiceType = Qel::CRC32::CalcString(c.voiceType);
    AI::DialogueManager::PlayAID(SoldierAI::kVoiceCallKill, &m_soldier);
    const auto heard = VoiceCallEar::Heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].voiceSet, c.voiceSet);
    EXPECT_EQ(heard[0].call, SoldierAI::kVoiceCallKill);
    EXPECT_EQ(heard[0].speaker, &m_soldier);
    EXPECT_EQ(heard[0].distance, 0.0f) << "no player: heard from where the soldier stands";
  }
}

// A soldier without a voice type of the table says nothing, and each attempt says so once.
TEST_F(Dialogue, AnUnknownVoiceTypeSendsNothingAndPrintsOneLinePerAttempt) {
  for (uint32_t voiceType : {0u, Qel::CRC32::CalcString("RU_PARF"), Qel::CRC32::CalcString("us_sgt")}) {
    SCOPED_TRACE(voiceType);
    m_soldier.m_voiceType = voiceType;
    EXPECT_EQ(DebugLinesOf([&] {
                AI::DialogueManager::PlayAID(SoldierAI::kVoiceCallKill, &m_soldier);
                AI::DialogueManager::PlayAID(1, &m_soldier);
              }),
              2);
    EXPECT_TRUE(VoiceCallEar::Heard().empty());
  }
  EXPECT_EQ(DebugLinesOf([] { AI::DialogueManager::PlayAID(1, nullptr); }), 0) << "no soldier, no call";
  EXPECT_TRUE(VoiceCallEar::Heard().empty());
}

// The listener faces +y with +x on its right; the distance is cut to whole units, not rounded.
TEST_F(Dialogue, TheCallIsHeardFromThePlayersSideAtAWholeUnitDistance) {
  m_ear.AddListener();
  const struct {
    CVector3 at;
    int distance;
    int azimuth;
  } cases[] = {{CVector3(10.9f, 0.0f, 0.0f), 10, 16384},
               {CVector3(0.0f, -3.99f, 0.0f), 3, 32768},
               {CVector3(-7.5f, 0.0f, 0.0f), 7, 49152},
               {CVector3(0.0f, 0.5f, 0.0f), 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.azimuth);
    VoiceCallEar::Quiet();
    m_soldier.SetPosition(c.at);
    AI::DialogueManager::PlayAID(SoldierAI::kVoiceCallKill, &m_soldier);
    const auto heard = VoiceCallEar::Heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].distance, float(c.distance));
    EXPECT_NEAR(heard[0].azimuth, c.azimuth, 1);
  }
}

// The record's sender answers the sound side's id, what it answers when no line plays, or -1 when
// the sound side gives 0.
TEST_F(Dialogue, TheVoiceCallEventAnswersWhatTheSoundSideAnswers) {
  QBLS_AIVOCALSEVENT1 record{AI::DialogueManager::kVoiceCallEventKind, 22, kDlgUsSgt, 0, 5, 0};
  const int id = AI::DialogueManager::VoiceCallEvent(record, &m_soldier);
  EXPECT_GT(id, 0);
  ASSERT_EQ(VoiceCallEar::Heard().size(), 1u);
  EXPECT_EQ(VoiceCallEar::Heard()[0].speaker, &m_soldier);
  VoiceCallEar::Quiet();
  record.voiceType = AiVocalsSoundEvent::kNumVoiceTypes;
  EXPECT_EQ(AI::DialogueManager::VoiceCallEvent(record, &m_soldier), int(AiVocalsSoundEvent::kNothingPlayed));
  record.voiceType = kDlgUsSgt;
  Velmora::SoundMan::Instance().SetSoundDisabled(true);
  EXPECT_EQ(AI::DialogueManager::VoiceCallEvent(record, &m_soldier), AI::DialogueManager::kNoVoiceCallResult);
  Velmora::SoundMan::Instance().SetSoundDisabled(false);
}

class DialogueActions : public Dialogue {
 protected:
  void SetUp() override {
    Dialogue::SetUp();
    m_ai.Init(m_soldier, 0, 0);
    m_soldier.m_pAI = &m_ai;
    m_anims.Allow(7, 0x1234);  // the burst's animation at m_rig
  }
  aitest::PlayableAnims m_anims;
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_soldier.m_pAI = nullptr;
    Dialogue::TearDown();
  }
  // The actions linked behind the queued one, in order.
  static int ChainLength(const AIAction* action) {
    int n = 0;
    for (const AIAction* a = action ? action->GetLink() : nullptr; a; a = a->GetLink()) ++n;
    return n;
  }

  AI::RuntimeRig::IRigInstance m_rig{AI::RuntimeRig::kRigTypeCover, 7};
  SoldierAI m_ai;
};

TEST_F(DialogueActions, TheSilentCallOrNoSoldierMakesNoActionAndLeavesTheListAsItWas) {
  AIActionList& actions = *m_ai.Actions();
  EXPECT_EQ(AI::DialogueManager::CreateAIDAction(&m_ai, kDlgFireCall), nullptr) << "nothing to link to";
  EXPECT_TRUE(actions.IsEmpty());
  actions.AddAction(new DlgOneFrameAction);
  EXPECT_EQ(AI::DialogueManager::CreateAIDAction(&m_ai, AI::DialogueManager::kNoVoiceCall), nullptr);
  EXPECT_EQ(AI::DialogueManager::CreateAIDAction(nullptr, kDlgFireCall), nullptr);
  EXPECT_EQ(actions.GetNumActions(), 1);
  EXPECT_EQ(ChainLength(actions.GetAction(0)), 0);

  AIAction* call = AI::DialogueManager::CreateAIDAction(&m_ai, kDlgFireCall);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->GetType(), CAIDAction::kType);
  EXPECT_EQ(static_cast<CAIDAction*>(call)->GetCall(), kDlgFireCall);
  EXPECT_EQ(actions.GetAction(0)->GetLink(), call);
  EXPECT_EQ(actions.GetNumActions(), 1) << "linked, not queued";
}

// The call waits for its stationary action: silent while the action before it runs, spoken in
// the stationary action's first frame, then gone from its chain while the animation plays on.
TEST_F(DialogueActions, ALinkedCallSpeaksOnceWhenItsStationaryActionFirstRuns) {
  AIActionList& actions = *m_ai.Actions();
  actions.AddAction(new DlgOneFrameAction);
  CStationaryAction* burst = ITactic::AddStationaryAction(&m_ai, &m_rig, 0x1234, nullptr, kDlgFireCall);
  ASSERT_NE(burst, nullptr);
  ASSERT_EQ(ChainLength(burst), 1);
  actions.RunAction(1.0f, &m_ai);
  EXPECT_TRUE(VoiceCallEar::Heard().empty()) << "the action before it";
  ASSERT_EQ(actions.GetAction(0), burst);
  actions.RunAction(1.0f, &m_ai);
  const auto heard = VoiceCallEar::Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].call, kDlgFireCall);
  EXPECT_EQ(heard[0].speaker, &m_soldier);
  EXPECT_EQ(ChainLength(burst), 0);
  VoiceCallEar::Quiet();
  for (int frame = 0; frame < 3 && actions.GetAction(0) == burst; ++frame) actions.RunAction(1.0f, &m_ai);
  EXPECT_TRUE(VoiceCallEar::Heard().empty());
}

// A dying soldier fades and the soldier that dealt the last damage calls out (nobody else does);
// the death message that follows is the soldier's (tests/object).
TEST_F(Dialogue, ADeathFadeOutFadesTheSoldierAndLetsItsKillerCallOut) {
  CSoldierObject victim(nullptr);
  CSoldierObject& killer = m_soldier;
  victim.m_voiceType = VoiceCallEar::VoiceType(kDlgUsSgt);
  SceneNode other;
  for (SceneNode* source : {static_cast<SceneNode*>(&killer), &other, static_cast<SceneNode*>(nullptr)}) {
    SCOPED_TRACE(source == &killer ? "soldier" : source ? "other node" : "none");
    VoiceCallEar::Quiet();
    SoldierAI ai;
    ai.Init(victim, 0, 0);
    ai.GetHealthController()->m_lastDamage.InitializeAsGenericDamage(source, &victim, 100.0f);
    ai.StartDeathFadeOut(2.5f);
    // The body's fade of 2.5 s waits half its time, then runs to nothing.
    CObjectFadeManager& fade = victim.GetFadeManager();
    EXPECT_FALSE(fade.AreFading());
    fade.Update(1.3f);
    EXPECT_TRUE(fade.AreFading());
    fade.Update(1.3f);
    EXPECT_EQ(victim.FadeValue(), 0.0f);
    const auto heard = VoiceCallEar::Heard();
    if (source == &killer) {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].call, SoldierAI::kVoiceCallKill);
      EXPECT_EQ(heard[0].voiceSet, kDlgUsSgt);
      EXPECT_EQ(heard[0].speaker, &killer);
    } else {
      EXPECT_TRUE(heard.empty());
    }
  }
  SoldierAI alone;
  alone.StartDeathFadeOut(1.0f);  // no soldier: nothing to fade
}

}  // namespace
