/*
 * Checks that drawing the pause banner and the controller prompt leaves the font they share with
 * the HUD unchanged. The test gives the font unusual settings, takes a copy of them, then lets
 * each user draw and compares the font with that one copy.
 */
#include "gfx/font.h"
#include "hud_fixture.h"
#include "userinterface/pausemenu.h"
#include "userinterface/pausetransitionobject.h"
#include "userinterface/unplugged_local.h"

namespace {

// The banner and the controller prompt borrow the HUD's default font: whatever they set for their
// own text, its other users find it as they left it.
class PauseFontTest : public hudtest::HudTest {
 protected:
  // Both the banner's font pointer and the pause screen are global, so they are put back before
  // the base fixture is torn down.
  void TearDown() override {
    PauseTransitionObject::Shutdown();
    PauseTransitionObject::m_pFont = nullptr;
    g_PauseScreen = CPauseMenu();
    HudTest::TearDown();
  }

  // Holds values rather than a reference to the font, so a snapshot stays as it was while the font
  // is drawn with.
  struct FontLook {
    unsigned colour;
    unsigned justification;
    bool snapX, snapY;
    float scaleX, scaleY;
  };
  static FontLook LookOf(const CFont& font) {
    FontLook look{font.GetColor(), font.GetJustification(), font.GetSnapX(), font.GetSnapY(), 0.0f, 0.0f};
    font.GetScale(look.scaleX, look.scaleY);
    return look;
  }
  static void ExpectSameLook(const FontLook& was, const FontLook& is, const char* who) {
    EXPECT_EQ(is.colour, was.colour) << who;
    EXPECT_EQ(is.justification, was.justification) << who;
    EXPECT_EQ(is.snapX, was.snapX) << who;
    EXPECT_EQ(is.snapY, was.snapY) << who;
    EXPECT_FLOAT_EQ(is.scaleX, was.scaleX) << who;
    EXPECT_FLOAT_EQ(is.scaleY, was.scaleY) << who;
  }
};

TEST_F(PauseFontTest, TheBannerAndThePromptLeaveTheSharedFontAsTheyFoundIt) {
  CFont* font = LoadDefaultFont(PauseTransitionObject::kFontSize);
  ASSERT_NE(font, nullptr);
  font->SetColor(CColor{10, 20, 30, 40});
  font->SetJustification(CFont::JUSTIFY_RIGHT);
  font->SetSnap(true, false);
  font->SetScale(0.8f, 0.6f);
  const FontLook before = LookOf(*font);

  g_PauseScreen.m_pauseType = CPauseMenu::PAUSE_USER;
  PauseTransitionObject::Init();
  // Without the same font object here, the comparison below would pass without testing anything.
  ASSERT_EQ(PauseTransitionObject::m_pFont, font);
  PauseTransitionObject::Draw();
  // A banner that skipped drawing would also leave the font alone, so the test insists that it
  // took up the pause.
  ASSERT_EQ(PauseTransitionObject::bPaused, 1) << "the banner was drawn";
  ExpectSameLook(before, LookOf(*font), "banner");

  CUnplugged prompt;
  prompt.Display(0, CUnplugged::PROMPT_WRONG_CONTROLLER);
  ASSERT_EQ(prompt.GetFont(), font);
  ExpectSameLook(before, LookOf(*font), "prompt");
}

}  // namespace
