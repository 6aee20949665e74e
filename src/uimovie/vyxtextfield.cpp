/*
 * Runs the text fields of movies: keeps a field's text in step with a script variable, has the
 * host lay it out, and serves script members and MovieClip text methods. Writes change the
 * instance and mark m_textFlags, and the layout waits for ensureStringAllocated. That method first
 * pulls in the variable through UpdateText, then sends a request to the host's allocateString and
 * copies the measured results back. Member reads that depend on the layout, such as `scroll`, run
 * a pending one first. A field gets its character from a movie or from a script call; in the
 * second case it owns the record and frees it.
 */
#include "uimovie/vyxtextfield.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "uimovie/memberindex_local.h"
#include "uimovie/textformat_local.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxtextformat_local.h"

namespace {

// The string object of an empty text: a field showing nothing has laid out, yet the game has
// nothing to draw or give back.
char emptyAssetString;

// These numbers tie the names in kTextMembers to the cases in MemberLookup and MemberSet; a new
// member needs a row there and a case in both switches.
enum TextMember : int {
  kAutoSizeMember = 1,
  kBackground,
  kBackgroundColor,
  kBorder,
  kBorderColor,
  kHScroll,
  kLength,
  kMaxChars,
  kMaxScroll,
  kMultiline,
  kScroll,
  kText,
  kTextColor,
  kTextHeight,
  kTextWidth,
  kType,
  kVariable,
  kWordWrap,
  kHeight,
  kWidth,
  kMouseWheelEnabled,
};

constexpr VyxMemberIndexEntry kTextMembers[] = {
    {"autoSize", kAutoSizeMember},
    {"background", kBackground},
    {"backgroundColor", kBackgroundColor},
    {"border", kBorder},
    {"borderColor", kBorderColor},
    {"hscroll", kHScroll},
    {"length", kLength},
    {"maxChars", kMaxChars},
    {"maxscroll", kMaxScroll},
    {"multiline", kMultiline},
    {"scroll", kScroll},
    {"text", kText},
    {"textColor", kTextColor},
    {"textHeight", kTextHeight},
    {"textWidth", kTextWidth},
    {"type", kType},
    {"variable", kVariable},
    {"wordWrap", kWordWrap},
    {"_height", kHeight},
    {"_width", kWidth},
    {"mouseWheelEnabled", kMouseWheelEnabled},
};
constexpr VyxMemberIndex sTextMembers(kTextMembers);

// The auto-size modes as scripts read them, by mode 0-3.
constexpr const char* kAutoSizeNames[] = {"left", "right", "center", "none"};

// `word` must be in lower case, because SetAutoSize lowers the script's text before it compares.
struct AutoSizeWord {
  std::string_view word;
  int32_t mode;
};
// What a written autoSize selects; any other word keeps the mode.
constexpr AutoSizeWord kAutoSizeWords[] = {
    {"left", VyxCharacterTextInst::kAutoLeft},   {"true", VyxCharacterTextInst::kAutoLeft},
    {"right", VyxCharacterTextInst::kAutoRight}, {"center", VyxCharacterTextInst::kAutoCenter},
    {"false", VyxCharacterTextInst::kAutoNone},  {"none", VyxCharacterTextInst::kAutoNone},
};

constexpr uint32_t kColourMask = 0x00FFFFFF;
// Written colours are stored with a full top byte, which reads mask off again: 0x112233 is kept as
// 0xFF112233 and reads back as 0x112233.
constexpr uint32_t kOpaque = 0xFF000000;
// A multiline or wordWrap word reads as true when any of its low 24 bits is set; the top byte is
// ignored.
constexpr uint32_t kWordSetMask = 0x00FFFFFF;
// The width and height that an auto-sized field shrinks to when its text is empty.
constexpr float kEmptyFieldSize = 4.0f;
constexpr float kCreatedTextSize = 12.0f;
// Limits the climb through the parents in VariableScope, so that it ends even if they form a loop.
constexpr int kMaxScopeClimb = 4096;
// Font names are read from the image: a longer run without its end is no name.
constexpr size_t kMaxFontName = 256;

// A script's text, scroll or variable write: a change of text that needs a layout.
constexpr uint32_t kTextWritten = VyxCharacterTextInst::kTextChanged | VyxCharacterTextInst::kLayoutNeeded;

bool IsTimeline(const VyxCIH* holder) {
  const uint32_t type = holder->getVtblIndex();
  return !holder->isUndefined() && (type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie);
}

// The nearest sprite or movie at or above `holder`: where the field's variable lives.
VyxCIH* VariableScope(VyxCIH* holder) {
  for (int depth = 0; holder && depth < kMaxScopeClimb; ++depth, holder = holder->getParent()) {
    if (IsTimeline(holder)) return holder;
  }
  return nullptr;
}

// The new string has count 0 and waits on the release vector, so it lasts only if something takes
// a reference to it.
VyxValue* NewString(const QelStringC& text) {
  VyxString* made = VyxString::Create();
  made->m_string = text;
  return made;
}

VyxValue* NewString(const char* text) { return NewString(QelStringC(text)); }

VyxValue* Boolean(bool value) { return VyxBoolean::Create(value ? 1 : 0); }

// Index 0 is the top of the operand stack, which is the first argument. A missing argument comes
// back as undefined and not null, so callers can convert the result directly.
VyxValue* Argument(int i, int argc) { return i < argc ? gVyxActionInterpreter.Top(i) : gpUndefinedValue; }

// `v` must not be null: callers pass what Argument returns or a value they have already checked.
QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

// A text of the image at `address`, when it ends inside the image.
const char* ImageText(const char* address) {
  for (size_t i = 0; address && i < kMaxFontName; ++i) {
    // Each byte is looked up on its own, since the image may end before the text does. The ending
    // zero must be among the first 256 bytes, so a name has at most 255 characters.
    const char* c = static_cast<const char*>(VyxRecordsAt(address + i, 1, 1));
    if (!c) return nullptr;
    if (*c == '\0') return address;
  }
  return nullptr;
}

// The movie that owns the character, or null when there is no character or its owner is not a
// movie.
const VyxMainRecord* MovieOf(const VyxCharacter* character) {
  return character ? VyxCharacterAs<VyxMainRecord>(character->owner.get(), kVyxCharMovie) : nullptr;
}

// The first font of the movie's character table, or -1.
int32_t FirstFontIndex(const VyxCharacter* movieMember) {
  const VyxMainRecord* main = MovieOf(movieMember);
  const uint32_t count = main ? uint32_t(main->characterCount) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (VyxCharacterAs<VyxFontRecord>(VyxOwnerCharacter(movieMember, int32_t(i)), kVyxCharFont)) return int32_t(i);
  }
  return -1;
}

