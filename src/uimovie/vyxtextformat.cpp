/*
 * Lets scripts build, read and write a TextFormat record through a script object. A shared index
 * turns a member name into a number, and the read and write switches act on that number. The
 * constructor path fills the same record from call arguments instead of names. What was not given
 * is marked inside the record: -1 for the integers, the colour and the size, an empty font name,
 * and a separate set bit for bold, italic and underline.
 */
#include "uimovie/vyxtextformat_local.h"

#include <cstdint>

#include "uimovie/memberindex_local.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"

namespace {

enum TextFormatMember : int {
  kAlign = 1,
  kBlockIndent,
  kBold,
  kBullet,
  kColor,
  kFont,
  kIndent,
  kItalic,
  kLeading,
  kLeftMargin,
  kRightMargin,
  kTabStops,
  kTarget,
  kSize,
  kUnderline,
  kUrl,
};

// A name has to stand here to reach the switches below; without an entry, reading answers null and
// writing answers 0.
constexpr VyxMemberIndexEntry kTextFormatMembers[] = {
    {"align", kAlign},
    {"blockIndent", kBlockIndent},
    {"bold", kBold},
    {"bullet", kBullet},
    {"color", kColor},
    {"font", kFont},
    {"indent", kIndent},
    {"italic", kItalic},
    {"leading", kLeading},
    {"leftMargin", kLeftMargin},
    {"rightMargin", kRightMargin},
    {"tabStops", kTabStops},
    {"target", kTarget},
    {"size", kSize},
    {"underline", kUnderline},
    {"url", kUrl},
};
constexpr VyxMemberIndex sTextFormatMembers(kTextFormatMembers);

// A tri-state switch of the flags word.
struct Switch {
  uint32_t set;
  uint32_t value;
};
constexpr Switch kBoldSwitch{TextFormat::kBoldSet, TextFormat::kBoldValue};
constexpr Switch kItalicSwitch{TextFormat::kItalicSet, TextFormat::kItalicValue};
constexpr Switch kUnderlineSwitch{TextFormat::kUnderlineSet, TextFormat::kUnderlineValue};

// The texts align is written as, and the values they give.
struct AlignText {
  const char* text;
  int32_t align;
};
constexpr AlignText kAlignTexts[] = {{"left", 0}, {"true", 0}, {"right", 1}, {"center", 2}};
// Written, these two also unset it; any other text leaves align as it was.
constexpr AlignText kAlignUnsetTexts[] = {{"false", TextFormat::kAlignUnset}, {"none", TextFormat::kAlignUnset}};
// The texts that reading gives for 0, 1 and 2 (constant strings).
constexpr int kAlignNames[] = {86 /* left */, 126 /* right */, 41 /* center */};

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

// The align value a text names, or -1 when it names none.
int32_t AlignOf(const QelStringC& text, bool withUnset) {
  for (const AlignText& a : kAlignTexts) {
    if (text == a.text) return a.align;
  }
  if (withUnset) {
    for (const AlignText& a : kAlignUnsetTexts) {
      if (text == a.text) return a.align;
    }
  }
  return -1;
}

// The set bit is tested first, so a format that says nothing of bold reads as undefined, and one
// that turned it off reads as false.
VyxValue* ReadSwitch(uint32_t flags, Switch s) {
  if ((flags & s.set) == 0) return gpUndefinedValue;
  return VyxBoolean::Create((flags & s.value) != 0 ? 1 : 0);
}

// "true" and "false" set the switch; any other text, the text of the number 1 included, does not.
void WriteSwitch(uint32_t& flags, Switch s, const QelStringC& text) {
  if (text == "true") flags |= s.set | s.value;
  // Off keeps the set bit and clears the value bit; clearing both would turn false into undefined.
  if (text == "false") flags = (flags | s.set) & ~s.value;
}

// The constructor's form: 0 sets the switch false, 1 true, anything else leaves it unset.
void ConstructSwitch(uint32_t& flags, Switch s, int index, int argCount) {
  if (index >= argCount) return;
  const int32_t n = VyxNativeArgument(index, argCount)->toInteger();
  // Zero adds the set bit and leaves the value bit as it finds it, so this suits a newly made
  // record, while WriteSwitch can also overwrite an earlier true.
  if (n == 0) flags |= s.set;
  if (n == 1) flags |= s.set | s.value;
}

// As -1 marks an unset field, a margin or indent written as -1 reads back as undefined.
VyxValue* OptionalInteger(int32_t value) { return value == -1 ? gpUndefinedValue : VyxInteger::Create(value); }

}  // namespace

const VyxMemberIndexEntry* TextFormatMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sTextFormatMembers.in_word_set(name, length);
}

