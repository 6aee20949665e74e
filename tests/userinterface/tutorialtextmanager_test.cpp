// The tutorial box: which requests show, in what order waiting ones follow, what "skip all" ends,
// the pause it holds while it shows, and the box it builds in the active display. Bodies without
// a string-table entry read "zzzCouldn't find Lexora alias <id>", which names the request shown.
#include "userinterface/tutorialtextmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/screen.h"
#include "player/player.h"
#include "scene/scene.h"
#include "testing/testplayer.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"
#include "userinterface/spriteobject.h"

namespace {

using TTM = TutorialTextManager;
constexpr TTM::TutorialRequestTYpe kOnce = TTM::TUTORIAL_SHOW_ONCE;
constexpr TTM::TutorialRequestTYpe kNow = TTM::TUTORIAL_SHOW_NOW;

std::string Body(unsigned id) {
  char text[64];
  std::snprintf(text, sizeof text, "zzzCouldn't find Lexora alias %x", id);
  return text;
}

class TutorialBox : public ::testing::Test {
 protected:
  void SetUp() override {
    TTM::ShutdownClass();
    CScene::Reset();
    m_player = new tools::TestPlayer;
    CScene::AddAvatar(m_player);
    g_PauseScreen.m_pauseType = 0;
    Manager().SetDisabled(false);  // the level has a tutorial text object
  }
  void TearDown() override {
    TTM::ShutdownClass();
    CScene::Shutdown();
    g_PauseScreen.m_pauseType = 0;
  }
  static TTM& Manager() { return *TTM::GetSingleton(); }
  // Ends boxes as the player accepts them and lists the bodies shown, the first one included.
  static std::vector<std::string> AcceptAll() {
    std::vector<std::string> shown;
    while (TTM::IsShowing()) {
      shown.push_back(Manager().GetBodyText());
      Manager().EndTutorialMessage(TTM::TUTORIAL_NEXT);
    }
    return shown;
  }

  Player* m_player = nullptr;  // the scene's
};

TEST_F(TutorialBox, AShowOnceRequestShowsOnceUntilTheNextLayout) {
  Manager().ShowTutorialMessage(10, 0, 0, kOnce);
  EXPECT_EQ(AcceptAll(), std::vector<std::string>{Body(10)});
  Manager().ShowTutorialMessage(10, 0, 0, kOnce);
  EXPECT_FALSE(TTM::IsShowing());
  Manager().ShowTutorialMessage(10, 0, 0, kNow);  // "now" is not remembered nor refused
  EXPECT_EQ(AcceptAll(), std::vector<std::string>{Body(10)});
  TTM::RestartClass();
  Manager().ShowTutorialMessage(10, 0, 0, kOnce);
  EXPECT_TRUE(TTM::IsShowing());
}

TEST_F(TutorialBox, RequestsBehindAShowingBoxFollowLatestFirst) {
  Manager().ShowTutorialMessage(1, 0, 0, kNow);
  for (unsigned id : {2u, 3u, 4u}) Manager().ShowTutorialMessage(id, 0, 0, kOnce);
  EXPECT_EQ(Manager().GetBodyText(), Body(1));
  EXPECT_EQ(Manager().GetNumPending(), 3);
  EXPECT_EQ(AcceptAll(), (std::vector<std::string>{Body(1), Body(4), Body(3), Body(2)}));
}

TEST_F(TutorialBox, AWaitingBoxIsNotShownOnceThePlayerHasDied) {
  Manager().ShowTutorialMessage(1, 0, 0, kNow);
  Manager().ShowTutorialMessage(2, 0, 0, kOnce);
  m_player->SetHealth(0.0f);
  g_PauseScreen.UnpauseGame(CPauseMenu::PAUSE_TUTORIAL, 0);
  Manager().EndTutorialMessage(TTM::TUTORIAL_NEXT);
  EXPECT_FALSE(TTM::IsShowing());
  EXPECT_EQ(Manager().GetBodyText(), Body(1));
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0u);
}

