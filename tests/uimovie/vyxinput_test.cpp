// Input over an assembled grid menu: queued input words become clip key events and button
// key-press actions, and the four directions move the focus by the movie's direction members or
// by the grid in the buttons' names, with the buttons' states, roll-over and roll-out actions,
// handlers and sounds.

#include <cstdint>
#include <string>
#include <vector>

#include "members.h"
#include "movieshow.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxstring_local.h"

namespace {

using vyxtest::MemberOf;
using vyxtest::MemberText;

enum : int { kLeft = 1, kRight = 2, kUp = 14, kDown = 15 };

// Appends `text` to the root's "log" variable.
std::string Log(const char* text) {
  return std::string("    Push \"/:log\"\n    PushStringGetVar \"/:log\"\n    Push \"") + text +
         "\"\n    StringAdd\n    SetVariable\n";
}

// A menu clip "m1_0" holding buttons b0_0, b1_0, b0_1, b2_1 and a sub-menu "side" (buttons s0_0,
// s1_0); beside it on the root a button x0_0 and a clip "keys" that reacts to keys. Every button
// logs its roll over and roll out and has key-press actions for 65 and 66; the root's script gives
// the menu three functions, downFn (answers nothing), upFn (answers b0_1) and rollFn (logs "roll"
// and the controller that Key reads for it).
std::string GridMovie() {
  return "movie\nshape 1 bounds=0,0,10,10\nsound 6\n"
         "button 2 {\n  record states=15 char=1\n"
         "  action cond=0x1 {\n" +
         Log("over") + "  }\n  action cond=0x2 {\n" + Log("out") + "  }\n  action key=65 {\n" + Log("key65") +
         "  }\n  action key=66 {\n" + Log("key66") +
         "  }\n  sounds 0,6,0,0\n}\n"
         "sprite 3 {\n  frame\n  place depth=1 char=2 name=\"b0_0\"\n  place depth=2 char=2 name=\"b1_0\"\n"
         "  place depth=3 char=2 name=\"b0_1\"\n  place depth=4 char=4 name=\"side\"\n"
         "  place depth=5 char=2 name=\"b2_1\"\n}\n"
         "sprite 4 {\n  frame\n  place depth=1 char=2 name=\"s0_0\"\n  place depth=2 char=2 name=\"s1_0\"\n}\n"
         "sprite 5\n"
         "frame\nplace depth=1 char=3 name=\"m1_0\"\nplace depth=2 char=2 name=\"x0_0\"\n"
         "place depth=3 char=5 name=\"keys\" {\n"
         "  event 0x20000 key=65 {\n" +
         Log("clip65") + "  }\n  event 0x20000 key=117 {\n" + Log("clip117") + "  }\n  event 0x40 {\n" + Log("kd") +
         "  }\n  event 0x80 {\n" + Log("ku") +
         "  }\n}\n"
         "actions {\n"
         "  Push \"m1_0.downFn\"\n  DefineFunction none () {\n" +
         Log("down") +
         "  }\n  SetVariable\n"
         "  Push \"m1_0.upFn\"\n  DefineFunction none () {\n    Push \"m1_0.b0_1\"\n    GetVariable\n    Return\n"
         "  }\n  SetVariable\n"
         "  Push \"m1_0.rollFn\"\n  DefineFunction none () {\n" +
         Log("roll") +
         "    Push \"/:log\"\n    PushStringGetVar \"/:log\"\n    Push 0, \"Key\"\n    GetVariable\n"
         "    Push \"getController\"\n    CallMethod\n    StringAdd\n    SetVariable\n"
         "  }\n  SetVariable\n}\n";
}

VyxValue* String(const char* text) {
  VyxString* made = VyxString::Create();
  made->m_string = QelStringC(text);
  return made;
}

std::vector<void*> gSounds;
void StartSound(void* sound, const char*) { gSounds.push_back(sound); }

class InputTest : public vyxtest::ShownMovieTest {
 protected:
  void SetUp() override {
    vyxtest::ShownMovieTest::SetUp();
    gSounds.clear();
    gVyxFuncs.startSound = StartSound;
    m_root = Show(GridMovie());
    VyxUpdate(33);
    m_menu = Child(m_root, 1);
    ASSERT_NE(m_menu, nullptr);
    for (const char* name : {"b0_0", "b1_0", "b0_1", "b2_1", "side"}) ASSERT_NE(Named(m_menu, name), nullptr) << name;
    ClearLog();
  }

  static VyxCIH* Named(VyxCIH* parent, const char* name) { return VyxCIH::FromValue(MemberOf(parent, name)); }
  VyxCIH* Menu(const char* name) const { return Named(m_menu, name); }

