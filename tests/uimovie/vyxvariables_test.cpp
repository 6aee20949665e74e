// Variables and target paths: the variable actions run from assembled streams against holders,
// and the interpreter's name resolution with a current target.

#include <string>

#include "scriptrun.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxruntimestate.h"

namespace {

// Fixture with a chain of three clips, so that a name can be resolved from the top, the middle or
// the bottom. Tests either run assembled actions against one of the clips or call the
// interpreter's resolution functions directly, then compare the members that the clips hold.
class VariablesTest : public vyxtest::ScriptTest {
 protected:
  // _level0 (a movie) holding the sprite a, which holds the sprite b.
  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
    m_a = MakeHolder(kVyxTypeCIHSprite, m_root, "a");
    m_b = MakeHolder(kVyxTypeCIHSprite, m_a, "b");
  }

  // The text of the one value a frame stream of `actions` leaves, run against `holder`.
  std::string Result(const std::string& actions, VyxCIH* holder) {
    // Runs the stream twice. The first run, with no holder and length -1, serves to find where the
    // stream ends; less one for its last byte, that is the length for the second run, which works
    // against the holder and leaves its result on the stack.
    const unsigned char* stream = Load(actions);
    const int length = int(gVyxActionInterpreter.runStream(stream, nullptr, -1) - stream) - 1;
    gVyxActionInterpreter.runStream(stream, holder, length);
    // The text is copied out before the Pop and the Drain, since either may let the value go.
    const std::string text = TopText();
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return text;
  }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_a = nullptr;
  VyxCIH* m_b = nullptr;
};

TEST_F(VariablesTest, PathsNameMembersOfClips) {
  // The same name holds 7 on b and 9 on the root, so the result tells which clip a path ended at.
  // The member literally named "a/b" holds 3 and would be missed if a slash inside a name split
  // it.
  SetMember(m_b, "c", VyxInteger::Create(7));
  SetMember(m_root, "c", VyxInteger::Create(9));
  SetMember(m_root, "a/b", VyxInteger::Create(3));
  SetMember(m_a, "n", VyxInteger::Create(4));
  const struct {
    const char* actions;
    VyxCIH* holder;
    const char* result;
  } cases[] = {
      {"PushStringGetVar \"a.b:c\"", m_root, "7"},
      {"PushStringGetVar \"a.b.c\"", m_root, "7"},
      {"PushStringGetVar \"/a.b.c\"", m_b, "7"},
      {"PushStringGetVar \"/a:n\"", m_b, "4"},
      // A segment before ':' that names nothing is dropped.
      {"PushStringGetVar \"x:c\"", m_root, "9"},
      // '/' after the first character is an ordinary character.
      {"PushStringGetVar \"a/b\"", m_root, "3"},
      {"PushStringGetVar \"$x\"", m_root, "$x"},
      {"PushString \"$x.y\"\nGetVariable", m_root, "$x.y"},
      {"PushStringGetVar \"a.missing.c\"", m_root, ""},
      // A path through a function's local that is no child of the holder names nothing, and
      // a call through such a path calls nothing.
      {"DefineFunction \"f\" () {\n Push \"v\", 5\n DefineLocal\n PushStringGetVar \"v.x\"\n}\nPush 0, \"f\"\n"
       "CallFunction",
       m_root, ""},
      {"DefineFunction \"f\" () {\n Push \"v\", 5\n DefineLocal\n PushStringGetVar \"v\"\n}\nPush 0, \"f\"\n"
       "CallFunction",
       m_root, "5"},
      {"Push 0, \"a.missing.f\"\nCallFunction", m_root, ""},
      {"PushStringGetVar \"c\"", m_b, "7"},
      // Undefined as a name stays undefined; other values name by their text.
      {"PushUndefined\nGetVariable", m_root, ""},
      {"Push \"c\"\nGetVariable", m_b, "7"},
      {"DefineDictionary \"c\"\nStringDictByteGetVar 0", m_b, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    EXPECT_EQ(Result(c.actions, c.holder), c.result);
    // The constant pool belongs to the interpreter, not to one run, so the dictionary row's pool
    // is taken away before other code can read from it or from its stream.
    gVyxActionInterpreter.SetConstantPool(0, nullptr);
  }

  // getContext splits a path into the object that holds the last name and that name itself,
  // without looking the last name up. For "/a.b" from b it restarts at the root, stops at a,
  // leaves "b" and returns 1; the two paths without a leading slash return 0.
  VyxValue* object = nullptr;
  QelStringC member;
  const QelStringC absolute("/a.b");
  EXPECT_EQ(VyxActionInterpreter::getContext(m_b, nullptr, &absolute, &object, member), 1);
  EXPECT_EQ(object, m_a);
  EXPECT_STREQ(member.c_str(), "b");
  // From a, the part before ':' leads to b and "c" is left as the member.
  const QelStringC relative("b:c");
  EXPECT_EQ(VyxActionInterpreter::getContext(m_a, nullptr, &relative, &object, member), 0);
  EXPECT_EQ(object, m_b);
  EXPECT_STREQ(member.c_str(), "c");
  // A segment far longer than any fixed buffer names a member like any other.
  const std::string longName = "a." + std::string(300, 'q');
  const QelStringC longPath(longName.c_str());
  EXPECT_EQ(VyxActionInterpreter::getContext(m_root, nullptr, &longPath, &object, member), 0);
  EXPECT_EQ(object, m_a);
  EXPECT_EQ(member.GetLength(), 300u);
}

TEST_F(VariablesTest, SetVariableStoresAlongPaths) {
  // The name goes on the stack before the value. PushStringSetVar and PushZeroSetVar bring their
  // own value, so just the name is pushed ahead of them: "a.b.w" ends as w on b, and "/a:z" as z
  // on a.
  RunFrame(Load(R"(Push "v", 5
SetVariable
Push "a.b.w"
PushStringSetVar "text"
Push "/a:z"
PushZeroSetVar)"),
           m_root);
  EXPECT_EQ(Text(Member(m_root, "v")), "5");
  EXPECT_EQ(Text(Member(m_b, "w")), "text");
  EXPECT_EQ(Text(Member(m_a, "z")), "0");
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0) << "the statement ends drained the release vector";
}

