// Bitmap fonts: font files ("FNTG") used in place, their glyph look-up, kerning, pen movement and
// measuring for 8- and 16-bit strings, and the installable font driver that draws the glyphs.
//
// A font is the file itself. It must lie in writable memory below 4 GiB (arena memory or the
// program's static data), 32-byte aligned where its image's pixels are read by the texture
// hardware, and stay there from FONT_create to FONT_destroy: the driver keeps its run-time state
// in the file's own header. Font files are disc data: FONT_create checks every count and offset
// against the file's size before anything reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"
#include "gfxlib/shape.h"

// The header of a font file. Big-endian except the total size; offsets are from the file start.
// The fields from offset 32 on are run-time state the font functions and the driver keep here.
struct FONT {
  char magic[4];  // "FNTG"
  le<uint32_t> size;
  be<uint16_t> reserved8;
  be<uint16_t> count;  // character entries
  be<uint32_t> flags;
  be<uint16_t> reserved16;
  uint8_t lineSpacing[2];  // a new line moves down by their sum
  be<uint32_t> charTableOffset;
  be<uint32_t> kernTableOffset;
  be<uint32_t> imageOffset;  // a SHAPE
  be<uint32_t> colour;       // RGBA8, given to every glyph vertex
  be<float> charHeight;      // kept for the font's users; the font functions do not read it
  be<float> depth;           // of the glyph quads
  be<uint32_t> reserved44;
  be<float> vOffset;  // texels added to the glyph v coordinate
  be<float> uOffset;  // and to u
  be<float> hScale;
  be<float> vScale;
  be<float> invHeight;     // 1 / image height
  be<float> invWidth;      // 1 / image width
  be<uint32_t> filter;     // 0 nearest texel, else bilinear
  be<uint32_t> depthTest;  // 0: glyphs ignore the depth buffer and do not write it
  uint8_t reserved80[44];
  Ptr32<void> hardwareState;  // the driver's per-font state; null until it creates one
};
static_assert(sizeof(FONT) == 128 && alignof(FONT) == 1);

inline constexpr uint32_t FONT_MAGIC_SIZE = 4;
// Set: 16-byte character entries with per-character kerning runs; clear: 12-byte entries and one
// shared kerning list.
inline constexpr uint32_t FONT_FLAG_WIDEENTRIES = 0x40000;
inline constexpr int FONT_ENTRYSIZE_NARROW = 12;
inline constexpr int FONT_ENTRYSIZE_WIDE = 16;
inline constexpr int FONT_KERNENTRYSIZE = 4;
// Glyphs a string hands the driver's draw-array function at once.
inline constexpr int FONT_BATCH = 128;
// The largest formatted text of FONT_drawtextfa, terminator included.
inline constexpr int FONT_FORMATBUFFER = 8192;

// A character entry. The 12-byte form ends at `kernCount`; only the 16-byte form has the last two
// fields, so they are read only through the accessors below, which look at the font's flags.
struct FONTCHAR {
  be<uint16_t> code;
  uint8_t width;   // drawn quads cover width + 1 texels, measuring uses width
  uint8_t height;  // likewise
  be<uint16_t> u;  // the glyph's left edge in the image
  be<uint16_t> v;  // its top edge
  int8_t advance;  // 12-byte form
  int8_t xOffset;  // of the glyph from the pen
  int8_t yOffset;
  uint8_t kernCount;        // this character's kerning entries; 0 = none
  be<uint16_t> kernFirst;   // 16-byte form: its first kerning entry
  be<int16_t> advanceWide;  // 16-byte form: the advance, in place of the byte at 8
};
static_assert(sizeof(FONTCHAR) == 16 && alignof(FONTCHAR) == 1);

// A kerning entry; the table is a big-endian 32-bit count, then the entries.
struct FONTKERN {
  be<uint16_t> previous;  // code of the character before
  int8_t amount;
  uint8_t current;  // code of this character; read by the shared list only
};
static_assert(sizeof(FONTKERN) == 4);

// One glyph of a batch: its entry and the pen where it goes.
struct FONTCHARBUF {
  const FONTCHAR* entry;
  float x;
  float y;
};

// A font driver: five functions, any of which may be null (skipped).
struct FONTDRIVER {
  void (*draw)(FONT* font, const FONTCHAR* entry, float x, float y);
  void (*startdraw)(FONT* font);
  void (*enddraw)(FONT* font);
  void (*createfont)(FONT* font);
  void (*destroyfont)(FONT* font);
};

// Driver extensions. `size` is the table's size as the console lays it out: a 4-byte word, then
// 4 bytes for each entry. This system fills only the draw-array entry.
struct FONTDRIVEREXT {
  uint32_t size;
  void (*drawarray)(FONT* font, FONTCHARBUF* glyphs, int count);
  void* reserved[5];
};
// The console size of a whole extension table: the size word and six entries.
inline constexpr uint32_t FONT_DRIVEREXT_SIZE = 28;

extern const FONTDRIVER FONTnulldriver;
// The installed driver; FONTnulldriver until another one is installed.
extern const FONTDRIVER* FONTcurrentdriver;
// A copy of the installed extension table (all null until one is installed).
extern FONTDRIVEREXT FONTcurrentdriverext;
// The standard font: null until FONT_init.
extern FONT* FONTstand;
// The built-in font file, made by the font writer when the program is built.
alignas(32) extern unsigned char FONTstandfile[7408];

// A null table installs the null driver.
void FONT_installdriver(const FONTDRIVER* driver);
// Copies the entries that the table's size word covers, at most a whole table's; null clears.
void FONT_installdriverextensions(const FONTDRIVEREXT* extensions);

// Checks the file against its own size and hands it to the driver's create function. The font
// is the file; null (with a debug print) for a file that is not a sound font.
FONT* FONT_create(void* fontFile);
// Null is ignored.
void FONT_destroy(FONT* font);
// Creates the standard font once and registers FONT_restore as an exit function.
void FONT_init();
void FONT_restore();

// Draw a NUL-terminated string of 8- or 16-bit characters with the pen starting at (x, y). A
// null font or string draws nothing.
void FONT_drawtexta(FONT* font, float x, float y, const char* text);
void FONT_drawtextw(FONT* font, float x, float y, const unsigned short* text);
// Formats into 8,192 bytes; a longer result is drawn cut to what fits.
void FONT_drawtextfa(FONT* font, float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
// The bounding box of the string drawn at (0, 0); any output may be null. An empty string (or
// one without glyphs) gives four zeros.
void FONT_getrecta(FONT* font, const char* text, float* left, float* top, float* width, float* height);
void FONT_getrectw(FONT* font, const unsigned short* text, float* left, float* top, float* width, float* height);

// The entry of `code` (direct index from 32, then a binary search); null when absent.
const FONTCHAR* FONT_findchar(const FONT* font, int code);
const FONTCHAR* FONT_bsearch(const FONT* font, int code);
// The other case of a letter of the 8-bit Latin range; 0 for anything else.
int FONT_switchcase(int code);
// The kerning of `entry` after the character `previous`; 0 when there is none.
int FONT_getkern(const FONT* font, const FONTCHAR* entry, int previous);
int FONT_findkern12(const FONT* font, const FONTCHAR* entry, int previous);
int FONT_findkern16(const FONT* font, const FONTCHAR* entry, int previous);

// Entry fields that differ between the two forms.
int FONT_advance(const FONT* font, const FONTCHAR* entry);
// The font's image; its whole chain lies inside a checked file.
SHAPE* FONT_image(FONT* font);
