// The Color object: its target (sprites, text fields and loaded movies only), setRGB and getRGB
// through the target's procedural offsets, setTransform and getTransform on its colour transform
// with single-precision truncation, and Color objects made by object creation.

#include <string>
#include <vector>

#include "members.h"
#include "nativecall.h"
#include "scriptrun.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxscriptcolour_local.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::Int;
using vyxtest::MemberText;

class ColourTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
    m_clip = MakeHolder(kVyxTypeCIHSprite, m_root, "clip");
  }
  void TearDown() override {
    for (VyxValue* v : m_held) v->Release();
    m_held.clear();
    ScriptTest::TearDown();
  }

  // A Color on `candidate`, held for the test.
  VyxScriptColour* ColourOn(VyxValue* candidate) {
    auto* colour = new VyxScriptColour(candidate);
    // The test's own reference keeps the Color alive through the calls and the Drain in Transform;
    // TearDown gives it back.
    colour->AddRef();
    m_held.push_back(colour);
    return colour;
  }
  // A plain object with the given integer members, held for the test.
  VyxObject* TransformObject(const std::vector<std::pair<const char*, int>>& members) {
    auto* object = new VyxObject();
    object->AddRef();
    m_held.push_back(object);
    for (const auto& [name, value] : members) SetMember(object, name, Int(value));
    return object;
  }
  // getTransform's members as "ra ga ba aa rb gb bb ab".
  static std::string Transform(VyxScriptColour* colour) {
    const QelStringC name("getTransform");
    VyxValue* method = colour->objectMemberLookup(colour, &name);
    // The call leaves its result on top of the stack, so the members are read before Pop lets go
    // of it. A Color without a target answers undefined.
    gVyxActionInterpreter.callFunction(colour, method, 0);
    VyxValue* result = gVyxActionInterpreter.Top();
    std::string text;
    if (result->isUndefined()) {
      text = "undefined";
    } else {
      for (const char* member : {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"}) {
        text += (text.empty() ? "" : " ") + MemberText(result, member);
      }
    }
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return text;
  }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_clip = nullptr;
  std::vector<VyxValue*> m_held;
};

TEST_F(ColourTest, SetRGBMakesOffsetsAndClearsMultipliers) {
  // Entry 0 is alpha, then red, green and blue. The alpha multiplier 0.5 reads back as aa 50 and
  // the offset 0.2 as ab 0.2 x 255 = 51, both untouched by setRGB.
  m_clip->getCXForm() = VyxCXForm{{0.5f, 1, 1, 1}, {0.2f, 0, 0, 0}};
  VyxScriptColour* colour = ColourOn(m_clip);
  EXPECT_EQ(CallDescribed(colour, "setRGB", {Int(0xFF8000)}), "undefined");
  // 0xFF8000 is red 255, green 128, blue 0: 255 x 65536 + 128 x 256 = 16744448.
  EXPECT_EQ(CallDescribed(colour, "getRGB"), "i:16744448");
  EXPECT_EQ(Transform(colour), "0 0 0 50 255 128 0 51") << "alpha as it was";
  EXPECT_TRUE(m_clip->getProceduralChanged()) << "the clip is under script control";
  // Offsets are kept as fractions of 255, so a full red is 1.0.
  EXPECT_FLOAT_EQ(m_clip->getCXForm().add[1], 1.0f);

  // Any letter case names the same method; the value is converted, not rejected.
  const QelStringC upper("SETRGB");
  EXPECT_EQ(colour->objectMemberLookup(nullptr, &upper), VyxScriptColour::psMethod_setRGB);
  CallDescribed(colour, "SetRgb", {vyxtest::Str("0x0000ff")});
  EXPECT_EQ(CallDescribed(colour, "GETRGB"), "i:255");
  EXPECT_EQ(CallDescribed(colour, "setrgb"), "undefined");
  EXPECT_EQ(CallDescribed(colour, "getRGB"), "i:255") << "setRGB without an argument changes nothing";
  EXPECT_EQ(CallDescribed(colour, "getRGB", {Int(1)}), "i:255") << "getRGB ignores arguments";
  EXPECT_EQ(CallDescribed(colour, "blend"), "(no method)");
}

TEST_F(ColourTest, TransformsRoundTripInSinglePrecision) {
  VyxScriptColour* colour = ColourOn(m_clip);
  CallDescribed(colour, "setTransform", {TransformObject({{"ra", 10}, {"ga", 50}, {"ba", 100}, {"aa", -30}})});
  EXPECT_EQ(Transform(colour), "9 50 100 -29 0 0 0 0") << "10 x 0.01 x 100 lies just below 10; -30 just above -30";
  // Every whole offset from -255 to 255 has to come back exactly, though it is stored as a
  // fraction and truncated on the way out. These objects have no multiplier members, so 9 50 100
  // -29 stays from the first call.
  for (int offset = -255; offset <= 255; ++offset) {
    CallDescribed(colour, "setTransform",
                  {TransformObject({{"rb", offset}, {"gb", offset}, {"bb", offset}, {"ab", offset}})});
    const std::string n = std::to_string(offset);
    ASSERT_EQ(Transform(colour), "9 50 100 -29 " + n + " " + n + " " + n + " " + n);
  }
  // Only the members present change.
  CallDescribed(colour, "setTransform", {TransformObject({{"ab", 7}})});
  // The loop ended at 255, which is what the three offsets not named here keep.
  EXPECT_EQ(Transform(colour), "9 50 100 -29 255 255 255 7");
  // Not a plain object, or no argument: nothing changes.
  VyxArray* array = new VyxArray();
  // Gives the array a member that would show up in ra if the array were accepted.
  SetMember(array, "ra", Int(70));
  CallDescribed(colour, "setTransform", {array});
  CallDescribed(colour, "setTransform");
  EXPECT_EQ(Transform(colour), "9 50 100 -29 255 255 255 7");
  // The block of procedural properties was not touched: setting _x rebuilds the offsets from it.
  EXPECT_FALSE(m_clip->hasProceduralBlock());
  // Unlike getRGB, getTransform does not ignore an argument: with one it gives undefined.
  EXPECT_EQ(CallDescribed(colour, "getTransform", {Int(1)}), "undefined");
}

