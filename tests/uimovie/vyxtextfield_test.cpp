// Text fields of a shown movie: their binding to script variables, the layout requests that reach
// the game through slots 18 to 20 (recorded here), the text members with their change bits, and
// the MovieClip methods that make fields and read and set their formats.

#include "uimovie/vyxtextfield.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "members.h"
#include "movieshow.h"
#include "uimovie/textformat_local.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxtextformat_local.h"

namespace {

using vyxtest::MemberOf;
using vyxtest::MemberText;
using vyxtest::ValueText;
using Text = VyxCharacterTextInst;

// What the game saw of the layout: each request (its texts copied), the string objects given
// back and drawn. The game answers a new string object each time, `maxscroll` and, when `width`
// is set, a rectangle of that width.
struct Layouts {
  // Copied before Allocate writes its answers, so an entry shows what the field sent. Entry n
  // belongs with texts[n] and fonts[n]; read the strings there, not through the pointers in the
  // copy.
  std::vector<VyxAllocateStringParameters> requests;
  std::vector<std::string> texts;
  std::vector<std::string> fonts;
  std::vector<void*> freed;
  std::vector<void*> drawn;
  int32_t maxscroll = 1;
  // A negative value leaves the request's right edge alone; zero would count as a width.
  float width = -1;
  // Source of made-up handles that are only compared, never dereferenced here. After a request it
  // equals the handle just given out, which is how tests get at the latest one.
  uintptr_t next = 0x5000;
};
// The slots hold plain functions with no context argument, so they reach the current test's record
// through this pointer. It is set only between SetUp and the end of TearDown.
Layouts* gLayouts = nullptr;

void* Allocate(VyxAllocateStringParameters* request) {
  // Recording must come before the answers below, which are written into the same structure.
  gLayouts->requests.push_back(*request);
  gLayouts->texts.emplace_back(request->text ? request->text : "(null)");
  gLayouts->fonts.emplace_back(request->font ? request->font : "(null)");
  if (gLayouts->width >= 0) request->right = request->left + gLayouts->width;
  request->maxscroll = gLayouts->maxscroll;
  request->textWidth = 7;
  request->textHeight = 9;
  // Incremented before use, so each request gets a distinct non-null handle, starting at 0x5001.
  return reinterpret_cast<void*>(++gLayouts->next);
}
void Deallocate(void* string, unsigned) { gLayouts->freed.push_back(string); }
void Draw(void* string, VyxMaskRenderOperation) { gLayouts->drawn.push_back(string); }

// ShowField sets the root and the holder, and Field, Get and Set then work on the holder. Tests
// with several fields point m_holder at each in turn. The layout record is a member, so each test
// starts with an empty one.
class TextFieldTest : public vyxtest::ShownMovieTest {
 protected:
  // The slots are filled after the base SetUp, so nothing it puts in the table can replace them,
  // and before a test shows a movie that could ask for a layout.
  void SetUp() override {
    vyxtest::ShownMovieTest::SetUp();
    gLayouts = &m_layouts;
    gVyxFuncs.allocateString = Allocate;
    gVyxFuncs.deallocateString = Deallocate;
    gVyxFuncs.drawString = Draw;
  }
  // The base goes first, because fields torn down there may still give strings back, and
  // Deallocate needs gLayouts for that.
  void TearDown() override {
    vyxtest::ShownMovieTest::TearDown();
    gLayouts = nullptr;
  }

  // A movie whose root shows `field` (an edittext line for id 1) as "field" at depth 1; the
  // second frame runs `actions` and stops.
  VyxCIH* ShowField(const std::string& field, const std::string& actions = "", const std::string& extra = "") {
    // The extra lines come before the field, so a font stands ahead of the edittext that names it.
    // The actions wait in the second frame: tests see the first frame until they call VyxUpdate.
    m_root = Show("movie\n" + extra + field + "\nframe\nplace depth=1 char=1 name=\"field\"\nframe\nactions {\n" +
                  actions + "\nStop\n}\n");
    m_holder = Child(m_root, 1);
    // An ASSERT would not compile here, since it returns without a value and this method returns
    // one.
    EXPECT_NE(VyxTextFieldOf(m_holder), nullptr);
    return m_holder;
  }
  // Dereferenced without a check, so m_holder must already be a shown text field.
  Text& Field() const { return *VyxTextFieldOf(m_holder); }