// An empty text from the host's allocator, so that FreeOwnedRecord can hand it to memFree like the
// record itself.
char* OneByteText() {
  auto* text = static_cast<char*>(gVyxFuncs.memAlloc(1));
  text[0] = '\0';
  return text;
}

// Only for records made by NewOwnedRecord, whose two texts come from memAlloc; the texts of a
// movie's own record must not be freed this way. They go before the record, which holds the
// pointers to them.
void FreeOwnedRecord(VyxEditTextRecord* record) {
  if (!record) return;
  if (const char* initial = record->initialText.get()) gVyxFuncs.memFree(const_cast<char*>(initial));
  if (const char* variable = record->variable.get()) gVyxFuncs.memFree(const_cast<char*>(variable));
  gVyxFuncs.memFree(record);
}

// A new edit-text record owned by the field that a script creates in the movie of `movieMember`.
VyxEditTextRecord* NewOwnedRecord(const VyxCharacter* movieMember, float width, float height) {
  auto* record = static_cast<VyxEditTextRecord*>(gVyxFuncs.memAlloc(sizeof(VyxEditTextRecord)));
  // Fields not set below, among them align, color, multiline and wordWrap, start at 0 through
  // this.
  std::memset(static_cast<void*>(record), 0, sizeof(VyxEditTextRecord));
  record->head.type = kVyxCharEditText;
  // The record takes the same owner as `movieMember`, because fontIndex counts in that movie's
  // character table.
  record->head.owner.Set(movieMember->owner.get());
  record->bounds.left = 0.0f;
  record->bounds.top = 0.0f;
  record->bounds.right = width;
  record->bounds.bottom = height;
  record->fontIndex = FirstFontIndex(movieMember);
  record->size = kCreatedTextSize;
  record->initialText.Set(OneByteText());
  record->variable.Set(OneByteText());
  return record;
}

}  // namespace

