// The cheat entry over scripted frames: arming, the ready sequence, the inputs it keeps, failure,
// each action sequence, and the pauses in which it does not listen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/shippingcheats.h"
#include "player/player.h"
#include "scene/scene.h"
#include "testing/testplayer.h"
#include "tests/userinterface/pausescript_fixture.h"
#include "userinterface/tutorialtextmanager.h"

namespace {

using PauseCheatMasks = std::vector<uint16_t>;

// The input events of the mask bits (bits 0 and 1 are the same event).
constexpr int kCheatEventOfBit[12] = {147, 147, 148, 152, 143, 146, 145, 144, 140, 139, 141, 142};
constexpr int kCheatArm[] = {CPauseMenu::kEventArmA, CPauseMenu::kEventArmB};

const PauseCheatMasks kCheatReadySequence = {0x000c, 0x00a0, 0x0600, 0x0c00, 0x0500, 0x0a00};

class PauseCheats : public PauseScript {
 protected:
  void SetUp() override {
    PauseScript::SetUp();
    g_cheats.Reset();
    g_bDisableShellShock = 0;
    CScene::Reset();
    m_player = new tools::TestPlayer;
    CScene::AddAvatar(m_player);
  }
  void TearDown() override {
    TutorialTextManager::ShutdownClass();
    CScene::Shutdown();
    g_cheats.Reset();
    g_bDisableShellShock = 0;
    PauseScript::TearDown();
  }
  // One frame with the mask's events on, and the ready buttons held when asked.
  static void Input(uint16_t mask, bool holdReady) {
    std::vector<int> on;
    for (int bit = 0; bit < 12; ++bit)
      if (mask & (1u << bit)) on.push_back(kCheatEventOfBit[bit]);
    if (holdReady) {
      on.push_back(CPauseMenu::kEventReadyA);
      on.push_back(CPauseMenu::kEventReadyB);
    }
    Frame(on);
  }
  static void Arm() { Frame({kCheatArm[0], kCheatArm[1]}); }
  static void Enter(const PauseCheatMasks& masks, bool holdReady = false) {
    for (uint16_t mask : masks) Input(mask, holdReady);
  }
  static void ArmAndGetReady() {
    Arm();
    Enter(kCheatReadySequence, true);
  }

 public:
  Player* m_player = nullptr;
};

TEST_F(PauseCheats, TheReadySequenceMakesTheEntryReadyOnlyWhileItsButtonsAreHeld) {
  Frame({CPauseMenu::kEventPause});
  ArmAndGetReady();
  EXPECT_EQ(g_PauseScreen.m_cheatArmed, 1u);
  EXPECT_EQ(g_PauseScreen.m_cheatReady, 1u);
  EXPECT_EQ(g_PauseScreen.m_codeCount, 0);

  g_PauseScreen.m_cheatArmed = g_PauseScreen.m_cheatReady = 0;
  Arm();
  Input(kCheatReadySequence[0], false);
  EXPECT_EQ(g_PauseScreen.m_cheatArmed, 0u) << "disarmed on the first frame";
  EXPECT_EQ(g_PauseScreen.m_codeCount, 0);
}

TEST_F(PauseCheats, OnlyFramesWithWatchedInputAddAMask) {
  Frame({CPauseMenu::kEventPause});
  Arm();
  Input(0x000c, true);
  Input(0, true);
  Input(0, true);
  Input(0x00a0, true);
  EXPECT_EQ(g_PauseScreen.m_codeCount, 2);
  EXPECT_EQ(
      (PauseCheatMasks{g_PauseScreen.m_codeBuffer[0], g_PauseScreen.m_codeBuffer[1], g_PauseScreen.m_codeBuffer[2]}),
      (PauseCheatMasks{0x000c, 0x00a0, 0}));
}

TEST_F(PauseCheats, SixInputsThatMatchNothingFailAndDisarm) {
  Frame({CPauseMenu::kEventPause});
  ArmAndGetReady();
  Enter({0x0100, 0x0100, 0x0100, 0x0100, 0x0100});
  EXPECT_EQ(g_PauseScreen.m_cheatArmed, 1u);
  Enter({0x0100});
  EXPECT_EQ(g_PauseScreen.m_cheatArmed, 0u);
  EXPECT_EQ(g_PauseScreen.m_cheatFailed, 1u);
  EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER);
}

float PauseCheatRally(Player& p) { return p.GetRallyModeManager().GetRallyScore(); }