  static VyxValue* String(const char* text) {
    VyxString* made = VyxString::Create();
    made->m_string = QelStringC(text);
    return made;
  }
  // Script reads and writes of a member of the field.
  std::string Get(const char* member) const {
    // Reads go through the interpreter's variable lookup with the field as scope, while Set calls
    // the member write directly. An undefined value is turned into a word so that it can be
    // compared like other results.
    const QelStringC name(member);
    VyxValue* value = gVyxActionInterpreter.getVariable(m_holder, nullptr, &name, 1, 0, 1);
    return value->isUndefined() ? "undefined" : ValueText(value);
  }
  // The result is the member write's own answer, 1 for handled and 0 for not handled. A 0 does not
  // mean that nothing changed: scroll and multiline answer 0 and still take the value.
  int Set(const char* member, VyxValue* value) const {
    const QelStringC name(member);
    return m_holder->objectMemberSet(m_holder, &name, value);
  }

  // Calls a method of the field with `arguments` (the first pushed last) and shows its result
  // to `inspect` before it is popped.
  void Call(VyxCIH* self, const char* method, const std::vector<VyxValue*>& arguments,
            const std::function<void(VyxValue*)>& inspect = nullptr) {
    VyxActionInterpreter& interpreter = gVyxActionInterpreter;
    VyxActionSetup setup;
    // The saved value and the setup belong together and go back to CleanupAfterExecution once the
    // result is popped.
    const int saved = interpreter.PrepareForExecution(&setup);
    const int before = interpreter.StackCount();
    // Pushed from the back, so {a, b} leaves a on top of the stack.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) interpreter.Push(*it);
    const QelStringC name(method);
    VyxValue* function = self->objectMemberLookup(self, &name);
    ASSERT_NE(function, nullptr) << method;
    interpreter.callFunction(self, function, int(arguments.size()));
    // The call takes its arguments off and leaves one result, so the stack grows by one however
    // many arguments there were.
    ASSERT_EQ(interpreter.StackCount(), before + 1);
    // The result is shown while the stack still holds it; inspect should not keep the pointer for
    // later.
    if (inspect) inspect(interpreter.Top());
    interpreter.Pop();
    interpreter.CleanupAfterExecution(saved, &setup);
    VyxActionInterpreter::Drain();
  }

  Layouts m_layouts;
  VyxCIH* m_root = nullptr;
  VyxCIH* m_holder = nullptr;
};

TEST_F(TextFieldTest, AFieldBoundToAnUndefinedVariableCreatesItAndFollowsLaterWrites) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="hello" var="score")", "Push \"score\", 42\nSetVariable");
  EXPECT_EQ(MemberText(m_root, "score"), "hello") << "made with the initial text, as a string";
  EXPECT_EQ(MemberOf(m_root, "score")->getVtblIndex(), uint32_t(kVyxTypeString));
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kInitialFlags));

  Render();
  ASSERT_EQ(m_layouts.texts.size(), 1u);
  EXPECT_EQ(m_layouts.texts[0], "hello");
  void* first = reinterpret_cast<void*>(m_layouts.next);
  EXPECT_EQ(m_layouts.drawn, std::vector<void*>{first});
  Render();
  EXPECT_EQ(m_layouts.texts.size(), 1u) << "a valid layout is kept";

  // Runs the second frame, whose script sets score to 42 after the field was bound and laid out.
  VyxUpdate(33);
  EXPECT_EQ(Get("text"), "42") << "a read follows the variable";
  // Only two bits are compared: the layout must have lost its validity and the text must be marked
  // as coming from the variable. Other bits may be set.
  EXPECT_EQ(Field().m_textFlags & (Text::kLayoutValid | Text::kTextFromVariable), uint32_t(Text::kTextFromVariable));
  Render();
  ASSERT_EQ(m_layouts.texts.size(), 2u);
  EXPECT_EQ(m_layouts.texts[1], "42");
  // The request carries the handle of the layout it replaces, so the game sees the old string
  // object before it is given back.
  EXPECT_EQ(m_layouts.requests[1].previous, first);
  EXPECT_EQ(m_layouts.freed, std::vector<void*>{first}) << "the old string object is given back";
}