struct TextMembersIndex {
  static const VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length) {
    return sTextMembers.in_word_set(name, length);
  }
};

// Null for a null or undefined holder and for one of another type. The type check is what makes
// the cast valid, so the functions below use this as their test for a text field.
VyxCharacterTextInst* VyxTextFieldOf(VyxCIH* holder) {
  if (!holder || holder->isUndefined() || holder->getVtblIndex() != kVyxTypeCIHTextField) return nullptr;
  return static_cast<VyxCharacterTextInst*>(holder->getInstance());
}

VyxCharacterTextInst::VyxCharacterTextInst(VyxCharacter* character) : VyxCharacterInst(character) {
  if (bDefaultMouseWheel) m_textOptions |= kMouseWheel;
  const auto* record = VyxCharacterAs<VyxEditTextRecord>(character, kVyxCharEditText);
  // Without a record the members keep their defaults; for a field made by a script,
  // TakeOwnedCharacter sets them afterwards.
  if (!record) return;
  m_rect = record->bounds.get();
  m_fontIndex = record->fontIndex;
  m_align = record->align;
  m_textColor = record->color;
  m_size = record->size;
  m_text = QelStringC(record->initialText.get());
  m_variable = QelStringC(record->variable.get());
}

VyxCharacterTextInst::~VyxCharacterTextInst() {
  if (m_format) {
    m_format->font.Clear();
    delete m_format;
    m_format = nullptr;
  }
  ReleaseString();
  // Only an owned record is freed. Record() still needs m_character here, so the pointer is
  // cleared after the call, and the rest of the destruction cannot reach the freed record through
  // it.
  if ((m_textOptions & kOwnsCharacter) && m_character) {
    FreeOwnedRecord(Record());
    m_character = nullptr;
  }
}

VyxEditTextRecord* VyxCharacterTextInst::Record() const {
  if (!m_character) return nullptr;
  // A script's field owns its record, which lies outside every image.
  if (m_textOptions & kOwnsCharacter) return reinterpret_cast<VyxEditTextRecord*>(m_character);
  // Const is cast away because MemberSet writes multiline and wordWrap into the record.
  return const_cast<VyxEditTextRecord*>(VyxCharacterAs<VyxEditTextRecord>(m_character, kVyxCharEditText));
}

// The marker for an empty text is turned into null, so that ReleaseString does not hand its
// address to the host.
void* VyxCharacterTextInst::DrawableString() const {
  return m_stringHandle == &emptyAssetString ? nullptr : m_stringHandle;
}

void VyxCharacterTextInst::ReleaseString() {
  void* string = DrawableString();
  // Cleared before the host is called, so a second release finds nothing to free.
  m_stringHandle = nullptr;
  if (string && gVyxFuncs.deallocateString) gVyxFuncs.deallocateString(string, 0);
}

QelStringC VyxCharacterTextInst::InitialText() const {
  const VyxEditTextRecord* record = Record();
  return QelStringC(record ? record->initialText.get() : nullptr);
}

// Null when the field has no font index, when that entry of the owner's table is not a font, or
// when the name does not end within reach.
const char* VyxCharacterTextInst::FontName() const {
  if (m_fontIndex < 0) return nullptr;
  const auto* font = VyxCharacterAs<VyxFontRecord>(VyxOwnerCharacter(m_character, m_fontIndex), kVyxCharFont);
  return font ? ImageText(font->data.get()) : nullptr;
}

