// The text elements of a view: the three message lines, the frag counter and the ranking by
// objective type, the word-wrapped rich-text box, and their layout rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "game_logic/mputilities.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "hud_fixture.h"
#include "loading/xml/gameparser.h"
#include "player/player.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "userinterface/buddystatus_local.h"
#include "userinterface/fontobject.h"
#include "userinterface/hudfragcounter.h"
#include "userinterface/hudhandler.h"
#include "userinterface/hudranking.h"
#include "userinterface/hudtextdisplay_local.h"
#include "userinterface/nemesiscard_local.h"
#include "userinterface/richtextbox_local.h"
#include "userinterface/richtextobject.h"
#include "userinterface/spriteobject.h"

namespace {

using hudtest::ActiveHudTest;

// A null object gives an empty string. Units are cut to chars, so only ASCII text compares as
// written.
std::string TlText(const FontObject* text) {
  std::string out;
  if (text)
    for (const unsigned short* c = text->GetText(); *c; ++c) out += char(*c);
  return out;
}

int TlId(const char* name) { return int(Qel::CRC32::CalcString(name)); }

// Fixture for elements that read process-wide state. The global string table and MPUtilities are
// reset both before and after a test, and the game flags and objective type are saved and put
// back, so that changes to these do not reach other tests.
class TextLines : public ActiveHudTest {
 protected:
  void SetUp() override {
    ActiveHudTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    MPUtilities::InitClass();
    LoadDefaultFont(16);
    m_savedFlags = g_GameSettings.Core()->m_gameFlags;
    m_savedType = g_GameSettings.m_mpObjectiveType;
  }
  void TearDown() override {
    g_GameSettings.Core()->m_gameFlags = m_savedFlags;
    g_GameSettings.m_mpObjectiveType = m_savedType;
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    MPUtilities::InitClass();
    ActiveHudTest::TearDown();
  }
  // Changes the team bit alone and keeps the other game flags.
  static void SetTeamGame(bool on) {
    uint32_t flags = g_GameSettings.Core()->m_gameFlags;
    flags = on ? flags | SCoreGameSettings::kTeamGame : flags & ~SCoreGameSettings::kTeamGame;
    g_GameSettings.Core()->m_gameFlags = flags;
  }
  static bool DrawsSomething(HudObject& element) {
    return !Capture([&] { element.Draw(); }).empty();
  }

  uint32_t m_savedFlags = 0;
  uint32_t m_savedType = 0;
};

TEST_F(TextLines, MessageLinesShowTheNewestMessagesAndBlankInactiveOnes) {
  CameraForView(0);
  // The camera's own display was initialised last; the element is built in the test's.
  CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  auto& display = Register(new hud::HudTextDisplay(TlId("Messages")));
  display.Init(hudtest::kDefaultFaceName, 16, CVector3(0.0f, 30.0f, 0.0f));
  ASSERT_NE(display.GetLine(2), nullptr);
  EXPECT_EQ(display.GetLine(1)->GetId(), TlId("text1"));
  EXPECT_EQ(display.GetLine(1)->GetParent(), &display);

  TextMessageHandler& messages = m_camera.GetHUD()->GetTextMessageHandler();
  messages.AddMessage(TextMessageHandler::MH_GENERAL, "one", 0);
  messages.AddMessage(TextMessageHandler::MH_GENERAL, "two", 0);
  messages.AddMessage(TextMessageHandler::MH_SQUAD, "three", 0);
  display.Update(1.0f, &m_avatar);
  EXPECT_EQ(TlText(display.GetLine(0)), "three");
  EXPECT_EQ(TlText(display.GetLine(1)), "two");
  EXPECT_EQ(TlText(display.GetLine(2)), "one");
  EXPECT_EQ(display.GetLine(0)->GetColor().r, 128);  // the squad colour

  // Without an avatar and without a shared display there is no source: the lines stay.
  display.Update(1.0f, nullptr);
  EXPECT_EQ(TlText(display.GetLine(0)), "three");

  // Expired messages are inactive slots: their lines are blanked.
  messages.UpdateMessages(TextMessageHandler::kLifetime + 1.0f);
  display.Update(1.0f, &m_avatar);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TlText(display.GetLine(i)), "") << i;
}