TEST_F(TextFieldTest, ADollarNameShowsItselfAndReadsNoVariable) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="initial" var="$TITLE")");
  EXPECT_EQ(MemberOf(m_root, "$TITLE"), nullptr) << "no variable made";
  const QelStringC name("$TITLE");
  // Written straight into the root's members after the field is shown, so a field that did follow
  // the name would now read "Localised".
  m_root->GetNativeHashVirtual()->Set(&name, String("Localised"));
  EXPECT_EQ(Get("text"), "$TITLE") << "a variable of that name is not read";
  Render();
  ASSERT_EQ(m_layouts.texts.size(), 1u);
  EXPECT_EQ(m_layouts.texts[0], "$TITLE");
}

TEST_F(TextFieldTest, WritingTextWritesTheVariableAndTheSameTextKeepsTheLayout) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="a" var="v")");
  Render();
  // A render leaves only the valid bit. This is the starting point that makes the exact
  // comparisons below meaningful.
  ASSERT_EQ(Field().m_textFlags, uint32_t(Text::kLayoutValid));
  EXPECT_EQ(Set("text", String("abc")), 1);
  EXPECT_EQ(MemberText(m_root, "v"), "abc");
  EXPECT_EQ(MemberOf(m_root, "v")->getVtblIndex(), uint32_t(kVyxTypeString));
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kTextChanged | Text::kLayoutNeeded)) << "exactly";
  Render();
  // Writing equal text is still handled, but touches no flag. The third render therefore sends
  // nothing, and the count stays at the two requests of the first two renders.
  EXPECT_EQ(Set("text", String("abc")), 1);
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kLayoutValid));
  Render();
  EXPECT_EQ(m_layouts.requests.size(), 2u);
}

TEST_F(TextFieldTest, WritingVariableBindsTheFieldAnew) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="start")", "Push \"lives\", 3\nSetVariable");
  // Sets lives to 3 before the field is bound to it, which makes it the defined case; bonus below
  // is never set by the script.
  VyxUpdate(33);
  Render();
  EXPECT_EQ(Get("variable"), "undefined");
  EXPECT_EQ(Set("variable", String("lives")), 1);
  EXPECT_EQ(Get("variable"), "lives");
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kTextChanged | Text::kLayoutNeeded));
  EXPECT_EQ(Get("text"), "3") << "a defined variable is shown";
  EXPECT_EQ(Set("variable", String("bonus")), 1);
  // The new variable gets "start", the text of the edittext line, and not "3", which the field was
  // showing when it was bound again.
  EXPECT_EQ(MemberText(m_root, "bonus"), "start") << "an undefined one is made with the initial text";
}

