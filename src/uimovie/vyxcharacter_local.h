#pragma once
// Character records of a movie image and where the load-time passes touch them. Every kind
// begins with its kind word (1-10) and its owner word, which a resolved image points at entry 0
// of its movie's character table (the main movie record; for entry 0, itself). Records are
// image bytes: read through these views and offsets, never copied. Offsets are from a record's
// start; stored words are big-endian.

#include <cstdint>

#include "corelib/memimage.h"
#include "uimovie/vyxtransforms.h"

class VyxRenderingContext;
enum VyxMaskRenderOperation : int;

struct VyxCharacter {
  be<uint32_t> type;
  Ptr32<VyxCharacter> owner;

  // Draws the record without a holder, under `matrix` when given: only shapes draw (slot 32
  // with the mask operation).
  void render(VyxRenderingContext* context, VyxMaskRenderOperation operation, const VyxMatrix* matrix) const;
  // Under `matrix` when given, shapes and static texts widen `rect` by their bounds mapped through
  // the current matrix; other kinds add nothing.
  void _getBoundingRect(VyxRenderingContext* context, VyxRect* rect, const VyxMatrix* matrix) const;
};
static_assert(sizeof(VyxCharacter) == 8);

enum VyxCharacterKind : uint32_t {
  kVyxCharShape = 1,
  kVyxCharEditText = 2,
  kVyxCharFont = 3,
  kVyxCharButton = 4,
  kVyxCharSprite = 5,
  kVyxCharSound = 6,
  kVyxCharBitmap = 7,
  kVyxCharMorph = 8,
  kVyxCharMovie = 9,
  kVyxCharStaticText = 10,
};

// The owner word of every character of an image in its stored form after an unresolve.
inline constexpr uint32_t kVyxOwnerUnresolved = 0x09876543;

// Field offsets of the main movie record (kind 9), the timeline part at 0x08 of it and of a
// sprite, and the per-kind fields that fix-up, linking and unresolve rewrite.
enum : uint32_t {
  kVyxMovieTimeline = 0x08,  // {frame count, frame array, label table}
  kVyxMovieCharacterCount = 0x14,
  kVyxMovieCharacterTable = 0x18,
  kVyxMovieFrameDuration = 0x24,
  kVyxMovieImportCount = 0x28,
  kVyxMovieImports = 0x2c,
  kVyxMovieExportCount = 0x30,
  kVyxMovieExports = 0x34,
  kVyxMovieCounter = 0x38,
  kVyxMovieRecordSize = 0x3c,

  kVyxTimelineSize = 12,
  kVyxFrameSize = 8,    // {item count, item array}
  kVyxImportSize = 16,  // {name, symbol, character id, file reference}
  kVyxExportSize = 8,   // {name, character id}

  kVyxShapeHandle = 0x18,
  kVyxEditTextInitial = 0x34,
  kVyxEditTextVariable = 0x38,
  kVyxFontData = 0x08,
  kVyxFontGlyphCount = 0x0c,
  kVyxFontGlyphs = 0x10,
  kVyxButtonData0 = 0x24,
  kVyxButtonData1 = 0x28,
  kVyxButtonRecordCount = 0x2c,
  kVyxButtonRecords = 0x30,
  kVyxButtonActionCount = 0x34,
  kVyxButtonActions = 0x38,
  kVyxButtonSounds = 0x3c,
  kVyxButtonRecordSize = 68,  // character id at +4
  kVyxButtonActionSize = 8,   // {condition flags, action stream}
  kVyxButtonSoundCount = 4,   // character ids
  kVyxSoundHandle = 0x08,
  kVyxBitmapHandle = 0x08,
  kVyxMorphStart = 0x08,
  kVyxMorphEnd = 0x0c,
  kVyxStaticTextRecordCount = 0x30,
  kVyxStaticTextRecords = 0x34,
  kVyxStaticTextRecordSize = 56,  // an offset at 0x34
};

// Frame item kinds (the type word that begins an item) and their sizes.
enum VyxControlKind : uint32_t {
  kVyxControlActions = 1,     // {stream}
  kVyxControlLabel = 2,       // {label text}
  kVyxControlPlace = 3,       // a place-object record
  kVyxControlRemove = 4,      // {depth}
  kVyxControlBackground = 5,  // {colour}
  kVyxControlStartSound = 6,  // {character id}
  kVyxControlInitAction = 8,  // {character id, stream}
};

