#pragma once
// Builds a UI movie: the position-independent image (".vyx") and its constant table (".const"),
// in the canonical stored form, so that resolving and then unresolving the movie gives back the
// same bytes: owner words 0x09876543, shape, sound and bitmap handle words holding their
// character id, resolution counter 0, the define-function pool marks, and item words numbered in
// the order in which the movie's fix-up walks its action streams (characters by id from 0, a
// timeline frame by frame and item by item, clip actions in record order, a button's actions in
// order, function bodies inline), one constant-table entry per item in that order.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tools {

using VyxMatrixDef = std::array<float, 6>;           // a, b, c, d, tx, ty
using VyxCXFormDef = std::array<float, 8>;           // multipliers alpha, red, green, blue; then the additions
using VyxCompactCXFormDef = std::array<uint8_t, 8>;  // the same order, each byte / 255
inline constexpr VyxMatrixDef kVyxIdentityMatrix{1, 0, 0, 1, 0, 0};
inline constexpr VyxCXFormDef kVyxIdentityCXForm{1, 1, 1, 1, 0, 0, 0, 0};
inline constexpr VyxCompactCXFormDef kVyxIdentityCompactCXForm{255, 255, 255, 255, 0, 0, 0, 0};

struct VyxRectDef {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const VyxRectDef&) const = default;
};

// An action stream in assembler text (vyxactions.h); firstLine numbers its lines in errors.
struct VyxActionsDef {
  std::string source;
  int firstLine = 1;
};

struct VyxClipActionDef {
  uint32_t events = 0;
  uint32_t keyCode = 0;
  VyxActionsDef actions;
};

inline constexpr uint32_t kVyxOwnerMark = 0x09876543;

// Place-object flags, set for each field given unless `flags` overrides them.
inline constexpr uint32_t kVyxPlaceMove = 0x01;
inline constexpr uint32_t kVyxPlaceCharacter = 0x02;
inline constexpr uint32_t kVyxPlaceMatrix = 0x04;
inline constexpr uint32_t kVyxPlaceCXForm = 0x08;
inline constexpr uint32_t kVyxPlaceRatio = 0x10;
inline constexpr uint32_t kVyxPlaceName = 0x20;
inline constexpr uint32_t kVyxPlaceClipDepth = 0x40;
inline constexpr uint32_t kVyxPlaceClipActions = 0x80;

// Fields left out are written as identity matrix and colour transform, character -1, ratio 0,
// no name, clip depth -1 and no clip actions.
struct VyxPlaceDef {
  bool move = false;
  int32_t depth = 0;
  std::optional<int32_t> character;
  std::optional<VyxMatrixDef> matrix;
  std::optional<VyxCompactCXFormDef> cxform;
  std::optional<float> ratio;
  std::optional<std::string> name;
  std::optional<int32_t> clipDepth;
  std::optional<std::vector<VyxClipActionDef>> clipActions;
  std::optional<uint32_t> flags;
};

enum VyxItemType : uint32_t {
  kVyxItemActions = 1,
  kVyxItemLabel = 2,
  kVyxItemPlace = 3,
  kVyxItemRemove = 4,
  kVyxItemBackground = 5,
  kVyxItemStartSound = 6,
  kVyxItemInitAction = 8,
};

struct VyxFrameItemDef {
  uint32_t type = kVyxItemActions;  // any other type is written as its type word alone
  VyxActionsDef actions;            // actions, init action
  std::string label;                // label
  VyxPlaceDef place;                // place object
  int32_t value = 0;                // remove: depth; background: colour; start sound, init action: character id
};

struct VyxFrameDef {
  std::vector<VyxFrameItemDef> items;
};
using VyxTimelineDef = std::vector<VyxFrameDef>;