  static void Focus(VyxCIH* button) {
    button->AddRef();
    if (gpPool->focusButton) gpPool->focusButton->Release();
    gpPool->focusButton = button;
  }
  // An input event, then the tick that runs what it queued.
  static void Press(int type, int state = 0) {
    VyxAddToInputQueue(VyxInputType(type), VyxInputState(state), VyxInputController(2));
    VyxUpdate(33);
    VyxUpdate(33);
  }
  static uint32_t State(VyxCIH* button) {
    return static_cast<VyxCharacterButtonInst*>(button->getInstance())->m_buttonState;
  }
  std::string LogText() const { return MemberOf(m_root, "log") ? MemberText(m_root, "log") : ""; }
  void ClearLog() const {
    const QelStringC key("log");
    m_root->GetNativeHashVirtual()->Set(&key, nullptr);
  }
  void SetMember(VyxCIH* object, const char* name, VyxValue* value) const {
    const QelStringC key(name);
    object->GetNativeHashVirtual()->Set(&key, value);
  }
  // The first of `names` that the clip's member table visits.
  static VyxCIH* FirstVisited(VyxCIH* clip, const std::vector<std::string>& names) {
    VyxNativeHash* members = clip->GetNativeHashVirtual();
    for (VyxHashItem* item = members->GetFirstItem(); item; item = members->GetNextItem(item)) {
      for (const std::string& name : names) {
        if (item->GetKey() == name.c_str()) return VyxCIH::FromValue(item->GetValue());
      }
    }
    return nullptr;
  }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_menu = nullptr;
};

TEST_F(InputTest, TheGameSetsTheFocusOnTheFirstGridButton) {
  VyxSetValidFocusButton();
  VyxCIH* first = Named(m_root, "x0_0");
  ASSERT_EQ(gpPool->focusButton, first) << "placed before the menu's buttons";
  EXPECT_EQ(State(first), uint32_t(VyxCharacterButtonInst::kOver));
  EXPECT_EQ(LogText(), "over");
  EXPECT_EQ(gSounds.size(), 1u) << "the roll-over sound";
  VyxSetValidFocusButton();
  EXPECT_EQ(LogText(), "over") << "a grid-named focus stays";
}

TEST_F(InputTest, DirectionsFollowTheGridAndClimbToTheParent) {
  struct Case {
    int type;
    const char* to;  // null: the focus stays
    const char* why;
  };
  const Case cases[] = {
      {kRight, "b1_0", "along the row"},
      {kDown, "b0_1", "along the column, before b2_1 further off"},
      {kLeft, "x0_0", "nothing in the menu: from the menu's own place on the root"},
      {kUp, nullptr, "nothing above in the menu or on the root"},
  };
  for (const Case& c : cases) {
    VyxCIH* from = Menu("b0_0");
    Focus(from);
    from->gotoState(VyxCharacterButtonInst::kOver);
    ClearLog();
    Press(c.type);
    VyxCIH* to = c.to ? (Menu(c.to) ? Menu(c.to) : Named(m_root, c.to)) : from;
    EXPECT_EQ(gpPool->focusButton, to) << c.why;
    if (!c.to) {
      EXPECT_EQ(LogText(), "kd") << c.why << ": only the clip's key-down event";
      continue;
    }
    EXPECT_EQ(State(from), uint32_t(VyxCharacterButtonInst::kUp)) << c.why;
    EXPECT_EQ(State(to), uint32_t(VyxCharacterButtonInst::kOver)) << c.why;
    EXPECT_EQ(LogText(), "kdoutover") << c.why << ": the queue runs at once, key-down event first";
  }
}

TEST_F(InputTest, AFocusedButtonsHandlerRunsFirstWithItsOwnInputWord) {
  // A handler set on a button is kept by the button's clip, under the event's name.
  const QelStringC path("m1_0.b1_0.onRollOver");
  gVyxActionInterpreter.setVariable(m_root, nullptr, &path, MemberOf(m_menu, "rollFn"), 1, 0, 0);
  ASSERT_NE(static_cast<VyxCharacterButtonInst*>(Menu("b1_0")->getInstance())->m_buttonHandlers & kVyxEventRollOver,
            0u);
  Focus(Menu("b0_0"));
  Press(kRight);
  ASSERT_EQ(gpPool->focusButton, Menu("b1_0"));
  EXPECT_EQ(LogText(), "kdoutroll-1over") << "queued at the front, on controller field 1";
}

TEST_F(InputTest, EqualScoresGoToTheMemberVisitedFirst) {
  Focus(Menu("b1_0"));
  Press(kDown);
  EXPECT_EQ(gpPool->focusButton, FirstVisited(m_menu, {"b0_1", "b2_1"})) << "both score 11";
}

TEST_F(InputTest, ADirectionMemberNamesAClipToChooseInOrAButtonToTake) {
  SetMember(m_menu, "_right", String("side"));
  Focus(Menu("b0_0"));
  Press(kRight);
  EXPECT_EQ(gpPool->focusButton, FirstVisited(Menu("side"), {"s0_0", "s1_0"})) << "as if there were no focus";

  SetMember(m_menu, "_right", String("_parent.x0_0"));
  Focus(Menu("b0_0"));
  Press(kRight);
  EXPECT_EQ(gpPool->focusButton, Named(m_root, "x0_0"));
}

TEST_F(InputTest, ADirectionFunctionConsumesTheEventUnlessItAnswersAClip) {
  SetMember(m_menu, "_down", MemberOf(m_menu, "downFn"));
  SetMember(m_menu, "_up", MemberOf(m_menu, "upFn"));
  Focus(Menu("b0_0"));
  Press(kDown);
  EXPECT_EQ(gpPool->focusButton, Menu("b0_0")) << "_down returns nothing: no automatic navigation";
  EXPECT_EQ(LogText(), "downkd");
  Press(kUp);
  EXPECT_EQ(gpPool->focusButton, Menu("b0_1")) << "_up answers the button to go to";
}

TEST_F(InputTest, AKeyPressClipActionStopsTheButtonsKeyPressActions) {
  Press(65);
  EXPECT_EQ(LogText(), "clip65kd") << "a key press is queued at the front";
  ClearLog();
  Press(66);
  EXPECT_EQ(LogText(), "kdkey66") << "one button's action, the first in the set";
  ClearLog();
  for (int stick : {501, 502}) {
    ClearLog();
    Press(stick);
    EXPECT_EQ(LogText(), "kd") << stick << ": sticks raise key-down events, never key presses";
  }
}

TEST_F(InputTest, AReleasedArrowRaisesKeyUpEventsOnly) {
  Focus(Menu("b0_0"));
  Press(kRight, 1);
  EXPECT_EQ(LogText(), "ku");
  EXPECT_EQ(gpPool->focusButton, Menu("b0_0"));
}

TEST_F(InputTest, AGridMemberPointingBackEndsTheSearch) {
  VyxCIH* keys = Named(m_root, "keys");
  SetMember(keys, "a1_0", keys);
  EXPECT_EQ(gpPool->_getBestButton(kRight, keys, nullptr), nullptr) << "the clip itself";
  SetMember(keys, "a1_0", m_root);
  SetMember(m_root, "k0_0", keys);
  const QelStringC menuName("m1_0");
  m_root->GetNativeHashVirtual()->Set(&menuName, nullptr);
  const QelStringC buttonName("x0_0");
  m_root->GetNativeHashVirtual()->Set(&buttonName, nullptr);
  EXPECT_EQ(gpPool->_getBestButton(kRight, keys, nullptr), nullptr) << "through an ancestor and back";
}

TEST_F(InputTest, AGridClipWithoutButtonsIsLeftForTheBestButtonBesideIt) {
  // "side" loses its grid buttons and stands in the menu as e1_1: from b0_1 going right it scores
  // best, holds nothing, and the search goes back to the menu from "side" (no grid name: 0, 0).
  VyxCIH* side = Menu("side");
  for (const char* name : {"s0_0", "s1_0"}) SetMember(side, name, nullptr);
  SetMember(m_menu, "e1_1", side);
  EXPECT_EQ(gpPool->_getBestButton(kRight, m_menu, Menu("b0_1")), Menu("b1_0"))
      << "the menu is searched again, from another place";
}

TEST(VyxGridTest, NamesEndingInColumnAndRowAreGridNames) {
  struct Case {
    const char* name;
    int result, column, row;
  };
  const Case cases[] = {
      {"menu12_3", 1, 12, 3}, {"b0_0", 1, 0, 0}, {"1_2_3", 1, 2, 3}, {"item7", 0, -1, 7}, {"x_7", 0, -1, 7},
      {"_7", 0, -1, 7},       {"7", 0, -1, 7},   {"b1_", 0, -1, -1}, {"", 0, -1, -1},
  };
  for (const Case& c : cases) {
    int column = -1, row = -1;
    EXPECT_EQ(VyxAnimationPoolData::_getCharacterGridPosition(c.name, &column, &row), c.result) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
  }
}

TEST(VyxGridTest, ScoresWeighMovesOffTheLineTenTimes) {
  struct Case {
    int type, candidateColumn, candidateRow;
    float score;
  };
  // From column 1, row 1.
  const Case cases[] = {
      {kLeft, 0, 1, 1}, {kLeft, 0, 0, 11}, {kLeft, 1, 0, -1}, {kRight, 3, 2, 12}, {kRight, 0, 1, -1},
      {kUp, 2, 0, 11},  {kUp, 1, 1, -1},   {kDown, 1, 4, 3},  {kDown, 0, 0, -1},  {300, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VyxAnimationPoolData::_getButtonScore(c.type, 1, 1, c.candidateColumn, c.candidateRow), c.score)
        << c.type << " to " << c.candidateColumn << "," << c.candidateRow;
  }
}

}  // namespace
