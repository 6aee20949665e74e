/*
 * Walks a string glyph by glyph over a font file that is used in place, and either hands each
 * placed glyph to the installed driver or widens a bounding box with it. FONT_create is the gate:
 * it checks the tables and the image against the file's size, and look-up, kerning and drawing
 * then index into the file without checking offsets again. Drawing and measuring take the same
 * steps for a character: find its entry, kern it against the glyph before, place it, advance the
 * pen. The driver and its extension table are globals shared by all fonts, so a driver should be
 * in place from FONT_create to FONT_destroy.
 */
#include "gfxlib/fontlib.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "corelib/vant_exit.h"

// Its functions are all null and the callers test for that, so fonts can be created and measured
// before a real driver is installed.
const FONTDRIVER FONTnulldriver = {};
const FONTDRIVER* FONTcurrentdriver = &FONTnulldriver;
FONTDRIVEREXT FONTcurrentdriverext = {};
FONT* FONTstand = nullptr;

namespace {

// Also the lowest offset a table or the image may have, so none of them can overlap the header,
// where the driver keeps its run-time state.
constexpr size_t kHeaderSize = sizeof(FONT);
// The largest side the texture hardware takes.
constexpr int kMaxImageSide = 1024;
// Where the measured box starts before any glyph widens it.
constexpr float kRectStart = 10000000.0f;

const uint8_t* Bytes(const FONT* font) { return reinterpret_cast<const uint8_t*>(font); }

bool IsWide(const FONT* font) { return (uint32_t(font->flags) & FONT_FLAG_WIDEENTRIES) != 0; }
int EntrySize(const FONT* font) { return IsWide(font) ? FONT_ENTRYSIZE_WIDE : FONT_ENTRYSIZE_NARROW; }

// Does no range check: the index must lie in 0 to count - 1. Entry 3 starts 36 bytes into a narrow
// table and 48 into a wide one. In a narrow font the struct's last four bytes already belong to
// the next entry.
const FONTCHAR* Entry(const FONT* font, int index) {
  return reinterpret_cast<const FONTCHAR*>(Bytes(font) + uint32_t(font->charTableOffset) +
                                           size_t(index) * size_t(EntrySize(font)));
}

// The kerning table's entry count, or null when the font has no table.
const uint8_t* KernTable(const FONT* font) {
  const uint32_t offset = font->kernTableOffset;
  return offset ? Bytes(font) + offset : nullptr;
}

// The 4 skips the table's count word: entry 2 starts 4 + 2 * 4 = 12 bytes into the table.
const FONTKERN* KernEntry(const uint8_t* table, uint32_t index) {
  return reinterpret_cast<const FONTKERN*>(table + 4 + size_t(index) * FONT_KERNENTRYSIZE);
}

// Returns false in every case, so a check can print its reason and fail in one statement.
bool Refuse(const FONT* font, const char* what) {
  SysPrintMsg("FONT: %s; font at %p refused\n", what, static_cast<const void*>(font));
  return false;
}

// An offset of a part that lies behind the header and leaves at least `bytes` inside the file.
bool PartFits(uint32_t offset, uint64_t bytes, uint32_t fileSize) {
  // The offset is compared with the size before the subtraction, which would wrap for an offset
  // past the end. At offset 900 of a 1,000-byte file 100 bytes are left: eight narrow entries (96)
  // fit, nine (108) do not.
  return offset >= kHeaderSize && offset <= fileSize && bytes <= uint64_t(fileSize - offset);
}

bool CheckCharacters(const FONT* font, uint32_t fileSize) {
  const uint64_t tableBytes = uint64_t(uint16_t(font->count)) * uint64_t(EntrySize(font));
  if (!PartFits(font->charTableOffset, tableBytes, fileSize)) return Refuse(font, "character table outside the file");
  return true;
}

// Establishes what the kerning searches rely on: the shared list ends inside the file, and each
// wide character's run ends inside the list.
bool CheckKerning(const FONT* font, uint32_t fileSize) {
  const uint32_t offset = font->kernTableOffset;
  bool haveTable = false;
  uint32_t kernings = 0;
  if (offset != 0) {
    if (!PartFits(offset, 4, fileSize)) return Refuse(font, "kerning table outside the file");
    kernings = corelib::LoadBE<uint32_t>(Bytes(font) + offset);
    // PartFits has shown that at least 4 bytes follow the offset, so this subtraction cannot wrap.
    // The product is taken in 64 bits because the count may be any 32-bit number.
    if (uint64_t(kernings) * FONT_KERNENTRYSIZE > uint64_t(fileSize - offset - 4))
      return Refuse(font, "kerning count larger than the file");
    haveTable = true;
  }
  const bool wide = IsWide(font);
  for (int i = 0; i < font->count; ++i) {
    const FONTCHAR* e = Entry(font, i);
    if (e->kernCount == 0) continue;
    if (!haveTable) return Refuse(font, "character with kerning in a font without a kerning table");
    // Only wide entries have a run of their own; a narrow one just says that the shared list is
    // worth searching. A run may end exactly at the table's end.
    if (wide && uint32_t(uint16_t(e->kernFirst)) + e->kernCount > kernings)
      return Refuse(font, "character's kerning run outside the kerning table");
  }
  return true;
}

bool CheckImage(const FONT* font, uint32_t fileSize) {
  const uint32_t offset = font->imageOffset;
  if (!PartFits(offset, sizeof(SHAPE), fileSize)) return Refuse(font, "image outside the file");
  const auto* image = reinterpret_cast<const SHAPE*>(Bytes(font) + offset);
  if (!SHAPE_check(image, fileSize - offset)) return Refuse(font, "image whose blocks leave the file");
  const int width = image->width, height = image->height;
  if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide)
    return Refuse(font, "image size the texture hardware does not take");