TEST_F(ColourTest, OnlySpritesTextFieldsAndLoadedMoviesAreTargets) {
  struct Case {
    VyxVirtualFunctionTable_Indices type;
    bool target;
  };
  // A refused holder leaves the Color without a target, and the calls on it answer undefined
  // without creating procedural properties on the holder.
  for (const Case& c : {Case{kVyxTypeCIHSprite, true}, Case{kVyxTypeCIHTextField, true}, Case{kVyxTypeCIHMovie, true},
                        Case{kVyxTypeCIHButton, false}, Case{kVyxTypeCIHShape, false}, Case{kVyxTypeCIHBare, false}}) {
    VyxCIH* holder = MakeHolder(c.type, m_root);
    VyxScriptColour* colour = ColourOn(holder);
    EXPECT_EQ(colour->getTarget() != nullptr, c.target) << c.type;
    if (!c.target) {
      EXPECT_EQ(CallDescribed(colour, "getRGB"), "undefined");
      EXPECT_EQ(CallDescribed(colour, "setRGB", {Int(0xFF)}), "undefined");
      EXPECT_EQ(Transform(colour), "undefined");
      EXPECT_FALSE(holder->hasProceduralBlock());
    }
  }
  EXPECT_EQ(ColourOn(nullptr)->getTarget(), nullptr);
  EXPECT_EQ(ColourOn(gpUndefinedValue)->getTarget(), nullptr);
  // The constructor does not look up paths: the text "clip" gives no target here although m_clip
  // has that name. Turning a path into a holder is the work of object creation, tested next.
  EXPECT_EQ(ColourOn(vyxtest::Str("clip"))->getTarget(), nullptr);
}

TEST_F(ColourTest, CreationResolvesTargetPathsAndHoldsTheTarget) {
  // NewObject takes the class name, the argument count and then the arguments off the stack, and
  // SetVariable uses the name pushed below them. "COLOR" shows that the class is found in another
  // letter case, and "nothing" is a path with no holder behind it, which still makes a Color.
  RunFrame(Load(R"(Push "byPath", "clip", 1, "Color"
NewObject
SetVariable
Push "byValue"
PushStringGetVar "clip"
Push 1, "COLOR"
NewObject
SetVariable
Push "none", 0, "Color"
NewObject
SetVariable
Push "missing", "nothing", 1, "Color"
NewObject
SetVariable
Push "kept", 0
PushStringGetVar "byPath"
Push "getRGB"
CallMethod
SetVariable
)"),
           m_root);
  for (const char* name : {"byPath", "byValue", "none", "missing"}) {
    ASSERT_EQ(Member(m_root, name)->getVtblIndex(), uint32_t(kVyxTypeColour)) << name;
  }
  EXPECT_EQ(static_cast<VyxScriptColour*>(Member(m_root, "byPath"))->getTarget(), m_clip);
  EXPECT_EQ(static_cast<VyxScriptColour*>(Member(m_root, "byValue"))->getTarget(), m_clip);
  EXPECT_EQ(static_cast<VyxScriptColour*>(Member(m_root, "none"))->getTarget(), nullptr) << "new Color()";
  EXPECT_EQ(static_cast<VyxScriptColour*>(Member(m_root, "missing"))->getTarget(), nullptr);
  EXPECT_EQ(Text(Member(m_root, "kept")), "0");

  // The Color keeps its target alive through a collection, until it lets go of it.
  auto* orphan = new VyxCIH(kVyxTypeCIHSprite, nullptr, "orphan");
  // With no parent and no root mark, the orphan can be reached only through the Color, which is
  // made a root itself.
  orphan->setGCRoot(0);
  VyxScriptColour* colour = ColourOn(orphan);
  colour->setGCRoot(1);
  auto listed = [&] {
    bool found = false;
    // Compares addresses without reading the orphan, so it can be asked after the orphan is gone.
    for (VyxValue* v = VyxGC::sFirstVyxValue; v; v = VyxGC::GetNext(v)) found |= v == orphan;
    return found;
  };
  VyxGC::CleanUnreachable();
  EXPECT_TRUE(listed());
  EXPECT_EQ(orphan->getRefCount(), 1u);
  // Gives up the Color's reference, the count of 1 seen above, so the orphan is destroyed at once
  // and leaves the list without another collection.
  colour->DestroyGCPointers();
  EXPECT_EQ(colour->getTarget(), nullptr);
  EXPECT_FALSE(listed()) << "the Color's reference was the last";
  colour->setGCRoot(0);
}

}  // namespace
