// LoadVars objects: variables loaded from the game's requests as String members, sent as
// name=value pairs, and the loaded flag.
#include "uimovie/vyxloadvars_local.h"

#include <cstring>
#include <string>
#include <vector>

#include "nativecall.h"
#include "scriptrun.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::MemberDescribed;
using vyxtest::Str;

// What the game answers (null: nobody serves the request) and what it was asked and sent.
const char* gReply = nullptr;
// Filled before the reply is made, so a request that nobody serves is recorded too.
std::vector<std::string> gAsked;
std::vector<std::string> gSent;

// Each call gives a new writable copy from the game's allocator, with one byte more for the
// terminator: "a=1" takes 4 bytes. Without a reply it returns null, which stands for an unserved
// request.
char* Reply() {
  if (!gReply) return nullptr;
  char* text = static_cast<char*>(gVyxFuncs.memAlloc(unsigned(std::strlen(gReply) + 1)));
  std::strcpy(text, gReply);
  return text;
}
char* LoadVariables(const char* url) {
  gAsked.push_back(url);
  return Reply();
}
// This slot gets no request text, so a fixed marker shows in gAsked which of the two load slots
// was used.
char* LoadVariablesWithoutRequest() {
  gAsked.push_back("(none)");
  return Reply();
}
// Joins the arguments with bars, so an empty one shows as nothing between two bars: "save|||a=1|0"
// has no target and no method. None of the texts may be null, since they are appended to a
// std::string.
void SendVariables(const char* url, const char* target, const char* method, const char* data, int load) {
  gSent.push_back(std::string(url) + "|" + target + "|" + method + "|" + data + "|" + std::to_string(load));
}

class LoadVarsTest : public vyxtest::ScriptTest {
 protected:
  // The reply and both logs are globals that outlive a test, so they are reset here for each one.
  void SetUp() override {
    ScriptTest::SetUp();
    gReply = nullptr;
    gAsked.clear();
    gSent.clear();
    gVyxFuncs.loadVariables = LoadVariables;
    gVyxFuncs.loadVariablesNULL = LoadVariablesWithoutRequest;
    gVyxFuncs.sendVariables = SendVariables;
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
    // Both objects are made by script, through their constructors. The variable name is pushed
    // first, then the argument count 0 and the class name. NewObject replaces those two with the
    // object, and SetVariable takes the object and the name.
    RunFrame(Load("Push \"lv\", 0, \"LoadVars\"\nNewObject\nSetVariable\n"
                  "Push \"target\", 0, \"Object\"\nNewObject\nSetVariable\n"),
             m_root);
    m_vars = Member(m_root, "lv");
    ASSERT_EQ(m_vars->getVtblIndex(), uint32_t(kVyxTypeLoadVars));
  }
  void TearDown() override {
    // Runs before the base teardown, while the environment the native functions were made in still
    // exists.
    VyxLoadVars::CleanNativeFunctions();
    ScriptTest::TearDown();
  }

  VyxCIH* m_root = nullptr;
  VyxValue* m_vars = nullptr;
};

TEST_F(LoadVarsTest, AReplyBecomesStringMembersInPlaceOfTheOldOnes) {
  SetMember(m_vars, "old", Str("gone"));
  EXPECT_EQ(MemberDescribed(m_vars, "loaded"), "b:false");
  gReply = "count=3&title=Two words";
  EXPECT_EQ(CallDescribed(m_vars, "load", {Str("levelNames:1")}), "b:true");
  EXPECT_EQ(gAsked, (std::vector<std::string>{"levelNames:1"}));
  EXPECT_EQ(vyxtest::Described(Member(m_vars, "count")), "s:3") << "values are always text";
  EXPECT_EQ(vyxtest::Described(Member(m_vars, "title")), "s:Two words");
  EXPECT_EQ(Member(m_vars, "old"), nullptr) << "cleared before the load";
  EXPECT_EQ(MemberDescribed(m_vars, "loaded"), "b:true");
}

// A request nobody serves has no reply: nothing was loaded, and load says so.
TEST_F(LoadVarsTest, AWrongCountOrAnUnservedRequestLoadsNothing) {
  gReply = "a=1";
  // Sets the flag to true first, so the false after the next call shows that a failed load resets
  // it.
  ASSERT_EQ(CallDescribed(m_vars, "load", {Str("first")}), "b:true");
  EXPECT_EQ(CallDescribed(m_vars, "load", {Str("x"), Str("y")}), "b:false");
  EXPECT_EQ(MemberDescribed(m_vars, "loaded"), "b:false");
  EXPECT_EQ(gAsked.size(), 1u) << "no request with two arguments";
  gReply = nullptr;
  EXPECT_EQ(CallDescribed(m_vars, "load", {Str("nobody")}), "b:false");
  EXPECT_EQ(MemberDescribed(m_vars, "loaded"), "b:false");
  EXPECT_EQ(Member(m_vars, "a"), nullptr);
}

TEST_F(LoadVarsTest, SendHandsOverTheMembersWithEmptyTextsForMissingArguments) {
  SetMember(m_vars, "a", vyxtest::Int(1));
  EXPECT_EQ(CallDescribed(m_vars, "send", {Str("save")}), "b:true");
  EXPECT_EQ(CallDescribed(m_vars, "send", {Str("save"), Str("_root"), Str("POST")}), "b:true");
  EXPECT_EQ(CallDescribed(m_vars, "send"), "b:false");
  // The call without arguments left no entry. The number 1 is sent as text, and the last field is
  // 0 because send asks for no reply, while sendAndLoad passes 1.
  EXPECT_EQ(gSent, (std::vector<std::string>{"save|||a=1|0", "save|_root|POST|a=1|0"}));
  EXPECT_EQ(MemberDescribed(m_vars, "loaded"), "b:false") << "send leaves the flag";
}

TEST_F(LoadVarsTest, SendAndLoadClearsThisObjectAndFillsTheTarget) {
  SetMember(m_vars, "a", vyxtest::Int(1));
  VyxValue* target = Member(m_root, "target");
  gReply = "x=9";
  EXPECT_EQ(CallDescribed(m_vars, "sendAndLoad", {Str("swap"), target, Str("GET")}), "b:true");
  // The data still has a=1 although the member is gone afterwards, so the pairs are collected
  // before this object is cleared.
  EXPECT_EQ(gSent, (std::vector<std::string>{"swap||GET|a=1|1"})) << "the target text is always empty";
  EXPECT_EQ(gAsked, (std::vector<std::string>{"(none)"}));
  EXPECT_EQ(Member(m_vars, "a"), nullptr);
  EXPECT_EQ(Member(m_vars, "x"), nullptr);
  EXPECT_EQ(vyxtest::Described(Member(target, "x")), "s:9");
  // The variables go to the target, but the flag is set on the object that made the call.
  EXPECT_EQ(MemberDescribed(m_vars, "loaded"), "b:true");
}

TEST_F(LoadVarsTest, AnEmptyObjectIsTheEmptyTextAndItsContentTypeIsFixed) {
  EXPECT_EQ(CallDescribed(m_vars, "toString"), "s:");
  SetMember(m_vars, "contentType", Str("text/plain"));
  // The assignment above has no effect on what is read back.
  EXPECT_EQ(MemberDescribed(m_vars, "contentType"), "s:application/x-www-form-urlencoded");
  EXPECT_EQ(MemberDescribed(m_vars, "LOAD"), "(none)") << "names as written";
  EXPECT_EQ(MemberDescribed(m_vars, "load"), MemberDescribed(m_vars, "load")) << "one method object";
}

}  // namespace