void VyxCharacterTextInst::SetText(VyxCIH* holder) {
  if (m_variable.IsEmpty()) return;
  // A variable name that begins with `$` is not looked up: the name itself becomes the text.
  if (m_variable.c_str()[0] == '$') {
    m_text = m_variable;
    return;
  }
  VyxCIH* scope = VariableScope(holder);
  if (!scope) return;
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  // A defined variable wins over the record's text. If it is undefined, it is created below from
  // the initial text, so that scripts find it; UpdateText falls back to the same text but does not
  // create the variable.
  VyxValue* value = interpreter.getVariable(scope, nullptr, &m_variable, 1, 0, 0);
  if (value && !value->isUndefined()) {
    value->toString(m_text);
    return;
  }
  m_text = InitialText();
  interpreter.setVariable(scope, nullptr, &m_variable, NewString(m_text), 1, 0, 0);
}

void VyxCharacterTextInst::UpdateText(VyxCIH* holder) {
  if (m_variable.IsEmpty() || m_variable.c_str()[0] == '$') return;
  VyxCIH* scope = VariableScope(holder);
  if (!scope) return;
  VyxValue* value = gVyxActionInterpreter.getVariable(scope, nullptr, &m_variable, 1, 0, 0);
  const QelStringC now = value && !value->isUndefined() ? TextOf(value) : InitialText();
  // Unchanged text keeps the present layout. This runs on each layout request and on reads of
  // `text` and `length`, so without the test the text would be laid out again every time.
  if (now == m_text) return;
  m_text = now;
  // Dropping kLayoutValid is what makes ensureStringAllocated go on to a new layout after this
  // returns.
  m_textFlags = (m_textFlags & ~uint32_t(kLayoutValid)) | kTextFromVariable;
}

// `font` and `text` point into buffers that the field, its format or the image holds, so the
// request must be used before any of them changes.
void VyxCharacterTextInst::FillRequest(VyxAllocateStringParameters& request) const {
  const VyxEditTextRecord* record = Record();
  const bool formatFont = m_format && !m_format->font.IsEmpty();
  request.font = formatFont ? m_format->font.c_str() : FontName();
  request.left = m_rect.left;
  request.top = m_rect.top;
  request.right = m_rect.right;
  request.bottom = m_rect.bottom;
  request.align = m_align;
  request.autoSize = m_autoSize;
  request.maxscroll = m_maxscroll;
  request.multiline = record ? int32_t(record->multiline) : 0;
  request.wordWrap = record ? int32_t(record->wordWrap) : 0;
  // A colour of -1 in the format means unset; any other value there takes precedence over the
  // field's own colour.
  request.color = m_format && m_format->color != -1 ? uint32_t(m_format->color) : m_textColor;
  request.backgroundColor = m_backgroundColor;
  request.borderColor = m_borderColor;
  request.background = (m_textOptions & kBackgroundShown) ? 1 : 0;
  request.border = (m_textOptions & kBorderShown) ? 1 : 0;
  request.textWidth = m_textWidth;
  request.textHeight = m_textHeight;
  request.size = m_size;
  request.scroll = m_scroll;
  request.text = m_text.c_str();
  request.flags = m_textFlags;
  request.styleFlags = m_format ? m_format->flags : 0;
  // Indent and margins are sent as -1 when the field has no format.
  request.optional[0] = m_format ? m_format->indent : -1;
  request.optional[1] = m_format ? m_format->leftMargin : -1;
  request.optional[2] = m_format ? m_format->rightMargin : -1;
}

