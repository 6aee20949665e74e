// Error objects (message and name answered by the object, toString over its other members) and
// the Stage object (its size asked of the host on every read).

#include <string>

#include "nativecall.h"
#include "scriptrun.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxerror_local.h"
#include "uimovie/vyxstage_local.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::MemberDescribed;

// Width the host reports through StageWidth. The stage test changes it between two reads, so a
// size cached by the object would show up as the older number.
float gStageWidth = 0;
float StageWidth() { return gStageWidth; }
float StageHeight() { return 480.0f; }

class ErrorStageTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
  }
  // Checks the type index before the cast, so the caller gets a pointer it can use as an error
  // object. The member must exist, because its index is read straight away.
  VyxError* ErrorMember(const char* name) {
    VyxValue* made = Member(m_root, name);
    EXPECT_EQ(made->getVtblIndex(), uint32_t(kVyxTypeError)) << name;
    return static_cast<VyxError*>(made);
  }

  VyxCIH* m_root = nullptr;
};

TEST_F(ErrorStageTest, ErrorMessageAndName) {
  // NewObject takes the class name from the top of the stack, then the argument count and the
  // arguments; the name pushed first stays below for SetVariable. "none" is made from lower-case
  // "error" and must still be an error object.
  RunFrame(Load(R"(Push "one", "disc out", 1, "Error"
NewObject
SetVariable
Push "none", 0, "error"
NewObject
SetVariable
Push "bare", 0, "Error"
NewObject
SetVariable
Push "two", "b", "a", 2, "Error"
NewObject
SetVariable
PushStringGetVar "none"
Push "message", 42
SetMember
PushStringGetVar "none"
Push "Message", "kept"
SetMember
Push "text"
PushStringGetVar "one"
Push ""
Add2
SetVariable
)"),
           m_root);
  VyxError* one = ErrorMember("one");
  EXPECT_EQ(MemberDescribed(one, "message"), "s:disc out");
  EXPECT_EQ(MemberDescribed(one, "name"), "s:Error");
  EXPECT_EQ(Text(Member(m_root, "text")), "disc out") << "an Error's text is its message";
  // Two arguments give the default text, just as no argument does; of the counts tried here (0, 1
  // and 2), one argument alone sets the message.
  EXPECT_EQ(MemberDescribed(ErrorMember("two"), "message"), "s:Error");
  EXPECT_EQ(MemberDescribed(ErrorMember("bare"), "message"), "s:Error") << "made without an argument";
  VyxError* none = ErrorMember("none");
  EXPECT_EQ(MemberDescribed(none, "message"), "s:42") << "a number assigned is kept as its text";
  // The object answers names by exact case, so "Message" is not its message and the script's write
  // falls through to the member table.
  EXPECT_EQ(MemberDescribed(none, "Message"), "(none)");
  EXPECT_EQ(Text(Member(none, "Message")), "kept") << "Message lands in the member table";
  // toString gives the member table only: message and name are not in it.
  EXPECT_EQ(CallDescribed(one, "toString", {vyxtest::Int(1)}), "s:");
  EXPECT_EQ(CallDescribed(none, "toString"), "s:Message=kept");
  // Runs after both toString calls, which need the method that this drops.
  VyxError::CleanNativeFunctions();
  EXPECT_EQ(VyxError::psMethod_toString, nullptr);
}

TEST_F(ErrorStageTest, StageSizeIsAskedOnEveryRead) {
  gVyxFuncs.getStageWidth = StageWidth;
  gVyxFuncs.getStageHeight = StageHeight;
  gStageWidth = 640;
  EXPECT_EQ(MemberDescribed(gpGlobalStageObject, "width"), "f:640");
  gStageWidth = 512;
  EXPECT_EQ(MemberDescribed(gpGlobalStageObject, "width"), "f:512");
  EXPECT_EQ(MemberDescribed(gpGlobalStageObject, "height"), "f:480");
  // These two names are known to the object and answer undefined, while the names in the next loop
  // are not answered at all. "Width" differs from "width" by case alone.
  for (const char* name : {"align", "scaleMode"}) EXPECT_EQ(MemberDescribed(gpGlobalStageObject, name), "undefined");
  for (const char* name : {"Width", "addListener", "removeListener", "onResize"}) {
    EXPECT_EQ(MemberDescribed(gpGlobalStageObject, name), "(none)") << name;
  }
  // Through scripts: an assigned align is stored but never read back.
  RunFrame(Load(R"(PushStringGetVar "Stage"
Push "align", "TL"
SetMember
Push "a"
PushStringGetVar "Stage"
PushStringGetMember "align"
SetVariable
Push "w"
PushStringGetVar "Stage"
PushStringGetMember "width"
SetVariable
)"),
           m_root);
  EXPECT_TRUE(Member(m_root, "a")->isUndefined());
  // The width is still the 512 set before the second direct read, now asked for by a script.
  EXPECT_EQ(Text(Member(m_root, "w")), "512");
  // Reads the member table past the object's own answer, which is why the stored text is visible
  // here and undefined in the script.
  EXPECT_EQ(Text(Member(gpGlobalStageObject, "align")), "TL");
}

}  // namespace