TEST_F(TutorialBox, AFifthWaitingRequestIsDroppedButCountsAsShown) {
  Manager().ShowTutorialMessage(1, 0, 0, kNow);
  for (unsigned id : {2u, 3u, 4u, 5u, 6u}) Manager().ShowTutorialMessage(id, 0, 0, kOnce);
  EXPECT_EQ(Manager().GetNumPending(), TTM::kMaxPending);
  EXPECT_EQ(AcceptAll(), (std::vector<std::string>{Body(1), Body(5), Body(4), Body(3), Body(2)}));
  Manager().ShowTutorialMessage(6, 0, 0, kOnce);
  EXPECT_FALSE(TTM::IsShowing());
}

// The shown list has no fixed room: every id stays remembered.
TEST_F(TutorialBox, ManyShowOnceRequestsAreAllRemembered) {
  for (unsigned id = 1; id <= 100; ++id) {
    Manager().ShowTutorialMessage(id, 0, 0, kOnce);
    AcceptAll();
  }
  for (unsigned id = 1; id <= 100; ++id) Manager().ShowTutorialMessage(id, 0, 0, kOnce);
  EXPECT_FALSE(TTM::IsShowing());
}

TEST_F(TutorialBox, SkipAllClosesTheBoxEmptiesTheStackAndRefusesLaterRequests) {
  Manager().ShowTutorialMessage(1, 0, 0, kNow);
  Manager().ShowTutorialMessage(2, 0, 0, kOnce);
  Manager().EndTutorialMessage(TTM::TUTORIAL_SKIP_ALL);
  EXPECT_FALSE(TTM::IsShowing());
  EXPECT_EQ(Manager().GetNumPending(), 0);
  EXPECT_TRUE(Manager().IsDisabled());
  Manager().ShowTutorialMessage(3, 0, 0, kNow);
  EXPECT_FALSE(TTM::IsShowing());
}

TEST_F(TutorialBox, RequestsThatShowNothing) {
  struct Case {
    const char* what;
    bool disabled;
    unsigned textId;
    float health;
  };
  const Case cases[] = {
      {"boxes are not allowed", true, 1, 100.0f},
      {"no text", false, 0, 100.0f},
      {"the player is dead", false, 1, 0.0f},
  };
  for (const Case& c : cases) {
    Manager().SetDisabled(c.disabled);
    m_player->SetHealth(c.health);
    Manager().ShowTutorialMessage(c.textId, 0, 0, kNow);
    EXPECT_FALSE(TTM::IsShowing()) << c.what;
    EXPECT_EQ(g_PauseScreen.m_pauseType, 0u) << c.what;
  }
  CScene::Shutdown();  // no player at all
  Manager().SetDisabled(false);
  Manager().ShowTutorialMessage(1, 0, 0, kNow);
  EXPECT_FALSE(TTM::IsShowing());
}

TEST_F(TutorialBox, CodeTutorialsShowByTheirTextId) {
  Manager().ShowTutorialMessage(0x12345678u);
  EXPECT_FALSE(TTM::IsShowing());
  Manager().ShowTutorialMessage(0xfe8907e1u);
  EXPECT_EQ(AcceptAll(), std::vector<std::string>{Body(0xfe8907e1u)});
  Manager().ShowTutorialMessage(0xfe8907e1u);  // once
  EXPECT_FALSE(TTM::IsShowing());
}

// The pause screen ends the box and its own pause reason; a reason set meanwhile stays.
TEST_F(TutorialBox, TheGameStaysPausedWhileABoxShowsAndOnlyThatReasonEnds) {
  ASSERT_EQ(CHeadsUpDisplay::ms_pActiveHUD, nullptr);
  Manager().ShowTutorialMessage(1, 0, 0, kNow);
  EXPECT_TRUE(TTM::IsShowing());
  EXPECT_EQ(g_PauseScreen.m_pauseType, TTM::kPauseType);
  EXPECT_FALSE(Manager().IsInitialised());  // no active display: showing only pauses
  Manager().ShowTutorialMessage(2, 0, 0, kOnce);
  g_PauseScreen.PauseGame(0x20, 0);
  Manager().EndTutorialMessage(TTM::TUTORIAL_NEXT);
  EXPECT_TRUE(TTM::IsShowing());  // the waiting one: still paused for it
  EXPECT_EQ(g_PauseScreen.m_pauseType, TTM::kPauseType | 0x20u);
  Manager().EndTutorialMessage(TTM::TUTORIAL_NEXT);
  g_PauseScreen.UnpauseGame(int(TTM::kPauseType), 0);
  EXPECT_EQ(g_PauseScreen.m_pauseType, 0x20u);
}

