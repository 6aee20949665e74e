// The avatar's context sounds and footsteps, as the sound events it sends.
#include <gtest/gtest.h>

#include "platform/os/persistent.h"
#include "player/player.h"
#include "soundrecorder.h"
#include "testing/testplayer.h"

namespace sounds_test {
namespace {

using namespace player_test_sounds;

class ContextSounds : public ::testing::Test {
 protected:
  // The post-update reads the game settings in the persistent block.
  void SetUp() override { ASSERT_TRUE(OSHostMapPersistent(nullptr)); }
  void TearDown() override { OSHostUnmapPersistent(); }
  void MoveTo(float y) { m_player.SetPosition(CVector3(0.0f, y, 0.0f)); }
  SoundRecording<tools::TestPlayer> m_player;
};

TEST_F(ContextSounds, EachSituationSendsItsFoleyOrAlias) {
  // A row with opcode -1 and alias 0 expects silence. The others set exactly one of the two, the
  // other keeping the default the recorder leaves in a SentSound.
  struct Case {
    int sound;
    int opcode;
    uint32_t alias;
  } const cases[] = {
      {0, 13, 0}, {4, 17, 0},  {13, 5, 0},  {14, 4, 0}, {7, -1, kDeathAlias}, {18, -1, kReviveAlias},
      {6, -1, 0}, {27, -1, 0}, {-1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    // One player serves all rows, so the record is emptied to keep index 0 for the present sound.
    m_player.m_sent.clear();
    m_player.PlaySound(c.sound);
    if (c.opcode < 0 && c.alias == 0) {
      EXPECT_TRUE(m_player.m_sent.empty());
      continue;
    }
    ASSERT_EQ(m_player.m_sent.size(), 1u);
    const SentSound& sent = m_player.m_sent[0];
    EXPECT_EQ(sent.opcode, c.opcode);
    EXPECT_EQ(sent.alias, c.alias);
    EXPECT_EQ(sent.pitch, 1.0f);
    // The recorder fills the surface for foley events and the emitter node for alias events, so
    // each kind is checked on its own field.
    if (c.opcode >= 0) {
      EXPECT_EQ(sent.surface, 41) << "before the ground reports one";
    } else {
      EXPECT_EQ(sent.emitterNode, &m_player);
    }
  }
}

TEST_F(ContextSounds, OnlyTheZoomIsStoppedByItsId) {
  for (int sound : {0, 7, 24, 26}) m_player.StopSound(sound);
  EXPECT_TRUE(m_player.m_ended.empty());
  m_player.StopSound(25);
  EXPECT_EQ(m_player.m_ended, std::vector<uint32_t>({0u})) << "no zoom sound running: id 0";
  // The recorder returns the number of events sent so far as the id, so this first sound gets 1,
  // which the stop must hand back.
  m_player.PlaySound(25);
  m_player.StopSound(25);
  EXPECT_EQ(m_player.m_ended, std::vector<uint32_t>({0u, 1u}));
}

// A step every 1.5 units, counted from the last one; in the air the step is silent but still
// counts.
TEST_F(ContextSounds, FootstepsFollowTheDistanceWalked) {
  m_player.Enable(Player::AVATAR_ON_GROUND);
  MoveTo(0.0f);
  m_player.PlayerTeleported();
  MoveTo(1.4f);
  m_player.UpdateFootstepSounds(1.0f);
  EXPECT_TRUE(m_player.m_sent.empty()) << "1.4";
  // 1.5, 3.0 and 4.5 are exact as floats, so these steps fall on the threshold itself and show
  // that it is inclusive.
  MoveTo(1.5f);
  m_player.UpdateFootstepSounds(1.0f);
  ASSERT_EQ(m_player.Foley(), std::vector<int>({kStepWalk})) << "1.5";
  EXPECT_EQ(m_player.m_sent[0].volume, 1.0f) << "standing still: full volume";
  EXPECT_FLOAT_EQ(m_player.m_sent[0].pitch, 0.8f);
  MoveTo(2.9f);
  m_player.UpdateFootstepSounds(1.0f);
  EXPECT_EQ(m_player.Foley().size(), 1u) << "1.4 from the last step";

  m_player.Disable(Player::AVATAR_ON_GROUND);
  MoveTo(3.0f);
  m_player.UpdateFootstepSounds(1.0f);
  EXPECT_EQ(m_player.Foley().size(), 1u) << "airborne";
  m_player.Enable(Player::AVATAR_ON_GROUND);
  m_player.ChangeStance(Player::STANCE_PRONE, Player::STANCE_COLL_FORCE);
  // Drops whatever the stance change may have sent, leaving only footsteps to check.
  m_player.m_sent.clear();
  // 1.4 from the silent step at 3.0 but 2.9 from the last audible one at 1.5, so a sound here
  // would mean that the airborne step was not counted.
  MoveTo(4.4f);
  m_player.UpdateFootstepSounds(1.0f);
  EXPECT_TRUE(m_player.m_sent.empty()) << "the airborne step moved the origin";
  MoveTo(4.5f);
  m_player.UpdateFootstepSounds(1.0f);
  EXPECT_EQ(m_player.Foley(), std::vector<int>({8})) << "prone";
}

TEST_F(ContextSounds, StoppingAfterMoreThanASecondPlaysTheStopStep) {
  for (float seconds : {0.9f, 1.1f}) {
    SCOPED_TRACE(seconds);
    // A new player for each duration, so no walking time carries over.
    SoundRecording<tools::TestPlayer> player;
    player.Enable(Player::AVATAR_WALKING);
    player.Disable(Player::AVATAR_STILL);
    // Cut to whole frames, 0.9 seconds gives 53 and 1.1 gives 65, either side of the 59.94 in one
    // second.
    for (int frame = 0; frame < int(seconds * 59.94f); ++frame) player.PostUpdate(1.0f);
    player.Disable(Player::AVATAR_WALKING);
    player.Enable(Player::AVATAR_STILL);
    player.PostUpdate(1.0f);
    const std::vector<int> foley = player.Foley();
    // The emptiness check comes first because back() on an empty vector is undefined, and the
    // short walk may send nothing.
    const bool stopped = !foley.empty() && foley.back() == kStepStop;
    EXPECT_EQ(stopped, seconds > 1.0f);
  }
}

}  // namespace
}  // namespace sounds_test