struct VyxShapeDef {
  VyxRectDef bounds;
};
struct VyxEditTextDef {
  VyxRectDef bounds;
  int32_t fontIndex = -1;
  uint32_t align = 0;   // the word at 0x1c
  uint32_t colour = 0;  // 0x20
  float size = 12;
  std::array<uint32_t, 3> words{};  // 0x28-0x30, where the multiline and word-wrap words live
  std::optional<std::string> text, variable;
};
struct VyxFontDef {
  std::optional<std::string> name;  // the text the word at 0x08 points at
  std::vector<int32_t> glyphs;      // character ids of the glyph shapes
};
struct VyxButtonRecordDef {
  uint32_t states = 1;  // 1 up, 2 over, 4 down, 8 hit test
  int32_t character = 0;
  uint32_t word = 0;  // the word at +8
  VyxMatrixDef matrix = kVyxIdentityMatrix;
  VyxCXFormDef cxform = kVyxIdentityCXForm;
};
struct VyxButtonActionDef {
  uint32_t conditions = 0;  // condition bits outside 9-15
  uint32_t keyCode = 0;     // stored in bits 9-15
  VyxActionsDef actions;
};
struct VyxButtonDef {
  std::vector<VyxButtonRecordDef> records;
  std::vector<VyxButtonActionDef> actions;
  std::optional<std::array<int32_t, 4>> sounds;  // sound character ids, 0 for none
};
struct VyxSpriteDef {
  VyxTimelineDef frames;
};
struct VyxSoundDef {};
struct VyxBitmapDef {};
struct VyxMorphDef {
  int32_t start = 0, end = 0;
};
struct VyxGlyphDef {
  int16_t index = 0, advance = 0;
};
struct VyxTextRecordDef {
  int32_t font = 0;
  VyxCXFormDef cxform = kVyxIdentityCXForm;
  float x = 0, y = 0, height = 0;
  std::vector<VyxGlyphDef> glyphs;
};
struct VyxStaticTextDef {
  VyxRectDef bounds;
  VyxMatrixDef matrix = kVyxIdentityMatrix;
  std::vector<VyxTextRecordDef> records;
};

// Character kinds 1-8 and 10 (kind 9 is the movie itself, character 0).
using VyxCharacterDef = std::variant<VyxShapeDef, VyxEditTextDef, VyxFontDef, VyxButtonDef, VyxSpriteDef, VyxSoundDef,
                                     VyxBitmapDef, VyxMorphDef, VyxStaticTextDef>;
uint32_t VyxCharacterType(const VyxCharacterDef& character);

struct VyxImportDef {
  std::string movie, symbol;
  int32_t id = 0;
};
struct VyxExportDef {
  std::string name;  // a class definition when it contains "__Packages."
  int32_t id = 0;
};

struct VyxMovieDef {
  std::optional<int> version;   // 0-9: ':' and the digit at bytes 8-9; none: the default form (version 6)
  uint32_t frameDuration = 33;  // milliseconds
  VyxTimelineDef frames;
  std::map<int32_t, VyxCharacterDef> characters;  // ids from 1
  int32_t characterCount = 0;                     // 0: one past the highest id used by a character or import
  std::vector<VyxImportDef> imports;
  std::vector<VyxExportDef> exports;
};

// Offsets of the main movie record, inside the image.
enum : uint32_t {
  kVyxMainFrameCount = 0x08,
  kVyxMainFrames = 0x0c,
  kVyxMainCharacterCount = 0x14,
  kVyxMainCharacterTable = 0x18,
  kVyxMainFrameDuration = 0x24,
  kVyxMainImportCount = 0x28,
  kVyxMainImports = 0x2c,
  kVyxMainExportCount = 0x30,
  kVyxMainExports = 0x34,
  kVyxMainCounter = 0x38,
  kVyxMainRecordSize = 0x3c,
};

struct VyxMovieImage {
  std::vector<uint8_t> image;
  std::vector<uint8_t> constants;
  // Offsets in the image of what the build placed, by name: "main" (main record), "chartable",
  // "char<id>" (each character record), "imports", "exports", "stream<n>" (action streams in
  // fix-up order); in the constant table: "const.items".
  std::map<std::string, uint32_t> fields;
};

// False with a message (an action-text error names its line) when the movie cannot be written.
bool BuildVyxMovie(const VyxMovieDef& movie, VyxMovieImage& out, std::string* error);

}  // namespace tools
