// TextFormat objects: unset fields reading undefined, the reads and writes of their members with
// the names that write another field, the constructor's thirteen arguments, and the record's
// copy rule.

#include "uimovie/vyxtextformat_local.h"

#include <string>
#include <vector>

#include "nativecall.h"
#include "scriptrun.h"

namespace {

using vyxtest::MemberDescribed;
using vyxtest::ValueFrom;

// Fields joins the members in this order, so the long strings in ConstructorArguments depend on
// it; a name moved or added here changes all of them.
constexpr const char* kReadMembers[] = {"align", "bold",   "italic",     "underline",   "color",
                                        "font",  "indent", "leftMargin", "rightMargin", "size"};

// Formats are made with new and kept alive by a reference in m_held, which TearDown gives back.
// The static helpers go through the object's own member operations, so the tests see what a script
// would see.
class TextFormatTest : public vyxtest::ScriptTest {
 protected:
  // The held references go before the base class tears down, so no format is still held by the
  // test at that point.
  void TearDown() override {
    for (VyxValue* v : m_held) v->Release();
    m_held.clear();
    ScriptTest::TearDown();
  }

  // Takes a reference of its own, so the caller can keep using the plain pointer until TearDown.
  VyxTextFormat* Held(VyxTextFormat* format) {
    format->AddRef();
    m_held.push_back(format);
    return format;
  }
  // Writes a described value; the member operation's answer.
  static int Write(VyxTextFormat* format, const char* member, const std::string& value) {
    // The answer is 1 when the name is one the format handles itself and 0 when it is not. It does
    // not tell whether a field changed: align with "justify" also answers 1.
    const QelStringC name(member);
    const int taken = format->objectMemberSet(format, &name, ValueFrom(value));
    VyxActionInterpreter::Drain();
    return taken;
  }
  // "member=described" for every member that reads a field.
  static std::string Fields(VyxTextFormat* format) {
    std::string out;
    for (const char* member : kReadMembers) {
      // The blank goes before each member but the first, so the result has no blank at either end
      // and can be compared as a whole.
      out += std::string(out.empty() ? "" : " ") + member + "=" + MemberDescribed(format, member);
    }
    return out;
  }

