// Quick chat on the D-pad menu and the squad command icons.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "hud_fixture.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "scene/scene.h"
#include "testing/ledsquad.h"
#include "tools/testing/records/sound.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/compass.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/fontobject.h"
#include "userinterface/spriteobject.h"

namespace {

// A multiplayer player with a name.
class DPadNamedPlayer : public PlayerMP {
 public:
  // The quick-chat message starts with this name, as in "Sarge: Taking fire!"; it is empty until a
  // test sets m_name.
  const char* GetName() const override { return m_name.c_str(); }
  std::string m_name;
};

// Messages are counted from 1, the newest first. An absent or inactive one reads as an empty
// string, so comparing with "" means that the view shows nothing.
std::string DPadNewest(CCamera& camera) {
  const TextMessageHandler::Message* m = camera.GetHUD()->GetTextMessageHandler().GetNthCurrentMessage(1);
  return m && m->active ? m->text : "";
}

// Directions share their numbers with the labels: Dir(1) presses the entry that Labels()[1] shows.
Direction::Type Dir(int i) { return Direction::Type(i); }

// The labels are ASCII.
std::string DPadLabelText(const FontObject& label) {
  std::string out;
  for (const unsigned short* c = label.GetText(); c && *c; ++c) out.push_back(char(*c));
  return out;
}

// Sets up a multiplayer team game and a menu with its four labels. The labels carry the ids of
// kLabelIds and are registered before the menu is initialized, because Initialize gets no more
// than the manager and has to find them there.
class DPadMenuTest : public hudtest::ActiveHudTest {
 protected:
  void SetUp() override {
    ActiveHudTest::SetUp();
    CScene::Reset();
    g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame;
    // The player count is global state that the tests overwrite, so TearDown puts the old value
    // back.
    m_savedPlayers = g_GameSettings.Core()->m_numPlayers;
    for (int i = 0; i < Direction::kNumDirections; ++i) {
      m_labels[i] = new FontObject(hud::DPadMenu::kLabelIds[i]);
      Register(m_labels[i]);
    }
    m_menu = &Register(new hud::DPadMenu(0x500));
    m_menu->Initialize(m_hud.GetHudManager());
  }
  void TearDown() override {
    CScene::Reset();
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.Core()->m_numPlayers = m_savedPlayers;
    ActiveHudTest::TearDown();
  }
  // Reflects what the last Update wrote, so a test calls Update after a press before it compares
  // the texts.
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (FontObject* label : m_labels) out.push_back(DPadLabelText(*label));
    return out;
  }

  FontObject* m_labels[4] = {};
  hud::DPadMenu* m_menu = nullptr;
  int m_savedPlayers = 0;
};

TEST_F(DPadMenuTest, APressWhileClosedOrOneThatOpensAPageIsNotUsed) {
  DPadNamedPlayer sender;
  CCamera view;
  sender.SetTeam(1);
  sender.SetCamera(&view);
  CScene::AddAvatar(&sender);
  g_GameSettings.Core()->m_numPlayers = 1;
  // Starting with true makes the first check prove that the menu writes false, not merely that it
  // leaves the flag alone.
  bool used = true;
  // Closed: neither the leaf "Taking Fire!" nor the page "Requests" is taken.
  m_menu->SendDirectionPressed(Dir(1), &sender, used);
  EXPECT_FALSE(used);
  m_menu->SendDirectionPressed(Dir(2), &sender, used);
  EXPECT_FALSE(used);
  EXPECT_FALSE(m_menu->IsEnabled());
  EXPECT_EQ(DPadNewest(view), "") << "no message while closed";

  m_menu->Enable();
  m_menu->Update(1.0f, &sender);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Chat", "Taking Fire!", "Requests", "Statements"}))
      << "the closed menu stayed on its root page";
  // Entry 2 is a page, so the press changes the labels, yet it reports unused and leaves the menu
  // open.
  m_menu->SendDirectionPressed(Dir(2), &sender, used);
  EXPECT_FALSE(used);
  EXPECT_TRUE(m_menu->IsEnabled());
  m_menu->Update(1.0f, &sender);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Cover Me", "Need Backup", "MORE", "Follow Me"}));
  m_menu->Disable();
  EXPECT_FALSE(m_menu->IsVisible());
  m_menu->Enable();
  m_menu->Update(1.0f, &sender);
  EXPECT_EQ(Labels()[0], "Chat") << "closing goes back to the root page";
  EXPECT_EQ(DPadNewest(view), "") << "moving through pages sends nothing";
  // The sender lives on this stack frame, and the scene must let go of its address before it ends;
  // the Reset in TearDown would come too late.
  CScene::Reset();
}