TEST_F(TextLines, FragCounterAndRankingFollowTheObjectiveType) {
  CVector3 offset(0.0f, 0.0f, 0.0f);
  auto& counter = Register(new hud::HudFragCounter(TlId("Frags")));
  counter.Init(hudtest::kDefaultFaceName, 16, "unused", offset, HudObject::SCREEN_TOP);
  // This is the id of the text for rank 1, so the ranking has something to draw whenever the
  // objective type allows it.
  System::StringTable::AddCopy(int32_t(0x66414bb6), "1st", System::StringTable::GAME_GLOBAL_TABLE);
  auto& ranking = Register(new hud::HudRanking(TlId("Rank")));
  ranking.Init(hudtest::kDefaultFaceName, 16, "unused", offset, HudObject::SCREEN_TOP);

  PlayerMP player;
  player.SetTeam(TEAM_2);
  SetTeamGame(true);
  // Index 1 is the score of TEAM_2, the player's team, so 7 is the number the counter should show.
  g_GameSettings.Core()->m_teamScores[1] = 7;
  struct Case {
    unsigned type;
    const char* counted;
    bool counterDrawn;
    bool rankingDrawn;
  } cases[] = {
      {1, "7", true, true},  {2, "7", true, true},  {3, "", false, false},  {4, "", false, false},
      {6, "7", true, true},  {7, "7", true, true},  {8, "7", true, true},   {9, "", false, false},
      {10, "7", true, true}, {11, "7", true, true}, {12, "", false, false},
  };
  // The same two elements go through the types in turn, so nothing may stick: the 7 shown for type
  // 2 has to be blanked for type 3 and to come back for type 6.
  for (const Case& c : cases) {
    g_GameSettings.m_mpObjectiveType = c.type;
    counter.Update(1.0f, &player);
    ranking.Update(1.0f, &player);
    EXPECT_EQ(TlText(counter.GetText()), c.counted) << c.type;
    EXPECT_EQ(DrawsSomething(counter), c.counterDrawn) << c.type;
    EXPECT_EQ(DrawsSomething(ranking), c.rankingDrawn) << c.type;
  }

  // Without teams the player's own points count.
  SetTeamGame(false);
  g_GameSettings.m_mpObjectiveType = 1;
  // The team score of 7 is still set, so a 4 shows that the counter has changed its source to
  // entry 3 of the player's round record.
  g_GameSettings.Core()->m_roundRecords[player.GetPlayerIndex()][3] = 4;
  counter.Update(1.0f, &player);
  EXPECT_EQ(TlText(counter.GetText()), "4");
}

TEST_F(TextLines, RankingShowsRanksOneToFourInTheTeamColour) {
  const char* texts[] = {"1st", "2nd", "3rd", "4th"};
  const int32_t ids[] = {int32_t(0x66414bb6), int32_t(0x86dc8997), int32_t(0x6169befd), int32_t(0x3bca43d5)};
  // The text for rank n sits at index n - 1. All are entered before Init(), which already shows
  // the one for rank 1.
  for (int i = 0; i < 4; ++i) System::StringTable::AddCopy(ids[i], texts[i], System::StringTable::GAME_GLOBAL_TABLE);
  CVector3 offset(0.0f, 0.0f, 0.0f);
  auto& ranking = Register(new hud::HudRanking(TlId("Rank")));
  ranking.Init(hudtest::kDefaultFaceName, 16, "", offset, 0);
  EXPECT_EQ(TlText(ranking.GetText()), "1st");
  for (unsigned rank = 1; rank <= 4; ++rank) {
    ranking.SetRanking(rank);
    EXPECT_EQ(TlText(ranking.GetText()), texts[rank - 1]);
  }
  // Ranks outside 1 to 4 are ignored, not clamped: 5 would end at 4 either way, but a clamped 0
  // would show rank 1.
  ranking.SetRanking(5);
  ranking.SetRanking(0);
  EXPECT_EQ(TlText(ranking.GetText()), "4th");
  EXPECT_EQ(ranking.GetRanking(), 4u);

  MPUtilities::SetTeamColor(2, {10, 20, 30, 255});
  PlayerMP player;
  player.SetTeam(TEAM_2);
  SetTeamGame(false);
  // The team's colour counts only in a team game. A red of 10 at this point would mean that it was
  // used without the flag.
  ranking.Update(1.0f, &player);
  EXPECT_NE(ranking.GetText()->GetColor().r, 10);
  SetTeamGame(true);
  ranking.Update(1.0f, &player);
  EXPECT_EQ(ranking.GetText()->GetColor().r, 10);
  EXPECT_EQ(ranking.GetText()->GetColor().b, 30);
}

// ---- The rich-text box.