VyxValue* VyxTextFormat::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = TextFormatMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  const TextFormat& f = m_format;
  switch (entry->number) {
    case kAlign:
      // The range test guards the index into kAlignNames, which has three entries.
      if (f.align < 0 || f.align > 2) return gpUndefinedValue;
      return VyxString::Create(StringPool::saConstant[kAlignNames[f.align]]);
    case kBold:
      return ReadSwitch(f.flags, kBoldSwitch);
    case kItalic:
      return ReadSwitch(f.flags, kItalicSwitch);
    case kUnderline:
      return ReadSwitch(f.flags, kUnderlineSwitch);
    case kColor:
      // The record keeps the whole word and the top byte is dropped here: 0xFF336699 reads as
      // 0x336699. The test for -1 has to come before the mask, which would turn an unset colour
      // into 0xFFFFFF.
      return f.color == -1 ? gpUndefinedValue : VyxInteger::Create(f.color & 0xFFFFFF);
    case kFont:
      return f.font.IsEmpty() ? gpUndefinedValue : VyxString::Create(f.font);
    case kIndent:
      return OptionalInteger(f.indent);
    case kLeftMargin:
      return OptionalInteger(f.leftMargin);
    case kRightMargin:
      return OptionalInteger(f.rightMargin);
    case kSize:
      return f.size == -1.0f ? gpUndefinedValue : VyxFloat::Create(f.size);
    default:  // blockIndent, bullet, leading, tabStops, target and url read from the member table
      return nullptr;
  }
}

int VyxTextFormat::objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) {
  if (!self || !name || !value) return 0;
  const VyxMemberIndexEntry* entry = TextFormatMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return 0;
  TextFormat& f = m_format;
  switch (entry->number) {
    case kAlign:
      // A text that names no alignment gives -1 and is passed over, yet the write still answers 1.
      if (const int32_t align = AlignOf(TextOf(value), true); align >= 0) f.align = align;
      break;
    case kBold:
    case kBlockIndent:
      WriteSwitch(f.flags, kBoldSwitch, TextOf(value));
      break;
    case kItalic:
      WriteSwitch(f.flags, kItalicSwitch, TextOf(value));
      break;
    case kUnderline:
    case kTabStops:
    case kTarget:
      WriteSwitch(f.flags, kUnderlineSwitch, TextOf(value));
      break;
    case kColor:
      f.color = value->toInteger();
      break;
    case kFont:
      f.font = TextOf(value);
      break;
    case kSize:
      f.size = value->toFloat();
      break;
    case kIndent:
    case kBullet:
      f.indent = value->toInteger();
      break;
    case kLeftMargin:
    case kLeading:
      f.leftMargin = value->toInteger();
      break;
    case kRightMargin:
      f.rightMargin = value->toInteger();
      break;
    default:  // url
      break;
  }
  return 1;
}

VyxTextFormat* VyxTextFormat::CreateFromArguments(int argCount) {
  // These numbers go to VyxNativeArgument as indexes, so their order is the call's argument order;
  // url and target keep their places so that align stays at 8 and the margins follow it.
  enum Argument : int {
    kFontArg,
    kSizeArg,
    kColorArg,
    kBoldArg,
    kItalicArg,
    kUnderlineArg,
    kUrlArg,
    kTargetArg,
    kAlignArg,
    kLeftMarginArg,
    kRightMarginArg,
    kIndentArg,
    kLeadingArg,
  };
  auto present = [&](int index) { return index < argCount; };
  auto argument = [&](int index) { return VyxNativeArgument(index, argCount); };
  // A missing argument gives -1, the mark the readers take as unset. With nine arguments, font to
  // align, the margins and indent at 9 to 11 become -1.
  auto integer = [&](int index) { return present(index) ? argument(index)->toInteger() : -1; };

  auto* made = new VyxTextFormat();
  TextFormat& f = made->m_format;
  // An undefined font is skipped before the conversion, so its text does not become a font name.
  if (present(kFontArg) && !argument(kFontArg)->isUndefined()) f.font = TextOf(argument(kFontArg));
  if (present(kSizeArg)) f.size = argument(kSizeArg)->toFloat();
  f.color = integer(kColorArg);
  ConstructSwitch(f.flags, kBoldSwitch, kBoldArg, argCount);
  ConstructSwitch(f.flags, kItalicSwitch, kItalicArg, argCount);
  ConstructSwitch(f.flags, kUnderlineSwitch, kUnderlineArg, argCount);
  // url, target and leading are read and dropped.
  if (present(kAlignArg) && !argument(kAlignArg)->isUndefined()) {
    // "none" and "false" are not searched for here but end as unset all the same, because -1 is
    // turned into kAlignUnset; "center" stores 2.
    const int32_t align = AlignOf(TextOf(argument(kAlignArg)), false);
    f.align = align >= 0 ? align : TextFormat::kAlignUnset;
  }
  f.leftMargin = integer(kLeftMarginArg);
  f.rightMargin = integer(kRightMarginArg);
  f.indent = integer(kIndentArg);
  return made;
}
