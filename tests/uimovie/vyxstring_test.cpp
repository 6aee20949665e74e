// The String members on string values, String objects and the global String value: length, the
// twelve methods counting UTF-8 characters, their defaults for missing arguments, and String
// objects made by object creation.

#include "uimovie/vyxstring_local.h"

#include <string>
#include <vector>

#include "nativecall.h"
#include "scriptrun.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxstringobject_local.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::MemberDescribed;
using vyxtest::ValuesFrom;

// Tests take their strings from Held, which adds one reference and records the pointer; TearDown
// gives back exactly that reference. A test must therefore not release a held value itself, and
// can use it freely across several calls.
class StringTest : public vyxtest::ScriptTest {
 protected:
  // A string value held for the test.
  VyxValue* Held(const char* text) {
    VyxValue* made = vyxtest::Str(text);
    made->AddRef();
    m_held.push_back(made);
    return made;
  }
  // The references go back before the base fixture tears down, so nothing is still held by the
  // test when that runs. The pointers are cleared because a released value may already be gone.
  void TearDown() override {
    for (VyxValue* v : m_held) v->Release();
    m_held.clear();
    ScriptTest::TearDown();
  }

  std::vector<VyxValue*> m_held;
};

// Each row makes its own held string, calls one method on it and compares the described result.
// Arguments and results share one notation, a type letter and a colon before the value, with array
// elements in brackets parted by bars.
TEST_F(StringTest, MethodsCountCharactersAndFillInMissingArguments) {
  struct Case {
    const char* text;
    const char* method;
    std::vector<std::string> args;
    const char* expected;
  };
  // The rows pin the edges. An index equal to the length still answers, so charAt(3) of "abc" is
  // empty, while 4 is undefined. substring swaps 4 and 1 and gives "bcd", but slice(4, 2) stays
  // empty. substr(-9, 5) on six characters starts at -3 and its count ends at 2, leaving "ab". In
  // the "a::b" row the separator is "::", since the first colon belongs to the notation.
  const Case cases[] = {
      {"abc", "charAt", {"i:1"}, "s:b"},
      {"abc", "charAt", {"i:3"}, "s:"},
      {"abc", "charAt", {"i:4"}, "undefined"},
      {"abc", "charAt", {"i:-1"}, "undefined"},
      {"\xC3\xA9xy", "charAt", {"i:1"}, "s:x"},
      {"abc", "charAt", {}, "undefined"},
      {"A", "charCodeAt", {"i:0"}, "s:65"},
      {"abc", "charCodeAt", {"i:3"}, "s:0"},
      {"abc", "charCodeAt", {"i:4"}, "undefined"},
      {"\xC3\xA9", "charCodeAt", {"i:0"}, "s:233"},
      {"abc", "charCodeAt", {}, "undefined"},
      {"abc", "concat", {"i:1", "b:true"}, "s:abc1true"},
      {"abc", "concat", {}, "s:abc"},
      {"", "fromCharCode", {"i:72", "i:105"}, "s:Hi"},
      {"", "fromCharCode", {"i:233"}, "s:\xC3\xA9"},
      {"abcb", "indexOf", {"s:b"}, "i:1"},
      {"abcb", "indexOf", {"s:b", "i:2"}, "i:3"},
      {"abcb", "indexOf", {"s:b", "i:-5"}, "i:1"},
      {"abcb", "indexOf", {"s:z"}, "i:-1"},
      {"abcb", "indexOf", {"s:b", "i:2", "i:0"}, "i:1"},  // from only with exactly two arguments
      {"\xC3\xA9xb", "indexOf", {"s:b"}, "i:2"},
      {"abcb", "indexOf", {}, "undefined"},
      {"abcb", "lastIndexOf", {"s:b"}, "undefined"},
      {"abcdef", "slice", {"i:-2"}, "s:ef"},
      {"abcdef", "slice", {"i:2", "i:-1"}, "s:cde"},
      {"abcdef", "slice", {"i:4", "i:2"}, "s:"},
      {"abcdef", "slice", {}, "undefined"},
      {"abcdef", "substr", {"i:-3", "i:2"}, "s:de"},
      {"abcdef", "substr", {"i:1"}, "s:bcdef"},
      {"abcdef", "substr", {"i:2", "i:-1"}, "s:"},
      {"abcdef", "substr", {"i:-9", "i:5"}, "s:ab"},
      {"abcdef", "substr", {}, "undefined"},
      {"abcdef", "substring", {"i:4", "i:1"}, "s:bcd"},
      {"abcdef", "substring", {"i:-2", "i:2"}, "s:ab"},
      {"abcdef", "substring", {"i:3"}, "s:def"},
      {"abcdef", "substring", {}, "undefined"},
      {"a,b,,c", "split", {"s:,"}, "[s:a|s:b|s:|s:c]"},
      {"a,b,,c", "split", {"s:,", "i:2"}, "[s:a|s:b]"},
      {"a,b,,c", "split", {"s:,", "i:0"}, "[]"},
      {"a::b", "split", {"s:::"}, "[s:a|s:b]"},
      {"a,", "split", {"s:,"}, "[s:a|s:]"},
      {"abc", "split", {"s:"}, "[s:a|s:b|s:c]"},
      {"abc", "split", {"s:", "i:2"}, "[s:a|s:b]"},
      {"\xC3\xA9z", "split", {"s:"}, "[s:\xC3\xA9|s:z]"},
      {"", "split", {"s:,"}, "[s:]"},
      {"a,b", "split", {}, "[s:a,b]"},
      {"Ab\xC3\xA9Z", "toLowerCase", {}, "s:ab\xC3\xA9z"},
      {"Ab\xC3\xA9z", "toUpperCase", {}, "s:AB\xC3\xA9Z"},
  };
  // A failed expectation does not stop the loop, so the later rows are still checked. The message
  // names the text and method but not the arguments, which matters for methods with several rows.
  for (const Case& c : cases) {
    EXPECT_EQ(CallDescribed(Held(c.text), c.method, ValuesFrom(c.args)), c.expected) << c.text << "." << c.method;
  }
}