  // A palettised image needs two matches, its pixel type and its palette's type, each in its own
  // table; other images are looked up in the direct table.
  if (const SHAPE* clut = SHAPE_clut(image)) {
    using namespace QelGL;
    if (!FindTexConv(ITexConvTable, ITexConvTableSize, image->id) ||
        !FindTexConv(CLUTConvTable, CLUTConvTableSize, clut->id))
      return Refuse(font, "palettised image of a type the texture tables lack");
    if (clut->width < 1) return Refuse(font, "empty palette");
  } else if (!FindTexConv(QelGL::TexConvTable, QelGL::TexConvTableSize, image->id)) {
    return Refuse(font, "image of a type the texture tables lack");
  }

  // The texture hardware reads whole tiles of the first level, whatever layout the block claims.
  const int tiled = SHAPE_size(image->id, width, height, 0, true);
  const uint8_t* data = SHAPE_data(image);
  const uint64_t dataStart = uint64_t(data - Bytes(font));
  if (tiled <= 0 || dataStart + uint64_t(tiled - sizeof(SHAPE)) > fileSize)
    return Refuse(font, "image pixels that do not fill the texture inside the file");
  return true;
}

// Goes from the header outward: magic, size, then the parts measured against that size. The memory
// passed in must really hold as many bytes as the size field says.
bool CheckFont(const FONT* font) {
  if (!font) return false;
  if (std::memcmp(font->magic, "FNTG", FONT_MAGIC_SIZE) != 0) return Refuse(font, "not a font file");
  const uint32_t size = font->size;
  if (size < kHeaderSize) return Refuse(font, "file shorter than its header");
  if (!Ptr32Fits(Bytes(font) + size)) return Refuse(font, "file above 4 GiB");
  return CheckCharacters(font, size) && CheckKerning(font, size) && CheckImage(font, size);
}

