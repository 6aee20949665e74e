// The view's ring of text messages (lifetime, overwriting, repeated ids, colours, long texts)
// and quick chat: who reads a message, what the speaker says, and the shared display's senders.
#include "userinterface/textmessagehandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/camera.h"
#include "game_logic/mputilities.h"
#include "player/player.h"
#include "scene/scene.h"
#include "tools/testing/records/sound.h"
#include "userinterface/headsupdisplay.h"

namespace {

using TMH = TextMessageHandler;

// Checks what players read and hear: the handler's ring of messages on its own, then the static
// senders that write to the displays of players in the scene, then the choice of the spoken alias.
// Messages are read back newest first, counted from 1, and a missing or expired one reads as an
// empty string, so that checks can compare text alone. Alias names are loaded before speech is
// played, and plays are counted by alias. The scene and the shared display are global, so each
// test that fills them empties them again.
std::string Nth(const TMH& handler, unsigned n) {
  const TMH::Message* m = handler.GetNthCurrentMessage(n);
  return m && m->active ? m->text : "";
}

TEST(TextMessages, TheFiftyFirstMessageOverwritesTheFirstAndIsTheNewest) {
  TMH handler;
  for (int i = 1; i <= 51; ++i) {
    handler.AddMessage(TMH::MH_GENERAL, ("message " + std::to_string(i)).c_str(), 0);
    // The first message has aged 50 x 4 = 200 frames when the 51st is added, so it is still alive
    // and goes because the ring of 50 is full, not because it expired.
    handler.UpdateMessages(4.0f);  // 51 x 4 frames: within 4 s of the first
  }
  EXPECT_EQ(Nth(handler, 1), "message 51");
  EXPECT_EQ(Nth(handler, 2), "message 50");
  EXPECT_EQ(Nth(handler, 50), "message 2");  // the first one's slot holds the 51st
  EXPECT_EQ(handler.GetNthCurrentMessage(0), nullptr);
  // Only 50 slots exist, so 51 is out of range just as 0 is.
  EXPECT_EQ(handler.GetNthCurrentMessage(51), nullptr);
}

TEST(TextMessages, ANonZeroIdOnScreenIsNotRepeatedUntilItsMessageExpires) {
  TMH handler;
  handler.AddMessage(TMH::MH_GENERAL, "Objective updated", 77);
  handler.AddMessage(TMH::MH_GENERAL, "Objective updated", 77);
  EXPECT_EQ(Nth(handler, 2), "");  // one message
  EXPECT_TRUE(handler.IsMessageActive(77));
  handler.AddMessage(TMH::MH_GENERAL, "anonymous", 0);
  handler.AddMessage(TMH::MH_GENERAL, "anonymous", 0);
  EXPECT_EQ(Nth(handler, 2), "anonymous");  // id 0 always shows
  // Two messages with id 0 are on screen here, yet 0 is never reported as active; that is what
  // lets such messages repeat.
  EXPECT_FALSE(handler.IsMessageActive(0));

  handler.UpdateMessages(239.0f);
  EXPECT_TRUE(handler.IsMessageActive(77));
  // The lifetime ends after 239.76 frames, not 240, so a frame counts as slightly more than 1/60
  // of a second.
  handler.UpdateMessages(0.76f);  // 4 s: its lifetime is no longer above 0
  EXPECT_FALSE(handler.IsMessageActive(77));
  // The expired message no longer blocks its id, so the same text may show again.
  handler.AddMessage(TMH::MH_GENERAL, "Objective updated", 77);
  EXPECT_EQ(Nth(handler, 1), "Objective updated");
  handler.AddMessage(TMH::MH_GENERAL, nullptr, 0);  // nothing
  EXPECT_EQ(Nth(handler, 1), "Objective updated");
}

TEST(TextMessages, ColoursFollowTheTypeAndLongTextsAreCut) {
  TMH handler;
  const std::string longText(300, 'x');
  handler.AddMessage(TMH::MH_SQUAD, longText.c_str(), 0);
  handler.AddMessage(TMH::MH_CLOCK_WARNING, "hurry", 0);
  // Counting starts at the newest, so the squad message, added first, is the second.
  const TMH::Message* squad = handler.GetNthCurrentMessage(2);
  ASSERT_NE(squad, nullptr);
  // One character of the buffer is kept for the terminator.
  EXPECT_EQ(std::string(squad->text), longText.substr(0, TMH::kTextSize - 1));
  EXPECT_EQ((std::vector<int>{squad->colour.r, squad->colour.g, squad->colour.b, squad->colour.a}),
            (std::vector<int>{128, 64, 64, 255}));
  const CColor white = handler.GetNthCurrentMessage(1)->colour;
  EXPECT_EQ((std::vector<int>{white.r, white.g, white.b, white.a}), (std::vector<int>{255, 255, 255, 255}));
}

// Three multiplayer players on teams 1, 2 and none, each with a camera and its HUD.
class QuickChat : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    for (int team : {1, 2, 0}) {
      m_cameras.push_back(std::make_unique<CCamera>());
      auto* player = new PlayerMP;
      player->SetTeam(team);
      // The player keeps a bare pointer. It stays valid while the vector grows, because the
      // cameras themselves are held by unique_ptr and do not move.
      player->SetCamera(m_cameras.back().get());
      CScene::AddAvatar(player);
      m_players.push_back(player);
    }
  }
  void TearDown() override {
    // The players go before the cameras they point to; the other order would leave them with
    // dangling pointers.
    CScene::Shutdown();  // deletes the players
    m_cameras.clear();
  }
  std::string Newest(int i) const { return Nth(m_cameras[size_t(i)]->GetHUD()->GetTextMessageHandler(), 1); }

  std::vector<std::unique_ptr<CCamera>> m_cameras;
  std::vector<PlayerMP*> m_players;  // the scene's
};

