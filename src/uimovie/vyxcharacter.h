#pragma once
// Character records of a movie image and where the load-time passes touch them. Every kind
// begins with its kind word (1-10) and its owner word, which a resolved image points at entry 0
// of its movie's character table (the main movie record; for entry 0, itself). Records are
// image bytes: read through these views and offsets, never copied. Offsets are from a record's
// start; stored words are big-endian.

#include <cstdint>

#include "corelib/memimage.h"

struct VyxCharacter {
  be<uint32_t> type;
  Ptr32<VyxCharacter> owner;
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