// The entry drawn for `code`: its own, that of the other case, or 0x7F's; null when none of
// them is in the font. A newline is not replaced: without its own glyph it breaks the line.
const FONTCHAR* LookUp(const FONT* font, int code) {
  if (const FONTCHAR* e = FONT_findchar(font, code)) return e;
  if (code == '\n') return nullptr;
  // FONT_switchcase gives 0 for a character without another case, which skips the second look-up.
  if (const int other = FONT_switchcase(code)) {
    if (const FONTCHAR* e = FONT_findchar(font, other)) return e;
  }
  return FONT_findchar(font, 0x7F);
}

// Whole units only: the spacing times the scale, truncated toward zero.
float LineStep(const FONT* font) {
  // Spacing bytes 10 and 3 at a scale of 1.5 give 19.5, so a new line moves the pen down by 19.
  const int spacing = int(font->lineSpacing[0]) + int(font->lineSpacing[1]);
  // Truncated toward zero; through trunc, since a scale read from the file may be huge or NaN.
  return std::trunc(float(spacing) * float(font->vScale));
}

// Through unsigned char, so that a byte such as 0xE9 becomes 233 and not a negative code where
// char is signed.
int CodeOf(char c) { return static_cast<unsigned char>(c); }
int CodeOf(unsigned short c) { return c; }

void DrawGlyph(FONT* font, const FONTCHAR* e, float x, float y) {
  if (FONTcurrentdriver->draw) FONTcurrentdriver->draw(font, e, x, y);
}

// Hands over the glyphs collected so far; the batch is empty afterwards.
void Flush(FONT* font, FONTCHARBUF* batch, int& count) {
  if (count > 0 && FONTcurrentdriverext.drawarray) FONTcurrentdriverext.drawarray(font, batch, count);
  count = 0;
}

// Draws the whole string between one startdraw and one enddraw. Glyphs go to the driver in batches
// when it has a draw-array extension, otherwise one by one.
template <class Char>
void FONT_drawtextx(FONT* font, float x, float y, const Char* text) {
  if (!font || !text) return;
  const FONTDRIVER* driver = FONTcurrentdriver;
  if (driver->startdraw) driver->startdraw(font);

  const float hScale = font->hScale;
  float penX = x, penY = y;
  int previous = 0;
  FONTCHARBUF batch[FONT_BATCH];
  int batched = 0;
  const bool batching = FONTcurrentdriverext.drawarray != nullptr;
  for (const Char* p = text; *p; ++p) {
    const int code = CodeOf(*p);
    const FONTCHAR* e = LookUp(font, code);
    if (!e) {
      if (code == '\n') {
        penX = x;
        penY += LineStep(font);
        // The first glyph of a line must not be kerned against the last one of the line above.
        previous = 0;
      }
      // A character with neither an entry nor a replacement takes no room, and the glyph before it
      // stays the kerning partner.
      continue;
    }
    // Kerning moves the pen before the glyph is placed, so it shifts this glyph and all that
    // follow on the line. After an advance of 10, a kerning of -2 at scale 1.5 puts the second
    // glyph at 15 - 3 = 12.
    penX += float(FONT_getkern(font, e, previous)) * hScale;
    if (batching) {
      batch[batched++] = {e, penX, penY};
      // Emptying the batch as soon as it is full keeps the index inside the array: 300 glyphs go
      // out as 128, 128 and 44.
      if (batched == FONT_BATCH) Flush(font, batch, batched);
    } else {
      DrawGlyph(font, e, penX, penY);
    }
    penX += float(FONT_advance(font, e)) * hScale;
    // The code of the glyph drawn, not of the text: where 'A' stands in for a missing 'a', the
    // next glyph kerns against 'A'.
    previous = e->code;
  }
  // The last, partly filled batch has to go out before enddraw.
  Flush(font, batch, batched);
  if (driver->enddraw) driver->enddraw(font);
}