TEST_F(TextFieldTest, AutoSizeTakesItsWordsInAnyCaseAndMarksTheLayout) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="a")");
  struct Case {
    VyxValue* value;
    int32_t mode;
    uint32_t flag;
    const char* read;
  };
  // The rows depend on their order, as each starts from the mode the one before left. An unknown
  // word keeps that mode, left in the third row and none in the fifth, yet still marks the layout.
  // The flag follows the mode before the write: kAutoSizeOn when it was none, as in the first and
  // last rows, otherwise kAutoSizeChanged.
  const Case cases[] = {
      {String("CENTER"), Text::kAutoCenter, Text::kAutoSizeOn, "center"},
      {VyxBoolean::Create(1), Text::kAutoLeft, Text::kAutoSizeChanged, "left"},
      {String("sideways"), Text::kAutoLeft, Text::kAutoSizeChanged, "left"},
      {String("none"), Text::kAutoNone, Text::kAutoSizeChanged, "none"},
      {String("sideways"), Text::kAutoNone, Text::kAutoSizeOn, "none"},
  };
  for (const Case& c : cases) {
    // Brings the flags back to the valid bit alone, so each row sees only the bits of its own
    // write.
    Render();
    ASSERT_EQ(Field().m_textFlags, uint32_t(Text::kLayoutValid));
    EXPECT_EQ(Set("autoSize", c.value), 1);
    EXPECT_EQ(Field().m_autoSize, c.mode) << ValueText(c.value);
    EXPECT_EQ(Field().m_textFlags, c.flag | Text::kLayoutNeeded) << ValueText(c.value);
    EXPECT_EQ(Get("autoSize"), c.read);
  }
}

TEST_F(TextFieldTest, ScrollIsKeptBetweenOneAndMaxscroll) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="many lines")");
  // Set before the first layout, because the field learns its limit only from the game's answer.
  m_layouts.maxscroll = 3;
  EXPECT_EQ(Set("scroll", VyxInteger::Create(100)), 0) << "reported as not handled";
  EXPECT_EQ(m_layouts.requests.size(), 1u) << "laid out first for its maxscroll";
  // 100 is cut to the answered maxscroll of 3; below, 0 is raised to 1.
  EXPECT_EQ(Field().m_scroll, 3);
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kTextChanged | Text::kLayoutNeeded));
  EXPECT_EQ(Get("maxscroll"), "3");
  Set("scroll", VyxInteger::Create(0));
  EXPECT_EQ(Get("scroll"), "1");
  Render();
  // The scroll is already 1 after the write of 0, so this write changes nothing and the layout
  // from the render stays valid.
  Set("scroll", VyxInteger::Create(1));
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kLayoutValid)) << "no change, no flags";
}

TEST_F(TextFieldTest, WidthAndHeightSetTheRectangleWithoutScaling) {
  ShowField(R"(edittext 1 bounds=10,5,110,25 text="a")");
  Set("_width", VyxFloat::Create(-1));
  EXPECT_EQ(Field().m_rect.right, 110.0f) << "negative widths are ignored";
  EXPECT_EQ(Set("_width", VyxFloat::Create(50)), 1);
  // The left edge stays and the right one moves: 10 + 50 = 60. The height works the same way from
  // the top, 5 + 8 = 13.
  EXPECT_EQ(Field().m_rect.right, 60.0f);
  EXPECT_EQ(Field().m_textFlags & (Text::kWidthChanged | Text::kLayoutNeeded | Text::kLayoutValid),
            uint32_t(Text::kWidthChanged | Text::kLayoutNeeded));
  Set("_height", VyxFloat::Create(8));
  EXPECT_EQ(Field().m_rect.bottom, 13.0f);
  EXPECT_EQ(Get("_width"), "50");
  EXPECT_EQ(Get("_xscale"), "100") << "the MovieClip scale is not touched";
}

