#pragma once
// Dynamic text fields (edit-text characters): the field's text, usually bound to a script
// variable, its colours, rectangle and scroll state, the layout that the game does for it
// through slots 18 to 20, and the text-field members and format methods that scripts use.
//
// The field keeps change bits (textFlags) of everything that changed since its last layout; a
// change that matters for the picture clears the layout-valid bit, so the next draw or metrics
// read lays it out again and hands the game those bits.

#include <cstdint>

#include "uimovie/qelstring.h"
#include "uimovie/vyxcharacterinst.h"

class VyxCIH;
class VyxValue;
struct TextFormat;
struct VyxEditTextRecord;

// The text-layout request handed to slot 18 (a host record, never stored). "in" fields are set
// by the runtime; the rectangle, maxscroll and the text metrics are read back after the call.
struct VyxAllocateStringParameters {
  const char* font;  // the format's font, else the font character's name; null for none
  float left, top, right, bottom;
  int32_t align;
  int32_t autoSize;
  int32_t maxscroll;  // out
  int32_t extra;      // out, unused
  int32_t multiline;
  int32_t wordWrap;
  uint32_t color;
  uint32_t backgroundColor;
  uint32_t borderColor;
  int32_t background;  // 1 when shown
  int32_t border;      // 1 when shown
  float textWidth;     // out
  float textHeight;    // out
  float size;
  int32_t scroll;
  int32_t unused;
  const char* text;
  uint32_t flags;  // the field's change bits
  void* previous;  // the former string object, already given back
  uint32_t styleFlags;
  int32_t optional[3];  // indent, left and right margins; -1 each without a format
};

// The runtime's mouse-wheel default for new fields (off once the runtime is initialised).
extern int bDefaultMouseWheel;

class VyxCharacterTextInst final : public VyxCharacterInst {
 public:
  enum TextFlags : uint32_t {
    kLayoutValid = 0x1,
    kTextFromVariable = 0x2,
    kLayoutNeeded = 0x4,
    kAutoSizeOn = 0x8,
    kAutoSizeChanged = 0x10,
    kBackgroundChanged = 0x20,
    kBackgroundColorChanged = 0x40,
    kBorderChanged = 0x80,
    kBorderColorChanged = 0x100,
    kTextChanged = 0x200,
    kTextColorChanged = 0x400,
    kWordWrapChanged = 0x1000,
    kHeightChanged = 0x2000,
    kWidthChanged = 0x4000,
    kSizeFromFormat = 0x10000,
    kAlignFromFormat = 0x20000,
    kInitialFlags = kTextFromVariable | kLayoutNeeded,
  };
  enum TextOptions : uint32_t {
    kMouseWheel = 1u << 28,
    kBackgroundShown = 1u << 29,
    kBorderShown = 1u << 30,
    kOwnsCharacter = 1u << 31,
  };
  enum AutoSize : int32_t { kAutoLeft = 0, kAutoRight = 1, kAutoCenter = 2, kAutoNone = 3 };
  static constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
  static constexpr uint32_t kOpaqueBlack = 0xFF000000;

  // The field as its character describes it: rectangle, font, alignment, colour, size, its
  // initial text and the bound variable's name.
  explicit VyxCharacterTextInst(VyxCharacter* character);
  // Gives the string object back, frees the format and, for a field made by a script, its
  // character record and texts.
  ~VyxCharacterTextInst() override;

  // Binds the field to its variable: a '$' name shows itself; else the variable (created with
  // the character's initial text when undefined) is read in the nearest clip at or above
  // `holder`.
  void SetText(VyxCIH* holder);
  // Takes the variable's current text; a change clears the layout.
  void UpdateText(VyxCIH* holder);
  // The layout through slots 18 and 19, unless the layout is valid; auto-sized fields move.
  void ensureStringAllocated(VyxCIH* holder);

  // The record behind the field's character, writable (scripts change its multiline and
  // word-wrap words); null when the character is none.
  VyxEditTextRecord* Record() const;
  // The game's string object, or null (none, or the empty text).
  void* DrawableString() const;
  // The character's initial text; empty when it has none.
  QelStringC InitialText() const;
  // The name of the font character `fontIndex` names, or null.
  const char* FontName() const;
  // The value of a text member (null: not a text member) and its write (0: not handled).
  VyxValue* MemberLookup(VyxCIH* holder, const QelStringC* name);
  int MemberSet(VyxCIH* holder, const QelStringC* name, VyxValue* value);
  // Marks changes: adds `flags` and clears the layout-valid bit.
  void Touch(uint32_t flags) { m_textFlags = (m_textFlags | flags) & ~uint32_t(kLayoutValid); }
  // A field made by createTextField: its own record with texts, the creation state.
  void TakeOwnedCharacter(float width, float height);

  QelStringC m_text;
  QelStringC m_variable;
  void* m_stringHandle = nullptr;
  uint32_t m_textColor = 0;
  int32_t m_maxscroll = 1;
  int32_t m_scroll = 1;
  uint32_t m_backgroundColor = kOpaqueWhite;
  uint32_t m_borderColor = kOpaqueBlack;
  int32_t m_autoSize = kAutoNone;
  int32_t m_align = 0;
  float m_textWidth = 0;
  float m_textHeight = 0;
  VyxRect m_rect{};
  float m_size = 0;
  int32_t m_fontIndex = -1;
  TextFormat* m_format = nullptr;
  uint32_t m_textFlags = kInitialFlags;
  uint32_t m_textOptions = 0;

 private:
  void ReleaseString();
  void FillRequest(VyxAllocateStringParameters& request) const;
  void SetAutoSize(const QelStringC& word);
  void SetScroll(VyxCIH* holder, int32_t value);
  void WriteText(VyxCIH* holder, const QelStringC& text);
};

// The text field of `holder` when it is a defined text holder with its instance; else null.
VyxCharacterTextInst* VyxTextFieldOf(VyxCIH* holder);
// The MovieClip methods of text fields, on the arguments of the running call.
VyxValue* VyxCreateTextField(VyxCIH* self, int argc);
VyxValue* VyxSetTextFormat(VyxCIH* self, int argc);
VyxValue* VyxGetTextFormat(VyxCIH* self, int argc);
VyxValue* VyxGetNewTextFormat(VyxCIH* self, int argc);
// Reading _x of an auto-sized field: the pending layout may move it first.
void VyxLayoutBeforePosition(VyxCIH* holder);