// Repeats the pen movement of FONT_drawtextx without drawing; a change to one walk must be made in
// the other, or boxes no longer match the text.
template <class Char>
void FONT_getrectx(FONT* font, const Char* text, float* left, float* top, float* width, float* height) {
  // The box starts inside out, so the first glyph replaces all four sides, and a box still inside
  // out at the end means there was no glyph.
  float minX = kRectStart, minY = kRectStart, maxX = -kRectStart, maxY = -kRectStart;
  if (font && text) {
    const float hScale = font->hScale, vScale = font->vScale;
    float penX = 0.0f, penY = 0.0f;
    int previous = 0;
    for (const Char* p = text; *p; ++p) {
      const int code = CodeOf(*p);
      const FONTCHAR* e = LookUp(font, code);
      if (!e) {
        if (code == '\n') {
          penX = 0.0f;
          penY += LineStep(font);
          previous = 0;
        }
        continue;
      }
      penX += float(FONT_getkern(font, e, previous)) * hScale;
      const float x0 = penX + float(e->xOffset) * hScale, y0 = penY + float(e->yOffset) * vScale;
      const float x1 = x0 + float(e->width) * hScale, y1 = y0 + float(e->height) * vScale;
      // Both edges go into minimum and maximum, because a negative scale puts x1 to the left of
      // x0.
      minX = std::min({minX, x0, x1});
      maxX = std::max({maxX, x0, x1});
      minY = std::min({minY, y0, y1});
      maxY = std::max({maxY, y0, y1});
      // The advance moves the pen but not the box, so the space after the last glyph is not
      // measured.
      penX += float(FONT_advance(font, e)) * hScale;
      previous = e->code;
    }
  }
  const bool across = maxX > minX, down = maxY > minY;
  if (left) *left = across ? minX : 0.0f;
  if (width) *width = across ? maxX - minX : 0.0f;
  if (top) *top = down ? minY : 0.0f;
  if (height) *height = down ? maxY - minY : 0.0f;
}

}  // namespace

void FONT_installdriver(const FONTDRIVER* driver) { FONTcurrentdriver = driver ? driver : &FONTnulldriver; }

void FONT_installdriverextensions(const FONTDRIVEREXT* extensions) {
  // Cleared first, so entries the new table does not cover are null and not left from the table
  // before.
  FONTcurrentdriverext = {};
  if (!extensions) return;
  // The size word counts console bytes; never more than one whole table is taken.
  const uint32_t size = std::min(extensions->size, FONT_DRIVEREXT_SIZE);
  // A size of 28 gives six entries, the draw-array function and reserved[0] to reserved[4]; 12
  // gives two; less than 4 gives none.
  const uint32_t entries = size >= 4 ? (size - 4) / 4 : 0;
  FONTcurrentdriverext.size = size;
  if (entries >= 1) FONTcurrentdriverext.drawarray = extensions->drawarray;
  for (uint32_t i = 1; i < entries; ++i) FONTcurrentdriverext.reserved[i - 1] = extensions->reserved[i - 1];
}

// Takes no ownership of the memory: the pointer returned is the one passed in, and the driver's
// create function sees only a font that passed the checks.
FONT* FONT_create(void* fontFile) {
  auto* font = static_cast<FONT*>(fontFile);
  if (!CheckFont(font)) return nullptr;
  if (FONTcurrentdriver->createfont) FONTcurrentdriver->createfont(font);
  return font;
}

// Calls the driver installed now, so fonts should be destroyed before another driver takes over.
void FONT_destroy(FONT* font) {
  if (font && FONTcurrentdriver->destroyfont) FONTcurrentdriver->destroyfont(font);
}

// If the standard font is refused, the pointer stays null, no exit function is registered, and a
// later call tries again.
void FONT_init() {
  if (FONTstand) return;
  FONTstand = FONT_create(FONTstandfile);
  if (FONTstand) VANT_addexit(FONT_restore);
}

// Leaves everything as it was before FONT_init, so the standard font can be created and registered
// again after an early call.
void FONT_restore() {
  FONT_destroy(FONTstand);
  FONTstand = nullptr;
  VANT_removeexit(FONT_restore);
}

void FONT_drawtexta(FONT* font, float x, float y, const char* text) { FONT_drawtextx(font, x, y, text); }