void VyxCharacterTextInst::ensureStringAllocated(VyxCIH* holder) {
  // Must come before the flag test, because a changed variable clears kLayoutValid.
  UpdateText(holder);
  if (m_textFlags & kLayoutValid) return;
  // Read before ReleaseString, which sets the handle to null; the request passes it on to the host
  // below.
  void* previous = DrawableString();
  ReleaseString();
  // Empty text needs no call to the host. An auto-sized field becomes 4 by 4 from its top left
  // corner, while a field of fixed size keeps its rectangle.
  if (m_text.IsEmpty()) {
    m_stringHandle = &emptyAssetString;
    if (m_autoSize != kAutoNone) {
      m_rect.right = m_rect.left + kEmptyFieldSize;
      m_rect.bottom = m_rect.top + kEmptyFieldSize;
    }
    m_textWidth = 0;
    m_textHeight = 0;
    m_textFlags = kLayoutValid;
    return;
  }
  VyxAllocateStringParameters request{};
  FillRequest(request);
  request.previous = previous;
  // The request carries values both ways: the host may change the rectangle, maxscroll and text
  // sizes in it, and they are read back below. Without the callback the handle is null and the
  // values come back as they were sent.
  m_stringHandle = gVyxFuncs.allocateString ? gVyxFuncs.allocateString(&request) : nullptr;
  if (m_autoSize == kAutoCenter || m_autoSize == kAutoRight) {
    // The field grows from its centre or its right edge: the holder moves by what it grew.
    const float before = m_rect.right - m_rect.left;
    const float after = request.right - request.left;
    // If the width goes from 100 to 140, a centred field moves by -20, which keeps its middle in
    // place, and a right-aligned one by -40, which keeps its right edge.
    const float shift = m_autoSize == kAutoCenter ? -(after - before) * 0.5f : before - after;
    holder->setupProceduralProperty();
    holder->setProceduralProperty(kVyxPropX, holder->getProceduralProperty(kVyxPropX) + shift, true);
  }
  // Replaced only now, because the shift above needs the former width.
  m_rect = VyxRect{request.left, request.top, request.right, request.bottom};
  m_maxscroll = request.maxscroll;
  // A shorter text can have fewer scroll positions, so the present one is pulled back to the new
  // maximum.
  if (m_scroll > m_maxscroll) m_scroll = m_maxscroll;
  m_textWidth = request.textWidth;
  m_textHeight = request.textHeight;
  // Assigned and not or-ed, so every pending change mark is dropped together with kLayoutNeeded.
  m_textFlags = kLayoutValid;
}

void VyxCharacterTextInst::TakeOwnedCharacter(float width, float height) {
  // kOwnsCharacter has to be set before Record() is called below: it makes Record() take
  // m_character directly as the record instead of looking for it in an image.
  m_textOptions = (m_textOptions & ~uint32_t(kBackgroundShown | kBorderShown)) | kOwnsCharacter;
  m_borderColor = kOpaqueBlack;
  m_backgroundColor = kOpaqueWhite;
  m_rect = VyxRect{0, 0, width, height};
  m_textColor = 0;
  m_size = kCreatedTextSize;
  m_textWidth = 0;
  m_textHeight = 0;
  m_align = 0;
  const VyxEditTextRecord* record = Record();
  m_fontIndex = record ? int32_t(record->fontIndex) : -1;
  m_textFlags = kInitialFlags;
}

void VyxCharacterTextInst::SetAutoSize(const QelStringC& written) {
  QelStringC word = written;
  word.MakeLower();
  const std::string_view text(word.c_str(), word.GetLength());
  // Worked out before the loop changes the mode. Going from "none" to "left" marks kAutoSizeOn,
  // while going from "left" to "right" marks kAutoSizeChanged.
  const bool switchedOn = m_autoSize == kAutoNone && text != "false" && text != "none";
  for (const AutoSizeWord& entry : kAutoSizeWords) {
    if (entry.word == text) m_autoSize = entry.mode;
  }
  Touch((switchedOn ? kAutoSizeOn : kAutoSizeChanged) | kLayoutNeeded);
}

void VyxCharacterTextInst::SetScroll(VyxCIH* holder, int32_t value) {
  // m_maxscroll is only current after a layout, so a pending one has to run before the value is
  // limited.
  if (m_textFlags & kLayoutNeeded) ensureStringAllocated(holder);
  int32_t scroll = value > m_maxscroll ? m_maxscroll : value;
  // The lower limit comes last, so the result is at least 1 even when m_maxscroll is 0. With a
  // maximum of 5, 9 becomes 5 and -3 becomes 1.
  if (scroll < 1) scroll = 1;
  if (scroll == m_scroll) return;
  m_scroll = scroll;
  // The assignment also clears kLayoutValid, without which the new position would not reach the
  // host.
  m_textFlags = kTextWritten;
}