// The place-object record that follows its item's type word.
enum : uint32_t {
  kVyxPlaceName = 0x30,
  kVyxPlaceClipActions = 0x38,
  kVyxPlaceRecordSize = 0x3c,
  kVyxClipActionSize = 12,  // {event flags, key code, stream}
};

// Record views of the fields that drawing, measuring and placing read. A view is reached only
// through VyxRecordAt, which checks it lies inside the resolved image that holds it.
struct VyxImageRect {
  be<float> left, top, right, bottom;
  VyxRect get() const { return {left, top, right, bottom}; }
};
struct VyxImageMatrix {
  be<float> a, b, c, d, tx, ty;
  VyxMatrix get() const { return {a, b, c, d, tx, ty}; }
};
struct VyxImageCXForm {
  be<float> multiply[4];
  be<float> add[4];
  VyxCXForm get() const {
    return {{multiply[0], multiply[1], multiply[2], multiply[3]}, {add[0], add[1], add[2], add[3]}};
  }
};

struct VyxShapeRecord {
  VyxCharacter head;
  VyxImageRect bounds;
  Ptr32<void> renderingUnit;  // slot 28's handle
};
static_assert(sizeof(VyxShapeRecord) == kVyxShapeHandle + 4);

// Shapes, edit texts and static texts keep their bounds at 0x08.
struct VyxBoundedRecord {
  VyxCharacter head;
  VyxImageRect bounds;
};

struct VyxFontRecord {
  VyxCharacter head;
  Ptr32<const char> data;  // the font's name
  be<uint32_t> glyphCount;
  Ptr32<Ptr32<VyxCharacter>> glyphs;  // the glyph shapes, linked
};
static_assert(sizeof(VyxFontRecord) == kVyxFontGlyphs + 4);

struct VyxButtonRecord {
  be<uint32_t> states;  // 1 up, 2 over, 4 down, 8 hit test
  Ptr32<VyxCharacter> character;
  be<uint32_t> word;
  VyxImageMatrix matrix;
  VyxImageCXForm cxform;
};
static_assert(sizeof(VyxButtonRecord) == kVyxButtonRecordSize);

// A button's action record: the condition bits (a key-press code in bits 9-15) and its stream.
struct VyxButtonAction {
  be<uint32_t> condition;
  Ptr32<const unsigned char> stream;
};
static_assert(sizeof(VyxButtonAction) == kVyxButtonActionSize);

struct VyxButtonCharacter {
  VyxCharacter head;
  unsigned char fields[kVyxButtonRecordCount - 8];
  be<uint32_t> recordCount;
  Ptr32<VyxButtonRecord> records;
  be<uint32_t> actionCount;
  Ptr32<VyxButtonAction> actions;
  Ptr32<Ptr32<VyxCharacter>> sounds;  // four sound characters (null for none), or none at all
};
static_assert(sizeof(VyxButtonCharacter) == kVyxButtonSounds + 4);

struct VyxSoundRecord {
  VyxCharacter head;
  Ptr32<void> handle;  // slot 21's handle
};
static_assert(sizeof(VyxSoundRecord) == kVyxSoundHandle + 4);

// An edit-text record. The multiline and word-wrap words count as set when their low 24 bits
// are; scripts may rewrite both (every field of the character sees it).
struct VyxEditTextRecord {
  VyxCharacter head;
  VyxImageRect bounds;
  be<int32_t> fontIndex;
  be<int32_t> align;
  be<uint32_t> color;
  be<float> size;
  be<uint32_t> multiline;
  be<uint32_t> wordWrap;
  be<uint32_t> reserved;
  Ptr32<const char> initialText;
  Ptr32<const char> variable;
};
static_assert(sizeof(VyxEditTextRecord) == kVyxEditTextVariable + 4);

struct VyxMorphRecord {
  VyxCharacter head;
  Ptr32<VyxCharacter> start;
  Ptr32<VyxCharacter> end;
};
static_assert(sizeof(VyxMorphRecord) == kVyxMorphEnd + 4);

struct VyxGlyphEntry {
  be<int16_t> index;
  be<int16_t> advance;
};
struct VyxTextRecord {
  be<int32_t> font;  // an index into the owner movie's character table
  VyxImageCXForm cxform;
  be<float> x, y, height;
  be<int32_t> glyphCount;
  Ptr32<VyxGlyphEntry> glyphs;
};
static_assert(sizeof(VyxTextRecord) == kVyxStaticTextRecordSize);