TEST_F(TextFieldTest, AnEmptiedAutoSizedFieldShrinksAndGivesItsStringBack) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 text="abc" var="t")");
  Set("autoSize", String("left"));
  Render();
  ASSERT_EQ(m_layouts.requests.size(), 1u);
  void* string = reinterpret_cast<void*>(m_layouts.next);
  // With no characters left the render skips the game's layout, gives the old string back and
  // shrinks the rectangle itself, to 4 by 4.
  Set("text", String(""));
  Render();
  EXPECT_EQ(m_layouts.requests.size(), 1u) << "nothing to lay out";
  EXPECT_EQ(m_layouts.freed, std::vector<void*>{string});
  EXPECT_EQ(Field().m_rect.right - Field().m_rect.left, 4.0f);
  EXPECT_EQ(Field().m_rect.bottom - Field().m_rect.top, 4.0f);
  EXPECT_EQ(Field().m_textWidth, 0.0f);
  // The one entry comes from the first render; the second added none.
  EXPECT_EQ(m_layouts.drawn, std::vector<void*>{string}) << "the empty text draws nothing";
  EXPECT_EQ(Get("length"), "0");
}

TEST_F(TextFieldTest, AutoSizeMovesTheFieldByWhatItGrewAndReadingXLaysOutFirst) {
  m_root = Show(R"(movie
edittext 1 bounds=0,0,100,20 text="abc"
frame
place depth=1 char=1 name="centred"
place depth=2 char=1 name="right"
place depth=3 char=1 name="left"
)");
  // Laid out 60 wide instead of 100: a centred field moves by half the change, a right-aligned
  // one by all of it, a left-aligned one stays.
  m_layouts.width = 60;
  // The request counts run on across the cases. Centre and right each add one, left adds none,
  // which gives 1, 2 and 2. The field shrinks by 100 - 60 = 40, so x becomes 20 when centred and
  // 40 when right-aligned.
  struct Case {
    int depth;
    const char* mode;
    const char* x;
    size_t requests;
  };
  for (const Case& c : {Case{1, "center", "20", 1}, Case{2, "right", "40", 2}, Case{3, "left", "0", 2}}) {
    m_holder = Child(m_root, c.depth);
    Set("autoSize", String(c.mode));
    // No render comes before this read, so the layout that moves the field is caused by reading _x
    // itself.
    EXPECT_EQ(Get("_x"), c.x) << c.mode;
    EXPECT_EQ(m_layouts.requests.size(), c.requests) << c.mode << ": only a field that may move is laid out first";
    // A field moved by its layout counts as changed by script; the left-aligned one at depth 3 did
    // not move and stays unmarked.
    EXPECT_EQ(m_holder->getProceduralChanged(), c.depth != 3) << c.mode;
  }
}