  std::vector<VyxValue*> m_held;
};

TEST_F(TextFormatTest, UnsetFieldsReadUndefined) {
  VyxTextFormat* format = Held(new VyxTextFormat());
  for (const char* member : kReadMembers) EXPECT_EQ(MemberDescribed(format, member), "undefined") << member;
  // These names are left to the member table.
  for (const char* member : {"blockIndent", "bullet", "leading", "tabStops", "target", "url", "Bold", "SIZE"}) {
    // "(none)" means the lookup gave no value at all, unlike "undefined" for a known member whose
    // field is unset. Bold and SIZE show that names match by exact case.
    EXPECT_EQ(MemberDescribed(format, member), "(none)") << member;
  }
  const QelStringC bold("bold");
  // bold is a known name, so the null object alone causes the null lookup and the 0 answer.
  EXPECT_EQ(format->objectMemberLookup(nullptr, &bold), nullptr);
  EXPECT_EQ(format->objectMemberSet(nullptr, &bold, gpUndefinedValue), 0);
}

TEST_F(TextFormatTest, WritesAndTheirAliases) {
  struct Case {
    const char* member;
    const char* value;
    const char* read;      // the member read back
    const char* expected;  // its description
  };
  // Where member and read differ, the write lands in another field: leading 5 comes back as
  // leftMargin 5, while leading itself still has no value to read.
  const Case cases[] = {
      {"leading", "i:5", "leftMargin", "i:5"},
      {"leading", "i:5", "leading", "(none)"},
      {"bullet", "i:7", "indent", "i:7"},
      {"blockIndent", "s:true", "bold", "b:true"},
      {"tabStops", "s:false", "underline", "b:false"},
      {"target", "b:true", "underline", "b:true"},
      {"bold", "b:true", "bold", "b:true"},
      {"bold", "s:false", "bold", "b:false"},
      {"bold", "i:1", "bold", "undefined"},  // the text of 1 is neither true nor false
      {"italic", "b:true", "italic", "b:true"},
      {"align", "s:center", "align", "s:center"},
      {"align", "b:true", "align", "s:left"},
      {"align", "s:right", "align", "s:right"},
      {"align", "s:justify", "align", "undefined"},
      {"color", "i:33489151", "color", "i:16711935"},  // 0x1FF00FF reads its low 24 bits
      {"font", "s:Serif", "font", "s:Serif"},
      {"size", "s:12.5", "size", "f:12.500000"},
      {"rightMargin", "f:3.9", "rightMargin", "i:3"},
      {"url", "s:http", "url", "(none)"},
  };
  for (const Case& c : cases) {
    // A fresh format for each case, so "undefined" after a write proves that the value was not
    // taken over.
    VyxTextFormat* format = Held(new VyxTextFormat());
    EXPECT_EQ(Write(format, c.member, c.value), 1) << c.member;
    EXPECT_EQ(MemberDescribed(format, c.read), c.expected) << c.member << "=" << c.value;
  }
  // From here one format is reused, because these checks depend on what the earlier writes left
  // behind.
  VyxTextFormat* format = Held(new VyxTextFormat());
  Write(format, "color", "i:33489151");
  EXPECT_EQ(format->m_format.color, 0x1FF00FF) << "the whole integer is kept";
  Write(format, "align", "s:center");
  Write(format, "align", "s:justify");
  EXPECT_EQ(MemberDescribed(format, "align"), "s:center") << "an unknown text leaves align";
  // "none" is a known text that clears align, whereas the unknown "justify" above kept "center".
  Write(format, "align", "s:none");
  EXPECT_EQ(MemberDescribed(format, "align"), "undefined");
  Write(format, "bold", "b:true");
  Write(format, "bold", "i:1");
  EXPECT_EQ(MemberDescribed(format, "bold"), "b:true");
  // Two bits are needed because false and unset differ. The exact comparison also shows that
  // writing bold touches no italic or underline bit.
  EXPECT_EQ(format->m_format.flags, uint32_t(TextFormat::kBoldSet | TextFormat::kBoldValue));
  // Bold is not a member: the general assignment stores it in the member table.
  EXPECT_EQ(Write(format, "Bold", "b:false"), 0);
}

TEST_F(TextFormatTest, ConstructorArguments) {
  VyxCIH* root = MakeHolder(kVyxTypeCIHMovie);
  vyxtest::SetLevel(0, root);
  // Arguments are pushed last first: font ends on top.
  RunFrame(Load(R"(Push "none", 0, "TextFormat"
NewObject
SetVariable
Push "all", 99, 4, 3, 2, "center", "t", "u", 0, 2, 1, 16711680, 12, "Sans", 13, "TextFormat"
NewObject
SetVariable
Push "few", 1, 10, 11, "Mono", 4, "textformat"
NewObject
SetVariable
Push "boldTwo", 2, -1, -1, "", 4, "TextFormat"
NewObject
SetVariable
Push "odd", "justify", "t", "u", 5, 1, 0, 7, undefined, undefined, 9, "TextFormat"
NewObject
SetVariable
)"),
           root);
  // Reads the variable the script stored and checks its type index before the cast to
  // VyxTextFormat.
  auto fields = [&](const char* name) {
    VyxValue* made = Member(root, name);
    EXPECT_EQ(made->getVtblIndex(), uint32_t(kVyxTypeTextFormat)) << name;
    return Fields(static_cast<VyxTextFormat*>(made));
  };
  EXPECT_EQ(fields("none"),
            "align=undefined bold=undefined italic=undefined underline=undefined color=undefined font=undefined "
            "indent=undefined leftMargin=undefined rightMargin=undefined size=undefined");
  EXPECT_EQ(fields("boldTwo"), fields("none")) << "bold 2, size -1 and color -1 leave them unset";
  // From the top of the stack the arguments are Sans, 12, 16711680, then bold 1, italic 2,
  // underline 0. Italic 2 is neither 0 nor 1 and stays unset. The thirteenth argument, 99, does
  // not reach leftMargin, which keeps 2, although a member write to leading would.
  EXPECT_EQ(fields("all"),
            "align=s:center bold=b:true italic=undefined underline=b:false color=i:16711680 font=s:Sans "
            "indent=i:4 leftMargin=i:2 rightMargin=i:3 size=f:12");
  // Only four arguments are passed, so the fields after bold stay unset. The class is found under
  // the lower-case name too.
  EXPECT_EQ(fields("few"),
            "align=undefined bold=b:true italic=undefined underline=undefined color=i:10 font=s:Mono "
            "indent=undefined leftMargin=undefined rightMargin=undefined size=f:11");
  // An undefined font stays empty, an undefined size converts to 0; underline 5 and align "justify"
  // leave theirs unset.
  EXPECT_EQ(fields("odd"),
            "align=undefined bold=b:false italic=b:true underline=undefined color=i:7 font=undefined "
            "indent=undefined leftMargin=undefined rightMargin=undefined size=f:0");
}

TEST_F(TextFormatTest, CopyKeepsSetOptionalValuesOnly) {
  // The destination starts with values of its own, so each check can tell a field that was
  // overwritten from one that was left alone.
  TextFormat destination;
  destination.indent = 10;
  destination.leftMargin = 4;
  destination.color = 0x123456;
  destination.flags = TextFormat::kItalicSet;
  TextFormat source;
  source.leftMargin = 6;
  source.font = QelStringC("Serif");
  source.flags = TextFormat::kBoldSet;
  // Margins and indent are copied only when the source has them set; color and flags are copied
  // regardless. The italic bit of the destination is therefore lost.
  destination.copyTextFormatObj(source);
  EXPECT_EQ(destination.indent, 10) << "-1 does not overwrite";
  EXPECT_EQ(destination.leftMargin, 6);
  EXPECT_EQ(destination.rightMargin, -1);
  EXPECT_EQ(destination.color, -1) << "color is copied unset";
  EXPECT_EQ(destination.flags, uint32_t(TextFormat::kBoldSet)) << "the whole flags word";
  EXPECT_STREQ(destination.font.c_str(), "Serif");
  EXPECT_EQ(destination.align, TextFormat::kAlignUnset);
  EXPECT_EQ(destination.size, -1.0f);
}

}  // namespace