// A speaker of a given team, nationality and class.
class Speaker : public IAvatarContext {
 public:
  Speaker(int team, int nationality, int mpClass) : m_team(team), m_nationality(nationality), m_class(mpClass) {}
  int GetTeamEnum() const override { return m_team; }
  int GetNationality() const override { return m_nationality; }
  int GetCurrentMPClass() const override { return m_class; }
  float GetHealth() const override { return 1.0f; }
  float GetHealthMax() const override { return 1.0f; }
  bool SetHealth(float) override { return false; }

 private:
  int m_team, m_nationality, m_class;
};

TEST_F(QuickChat, ATeamMessageReachesTheSpeakersTeamAndTheTeamlessAndIsSpokenOnce) {
  records::sound::LoadAliasNames({"MP_UK_RIFLEMAN_NeedBackup"}, records::sound::Rows::Streamed);
  // The sender is given as a name and a team, not as a player, so the speaker's own side reads the
  // line too.
  TMH::AddAllPlayersCommTextByID(TMH::MH_NEED_BACKUP, "Sarge", TEAM_1);
  EXPECT_EQ(Newest(0), "Sarge: I need backup!");
  EXPECT_EQ(Newest(1), "");
  EXPECT_EQ(Newest(2), "Sarge: I need backup!");

  Speaker rifleman(1, 1, 3);
  // Comparing with the count before the call leaves out earlier plays of the same alias.
  const int before = records::sound::Scheduled("MP_UK_RIFLEMAN_NeedBackup");
  TMH::PlayCommAudioByID(TMH::MH_NEED_BACKUP, &rifleman);
  // Players 0 and 2 may both hear the speaker, but the sound is scheduled once, not once per
  // listener.
  EXPECT_EQ(records::sound::Scheduled("MP_UK_RIFLEMAN_NeedBackup"), before + 1);
}

TEST_F(QuickChat, AMessageForEveryoneReachesBothTeams) {
  // The message id decides the audience: this one crosses teams, while the call for backup above
  // stayed with the speaker's side and the teamless.
  TMH::AddAllPlayersCommTextByID(TMH::MH_LEAVING_GAME, "Sarge", TEAM_2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Newest(i), "Sarge: Leaving the game...") << i;
}

TEST_F(QuickChat, TeamMessagesReachTheTeamButTheOneLeftOut) {
  TMH::AddTeamMessage(TEAM_1, TMH::MH_GENERAL, "Flag taken", nullptr);
  // Player 1 is the only one on team 2, so leaving it out means that nobody gets this message.
  TMH::AddTeamMessage(TEAM_2, TMH::MH_GENERAL, "Hold the line", m_players[1]);
  EXPECT_EQ(Newest(0), "Flag taken");
  EXPECT_EQ(Newest(1), "");
  // Unlike quick chat, a team message does not reach the player without a team.
  EXPECT_EQ(Newest(2), "");
}

TEST_F(QuickChat, ALongSpeakerNameIsCutToTheLine) {
  const std::string name(100, 'n');
  TMH::AddAllPlayersCommTextByID(TMH::MH_THANKS, name.c_str(), TEAM_1);
  // The name and the phrase share one line buffer. A name of 100 characters fills it, so neither
  // the colon nor the phrase is left.
  EXPECT_EQ(Newest(0), name.substr(0, TMH::kCommLineSize - 1));
}