TEST_F(TextFieldTest, ALayoutRequestCarriesTheFieldAndItsChanges) {
  ShowField(R"(edittext 1 bounds=1,2,101,22 font=2 align=2 color=0x123456 size=14 words=1,0x100,0 text="hi")", "",
            "font 2 name=\"Body\"\n");
  Render();
  ASSERT_EQ(m_layouts.requests.size(), 1u);
  // A reference into the vector, which may move its elements when the next request is added. It
  // must not be used after the second render.
  const VyxAllocateStringParameters& first = m_layouts.requests[0];
  EXPECT_EQ(m_layouts.fonts[0], "Body");
  EXPECT_EQ(first.left, 1.0f);
  EXPECT_EQ(first.top, 2.0f);
  EXPECT_EQ(first.right, 101.0f);
  EXPECT_EQ(first.bottom, 22.0f);
  EXPECT_EQ(first.align, 2);
  EXPECT_EQ(first.autoSize, Text::kAutoNone);
  EXPECT_EQ(first.multiline, 1);
  EXPECT_EQ(first.wordWrap, 0x100);
  // The colour of the edittext line goes out as written, without the opaque top byte that colours
  // set by script get below.
  EXPECT_EQ(first.color, 0x123456u);
  EXPECT_EQ(first.backgroundColor, Text::kOpaqueWhite);
  EXPECT_EQ(first.borderColor, Text::kOpaqueBlack);
  EXPECT_EQ(first.background, 0);
  EXPECT_EQ(first.border, 0);
  EXPECT_EQ(first.size, 14.0f);
  EXPECT_EQ(first.scroll, 1);
  EXPECT_EQ(first.flags, uint32_t(Text::kInitialFlags));
  EXPECT_EQ(first.previous, nullptr);
  EXPECT_EQ(first.styleFlags, 0u);
  // With no format set on the field, the optional values go out as -1, meaning unset, and the
  // style flags as 0.
  EXPECT_EQ(first.optional[0], -1);
  EXPECT_EQ(first.optional[2], -1);
  EXPECT_EQ(Field().m_textWidth, 7.0f) << "metrics are read back";
  EXPECT_EQ(Get("textHeight"), "9");

  Set("background", VyxBoolean::Create(1));
  Set("backgroundColor", VyxInteger::Create(0x00ff00));
  Set("border", VyxInteger::Create(3));
  Set("textColor", VyxInteger::Create(0x010203));
  // The top byte added for the game does not show in a read: the script gets back the colour it
  // wrote.
  EXPECT_EQ(Get("backgroundColor"), std::to_string(0x00ff00));
  EXPECT_EQ(Get("border"), "true");
  Render();
  ASSERT_EQ(m_layouts.requests.size(), 2u);
  const VyxAllocateStringParameters& second = m_layouts.requests[1];
  // Only the changes since the last layout are sent; the initial flags went with the first
  // request.
  EXPECT_EQ(second.flags, uint32_t(Text::kBackgroundChanged | Text::kBackgroundColorChanged | Text::kBorderChanged |
                                   Text::kTextColorChanged));
  EXPECT_EQ(second.background, 1);
  // Any nonzero number counts as true, so the 3 written above is sent as 1.
  EXPECT_EQ(second.border, 1);
  EXPECT_EQ(second.backgroundColor, 0xff00ff00u) << "opaque";
  EXPECT_EQ(second.color, 0xff010203u);
}

TEST_F(TextFieldTest, MaxCharsTypeAndTheSharedWordsOfTheCharacter) {
  m_root = Show(R"(movie
edittext 1 bounds=0,0,100,20 text="a"
frame
place depth=1 char=1 name="one"
place depth=2 char=1 name="two"
)");
  m_holder = Child(m_root, 1);
  EXPECT_EQ(Get("maxChars"), "undefined");
  // The write answers 1 but stores nothing, as the read after it shows. The type member behaves
  // the same way and stays "dynamic".
  EXPECT_EQ(Set("maxChars", VyxInteger::Create(5)), 1) << "accepted and ignored";
  EXPECT_EQ(Get("maxChars"), "undefined");
  EXPECT_EQ(Get("type"), "dynamic");
  EXPECT_EQ(Set("type", String("input")), 1);
  EXPECT_EQ(Get("type"), "dynamic");
  EXPECT_EQ(Get("variable"), "undefined");

  EXPECT_EQ(Set("wordWrap", VyxInteger::Create(1)), 1);
  EXPECT_EQ(Set("multiline", VyxInteger::Create(1)), 0) << "reported as not handled";
  // The writes went to the first field and are read through the second, since both words live in
  // the character that the two share.
  m_holder = Child(m_root, 2);
  EXPECT_EQ(Get("wordWrap"), "true") << "every field of the character sees it";
  EXPECT_EQ(Get("multiline"), "true");
}

TEST_F(TextFieldTest, TheCharactersWordsCountByTheirLow24BitsAndAMultilineWriteLaysOutAgain) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 words=0x1000000,0x2000001,0 text="a")");
  // 0x1000000 has no bit in its low 24, so it reads as false; 0x2000001 keeps a 1 there and reads
  // as true.
  EXPECT_EQ(Get("multiline"), "false") << "only the top byte set";
  EXPECT_EQ(Get("wordWrap"), "true");
  Render();
  ASSERT_EQ(m_layouts.requests.size(), 1u);
  EXPECT_EQ(m_layouts.requests[0].multiline, 0x1000000) << "the game gets the whole word";

  Set("multiline", VyxInteger::Create(1));
  // Neither the valid nor the needed bit is set. The missing valid bit alone is enough to make the
  // next render lay out again.
  EXPECT_EQ(Field().m_textFlags, 0u) << "no change bit of its own, but the layout is no longer valid";
  Render();
  ASSERT_EQ(m_layouts.requests.size(), 2u);
  // The write replaced the whole word, so the old top byte is gone as well.
  EXPECT_EQ(m_layouts.requests[1].multiline, 1);
  EXPECT_EQ(m_layouts.requests[1].flags, 0u);
}