// Outside a function there is no local scope, so DefineLocal stores on the clip the frame runs
// against. Delete takes an object and a name, Delete2 a name alone; both leave a result, which the
// Pop after them removes.
TEST_F(VariablesTest, DefineAndDeleteOutsideFunctions) {
  SetMember(m_root, "kept", VyxInteger::Create(8));
  SetMember(m_a, "m", VyxInteger::Create(1));
  RunFrame(Load(R"(Push "local", 5
DefineLocal
Push "fresh"
DefineLocal2
Push "kept"
DefineLocal2
PushStringGetVar "a"
Push "m"
Delete
Pop
Push "v", 2
SetVariable
Push "v"
Delete2
Pop)"),
           m_root);
  EXPECT_EQ(Text(Member(m_root, "local")), "5");
  ASSERT_NE(Member(m_root, "fresh"), nullptr) << "DefineLocal2 made the name";
  // A declared name without a value is present and holds undefined, whereas Member gives a null
  // pointer for a name that is absent.
  EXPECT_EQ(Member(m_root, "fresh"), gpUndefinedValue);
  // DefineLocal2 on a name that exists must leave its value alone.
  EXPECT_EQ(Text(Member(m_root, "kept")), "8");
  EXPECT_EQ(Member(m_a, "m"), nullptr);
  EXPECT_EQ(Member(m_root, "v"), nullptr);
}

// The result is 1 even when nothing can be deleted: the target is the number 3, the name does not
// exist, or the stack is empty. Scripts therefore cannot tell success from the result.
TEST_F(VariablesTest, DeleteReportsOneAndLeavesOthersAlone) {
  EXPECT_EQ(Result("PushByte 3\nPush \"m\"\nDelete", m_root), "1");
  EXPECT_EQ(Result("Push \"nothing\"\nDelete2", m_root), "1");
  EXPECT_EQ(Result("Delete", m_root), "1");
}

