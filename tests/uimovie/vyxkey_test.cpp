// The Key object: its key-code constants and methods over the input word of the running action,
// its listener set, and listeners called for input events of a shown movie.

#include "uimovie/vyxkey_local.h"

#include <cstdint>
#include <string>
#include <vector>

#include "members.h"
#include "movieshow.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"

namespace {

using vyxtest::MemberOf;
using vyxtest::MemberText;
using vyxtest::ValueText;

// Calls the Key methods as native functions, without a script around them. They read the event
// from the interpreter's input word, so the fixture sets that word by hand, and a word of 0 stands
// for running outside any input event.
class KeyTest : public vyxtest::ShownMovieTest {
 protected:
  // Answers null for a name that is neither a constant nor a method, which the case-sensitivity
  // test relies on.
  static VyxValue* Lookup(const char* name) {
    const QelStringC key(name);
    return gpGlobalKeyObject->objectMemberLookup(gpGlobalKeyObject, &key);
  }
  // Calls a Key method with the running action's input word `input` and `arguments` (the first
  // on top); the result's text.
  static std::string Call(VyxNativeRoutine method, uint32_t input, const std::vector<VyxValue*>& arguments = {}) {
    VyxActionInterpreter& interpreter = gVyxActionInterpreter;
    interpreter.m_inputWord = input;
    // Going backwards puts the last argument on first: for {a, b} the stack gets b, then a.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) interpreter.Push(*it);
    // The text has to be taken before the drain below, because the result may be a new value that
    // nothing references and the drain would free it.
    const std::string text = ValueText(method(gpGlobalKeyObject, int(arguments.size())));
    for (size_t i = 0; i < arguments.size(); ++i) interpreter.Pop();
    // The interpreter is shared, so a word left here would make later calls believe an input event
    // is running.
    interpreter.m_inputWord = 0;
    VyxActionInterpreter::Drain();
    return text;
  }
  static VyxValue* Integer(int32_t value) { return VyxInteger::Create(value); }
};

TEST_F(KeyTest, ConstantsAreCaseSensitiveNames) {
  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case& c : {Case{"LEFT", "37"}, Case{"ESCAPED", "27"}, Case{"DELETEKEY", "46"}, Case{"UP", "38"},
                        Case{"CAPSLOCK", "20"}, Case{"SPACE", "32"}}) {
    VyxValue* value = Lookup(c.name);
    ASSERT_NE(value, nullptr) << c.name;
    EXPECT_EQ(value->getVtblIndex(), uint32_t(kVyxTypeInteger));
    EXPECT_EQ(ValueText(value), c.value) << c.name;
  }
  // Each of these is close to a real member: "DELETE" to "DELETEKEY", "Left" to "LEFT". The last
  // one shows that method names are matched by case as well.
  for (const char* name : {"Left", "ESC", "DELETE", "isdown"}) EXPECT_EQ(Lookup(name), nullptr) << name;
  EXPECT_EQ(Lookup("getCode"), Lookup("getCode")) << "one method object";
  EXPECT_EQ(Lookup("getCode")->getVtblIndex(), uint32_t(kVyxTypeNativeFunction));
}

TEST_F(KeyTest, CodesTranslateTheRunningInputType) {
  // The packed fields are type, state and controller. Type 14 from controller field 2 is the up
  // direction, which scripts see as key code 38, the value of the constant UP.
  const uint32_t up = VyxPackInput(14, 0, 2);
  EXPECT_EQ(Call(VyxKey::sMethod_getCode, up), "38");
  EXPECT_EQ(Call(VyxKey::sMethod_isDown, up, {Integer(38)}), "true");
  EXPECT_EQ(Call(VyxKey::sMethod_isDown, VyxPackInput(14, 1, 2), {Integer(38)}), "true") << "the state is not read";
  // The reported port is the controller field less two: field 2 gives 0 here, field 3 gives 1 in
  // the stick test, and an empty word gives -2.
  EXPECT_EQ(Call(VyxKey::sMethod_getController, up), "0") << "the pad port";
  // Type 302 has no other key code and comes through unchanged.
  EXPECT_EQ(Call(VyxKey::sMethod_getCode, VyxPackInput(302, 0, 3)), "302");
  EXPECT_EQ(Call(VyxKey::sMethod_getAscii, VyxPackInput(14, 0, 2)), "38");

  // With controller 0 the type is a character: 97 has key code 65, and isDown compares with that
  // code, while getAscii keeps 97.
  const uint32_t letter = VyxPackInput(97, 0, 0);
  EXPECT_EQ(Call(VyxKey::sMethod_getCode, letter), "65");
  EXPECT_EQ(Call(VyxKey::sMethod_isDown, letter, {Integer(65)}), "true");
  EXPECT_EQ(Call(VyxKey::sMethod_getAscii, letter), "97");
  EXPECT_EQ(Call(VyxKey::sMethod_getAscii, VyxPackInput(14, 0, 0)), "14") << "controller 0: untranslated";
  EXPECT_EQ(Call(VyxKey::sMethod_isToggled, up), "false");
}