TEST(QuickChatAlias, NationalityClassAndListenerChooseTheAlias) {
  struct Case {
    int nationality, mpClass;
    TMH::MHMessageID id;
    ETeam speakerTeam, listenerTeam;
    const char* alias;  // "" when the listener may not hear it
  };
  // Nationality 7 and class 9 have no names of their own and fall back to US and INFANTRY. A
  // teamless listener hears team 2, and the praise for a shot carries to the other team, but the
  // call for backup does not. Ids 22 and -1 give no alias.
  const Case cases[] = {
      {1, 3, TMH::MH_NEED_BACKUP, TEAM_1, TEAM_1, "MP_UK_RIFLEMAN_NeedBackup"},
      {2, 1, TMH::MH_SNIPER, TEAM_2, TEAM_NONE, "MP_RU_SNIPER_Sniper"},
      {3, 2, TMH::MH_NICE_SHOT, TEAM_1, TEAM_2, "MP_GE_HEAVYWEAPONS_GoodShot"},
      {0, 4, TMH::MH_CHEER, TEAM_1, TEAM_1, "MP_US_GENERAL_Cheer"},
      {7, 9, TMH::MH_TAKING_FIRE, TEAM_1, TEAM_1, "MP_US_INFANTRY_TakingFire"},
      {1, 3, TMH::MH_NEED_BACKUP, TEAM_1, TEAM_2, ""},
      {1, 3, TMH::MHMessageID(22), TEAM_1, TEAM_1, ""},
      {1, 3, TMH::MHMessageID(-1), TEAM_1, TEAM_1, ""},
  };
  for (const Case& c : cases) {
    Speaker speaker(c.speakerTeam, c.nationality, c.mpClass);
    // The old content shows that a refused request empties the buffer instead of leaving it
    // untouched.
    char out[TMH::kCommAliasSize] = "stale";
    const int made = TMH::GetCommAudioAliasByID(out, sizeof out, c.id, &speaker, c.listenerTeam);
    EXPECT_EQ(made, c.alias[0] ? 1 : 0) << c.alias;
    EXPECT_STREQ(out, c.alias);
  }
  char tiny[8];
  Speaker speaker(1, 2, 2);
  // An alias that does not fit still counts as made: it is cut to seven characters and a
  // terminator.
  EXPECT_EQ(TMH::GetCommAudioAliasByID(tiny, sizeof tiny, TMH::MH_ON_DEFENSE, &speaker, TEAM_1), 1);
  EXPECT_STREQ(tiny, "MP_RU_H");
}

TEST(QuickChatAlias, NobodyOnTheSpeakersSideMeansNoSpeech) {
  CScene::Reset();
  auto* enemy = new PlayerMP;
  enemy->SetTeam(2);
  // The only listener is on the other team, so the alias is refused for everyone in the scene
  // although its name is loaded.
  CScene::AddAvatar(enemy);
  records::sound::LoadAliasNames({"MP_UK_RIFLEMAN_NeedBackup"}, records::sound::Rows::Streamed);
  Speaker rifleman(1, 1, 3);
  TMH::PlayCommAudioByID(TMH::MH_NEED_BACKUP, &rifleman);
  EXPECT_EQ(records::sound::Scheduled("MP_UK_RIFLEMAN_NeedBackup"), 0);
  // There is no fixture here to clean up; this deletes the player.
  CScene::Shutdown();
}

TEST(TextMessageSenders, TheStaticCameraTextGoesToTheSharedDisplayWhenThereIsOne) {
  TMH::AddStaticCamMessage("Allies win");  // no shared display: nothing
  CHeadsUpDisplay::ms_pMPGlobalHUD = new CHeadsUpDisplay;
  TMH::AddStaticCamMessage("Axis win");
  EXPECT_EQ(Nth(CHeadsUpDisplay::ms_pMPGlobalHUD->GetTextMessageHandler(), 1), "Axis win");
  // The text sent before the display existed was dropped, not kept until one appeared.
  EXPECT_EQ(Nth(CHeadsUpDisplay::ms_pMPGlobalHUD->GetTextMessageHandler(), 2), "");
  delete CHeadsUpDisplay::ms_pMPGlobalHUD;
  // Cleared after the delete, since the senders take a set pointer to mean that a shared display
  // exists.
  CHeadsUpDisplay::ms_pMPGlobalHUD = nullptr;
}

}  // namespace