TEST_F(TextFieldTest, SetTextFormatTakesTheFormatsSetFieldsAndGetTextFormatAnswersTheField) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 font=2 color=0x00abcdef size=10 text="a")", "", "font 2 name=\"Body\"\n");
  auto* format = new VyxTextFormat();
  // Holds the format across both calls, which push and pop it; the matching Release is at the end
  // of the test.
  format->AddRef();
  format->m_format.size = 0.5f;
  format->m_format.align = 1;
  format->m_format.flags = TextFormat::kBoldSet | TextFormat::kBoldValue;
  format->m_format.indent = 3;
  Render();
  Call(m_holder, "setTextFormat", {format});
  EXPECT_EQ(Field().m_size, 1.0f) << "sizes below 1 become 1";
  EXPECT_EQ(Field().m_align, 1);
  // Only size and alignment raise bits of their own here. Bold and the indent go into the field's
  // format record and show up in a later request.
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kSizeFromFormat | Text::kAlignFromFormat | Text::kLayoutNeeded));

  // A fresh record has every value unset, so the second call shows what is merged and what is
  // kept.
  format->m_format = TextFormat();
  format->m_format.color = 0xff0000;
  format->m_format.flags = TextFormat::kItalicSet;
  format->m_format.font = QelStringC("Title");
  format->m_format.leftMargin = 4;
  Render();
  Call(m_holder, "setTextFormat", {format});
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kLayoutValid | Text::kTextColorChanged)) << "a colour keeps the layout";
  ASSERT_NE(Field().m_format, nullptr);
  EXPECT_EQ(Field().m_format->flags, uint32_t(TextFormat::kBoldSet | TextFormat::kBoldValue | TextFormat::kItalicSet))
      << "switches are only added";
  // The colour left the layout valid, so a render alone would send nothing. Changing the text
  // forces the request that the checks below look at.
  Set("text", String("b"));
  Render();
  EXPECT_EQ(m_layouts.requests.back().color, 0xff0000u) << "the format's colour is laid out";
  EXPECT_EQ(m_layouts.requests.back().styleFlags, Field().m_format->flags);
  EXPECT_EQ(m_layouts.fonts.back(), "Title") << "the format's font before the font character's";
  const int32_t* optional = m_layouts.requests.back().optional;
  // The indent of 3 is left from the first call, the left margin of 4 comes from the second, and
  // the third value was never set.
  EXPECT_EQ(std::vector<int32_t>(optional, optional + 3), (std::vector<int32_t>{3, 4, -1}))
      << "an unset value keeps the one set before";

  Call(m_holder, "getTextFormat", {}, [](VyxValue* result) {
    ASSERT_EQ(result->getVtblIndex(), uint32_t(kVyxTypeTextFormat));
    const TextFormat& got = static_cast<VyxTextFormat*>(result)->m_format;
    // The answer names the font character even though the format's "Title" is what gets laid out.
    EXPECT_STREQ(got.font.c_str(), "Body") << "the field's font character";
    EXPECT_EQ(got.color, 0xff0000);
    EXPECT_EQ(got.align, 1);
    EXPECT_EQ(got.size, 1.0f);
  });
  Call(m_holder, "getNewTextFormat", {VyxInteger::Create(1)},
       [](VyxValue* result) { EXPECT_TRUE(result->isUndefined()) << "no argument allowed"; });
  format->Release();
}

