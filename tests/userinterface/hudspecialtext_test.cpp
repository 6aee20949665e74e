/*
 * Tests a HUD object that shows timed messages one after another from a ring of four slots, with
 * an icon that flies to a target sprite as a message ends. Make() registers a text line, an icon
 * and, if wanted, the targets under fixed ids, then the object itself; it has to run first, as it
 * also sets m_icon. The tests then queue messages with SetDisplayMsg() and step time with Update()
 * in tenths of a second.
 */
#include "hud_fixture.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/spriteobject.h"

namespace {

using hud::HudSpecialTextObject;

// One update of a tenth of a second.
constexpr float kSpecialTenth = 5.994f;

class SpecialTextTest : public hudtest::ActiveHudTest {
 protected:
  SpriteObject* AddSprite(int id, float x, float y, int w, int h) {
    auto& sprite = Register(new SpriteObject(id));
    sprite.SetPosition(CVector3(x, y, 0.0f));
    sprite.SetSize(w, h);
    return &sprite;
  }

  // The display with its text line, its icon at (100, 50) and, unless told otherwise, the targets.
  HudSpecialTextObject& Make(bool targets = true) {
    m_hud.AddHudObject(new FontObject(unsigned(HudSpecialTextObject::kTextLineId)), HudManager::HUD_MODE_NORMAL);
    m_icon = AddSprite(HudSpecialTextObject::kIconId, 100.0f, 50.0f, 40, 20);
    if (targets) {
      AddSprite(HudSpecialTextObject::kDefaultTargetId, 300.0f, 250.0f, 8, 8);
      AddSprite(HudSpecialTextObject::kTarget1Id, 10.0f, 10.0f, 8, 8);
      AddSprite(HudSpecialTextObject::kTarget2Id, 20.0f, 20.0f, 8, 8);
    }
    auto* special = new HudSpecialTextObject(5);
    m_hud.AddHudObject(special, HudManager::HUD_MODE_NORMAL);
    special->Init("", 16, CVector3(0.0f, 0.0f, 0.0f));
    return *special;
  }

  SpriteObject* m_icon = nullptr;
};

TEST_F(SpecialTextTest, AMessageComingWhileAnotherShowsHurriesBoth) {
  HudSpecialTextObject& special = Make();
  special.SetDisplayMsg("a", "", 0, 5.0f, hud::ICON_NONE, nullptr);
  special.SetDisplayMsg("b", "", 0, 5.0f, hud::ICON_NONE, nullptr);
  EXPECT_FLOAT_EQ(special.GetSlot(0).time, 1.0f);
  EXPECT_FLOAT_EQ(special.GetSlot(1).time, 1.0f) << "the newcomer gets a second as well";
  EXPECT_STREQ(special.GetTitle(), "a");
  // Ten updates of 0.1 s use up the 1.0 s that "a" was cut to; the five further down bring "b"
  // from 1.0 s to 0.5 s.
  for (int i = 0; i < 10; ++i) special.Update(kSpecialTenth, nullptr);
  EXPECT_STREQ(special.GetTitle(), "b") << "the second follows after one second";

  // One that has half a second left is not hurried, nor is the newcomer.
  for (int i = 0; i < 5; ++i) special.Update(kSpecialTenth, nullptr);
  special.SetDisplayMsg("c", "", 0, 5.0f, hud::ICON_NONE, nullptr);
  EXPECT_FLOAT_EQ(special.GetSlot(2).time, 5.0f);
}

TEST_F(SpecialTextTest, AFifthMessageOverwritesTheCurrentOneAndMovesOn) {
  HudSpecialTextObject& special = Make();
  for (const char* title : {"one", "two", "three", "four"})
    special.SetDisplayMsg(title, "", 0, 5.0f, hud::ICON_NONE, nullptr);
  // The first four fill slots 0 to 3 while slot 0 is current. The fifth wraps round to slot 0, and
  // the current slot moves to 1, which holds "two", the oldest one left.
  special.SetDisplayMsg("five", "", 0, 5.0f, hud::ICON_NONE, nullptr);
  EXPECT_STREQ(special.GetSlot(0).title, "five");
  EXPECT_EQ(special.GetCurrentSlot(), 1);
}

TEST_F(SpecialTextTest, SecondsOfMinusOneSilenceTheDisplayAndLongTextsAreCut) {
  HudSpecialTextObject& special = Make();
  const std::string longText(200, 'x');
  special.SetDisplayMsg(longText.c_str(), nullptr, 0, 5.0f, hud::ICON_NONE, nullptr);
  EXPECT_EQ(std::string(special.GetTitle()), longText.substr(0, 63));
  EXPECT_STREQ(special.GetSlot(0).text, "");
  special.SetDisplayMsg(nullptr, nullptr, 0, -1.0f, hud::ICON_NONE, nullptr);
  special.Update(kSpecialTenth, nullptr);
  EXPECT_FLOAT_EQ(special.GetTime(), 0.0f);
}

TEST_F(SpecialTextTest, TheIconFliesToTheDefaultTargetInTheLastMomentsShrinking) {
  HudSpecialTextObject& special = Make();
  special.SetDisplayMsg("got it", "", 0x1234, 2.0f, hud::ICON_TO_TARGET, nullptr);
  EXPECT_EQ(special.GetIconState(), 2);
  int updates = 0;
  // The flight begins after 2.0 - 0.8 = 1.2 s, which is 12 updates. The bound of 30 ends the loop
  // if state 5 is never reached, and the ASSERT then reports it.
  while (special.GetIconState() != 5 && updates < 30) {
    special.Update(kSpecialTenth, nullptr);
    ++updates;
  }
  ASSERT_EQ(special.GetIconState(), 5);
  EXPECT_GE(updates, 12) << "at rest until the last 0.8 s";
  EXPECT_EQ(m_icon->GetPosition().x, 100.0f);
  // Four updates are half of the 0.8 s flight: x = 100 + 0.5 * 200, y = 50 + 0.5 * 200, width = 40
  // * (1 - 0.7 * 0.5) = 26.
  for (int i = 0; i < 4; ++i) special.Update(kSpecialTenth, nullptr);
  // Half way: between the rest place and the default target, at 0.65 of its size.
  EXPECT_NEAR(m_icon->GetPosition().x, 200.0f, 1.0f);
  EXPECT_NEAR(m_icon->GetPosition().y, 150.0f, 1.0f);
  EXPECT_NEAR(m_icon->GetWidth(), 26.0f, 1.0f);
  // At three quarters, x = 100 + 0.75 * 200 = 250 and the width is 40 * (1 - 0.7 * 0.75) = 19.
  for (int i = 0; i < 2; ++i) special.Update(kSpecialTenth, nullptr);
  EXPECT_NEAR(m_icon->GetPosition().x, 250.0f, 1.0f);
  EXPECT_NEAR(m_icon->GetWidth(), 19.0f, 1.0f) << "towards 0.3 of its size";
}

TEST_F(SpecialTextTest, WithoutTheTargetsTheIconNeverMoves) {
  HudSpecialTextObject& special = Make(false);
  special.SetDisplayMsg("got it", "", 0x1234, 2.0f, hud::ICON_TO_TARGET, nullptr);
  // Nineteen updates reach 1.9 s, far into the time the flight would take but before the 2 s
  // message ends.
  for (int i = 0; i < 19; ++i) {
    special.Update(kSpecialTenth, nullptr);
    EXPECT_EQ(m_icon->GetPosition().x, 100.0f);
    EXPECT_EQ(m_icon->GetWidth(), 40.0f);
  }
}

}  // namespace