class RichBox : public TextLines {
 protected:
  // A box `chars` characters of the test font wide.
  hud::RichTextBox& MakeBox(int chars) {
    auto& box = Register(new hud::RichTextBox(unsigned(TlId("Box"))));
    box.SetText("x");
    m_charWidth = box.GetLine(0)->GetWidth();
    box.SetSize(int(m_charWidth * float(chars)), 200);
    return box;
  }
  // Collects the visible lines from top to bottom. A line that is shown but empty gives "", which
  // tells it from a hidden one, which is left out.
  static std::vector<std::string> Shown(const hud::RichTextBox& box) {
    std::vector<std::string> lines;
    for (int i = 0; i < hud::RichTextBox::kNumLines; ++i)
      if (box.GetLine(i)->IsVisible()) lines.push_back(box.GetLine(i)->GetText());
    return lines;
  }
  // Width of one character, set by MakeBox(). At zero the box would have no width and the wrapping
  // cases would mean nothing.
  float m_charWidth = 0.0f;
};

TEST_F(RichBox, TextsWrapOnBlanksAndBars) {
  auto& box = MakeBox(6);
  ASSERT_GT(m_charWidth, 0.0f);
  EXPECT_EQ(box.GetLine(0)->GetId(), hud::RichTextBox::kFirstLineId);
  EXPECT_EQ(box.GetLine(1)->GetParent(), box.GetLine(0));
  const std::string twenty = "l0|l1|l2|l3|l4|l5|l6|l7|l8|l9|l10|l11|l12|l13|l14|l15|l16|l17|l18|l19";
  // The width is checked where a blank or a bar ends a word. In a box of 6, "aa bb" (5) fits and
  // "aa bb cc" (8) does not, so the line breaks before "cc". Then "cc dd" (5) fits, and as no
  // break follows the closing "e", it joins the line although "cc dd e" is 7 wide. A bar in front
  // of "e" ends the line there instead.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a|b", {"a", "b"}},
      {"aa bb cc dd e", {"aa bb", "cc dd e"}},
      {"aa bb cc dd|e", {"aa bb", "cc dd", "e"}},
      {"a||b", {"a", "", "b"}},
      // A word wider than the box takes a line of its own and the text goes on.
      {"aa xxxxxxxxxx bb", {"aa", "xxxxxxxxxx", "bb"}},
      {"xxxxxxxxxx", {"xxxxxxxxxx"}},
      // Once no break is left, the rest of the text stays on the current line, however wide.
      {"aaaa bbbb", {"aaaa bbbb"}},
      {"aaaa bbbb cc", {"aaaa", "bbbb cc"}},
      {"a|bbbb cccccccc", {"a", "bbbb cccccccc"}},
      {"ab cd ", {"ab cd"}},
      {"", {}},
  };
  // One box takes all the texts in turn, so each SetText() also has to hide the lines left over
  // from a longer text; the empty text at the end hides them all.
  for (const Case& c : cases) {
    box.SetText(c.text);
    EXPECT_EQ(Shown(box), c.lines) << c.text;
  }
  // Lines beyond the 14th are dropped.
  box.SetText(twenty.c_str());
  const std::vector<std::string> shown = Shown(box);
  ASSERT_EQ(shown.size(), 14u);
  EXPECT_EQ(shown.back(), "l13");
  // Null changes nothing.
  box.SetText(nullptr);
  EXPECT_EQ(Shown(box).size(), 14u);
}

TEST_F(RichBox, ALongTextIsCutTo511Characters) {
  auto& box = MakeBox(6);
  const std::string text(600, 'x');
  box.SetText(text.c_str());
  EXPECT_EQ(std::string(box.GetText()), text.substr(0, 511));
  // One over-wide word: one line, cut to the scratch line's 255 characters.
  const std::vector<std::string> shown = Shown(box);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].size(), 255u);
}

// ---- Layout rows.

class TextLayout : public TextLines {
 protected:
  // The callbacks let the reader build game objects from the rows. The HUD type is static, so it
  // is set to 0 in case an earlier read left another value.
  void SetUp() override {
    TextLines::SetUp();
    InstallXmlGameCallbacks();
    Xml::HudHandler::m_getHUDType = 0;
  }
  // The sprites are released and the callbacks cleared while the display is still up; the base
  // class, which ends the display's set-up, comes last.
  void TearDown() override {
    m_hud.ReleaseSprites();
    Xml::SetGameCallbacks(nullptr);
    TextLines::TearDown();
  }
  // Wraps the rows in the root element and parses them as one complete document. The reader is a
  // temporary that is gone at the end of its statement, so the local string outlives the pointer
  // handed to it.
  static void Read(const std::string& body) {
    const std::string text = "<HUD>" + body + "</HUD>";
    Xml::BufferReader(text.c_str(), int(text.size()), Xml::PARSE_FINAL);
  }
  HudObject* Object(const char* name) { return m_hud.GetHudManager().GetObject(TlId(name)); }
};