struct VyxStaticTextRecord {
  VyxCharacter head;
  VyxImageRect bounds;
  VyxImageMatrix matrix;
  be<uint32_t> recordCount;
  Ptr32<VyxTextRecord> records;
};
static_assert(sizeof(VyxStaticTextRecord) == kVyxStaticTextRecords + 4);

// The timeline part of a sprite or of the main movie record (at 0x08).
struct VyxTimelineRecord {
  VyxCharacter head;
  be<uint32_t> frameCount;
  Ptr32<void> frames;
  Ptr32<void> labels;
};

struct VyxExportRecord {
  Ptr32<const char> name;
  be<int32_t> id;
};
static_assert(sizeof(VyxExportRecord) == kVyxExportSize);

struct VyxMainRecord {
  VyxCharacter head;
  unsigned char timeline[kVyxTimelineSize];
  be<uint32_t> characterCount;
  Ptr32<Ptr32<VyxCharacter>> characters;
  unsigned char fields[kVyxMovieExportCount - kVyxMovieCharacterTable - 4];
  be<uint32_t> exportCount;
  Ptr32<VyxExportRecord> exports;
};
static_assert(sizeof(VyxMainRecord) == kVyxMovieExports + 4);

// A placement's clip-action set: {record count, records {event flags, key code, stream}}.
struct VyxEventActionSet {
  be<uint32_t> count;
  Ptr32<const unsigned char> records;
};
struct VyxClipActionRecord {
  be<uint32_t> events;
  be<uint32_t> keyCode;
  Ptr32<const unsigned char> stream;
};
static_assert(sizeof(VyxClipActionRecord) == kVyxClipActionSize);

// A place-object frame item: its type word, then the place record.
enum VyxPlaceFlags : uint32_t {
  kVyxPlaceFlagMove = 0x01,
  kVyxPlaceFlagCharacter = 0x02,
  kVyxPlaceFlagMatrix = 0x04,
  kVyxPlaceFlagCXForm = 0x08,
  kVyxPlaceFlagRatio = 0x10,
  kVyxPlaceFlagName = 0x20,
  kVyxPlaceFlagClipDepth = 0x40,
  kVyxPlaceFlagClipActions = 0x80,
};
struct VyxPlaceItem {
  be<uint32_t> type;
  be<uint32_t> flags;
  be<int32_t> depth;
  be<int32_t> character;
  VyxImageMatrix matrix;
  uint8_t cxform[8];  // compact: each byte / 255
  be<float> ratio;
  Ptr32<const char> name;
  be<int32_t> clipDepth;
  Ptr32<const void> clipActions;
};
static_assert(sizeof(VyxPlaceItem) == 4 + kVyxPlaceRecordSize);
// A remove-object frame item.
struct VyxRemoveItem {
  be<uint32_t> type;
  be<int32_t> depth;
};

// A compact colour transform (eight bytes, each / 255) in full.
VyxCXForm VyxExpandCXForm(const uint8_t* compact);

// `count` records of T at `address` when they lie inside one resolved movie image the loader
// holds; null otherwise (also for a null address).
const void* VyxRecordsAt(const void* address, size_t size, size_t count);
template <class T>
const T* VyxRecordAt(const void* address, size_t count = 1) {
  static_assert(alignof(T) == 1, "record views use be/Ptr32 fields");
  return static_cast<const T*>(VyxRecordsAt(address, sizeof(T), count));
}
// The view of `character` as kind `kind`, or null when it is of another kind or outside.
template <class T>
const T* VyxCharacterAs(const VyxCharacter* character, uint32_t kind) {
  const T* view = VyxRecordAt<T>(character);
  return view && view->head.type == kind ? view : nullptr;
}
// The records of the clip-action set at `set` and their number; null when there is none.
const VyxClipActionRecord* VyxClipActions(const void* set, uint32_t* count);
// The frame count of a sprite or movie character; 0 for any other.
uint32_t VyxFrameCount(const VyxCharacter* character);
// Entry `index` of the character table of the movie that owns `character`; null when there is
// no such entry.
const VyxCharacter* VyxOwnerCharacter(const VyxCharacter* character, int32_t index);