void VyxCharacterTextInst::WriteText(VyxCIH* holder, const QelStringC& text) {
  if (text == m_text) return;
  m_text = text;
  // The variable has to follow the text, otherwise the next UpdateText would read the old value
  // and undo the write.
  if (!m_variable.IsEmpty()) {
    if (VyxCIH* scope = VariableScope(holder)) {
      gVyxActionInterpreter.setVariable(scope, nullptr, &m_variable, NewString(text), 1, 0, 0);
    }
  }
  m_textFlags = kTextWritten;
}

VyxValue* VyxCharacterTextInst::MemberLookup(VyxCIH* holder, const QelStringC* name) {
  const VyxMemberIndexEntry* entry = name ? TextMembersIndex::in_word_set(name->c_str(), name->GetLength()) : nullptr;
  if (!entry) return nullptr;
  const VyxEditTextRecord* record = Record();
  // The first switch brings the field up to date and the second answers. Sizes and scroll values
  // need a finished layout, while `text` and `length` need only the variable's present value.
  switch (entry->number) {
    case kMaxScroll:
    case kScroll:
    case kTextHeight:
    case kTextWidth:
    case kHeight:
    case kWidth:
      if (m_textFlags & kLayoutNeeded) ensureStringAllocated(holder);
      break;
    case kLength:
    case kText:
      UpdateText(holder);
      break;
    default:
      break;
  }
  switch (entry->number) {
    case kAutoSizeMember:
      // A mode outside the table reads as "none".
      return NewString(kAutoSizeNames[m_autoSize >= 0 && m_autoSize <= kAutoNone ? m_autoSize : kAutoNone]);
    case kBackground:
      return Boolean(m_textOptions & kBackgroundShown);
    case kBackgroundColor:
      return VyxInteger::Create(int32_t(m_backgroundColor & kColourMask));
    case kBorder:
      return Boolean(m_textOptions & kBorderShown);
    case kBorderColor:
      return VyxInteger::Create(int32_t(m_borderColor & kColourMask));
    case kLength:
      return VyxInteger::Create(int32_t(m_text.GetLength()));
    case kMaxChars:
      return gpUndefinedValue;
    case kMaxScroll:
      return VyxInteger::Create(m_maxscroll);
    case kMultiline:
      return Boolean(record && (record->multiline & kWordSetMask) != 0);
    case kScroll:
      return VyxInteger::Create(m_scroll);
    case kText:
      return NewString(m_text);
    case kTextColor:
      return VyxInteger::Create(int32_t(m_textColor & kColourMask));
    case kTextHeight:
      return VyxFloat::Create(m_textHeight);
    case kTextWidth:
      return VyxFloat::Create(m_textWidth);
    case kType:
      return NewString("dynamic");
    case kVariable:
      return m_variable.IsEmpty() ? gpUndefinedValue : NewString(m_variable);
    case kWordWrap:
      return Boolean(record && (record->wordWrap & kWordSetMask) != 0);
    case kHeight:
    case kWidth: {
      VyxRect bounds{};
      // The size comes from the holder's bounding rectangle and not directly from m_rect, the one
      // that a write to these members changes.
      holder->getBoundingRect(&bounds);
      const float extent = entry->number == kWidth ? bounds.right - bounds.left : bounds.bottom - bounds.top;
      // An inverted rectangle reads as 0, and so does a NaN, since fmax then returns its other
      // operand.
      return VyxFloat::Create(std::fmax(extent, 0.0f));
    }
    case kMouseWheelEnabled:
      return Boolean(m_textOptions & kMouseWheel);
    default:
      return nullptr;  // hscroll
  }
}