TEST_F(TextLayout, TheRowsBuildTheTextsTheCardAndTheMarkers) {
  // The card's name text is the layout object the card looks up by its fixed id.
  auto& nameText = Register(new FontObject(unsigned(hud::NemesisCard::kNameTextId)));
  // In ALIGNMENT, vt, vb and vc mean top, bottom and vertical centre, and hl, hr and hc mean left,
  // right and horizontal centre. For the card, "vc hc" gives the PARENT_ flags. TEXTDISPLAY has no
  // ALIGNMENT here and gets the top and horizontal centre of the screen.
  Read(R"(
    <TEXTDISPLAY NAME="Messages" FONTNAME="hud3143ep8x" LOCY="44"/>
    <FRAGCOUNTER NAME="Frags" FONTNAME="hud3143ep8x" LOCX="5" LOCY="6" WIDTH="40" HEIGHT="20" ALIGNMENT="vt hr"/>
    <RANKING NAME="Rank" FONTNAME="hud3143ep8x" WIDTH="40" HEIGHT="20" ALIGNMENT="vb hl"/>
    <NEMESISCARD NAME="Nemesis" WIDTH="64" HEIGHT="32" LINK="Rank" ALIGNMENT="vc hc"/>
    <BUDDYSTATUS NAME="Buddies" WIDTH="120" HEIGHT="16" RED="1" ALIGNMENT="vb hc"/>
  )");
  // dynamic_cast gives null for a different type as well as for a null pointer, so the one ASSERT
  // covers both.
  auto* messages = dynamic_cast<hud::HudTextDisplay*>(Object("Messages"));
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(messages->GetOffset().y, 44.0f);
  EXPECT_EQ(messages->GetScreenAlign(), uint32_t(HudObject::SCREEN_TOP | HudObject::SCREEN_HCENTRE));
  const auto& staticCam = m_hud.GetHudManager().GetList(HudManager::HUD_MODE_STATIC_CAMERA);
  EXPECT_NE(std::find(staticCam.begin(), staticCam.end(), messages), staticCam.end());

  auto* frags = dynamic_cast<hud::HudFragCounter*>(Object("Frags"));
  ASSERT_NE(frags, nullptr);
  EXPECT_EQ(frags->GetScreenAlign(), uint32_t(HudObject::SCREEN_TOP | HudObject::SCREEN_RIGHT));
  EXPECT_EQ(frags->GetOffset().x, 5.0f);
  EXPECT_EQ(frags->GetWidth(), 40.0f);
  EXPECT_EQ(Object("Frags")->GetChildren().size(), 1u);

  // The display keeps its own pointer to the ranking, which has to be the very object registered
  // under the row's name.
  EXPECT_EQ(static_cast<HudObject*>(m_hud.GetRankingDisplay()), Object("Rank"));
  EXPECT_EQ(m_hud.GetRankingDisplay()->GetScreenAlign(), uint32_t(HudObject::SCREEN_BOTTOM | HudObject::SCREEN_LEFT));

  auto* card = dynamic_cast<hud::NemesisCard*>(Object("Nemesis"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetNameText(), &nameText);
  EXPECT_EQ(card->GetParent(), nullptr);  // never linked, even with LINK
  EXPECT_EQ(card->GetScreenAlign(), uint32_t(HudObject::PARENT_VCENTRE | HudObject::PARENT_HCENTRE));
  EXPECT_FALSE(card->IsVisible());
  EXPECT_EQ(card->GetWidth(), 64.0f);

  auto* buddies = dynamic_cast<hud::BuddyStatus*>(Object("Buddies"));
  ASSERT_NE(buddies, nullptr);
  EXPECT_EQ(buddies->GetColor().r, 1);
  // The markers are children with ids made from "buddy0", "buddy1" and so on, centred on the
  // BUDDYSTATUS object and hidden after loading.
  for (int i = 0; i < hud::BuddyStatus::kNumMarkers; ++i) {
    SpriteObject* marker = buddies->GetMarker(i);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetId(), TlId(("buddy" + std::to_string(i)).c_str()));
    EXPECT_EQ(marker->GetParent(), buddies);
    EXPECT_EQ(marker->GetParentAlign(), uint32_t(HudObject::PARENT_HCENTRE | HudObject::PARENT_VCENTRE));
    EXPECT_FALSE(marker->IsVisible());
  }
}

}  // namespace