// The box is built once per layout in the active display, sized from the safe area down to the
// object below it; a layout without that object leaves it unbuilt.
TEST_F(TutorialBox, TheBoxIsBuiltInTheActiveDisplayOncePerLayout) {
  const float saved[] = {float(CScreen::m_sWidth), CScreen::m_sWidthScale, CScreen::m_sHeightScale,
                         CScreen::m_2dXScale,      CScreen::m_2dXDisp,     CScreen::m_2dYDisp};
  CScreen::m_sWidth = 640;
  CScreen::m_sWidthScale = 2.0f;
  CScreen::m_sHeightScale = 1.5f;
  CScreen::m_2dXScale = 0.9f;
  CScreen::m_2dXDisp = 20.0f;
  CScreen::m_2dYDisp = 15.0f;
  {
    CHeadsUpDisplay hud;
    CHeadsUpDisplay::ms_pActiveHUD = &hud;
    Manager().Init();
    EXPECT_FALSE(Manager().IsInitialised()) << "no object to size the box by";

    auto* below = new SpriteObject(TTM::kBoxBottomId);
    below->SetPosition(CVector3(0.0f, 100.0f, 0.0f));
    hud.AddHudObject(below, HudManager::HUD_MODE_NORMAL);
    hud.AddHudObject(new SpriteObject(TTM::kInsetId), HudManager::HUD_MODE_NORMAL);
    Manager().ShowTutorialMessage(7, 0, 0, kNow);
    ASSERT_TRUE(Manager().IsInitialised());
    HudManager& objects = hud.GetHudManager();
    HudObject* background = objects.GetObject(TTM::kBackgroundId);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetWidth(), 288.0f);  // floor(320 x 0.9 + 20.5) - 20
    EXPECT_EQ(background->GetHeight(), 58.0f);  // (100 + 10) / 1.5 - 15, truncated
    for (int id : {TTM::kTitleId, TTM::kAcceptId, TTM::kSkipId, TTM::kInsetId})
      EXPECT_EQ(objects.GetObject(id)->GetParent(), background) << std::hex << id;
    EXPECT_EQ(objects.GetObject(TTM::kIconId)->GetParent(), objects.GetObject(TTM::kTitleId));
    EXPECT_EQ(objects.GetObject(TTM::kBodyId)->GetParent(), objects.GetObject(TTM::kIconId));
    EXPECT_TRUE(background->IsVisible());
    const int built = objects.GetNumObjects();
    Manager().EndTutorialMessage(TTM::TUTORIAL_NEXT);
    EXPECT_FALSE(background->IsVisible());
    EXPECT_FALSE(objects.GetObject(TTM::kInsetId)->IsVisible());
    Manager().ShowTutorialMessage(8, 0, 0, kNow);
    EXPECT_EQ(objects.GetNumObjects(), built) << "built once";
    Manager().EndTutorialMessage(TTM::TUTORIAL_NEXT);
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    TTM::RestartClass();  // the layout goes with the display
  }
  CHeadsUpDisplay::ClearSprites();
  CScreen::m_sWidth = int(saved[0]);
  CScreen::m_sWidthScale = saved[1];
  CScreen::m_sHeightScale = saved[2];
  CScreen::m_2dXScale = saved[3];
  CScreen::m_2dXDisp = saved[4];
  CScreen::m_2dYDisp = saved[5];
}

}  // namespace
