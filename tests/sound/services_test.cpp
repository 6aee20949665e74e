// A dialogue line tells its speaker of its start and end through the speaker hooks.
#include <gtest/gtest.h>

#include "sound/dialoguetriggers.h"
#include "sound/speakerhooks.h"

namespace {

// The hooks are process-wide and every soldier object installs them: each test starts without.
class SoundServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { Sound::SetSpeakerHooks({}); }
  void TearDown() override { Sound::SetSpeakerHooks({}); }
};

// A line's start and end reach its speaker through the hooks; no speaker or no hook, nothing.
TEST_F(SoundServicesTest, ADialogueLineTellsItsSpeakerWhenItStartsAndEnds) {
  static const SceneNode* s_started;
  static const Sound::SoundDialogTrigger* s_partner;
  static const SceneNode* s_ended;
  s_started = s_ended = nullptr;
  s_partner = nullptr;
  int speakerStorage = 0;
  auto* speaker = reinterpret_cast<SceneNode*>(&speakerStorage);  // only passed on, never read
  Sound::SoundDialogTrigger line(nullptr);
  line.LineStarted(speaker);  // no hooks yet
  line.LineEnded(speaker);

  Sound::SpeakerHooks hooks;
  hooks.startTalk = [](SceneNode* n, Sound::SoundDialogTrigger* t) {
    s_started = n;
    s_partner = t;
  };
  hooks.endTalk = [](SceneNode* n) { s_ended = n; };
  Sound::SetSpeakerHooks(hooks);
  line.LineStarted(nullptr);
  line.LineEnded(nullptr);
  EXPECT_EQ(s_started, nullptr);
  EXPECT_EQ(s_ended, nullptr);
  line.LineStarted(speaker);
  EXPECT_EQ(s_started, speaker);
  EXPECT_EQ(s_partner, &line);
  EXPECT_EQ(s_ended, nullptr);
  line.LineEnded(speaker);
  EXPECT_EQ(s_ended, speaker);
}

}  // namespace
