// Font files as they come off a disc: any bytes (the size field cut to what is there) through
// FONT_create with the graphics-processor driver, measuring and drawing 8- and 16-bit strings
// into the call log, and FONT_destroy.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/qelglfont.h"
#include "gfxlib/services.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_texfmt.h"
#include "writers/fntg.h"
#include "writers/gxtexture.h"
#include "writers/standardfont.h"

namespace {

constexpr size_t kMaxFont = 1 << 16;
// Fonts are used in place from memory below 4 GiB; static data of a non-PIE program is.
alignas(32) uint8_t g_font[kMaxFont + 64];
std::vector<u8> s_fifo(0x10000);

// The driver's per-font state lives in one block of static data (below 4 GiB): one font is
// created at a time.
alignas(32) uint8_t s_stateMemory[256];
bool s_stateTaken = false;
void* AllocateState(uint32_t size, const char*) {
  if (s_stateTaken || size > sizeof s_stateMemory) return nullptr;
  s_stateTaken = true;
  std::memset(s_stateMemory, 0, sizeof s_stateMemory);
  return s_stateMemory;
}
void FreeState(void*, uint32_t) { s_stateTaken = false; }

std::vector<uint8_t> Ramp(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 13);
  return v;
}

tools::FntgChar Char(uint16_t code, int index, int advance) {
  tools::FntgChar c;
  c.code = code;
  c.width = 5;
  c.height = 6;
  c.u = uint16_t(index * 6 % 30);
  c.v = uint16_t(index * 6 / 30 * 7);
  c.advance = int16_t(advance);
  c.xOffset = int8_t(index % 3 - 1);
  c.yOffset = int8_t(index % 2);
  return c;
}

// Seeds: the built-in font; a 12-byte font with a shared kerning list over an intensity image;
// a 16-byte font with kerning runs over an 8-bit palettised image; one over a direct-colour image.
std::vector<std::vector<uint8_t>> SeedFonts() {
  tools::FntgFont narrow;
  narrow.lineSpacing[0] = 9;
  narrow.lineSpacing[1] = 3;
  const uint16_t codes[] = {'\n', ' ', 'A', 'V', 'a', 0x7F, 0xC9};
  for (int i = 0; i < 7; ++i) narrow.chars.push_back(Char(codes[i], i, 7));
  narrow.sharedKerning = {{'A', -2, 'V'}, {'V', -1, 'A'}, {0, 3, 'A'}};
  narrow.image.id = 0x11;
  narrow.image.width = narrow.image.height = 32;
  narrow.image.pixels = Ramp(32 * 32, 1);

  tools::FntgFont wide;
  wide.wideEntries = true;
  wide.depthTest = true;
  wide.bilinear = false;
  const uint16_t wideCodes[] = {'0', '1', 'A', 'V', 0x100, 0x3042};
  for (int i = 0; i < 6; ++i) wide.chars.push_back(Char(wideCodes[i], i, 300 - i));
  wide.chars[3].kerning = {{'A', -4}, {'1', 2}};
  wide.chars[4].kerning = {{0x3042, 1}};
  wide.image.id = 0x19;
  wide.image.width = wide.image.height = 32;
  wide.image.pixels = Ramp(32 * 32, 7);
  wide.image.paletteId = 0x30;
  wide.image.paletteEntries = 256;
  wide.image.palette = Ramp(512, 3);

  tools::FntgFont direct = narrow;
  direct.image.id = 0x16;
  direct.image.pixels = Ramp(32 * 32 * 4, 9);
  return {tools::StandardFontFile(), tools::WriteFntg(narrow), tools::WriteFntg(wide), tools::WriteFntg(direct)};
}

void Use(FONT* font) {
  static const char* const texts[] = {"", "AV Va\n\xE9x\x7F", "The quick brown fox\n\n0123456789\x80\x8E\xFF"};
  static const unsigned short wide[] = {'A', 'V', 0x100, '\n', 0x3042, 0xFFFF, 'a', 0};
  float r[4];
  for (const char* t : texts) {
    FONT_getrecta(font, t, &r[0], &r[1], &r[2], &r[3]);
    FONT_drawtexta(font, 20.0f, 30.0f, t);
  }
  FONT_getrectw(font, wide, &r[0], &r[1], &r[2], &r[3]);
  FONT_drawtextw(font, 5.0f, 400.0f, wide);
  FONT_drawtextfa(font, 100.0f, 100.0f, "%d %s", 42, "AV");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelGLInternal::QelGLMalloc = AllocateState;
  QelGLInternal::QelGLFree = FreeState;
  GXInit(s_fifo.data(), static_cast<u32>(s_fifo.size()));
  GXHostSetCallLog(true);
  QelGL::gPrintVerboseness = -1;
  FONT_installdriver(&QelGL::QelGLdriver);
  FONT_installdriverextensions(&QelGL::QelGLdriverext);
  if (const char* folder = fuzzseeds::Folder()) {
    const char* const names[] = {"standard", "narrow", "wide", "direct"};
    const std::vector<std::vector<uint8_t>> fonts = SeedFonts();
    for (size_t i = 0; i < fonts.size(); ++i) fuzzseeds::Write(folder, names[i], fonts[i]);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > kMaxFont) return 0;
  std::memcpy(g_font, data, size);
  if (corelib::LoadLE<uint32_t>(g_font + 4) > size) corelib::StoreLE<uint32_t>(g_font + 4, uint32_t(size));
  ASAN_POISON_MEMORY_REGION(g_font + size, sizeof g_font - size);
  GXHostClearCallLog();
  if (FONT* font = FONT_create(g_font)) {
    fuzzseeds::PassedFirstCheck();
    Use(font);
    FONT_destroy(font);
  }
  ASAN_UNPOISON_MEMORY_REGION(g_font + size, sizeof g_font - size);
  return 0;
}