TEST_F(KeyTest, OutsideInputNothingIsDownAndTheControllerIsMinusTwo) {
  EXPECT_EQ(Call(VyxKey::sMethod_getCode, 0), "-1");
  // The -1 matters most: getCode answers -1 without input, so a plain comparison of codes would
  // call key -1 down.
  for (int32_t code : {-1, 0, 38}) EXPECT_EQ(Call(VyxKey::sMethod_isDown, 0, {Integer(code)}), "false") << code;
  EXPECT_EQ(Call(VyxKey::sMethod_getController, 0), "-2");

  gVyxActionInterpreter.m_inputWord = 0;
  VyxValue* info = VyxKey::sMethod_getAnalogStickInfo(gpGlobalKeyObject, 0);
  ASSERT_EQ(info->getVtblIndex(), uint32_t(kVyxTypeObject));
  int members = 0;
  VyxNativeHash* hash = info->GetNativeHashVirtual();
  for (VyxHashItem* item = hash->GetFirstItem(); item; item = hash->GetNextItem(item)) ++members;
  // Outside a stick event the object holds the controller alone; the two axis members are left out
  // rather than set to zero.
  EXPECT_EQ(members, 1);
  EXPECT_EQ(MemberText(info, "controller"), "-2");
}

TEST_F(KeyTest, IsDownWithoutItsArgumentIsFalse) {
  // What lies on the stack is not the call's: a 38 there must not answer the up key.
  gVyxActionInterpreter.Push(Integer(38));
  EXPECT_EQ(Call(VyxKey::sMethod_isDown, VyxPackInput(14, 0, 2)), "false");
  gVyxActionInterpreter.Pop();
}

TEST_F(KeyTest, StickEventsReportTheStoredPositions) {
  // Positions are stored by stick index from 0, so index 1 is the stick that input type 502
  // reports and index 0 belongs to type 501.
  VyxSetAnalogStickPosition(1, 0.5f, -0.25f);
  // An index that neither event reads: the values checked below must be the same as if this call
  // had not been made.
  VyxSetAnalogStickPosition(7, 9.0f, 9.0f);
  gVyxActionInterpreter.m_inputWord = VyxPackInput(502, 0, 3);
  VyxValue* info = VyxKey::sMethod_getAnalogStickInfo(gpGlobalKeyObject, 0);
  // The object was filled during the call, so the word can be cleared before its members are read.
  gVyxActionInterpreter.m_inputWord = 0;
  EXPECT_EQ(MemberText(info, "controller"), "1");
  ASSERT_NE(MemberOf(info, "fXAxisValue"), nullptr);
  EXPECT_EQ(MemberOf(info, "fXAxisValue")->getVtblIndex(), uint32_t(kVyxTypeFloat));
  EXPECT_EQ(MemberOf(info, "fXAxisValue")->toFloat(), 0.5f);
  EXPECT_EQ(MemberOf(info, "fYAxisValue")->toFloat(), -0.25f);
  gVyxActionInterpreter.m_inputWord = VyxPackInput(501, 0, 3);
  // The axis member has to exist even for a stick that was never moved, so a missing value and a
  // zero value are told apart.
  VyxValue* first = MemberOf(VyxKey::sMethod_getAnalogStickInfo(gpGlobalKeyObject, 0), "fXAxisValue");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->toFloat(), 0.0f) << "the first stick starts at rest";
  gVyxActionInterpreter.m_inputWord = 0;
}