void FONT_drawtextw(FONT* font, float x, float y, const unsigned short* text) { FONT_drawtextx(font, x, y, text); }

void FONT_drawtextfa(FONT* font, float x, float y, const char* format, ...) {
  char text[FONT_FORMATBUFFER];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Negative means a formatting error, when there is no text to draw. A length beyond the buffer
  // is not an error: the cut text is terminated and gets drawn.
  if (length < 0) return;
  FONT_drawtextx(font, x, y, text);
}

void FONT_getrecta(FONT* font, const char* text, float* left, float* top, float* width, float* height) {
  FONT_getrectx(font, text, left, top, width, height);
}

void FONT_getrectw(FONT* font, const unsigned short* text, float* left, float* top, float* width, float* height) {
  FONT_getrectx(font, text, left, top, width, height);
}

// The direct index hits when the entries run from code 32 without gaps: 'A' (65) is entry 33. A
// gap shifts the entries behind it, so the code is compared before the entry is trusted.
const FONTCHAR* FONT_findchar(const FONT* font, int code) {
  const int index = code - 32;
  if (index >= 0 && index < font->count) {
    const FONTCHAR* e = Entry(font, index);
    if (e->code == code) return e;
  }
  return FONT_bsearch(font, code);
}

// Needs the entries in ascending order of code. With five entries it probes entry 2; for a larger
// code the base becomes 3 and n drops to 4, then halves to 2, which leaves entries 3 and 4.
const FONTCHAR* FONT_bsearch(const FONT* font, int code) {
  int base = 0;
  for (int n = font->count; n > 0; n /= 2) {
    const FONTCHAR* e = Entry(font, base + n / 2);
    const int at = e->code;
    if (at == code) return e;
    if (code > at) {
      base += n / 2 + 1;
      --n;
    }
  }
  return nullptr;
}

// Cases lie 0x20 apart. 0xD7 and 0xF7 are left out because they are the multiplication and
// division signs, 0xDF and 0xFF because neither has a partner in this range.
int FONT_switchcase(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 0x20;
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return c - 0x20;
  return 0;
}

int FONT_getkern(const FONT* font, const FONTCHAR* entry, int previous) {
  if (entry->kernCount == 0) return 0;
  return IsWide(font) ? FONT_findkern16(font, entry, previous) : FONT_findkern12(font, entry, previous);
}

// Searches the whole shared list for the pair and takes the first match. An entry keeps the
// current character in one byte, so codes above 255 find no kerning here.
int FONT_findkern12(const FONT* font, const FONTCHAR* entry, int previous) {
  const uint8_t* table = KernTable(font);
  if (!table) return 0;
  const uint32_t count = corelib::LoadBE<uint32_t>(table);
  const int code = entry->code;
  for (uint32_t i = 0; i < count; ++i) {
    const FONTKERN* k = KernEntry(table, i);
    if (k->previous == previous && k->current == code) return k->amount;
  }
  return 0;
}

// Searches only the character's own run, so the previous code alone decides: kernFirst 10 and
// kernCount 3 mean entries 10 to 12.
int FONT_findkern16(const FONT* font, const FONTCHAR* entry, int previous) {
  const uint8_t* table = KernTable(font);
  if (!table) return 0;
  const uint32_t first = uint16_t(entry->kernFirst);
  for (uint32_t i = 0; i < entry->kernCount; ++i) {
    const FONTKERN* k = KernEntry(table, first + i);
    if (k->previous == previous) return k->amount;
  }
  return 0;
}

// The wide field must not be read in a narrow font, where those bytes are part of the next entry.
int FONT_advance(const FONT* font, const FONTCHAR* entry) {
  return IsWide(font) ? int(int16_t(entry->advanceWide)) : int(entry->advance);
}

SHAPE* FONT_image(FONT* font) {
  return reinterpret_cast<SHAPE*>(reinterpret_cast<uint8_t*>(font) + uint32_t(font->imageOffset));
}