TEST_F(PauseCheats, EachActionSequenceActsOnceAndResumes) {
  struct Case {
    const char* name;
    PauseCheatMasks masks;
    std::function<float(PauseCheats&)> probe;
    float before, after;
  } cases[] = {
      {"immortality",
       {0x00c0, 0x0050, 0x0a00, 0x0600, 0x0900, 0x0c00},
       [](PauseCheats&) { return float(g_cheats.m_switch[CShippingCheats::kGodActive]); },
       0,
       1},
      {"unlimited ammo",
       {0x000b, 0x0a00, 0x0c00, 0x0900, 0x0600, 0x0a00},
       // The word the weapons read; its lock stays as it was.
       [](PauseCheats&) {
         return float(g_cheats.m_switch[CShippingCheats::kAmmoActive] * 2 +
                      g_cheats.m_switch[CShippingCheats::kAmmoLocked]);
       },
       1,
       3},
      {"debug profiles",
       {0x000b, 0x0060, 0x0a00, 0x0900, 0x0c00, 0x0500},
       [](PauseCheats&) { return float(g_GameSettings.Core()->m_cheatEntry); },
       0,
       1},
      {"suicide",
       {0x0007, 0x000c, 0x0090, 0x00a0, 0x0600, 0x0500},
       [](PauseCheats& t) { return t.m_player->GetHealth(); },
       100,
       0},
      {"hud",
       {0x00a0, 0x00c0, 0x0050, 0x0900, 0x0a00, 0x0600},
       [](PauseCheats&) { return float(g_GameSettings.GetProfile()->m_optionBits & 0x0800); },
       0,
       0x0800},
      {"rally",
       {0x0007, 0x000b, 0x00c0, 0x0060, 0x0c00, 0x0a00},
       [](PauseCheats& t) { return PauseCheatRally(*t.m_player); },
       0,
       100},
      {"nemesis",
       {0x0c00, 0x0500, 0x0600, 0x0900, 0x0a00, 0x0c00},
       [](PauseCheats&) { return float(GetLevelStats(0).GetStatValue(STAT_NEMESIS_ELIMINATED, -1)); },
       0,
       1},
      {"document",
       {0x0060, 0x0a00, 0x0500, 0x0c00, 0x0600, 0x0900},
       [](PauseCheats&) { return float(GetLevelStatsRecordSP().GetStatValue(STAT_DOCUMENT_COLLECTED, -1)); },
       0,
       1},
      {"shell shock",
       {0x000c, 0x0007, 0x000b, 0x00a0, 0x0050, 0x0900},
       [](PauseCheats&) { return float(g_bDisableShellShock); },
       0,
       1},
  };
  for (Case& c : cases) {
    g_cheats.Reset();
    g_GameSettings.GetProfile()->m_optionBits = 0;
    m_player->SetHealth(100.0f);
    Frame({CPauseMenu::kEventPause});
    ASSERT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER) << c.name;
    const float before = c.probe(*this);
    EXPECT_EQ(before, c.before) << c.name;
    ArmAndGetReady();
    Calls().clear();
    Enter(c.masks);
    EXPECT_EQ(c.probe(*this), c.after) << c.name;
    EXPECT_EQ(g_PauseScreen.m_pauseType, 0u) << c.name << ": resumed";
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "draw"), 3) << c.name;
    // A code left armed in the buffer would match again on the next pause's first frame.
    Frame({CPauseMenu::kEventPause});
    ASSERT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER) << c.name;
    Input(c.masks.back(), false);
    Input(c.masks.back(), false);
    EXPECT_EQ(c.probe(*this), c.after) << c.name << ": holding the last input fires nothing more";
    EXPECT_EQ(g_PauseScreen.m_cheatArmed, 0u) << c.name;
    EXPECT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER) << c.name;
    Frame({CPauseMenu::kEventPause});
  }
}

// The rally cheat fills the bar of every player of a multiplayer scene, and in single player only
// the first avatar's, however many avatars the scene holds.
TEST_F(PauseCheats, TheRallyCheatFillsEveryPlayersBarOnlyInMultiplayer) {
  const PauseCheatMasks rally = {0x0007, 0x000b, 0x00c0, 0x0060, 0x0c00, 0x0a00};
  Player* second = new tools::TestPlayer;
  CScene::AddAvatar(second);
  for (bool multiplayer : {false, true}) {
    g_GameSettings.SetMultiplayer(multiplayer);
    for (Player* p : {m_player, second}) p->GetRallyModeManager().AddRallyPoints(-RallyModeManager::kMaxRallyScore);
    Frame({CPauseMenu::kEventPause});
    ASSERT_EQ(g_PauseScreen.m_pauseType, CPauseMenu::PAUSE_USER) << multiplayer;
    ArmAndGetReady();
    Enter(rally);
    EXPECT_EQ(g_PauseScreen.m_pauseType, 0u) << multiplayer;
    EXPECT_EQ(PauseCheatRally(*m_player), 100.0f) << multiplayer;
    EXPECT_EQ(PauseCheatRally(*second), multiplayer ? 100.0f : 0.0f) << multiplayer;
  }
  g_GameSettings.SetMultiplayer(false);
}

// Beside the round description or a tutorial box the player's pause cannot end, so the entry
// would keep its matched code and fire every frame: it does not listen at all there. The entry is
// made ready by hand and the code chosen presses none of the events that end those pauses, so the
// pause stays as set on every frame.
TEST_F(PauseCheats, NothingIsEnteredBesideTheRoundDescriptionOrATutorialBox) {
  const PauseCheatMasks nemesis = {0x0c00, 0x0500, 0x0600, 0x0900, 0x0a00, 0x0c00};
  constexpr uint16_t kUser = CPauseMenu::PAUSE_USER;
  for (uint16_t mask :
       {uint16_t(CPauseMenu::PAUSE_ROUND_DESCRIPTION), uint16_t(CPauseMenu::PAUSE_TUTORIAL),
        uint16_t(kUser | CPauseMenu::PAUSE_ROUND_DESCRIPTION), uint16_t(kUser | CPauseMenu::PAUSE_TUTORIAL)}) {
    g_PauseScreen.m_pauseType = mask;
    g_PauseScreen.m_cheatArmed = g_PauseScreen.m_cheatReady = 1;
    g_PauseScreen.m_codeCount = 0;
    for (uint16_t input : nemesis) {
      Input(input, false);
      ASSERT_EQ(g_PauseScreen.m_pauseType, mask) << "the pause must not end under the code";
    }
    Input(nemesis.back(), false);
    EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_NEMESIS_ELIMINATED, -1), 0) << mask;
    EXPECT_EQ(g_PauseScreen.m_codeCount, 0) << mask;
  }
}

}  // namespace