int VyxCharacterTextInst::MemberSet(VyxCIH* holder, const QelStringC* name, VyxValue* value) {
  const VyxMemberIndexEntry* entry = name ? TextMembersIndex::in_word_set(name->c_str(), name->GetLength()) : nullptr;
  // A result of 0 tells the caller that the member was not taken here. It does not mean that
  // nothing happened: `multiline` and `scroll` act on the field and still return 0.
  if (!entry || !value) return 0;
  VyxEditTextRecord* record = Record();
  switch (entry->number) {
    case kAutoSizeMember:
      SetAutoSize(TextOf(value));
      return 1;
    case kBackground:
    case kBorder: {
      const uint32_t bit = entry->number == kBackground ? kBackgroundShown : kBorderShown;
      // Only the lowest bit of the integer counts: 1 and 3 switch the option on, 0 and 2 switch it
      // off.
      m_textOptions = (value->toInteger() & 1) ? (m_textOptions | bit) : (m_textOptions & ~bit);
      Touch(entry->number == kBackground ? kBackgroundChanged : kBorderChanged);
      return 1;
    }
    case kBackgroundColor:
      m_backgroundColor = uint32_t(value->toInteger()) | kOpaque;
      Touch(kBackgroundColorChanged);
      return 1;
    case kBorderColor:
      m_borderColor = uint32_t(value->toInteger()) | kOpaque;
      Touch(kBorderColorChanged);
      return 1;
    case kTextColor:
      m_textColor = uint32_t(value->toInteger()) | kOpaque;
      Touch(kTextColorChanged);
      return 1;
    case kHScroll:
    case kMaxChars:
    case kType:
      // These writes are taken but change nothing, and the caller sees them as handled.
      return 1;
    case kMultiline:
      // Every field of the character shares the word; the member itself is not taken.
      if (record) record->multiline = uint32_t(value->toInteger());
      Touch(0);
      return 0;
    case kWordWrap:
      // The word lies in the record, so other fields of the same character read it too, but only
      // this field is marked for a new layout.
      if (record) record->wordWrap = uint32_t(value->toInteger());
      Touch(kWordWrapChanged | kLayoutNeeded);
      return 1;
    case kScroll:
      SetScroll(holder, value->toInteger());
      return 0;
    case kText:
      WriteText(holder, TextOf(value));
      return 1;
    case kVariable: {
      const QelStringC variable = TextOf(value);
      if (variable == m_variable) return 1;
      m_variable = variable;
      // The field takes the new variable's value, or creates the variable from the record's
      // initial text if it is undefined. With an empty name SetText does nothing, so the present
      // text stays.
      SetText(holder);
      Touch(kTextWritten);
      return 1;
    }
    case kHeight:
    case kWidth: {
      const float v = value->toFloat();
      // A negative size is ignored but still counts as handled.
      if (v < 0) return 1;
      if (entry->number == kWidth) {
        // The left edge stays where it is and the right one moves: with left at 10, a width of 50
        // puts right at 60.
        m_rect.right = m_rect.left + v;
        Touch(kWidthChanged | kLayoutNeeded);
      } else {
        m_rect.bottom = m_rect.top + v;
        Touch(kHeightChanged | kLayoutNeeded);
      }
      return 1;
    }
    default:
      return 0;  // length, maxscroll, textHeight, textWidth, mouseWheelEnabled
  }
}

// --- the MovieClip methods of text fields

VyxValue* VyxCreateTextField(VyxCIH* self, int argc) {
  VyxDisplayList* list = self->getDisplayList();
  const VyxCharacter* own = self->getCharacter();
  // Exactly six arguments are needed: name, depth, x, y, width and height. The script gets null
  // whether or not a field is made.
  if (argc != 6 || !list || !own) return nullptr;
  const QelStringC name = TextOf(Argument(0, argc));
  // Script depths are moved up by a fixed base before the display list sees them.
  const int depth = Argument(1, argc)->toInteger() + VyxCIH::kScriptDepthBase;
  const float x = Argument(2, argc)->toFloat();
  const float y = Argument(3, argc)->toFloat();
  const float width = Argument(4, argc)->toFloat();
  const float height = Argument(5, argc)->toFloat();
  VyxEditTextRecord* record = NewOwnedRecord(own, width, height);
  auto* character = reinterpret_cast<VyxCharacter*>(record);
  VyxCIH* made =
      list->placeObject(nullptr, depth, character, name.c_str(), self, true, -1, nullptr, nullptr, nullptr, 0);
  VyxCharacterTextInst* text = VyxTextFieldOf(made);
  // If the placed object is not a text field over this very record, no field has taken ownership,
  // so the record is freed here.
  if (!text || text->getCharacter() != character) {
    FreeOwnedRecord(record);
    return nullptr;
  }
  // From here on the field owns the record, and its destructor frees it.
  text->TakeOwnedCharacter(width, height);
  made->setProceduralProperty(kVyxPropX, x, false);
  made->setProceduralProperty(kVyxPropY, y, false);
  return nullptr;
}