TEST_F(StringTest, LengthAndMemberNames) {
  // Four bytes but three characters, as the accented letter takes two bytes in UTF-8.
  EXPECT_EQ(MemberDescribed(Held("\xC3\xA9xy"), "length"), "i:3");
  EXPECT_EQ(MemberDescribed(Held(""), "length"), "i:0");
  VyxValue* text = Held("abc");
  EXPECT_EQ(MemberDescribed(text, "Length"), "(none)") << "names are case-sensitive";
  EXPECT_EQ(MemberDescribed(text, "charat"), "(none)");
  EXPECT_EQ(MemberDescribed(text, "join"), "(none)");
  const QelStringC name("charAt");
  // Without an object in the first argument the lookup finds nothing, even for a name that the
  // next check finds.
  EXPECT_EQ(text->objectMemberLookup(nullptr, &name), nullptr);
  EXPECT_EQ(text->objectMemberLookup(text, &name), Held("other")->objectMemberLookup(text, &name))
      << "one method object for every string";
  // The pointer is non-null only because of the lookups above, so this check has to come after
  // them and before the cleanup that resets it.
  EXPECT_NE(VyxString::psMethod_charAt, nullptr);
  VyxString::CleanNativeFunctions();
  EXPECT_EQ(VyxString::psMethod_charAt, nullptr);
}

// The table compares descriptions and cannot tell the string from an equal copy, so this test
// compares pointers.
TEST_F(StringTest, SplitWithoutArgumentsHoldsTheStringItself) {
  VyxValue* text = Held("a,b");
  const QelStringC name("split");
  VyxValue* split = text->objectMemberLookup(text, &name);
  gVyxActionInterpreter.callFunction(text, split, 0);
  auto* parts = static_cast<VyxArray*>(gVyxActionInterpreter.Top());
  // The cast above is unchecked, so the type is asserted before get relies on it. The array is
  // read while it is still on the stack.
  ASSERT_EQ(parts->getVtblIndex(), uint32_t(kVyxTypeArray));
  EXPECT_EQ(parts->get(0), text);
  gVyxActionInterpreter.Pop();
}

TEST_F(StringTest, GlobalStringAndStringObjects) {
  EXPECT_EQ(CallDescribed(gpGlobalStringObject, "fromCharCode", ValuesFrom({"i:72", "i:105"})), "s:Hi");

  // new String(...) through object creation: a String object over the text of its one argument.
  VyxCIH* root = MakeHolder(kVyxTypeCIHMovie);
  vyxtest::SetLevel(0, root);
  // Each block pushes the variable name first, for SetVariable at the end, then the arguments from
  // last to first, their count and the class name. NewObject leaves the object above the name.
  // "two" is thus made with "a" and "b".
  RunFrame(Load(R"(Push "s", "h\xC3\xA9llo", 1, "String"
NewObject
SetVariable
Push "n", 0, "String"
NewObject
SetVariable
Push "two", "b", "a", 2, "String"
NewObject
SetVariable
Push "len"
PushStringGetVar "s"
PushStringGetMember "length"
SetVariable
Push "up", 0
PushStringGetVar "s"
Push "toUpperCase"
CallMethod
SetVariable
Push "kind"
PushStringGetVar "s"
TypeOf
SetVariable
)"),
           root);
  VyxValue* made = Member(root, "s");
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->getVtblIndex(), uint32_t(kVyxTypeStringObject));
  EXPECT_EQ(Text(made), "h\xC3\xA9llo");
  EXPECT_EQ(Text(Member(root, "n")), "");
  EXPECT_EQ(Text(Member(root, "two")), "") << "text only from exactly one argument";
  EXPECT_EQ(Text(Member(root, "len")), "5");
  EXPECT_EQ(Text(Member(root, "up")), "H\xC3\xA9LLO");
  EXPECT_EQ(Text(Member(root, "kind")), "string");
  // Its class is the String constructor of the global object, not the String value.
  VyxValue* constructor = Member(gpGlobalGlobalObject, "string");
  // Comparing the links shows that the object inherits from the very prototype the constructor
  // holds, not from one that merely looks alike.
  EXPECT_EQ(made->GetNativeHashVirtual()->GetProtoLink(), constructor->GetNativeHashVirtual()->GetPrototypeLink());
  // A String object answers registerClass as a plain object does.
  EXPECT_EQ(MemberDescribed(made, "registerClass"), Text(gpObjRegistrationFunc));
}

}  // namespace