TEST_F(KeyTest, ListenersAreKeptOnceAndTheSixtyFifthIsRefused) {
  std::vector<VyxValue*> listeners;
  // One listener more than the set holds, so that the last one can be refused.
  for (int i = 0; i < 65; ++i) {
    VyxValue* listener = new VyxObject();
    // The test's own reference keeps each object alive through the drains in Call, whether or not
    // the set holds it at that moment; the loop at the end gives it back.
    listener->AddRef();
    listeners.push_back(listener);
  }
  Call(VyxKey::sMethod_addListener, 0, {listeners[0]});
  Call(VyxKey::sMethod_addListener, 0, {listeners[0]});
  EXPECT_EQ(gpPool->KeyListenerCount(), 1) << "added twice, kept once";
  Call(VyxKey::sMethod_addListener, 0, {gpUndefinedValue});
  Call(VyxKey::sMethod_addListener, 0, {listeners[1], listeners[2]});
  EXPECT_EQ(gpPool->KeyListenerCount(), 1) << "undefined and two arguments add nothing";

  // Also shows that the call with two arguments was refused as a whole: its first argument is not
  // in the set either.
  EXPECT_EQ(Call(VyxKey::sMethod_removeListener, 0, {listeners[1]}), "false");
  EXPECT_EQ(gpPool->KeyListenerCount(), 1);
  // Listeners 1 to 63 join listener 0, which fills the set to exactly 64.
  for (int i = 1; i < 64; ++i) Call(VyxKey::sMethod_addListener, 0, {listeners[size_t(i)]});
  EXPECT_EQ(gpPool->KeyListenerCount(), 64);
  // Cleared so that the single line counted below can only come from the refused call.
  vyxtest::Rec().lines.clear();
  Call(VyxKey::sMethod_addListener, 0, {listeners[64]});
  EXPECT_EQ(gpPool->KeyListenerCount(), 64) << "a full set refuses";
  EXPECT_FALSE(gpPool->IsKeyListener(listeners[64]));
  EXPECT_EQ(vyxtest::Rec().lines.size(), 1u);

  EXPECT_EQ(Call(VyxKey::sMethod_removeListener, 0, {listeners[5]}), "true");
  EXPECT_EQ(gpPool->KeyListenerCount(), 63);
  Call(VyxKey::sMethod_addListener, 0, {listeners[64]});
  EXPECT_TRUE(gpPool->IsKeyListener(listeners[64])) << "a freed slot takes the next";
  for (VyxValue* listener : listeners) listener->Release();
}

// The root listens with its own onKeyDown and onKeyUp; the clip "menu" listens with a handler that
// the root defined, which runs as the menu's.
std::string ListeningMovie() {
  // The variable's name is pushed first and stays below the call, so SetVariable finds the name
  // and the method's result together. In the call itself the number before "Key" is the argument
  // count: 0 for getCode, and 1 for isDown with 38 below it.
  const std::string handler =
      "    Push \"code\", 0, \"Key\"\n    GetVariable\n    Push \"getCode\"\n    CallMethod\n    SetVariable\n"
      "    Push \"down\", 38, 1, \"Key\"\n    GetVariable\n    Push \"isDown\"\n    CallMethod\n    SetVariable\n";
  // "menu.onKeyDown" receives the same function value as the root's own handler, so the only
  // difference between the two calls is the clip they run on.
  return "movie\nsprite 2\nframe\nplace depth=1 char=2 name=\"menu\"\nactions {\n"
         "  Push \"onKeyDown\"\n  DefineFunction none () {\n" +
         handler +
         "  }\n  SetVariable\n"
         "  Push \"onKeyUp\"\n  DefineFunction none () {\n    Push \"released\", 0, \"Key\"\n    GetVariable\n"
         "    Push \"getCode\"\n    CallMethod\n    SetVariable\n  }\n  SetVariable\n"
         "  Push \"menu.onKeyDown\", \"onKeyDown\"\n  GetVariable\n  SetVariable\n"
         "  Push \"this\"\n  GetVariable\n  Push 1, \"Key\"\n  GetVariable\n  Push \"addListener\"\n  CallMethod\n  "
         "Pop\n"
         "  Push \"menu\"\n  GetVariable\n  Push 1, \"Key\"\n  GetVariable\n  Push \"addListener\"\n  CallMethod\n  "
         "Pop\n"
         "  Stop\n}\n";
}

TEST_F(KeyTest, ListenersAreCalledWithTheEventsInputWord) {
  VyxCIH* root = Show(ListeningMovie());
  VyxUpdate(33);
  VyxCIH* menu = Child(root, 1);
  ASSERT_NE(menu, nullptr);
  // Both registrations must be in place before the first input, or a missing "code" below could
  // not be told from a missing listener.
  ASSERT_EQ(gpPool->KeyListenerCount(), 2);

  VyxAddToInputQueue(VyxInputType(14), VyxInputState(0), VyxInputController(2));
  VyxUpdate(33);
  VyxUpdate(33);
  EXPECT_EQ(MemberText(root, "code"), "38");
  EXPECT_EQ(MemberText(root, "down"), "true");
  EXPECT_EQ(MemberText(menu, "code"), "38") << "the root's handler ran as the menu's";
  // No release has been seen yet, so "released" can only come from the second event.
  EXPECT_EQ(MemberOf(root, "released"), nullptr);

  // State 1 is a release. Its type differs from the first event's, so a wrongly called onKeyDown
  // would overwrite "code" with 302.
  VyxAddToInputQueue(VyxInputType(302), VyxInputState(1), VyxInputController(2));
  VyxUpdate(33);
  VyxUpdate(33);
  EXPECT_EQ(MemberText(root, "released"), "302") << "a release calls onKeyUp";
  EXPECT_EQ(MemberText(root, "code"), "38") << "and no onKeyDown";
}

}  // namespace