VyxValue* VyxSetTextFormat(VyxCIH* self, int argc) {
  VyxCharacterTextInst* text = VyxTextFieldOf(self);
  VyxValue* argument = Argument(0, argc);
  // One to three arguments are accepted, but only the first is read, and it must be the
  // TextFormat. The type check comes before the cast below.
  if (!text || argc < 1 || argc >= 4 || argument->isUndefined() || argument->getVtblIndex() != kVyxTypeTextFormat) {
    return nullptr;
  }
  const TextFormat& given = static_cast<VyxTextFormat*>(argument)->m_format;
  if (!text->m_format) {
    text->m_format = copyTextFormatObj(given);
  } else {
    TextFormat& format = *text->m_format;
    // Taken before the copy, which may overwrite the flags that have to be added back.
    const uint32_t formerFlags = format.flags;
    format.copyTextFormatObj(given);
    // Style switches are only ever added.
    format.flags |= formerFlags;
  }
  if (!given.font.IsEmpty()) text->m_format->font = given.font;
  // A size of -1 means the format leaves the size alone. Any other size below 1 is raised to 1, so
  // 0 becomes 1 while 12.5 stays as it is.
  if (given.size != -1.0f) {
    text->m_size = VyxFloatToInt32(given.size) < 1 ? 1.0f : given.size;
    text->Touch(VyxCharacterTextInst::kSizeFromFormat | VyxCharacterTextInst::kLayoutNeeded);
  }
  if (given.align != TextFormat::kAlignUnset) {
    text->m_align = given.align;
    text->Touch(VyxCharacterTextInst::kAlignFromFormat | VyxCharacterTextInst::kLayoutNeeded);
  }
  // No layout is requested for a colour. It stays in m_format, where FillRequest finds it ahead of
  // m_textColor.
  if (given.color != -1) text->m_textFlags |= VyxCharacterTextInst::kTextColorChanged;
  return nullptr;
}

namespace {

VyxValue* TextFormatOf(VyxCIH* self) {
  VyxCharacterTextInst* text = VyxTextFieldOf(self);
  if (!text) return nullptr;
  // Asking for the format gives the field an empty one if it has none, so the copy below has a
  // source.
  if (!text->m_format) text->m_format = new TextFormat();
  auto* made = new VyxTextFormat();
  TextFormat& format = made->m_format;
  // The script gets a separate object; its changes reach the field only through VyxSetTextFormat.
  format = *text->m_format;
  if (format.color == -1) format.color = int32_t(text->m_textColor);
  const char* font = text->FontName();
  format.font = QelStringC(font);
  // Align and size are taken from the field, where VyxSetTextFormat and the record put the values
  // in force.
  format.align = text->m_align;
  format.size = text->m_size;
  return made;
}

}  // namespace

// Up to two arguments are allowed but not used: the answer describes the whole field and not a
// range of it.
VyxValue* VyxGetTextFormat(VyxCIH* self, int argc) { return argc > 2 ? nullptr : TextFormatOf(self); }

VyxValue* VyxGetNewTextFormat(VyxCIH* self, int argc) { return argc > 0 ? nullptr : TextFormatOf(self); }

void VyxLayoutBeforePosition(VyxCIH* holder) {
  VyxCharacterTextInst* text = VyxTextFieldOf(holder);
  // Nothing to do unless a layout is pending. Right and centre are the modes in which
  // ensureStringAllocated moves the holder, so running it now settles x before a caller works with
  // the position.
  if (!text || (text->m_textFlags & VyxCharacterTextInst::kLayoutNeeded) == 0) return;
  if (text->m_autoSize == VyxCharacterTextInst::kAutoRight || text->m_autoSize == VyxCharacterTextInst::kAutoCenter) {
    text->ensureStringAllocated(holder);
  }
}