TEST_F(TextFieldTest, GetNewTextFormatMakesAnUnsetRecordAndAnswersTheFieldsValues) {
  ShowField(R"(edittext 1 bounds=0,0,100,20 color=0x00102030 size=10 align=2 text="a")");
  Call(m_holder, "getNewTextFormat", {}, [](VyxValue* result) {
    ASSERT_EQ(result->getVtblIndex(), uint32_t(kVyxTypeTextFormat));
    const TextFormat& got = static_cast<VyxTextFormat*>(result)->m_format;
    EXPECT_TRUE(got.font.IsEmpty()) << "no font character";
    EXPECT_EQ(got.color, 0x00102030) << "the text colour stands for an unset one";
    EXPECT_EQ(got.align, 2);
    EXPECT_EQ(got.size, 10.0f);
    EXPECT_EQ(got.indent, -1);
  });
  ASSERT_NE(Field().m_format, nullptr);
  // The field's colour was filled into the answer only. Copying it into the record would turn an
  // unset value into a set one.
  EXPECT_EQ(Field().m_format->color, -1) << "the field's own record stays unset";
}

TEST_F(TextFieldTest, CreateTextFieldPlacesAFieldThatOwnsItsCharacter) {
  m_root = Show("movie\nfont 3 name=\"Body\"\nframe\n");
  // The arguments are name, depth, x, y, width and height.
  Call(m_root, "createTextField",
       {String("made"), VyxInteger::Create(2), VyxInteger::Create(10), VyxInteger::Create(20), VyxInteger::Create(50),
        VyxInteger::Create(30)},
       [](VyxValue* result) { EXPECT_TRUE(result->isUndefined()); });
  // Depths given by script are counted from kScriptDepthBase, so depth 2 is found at the base plus
  // 2.
  m_holder = Child(m_root, VyxCIH::kScriptDepthBase + 2);
  ASSERT_NE(VyxTextFieldOf(m_holder), nullptr);
  EXPECT_EQ(MemberOf(m_root, "made"), m_holder);
  EXPECT_EQ(Field().m_textOptions & (Text::kOwnsCharacter | Text::kBackgroundShown | Text::kBorderShown),
            uint32_t(Text::kOwnsCharacter));
  // The rectangle starts at zero and holds just the size, 50 by 30; the position 10, 20 goes into
  // the holder's matrix.
  EXPECT_EQ(Field().m_rect.right, 50.0f);
  EXPECT_EQ(Field().m_rect.bottom, 30.0f);
  EXPECT_EQ(Field().m_size, 12.0f);
  EXPECT_EQ(Field().m_fontIndex, 3) << "the movie's first font";
  EXPECT_EQ(Field().m_textFlags, uint32_t(Text::kInitialFlags));
  EXPECT_EQ(m_holder->getMatrix().tx, 10.0f);
  EXPECT_EQ(m_holder->getMatrix().ty, 20.0f);
  EXPECT_FALSE(m_holder->getProceduralChanged()) << "placed, not moved by a script";
  Set("text", String("typed"));
  Render();
  ASSERT_EQ(m_layouts.fonts.size(), 1u);
  EXPECT_EQ(m_layouts.fonts[0], "Body");

  Call(m_root, "createTextField",
       {String("five"), VyxInteger::Create(3), VyxInteger::Create(0), VyxInteger::Create(0), VyxInteger::Create(1)});
  // With the height left out the call makes nothing, so the depth stays empty.
  EXPECT_EQ(Child(m_root, VyxCIH::kScriptDepthBase + 3), nullptr) << "exactly six arguments";
  // Called on the field itself, which is then off the display list; m_holder should not be used
  // after this.
  Call(m_holder, "removeTextField", {});
  EXPECT_EQ(Child(m_root, VyxCIH::kScriptDepthBase + 2), nullptr);
  // The harness finds the record and its texts freed at shutdown.
}

}  // namespace