TEST_F(VariablesTest, WithTargetTakesSimpleNamesAndFallsBackToTheHolder) {
  VyxObject* with = new VyxObject();
  // The object is born with count 0 and would go at the next Drain. This reference keeps it
  // through the test and is given back before the final Drain.
  with->AddRef();
  SetMember(m_root, "onlyHolder", VyxInteger::Create(6));
  SetMember(with, "both", VyxInteger::Create(1));
  SetMember(m_root, "both", VyxInteger::Create(2));
  const QelStringC stored("stored");
  // With a target given, a simple name that exists nowhere yet is created on the target and not on
  // the holder.
  ASSERT_EQ(gVyxActionInterpreter.setVariable(m_root, with, &stored, VyxInteger::Create(3), 1, 1, 0), 1);
  EXPECT_EQ(Text(Member(with, "stored")), "3");
  EXPECT_EQ(Member(m_root, "stored"), nullptr);

  const QelStringC onlyHolder("onlyHolder"), both("both"), path("a.b");
  // The target is asked first and the holder second: "onlyHolder" is missing from the target and
  // gives the holder's 6, while "both" stops at the target's 1.
  EXPECT_EQ(Text(gVyxActionInterpreter.getVariable(m_root, with, &onlyHolder, 1, 1, 0)), "6");
  EXPECT_EQ(Text(gVyxActionInterpreter.getVariable(m_root, with, &both, 1, 1, 0)), "1");
  // The first segment of a path is looked up from the target, then the walk goes on from there.
  EXPECT_EQ(gVyxActionInterpreter.getVariable(m_root, with, &path, 1, 1, 0), m_b);
  with->Release();
  VyxActionInterpreter::Drain();
}

// A shape refuses the store and returns 0. A button passes it on to the clip it sits in, so x
// turns up on a.
TEST_F(VariablesTest, StoresRefusedOnShapesAndButtonsStoreInTheirParent) {
  VyxCIH* shape = MakeHolder(kVyxTypeCIHShape, m_root, "");
  VyxCIH* button = MakeHolder(kVyxTypeCIHButton, m_a, "");
  const QelStringC name("x");
  EXPECT_EQ(gVyxActionInterpreter.setVariable(shape, nullptr, &name, VyxInteger::Create(1), 1, 1, 0), 0);
  EXPECT_EQ(gVyxActionInterpreter.setVariable(button, nullptr, &name, VyxInteger::Create(2), 1, 1, 0), 1);
  EXPECT_EQ(Text(Member(m_a, "x")), "2");
  // A path that names nothing has no object to store in.
  const QelStringC missing("nothing.x");
  EXPECT_EQ(gVyxActionInterpreter.setVariable(m_root, nullptr, &missing, VyxInteger::Create(3), 1, 1, 0), 0);
  VyxActionInterpreter::Drain();
}

TEST_F(VariablesTest, ObjectsFromValuesAndTypes) {
  VyxValue* object = nullptr;
  // A clip stands for itself and a string is resolved as a path. A number leaves the output
  // pointer as it was, which is why the pointer is set to null before each later call.
  VyxActionInterpreter::valueToObject(m_root, nullptr, m_b, &object);
  EXPECT_EQ(object, m_b);
  object = nullptr;
  VyxString* path = VyxString::Create();
  path->m_string = "a.b";
  VyxActionInterpreter::valueToObject(m_root, nullptr, path, &object);
  EXPECT_EQ(object, m_b);
  object = nullptr;
  VyxActionInterpreter::valueToObject(m_root, nullptr, VyxInteger::Create(4), &object);
  EXPECT_EQ(object, nullptr);
  const QelStringC empty("");
  EXPECT_EQ(VyxActionInterpreter::getObject(m_a, nullptr, &empty), m_a);

  const QelStringC objectName("Object"), movieclipName("MovieClip");
  VyxValue* objectConstructor = gpGlobalGlobalObject->GetNativeHashVirtual()->Lookup(&objectName);
  VyxValue* movieclipConstructor = gpGlobalGlobalObject->GetNativeHashVirtual()->Lookup(&movieclipName);
  VyxObject* plain = new VyxObject();
  // The link to the prototype is set by hand here; it is what the check against the Object
  // constructor depends on.
  SetMember(plain, "__proto__", gpObjectPrototype);
  EXPECT_EQ(VyxActionInterpreter::isObjectOfType(plain, objectConstructor), 1);
  EXPECT_EQ(VyxActionInterpreter::isObjectOfType(plain, movieclipConstructor), 0);
  EXPECT_EQ(VyxActionInterpreter::isObjectOfType(m_a, movieclipConstructor), 1);
  // Two integers count as the same type although their values differ; an integer against a
  // constructor does not match.
  EXPECT_EQ(VyxActionInterpreter::isObjectOfType(VyxInteger::Create(1), VyxInteger::Create(2)), 1);
  EXPECT_EQ(VyxActionInterpreter::isObjectOfType(VyxInteger::Create(1), objectConstructor), 0);
  VyxActionInterpreter::Drain();
}

}  // namespace