// Follows one press of a root-page leaf through its effects: the text at the teammate, the spoken
// alias, the flashing bead and the closed menu. Index 0 is the sender, 1 the teammate and 2 the
// enemy in cameras, compasses and players alike.
TEST_F(DPadMenuTest, ACompletedCommandTellsTheTeamSpeaksOnceFlashesTheSendersBeadAndCloses) {
  // The sender and a teammate on team 1, an enemy on team 2; each has a view with a compass that
  // shows the sender's bead.
  std::vector<std::unique_ptr<CCamera>> cameras;
  std::vector<std::unique_ptr<hud::Compass>> compasses;
  std::vector<DPadNamedPlayer*> players;
  for (int team : {1, 1, 2}) {
    cameras.push_back(std::make_unique<CCamera>());
    compasses.push_back(std::make_unique<hud::Compass>());
    cameras.back()->GetHUD()->SetCompass(compasses.back().get());
    auto* player = new DPadNamedPlayer;
    player->SetTeam(team);
    player->SetCamera(cameras.back().get());
    CScene::AddAvatar(player);
    players.push_back(player);
  }
  g_GameSettings.Core()->m_numPlayers = 3;
  DPadNamedPlayer& sender = *players[0];
  sender.m_name = "Sarge";
  // Compasses know a player's bead by the address of its avatar interface.
  const uint32_t bead = uint32_t(reinterpret_cast<uintptr_t>(static_cast<IAvatarContext*>(&sender)));
  for (auto& compass : compasses) compass->AddCompassBead(bead, 0, CVector3(0.0f, 5.0f, 0.0f), 0, nullptr);
  records::sound::LoadAliasNames({"MP_US_INFANTRY_TakingFire"}, records::sound::Rows::Streamed);
  // Counted beforehand so that the test measures one new request, whatever was scheduled earlier.
  const int spokenBefore = records::sound::Scheduled("MP_US_INFANTRY_TakingFire");

  m_menu->Enable();
  bool used = false;
  m_menu->SendDirectionPressed(Dir(1), &sender, used);
  EXPECT_TRUE(used);
  EXPECT_FALSE(m_menu->IsEnabled());
  EXPECT_FALSE(m_menu->IsVisible()) << "the menu closes";
  EXPECT_EQ(DPadNewest(*cameras[1]), "Sarge: Taking fire!");
  const TextMessageHandler::Message* second = cameras[1]->GetHUD()->GetTextMessageHandler().GetNthCurrentMessage(2);
  EXPECT_TRUE(!second || !second->active) << "one message";
  EXPECT_EQ(DPadNewest(*cameras[2]), "") << "a team message";
  EXPECT_EQ(records::sound::Scheduled("MP_US_INFANTRY_TakingFire"), spokenBefore + 1);

  const hud::CompassBead* mates = compasses[1]->GetBead(compasses[1]->FindBeadByCRC(bead));
  ASSERT_NE(mates, nullptr);
  EXPECT_TRUE(mates->flashing);
  // The time is held in frames: 2.5 seconds at 59.94 frames a second are 149.85.
  EXPECT_FLOAT_EQ(mates->flashDuration, 2.5f * 59.94f);
  EXPECT_EQ(mates->flashColour.r, 255);
  EXPECT_EQ(mates->flashColour.b, 255);
  for (int other : {0, 2}) {
    const hud::CompassBead* b = compasses[size_t(other)]->GetBead(compasses[size_t(other)]->FindBeadByCRC(bead));
    EXPECT_FALSE(b->flashing) << "the sender and the other team: " << other;
  }
  // The scene holds the players' addresses, so it is emptied before they are deleted.
  CScene::Reset();
  for (DPadNamedPlayer* player : players) delete player;
}

// ---- Command icons.

class SquadCommandIconTest : public hudtest::ActiveHudTest {
 protected:
  // The squad singleton would carry its state into the next test, so it is shut down here, before
  // the display is torn down.
  void TearDown() override {
    PlayerSquad::Shutdown();
    ActiveHudTest::TearDown();
  }
};

TEST_F(SquadCommandIconTest, TheIconsAreActiveExactlyWhileASquadIsUnderCombatControl) {
  auto& icons = Register(new hud::CommandIcon(0x600));
  icons.SetSize(12, 12);
  icons.SetColor(CColor{1, 2, 3, 255});
  icons.Initialize();
  for (int i = 0; i < hud::CommandIcon::kNumIcons; ++i) {
    SpriteObject* icon = icons.GetIcon(i);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetId(), int(hud::iconPieceNames[i]));
    EXPECT_EQ(icon->GetParent(), &icons);
    EXPECT_EQ(icon->GetColor().g, 2);
    EXPECT_TRUE(icon->IsVisible());
  }
  icons.Update(1.0f, &m_avatar);
  EXPECT_FALSE(icons.IsActive()) << "no squad";

  tools::LedSquad squad;
  SoldierAI member;  // the icons only count the members
  member.JoinSquad(tools::LedSquad::kSquadId);
  squad.Lead();
  PlayerSquad::Instance().SetCombatSquadControl(false);
  icons.Update(1.0f, &m_avatar);
  EXPECT_FALSE(icons.IsActive()) << "combat control is off";
  PlayerSquad::Instance().SetCombatSquadControl(true);
  icons.Update(1.0f, &m_avatar);
  EXPECT_TRUE(icons.IsActive());

  // Removal empties the squad; the next Update has to notice it, without a frame in which the
  // icons linger.
  tools::LedSquad::Remove(member);  // the last member died
  icons.Update(1.0f, &m_avatar);
  EXPECT_FALSE(icons.IsActive()) << "in the same frame";
}

}  // namespace
