/*
 * Supplies what describes a save file: its identity codes, four wide-string texts and two
 * pictures. The texts sit in shared global buffers filled from the text database; a profile name
 * can then replace the content text, so the load has to come first or it overwrites the name. The
 * pictures are drawn as plain RGBA and packed once into static RGB5A3 buffers at the first request
 * for either, and callers get pointers to those buffers.
 */
#include "savegame/savefileinfo_local.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "corelib/locale.h"
#include "corelib/sysprint.h"
#include "platform/gx/gx_texfmt.h"
#include "platform/gx/texencode.h"

uint16_t g_wszTitleName[25];
uint16_t g_wszFileType[12];
uint16_t g_wszFileContent[12];
uint16_t g_wszComment[10];

namespace {

constexpr int kTitleTextId = 9;
constexpr int kFileTypeTextId = 10;
constexpr int kFileContentTextId = 11;
constexpr int kCommentTextId = 12;

struct EditionCode {
  ESKUType sku;
  const char* code;
};
constexpr EditionCode kEditionCodes[] = {
    {SKU_MULTI, "JQXP"},
    {SKU_FRE, "JQXF"},
    {SKU_GER, "JQXD"},
    {SKU_ITA, "JQXI"},
};
constexpr const char* kDefaultGameCode = "JQXE";

// Zeroes the whole buffer, then copies at most N - 1 characters, so the result is terminated
// however long the source is: the 10-element comment buffer takes 9.
template <size_t N>
void CopyCut(uint16_t (&dst)[N], const uint16_t* src) {
  std::memset(dst, 0, sizeof dst);
  if (!src) return;
  for (size_t i = 0; i + 1 < N && src[i]; ++i) dst[i] = src[i];
}

uint8_t g_sIconData[kSaveIconBytes];
uint8_t g_sBannerData[kSaveBannerBytes];
std::once_flag s_imagesDrawn;

struct Rgba {
  uint8_t r, g, b, a;
};

void Put(uint8_t* pixels, int width, int x, int y, Rgba c) {
  uint8_t* p = pixels + 4 * (y * width + x);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

Rgba Mix(Rgba a, Rgba b, float t) {
  // The channels are promoted to int before subtracting, so a falling channel works too. From 28
  // to 120 at t = 10/21 gives 71.8, rounded to 72.
  auto lerp = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
  return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

// Inside a five-pointed star of outer radius r around the origin.
bool InStar(float x, float y, float r) {
  const float angle = std::atan2(x, -y);  // 0 straight up
  const float d = std::sqrt(x * x + y * y);
  const float sector = 2.0f * 3.14159265f / 5.0f;
  // atan2 goes down to minus pi, so ten sectors (two full turns) are added to keep fmod's result
  // from going negative.
  float a = std::fmod(angle + 10.0f * sector, sector) / sector;  // 0..1 across one point
  a = std::fabs(a - 0.5f) * 2.0f;                                // 1 at a tip, 0 between tips
  // With r = 11 the edge lies 4.62 from the centre between tips and 11 at a tip.
  const float edge = r * (0.42f + 0.58f * a * a);
  return d <= edge;
}

// A round olive badge with a rim and a pale star.
void DrawIcon(uint8_t* rgba) {
  const Rgba clear{0, 0, 0, 0}, rim{40, 44, 24, 255}, field{96, 108, 56, 255}, star{236, 228, 190, 255};
  for (int y = 0; y < kSaveIconHeight; ++y)
    for (int x = 0; x < kSaveIconWidth; ++x) {
      // Adding half a pixel measures from pixel centres, which keeps the badge symmetrical about
      // (16, 16).
      const float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 16.0f;
      const float d = std::sqrt(dx * dx + dy * dy);
      Rgba c = clear;
      if (d < 15.5f) c = d > 13.5f ? rim : Mix(field, rim, d / 20.0f);
      if (InStar(dx, dy, 11.0f)) c = star;
      Put(rgba, kSaveIconWidth, x, y, c);
    }
}

// A dusk-coloured band with a horizon line, diagonal stripes and the badge's star at the left.
void DrawBanner(uint8_t* rgba) {
  const Rgba top{28, 34, 40, 255}, bottom{120, 104, 64, 255}, ground{48, 52, 30, 255}, star{236, 228, 190, 255};
  for (int y = 0; y < kSaveBannerHeight; ++y)
    for (int x = 0; x < kSaveBannerWidth; ++x) {
      Rgba c = y < 22 ? Mix(top, bottom, y / 21.0f) : ground;
      // x + y is constant along a diagonal, so this lightens bands three pixels wide out of every
      // six.
      if (y >= 22 && ((x + y) / 3) % 2 == 0) c = Mix(ground, bottom, 0.25f);
      if (InStar(x + 0.5f - 16.0f, y + 0.5f - 16.0f, 12.0f)) c = star;
      Put(rgba, kSaveBannerWidth, x, y, c);
    }
}

void DrawImages() {
  uint8_t icon[kSaveIconWidth * kSaveIconHeight * 4];
  uint8_t banner[kSaveBannerWidth * kSaveBannerHeight * 4];
  DrawIcon(icon);
  DrawBanner(banner);
  // A failed icon skips the banner through the short circuit. Failure only prints, and as the
  // function still returns normally, call_once does not run it again.
  if (!GXTexEncode(GX_TF_RGB5A3, icon, kSaveIconWidth, kSaveIconHeight, kSaveIconWidth, g_sIconData) ||
      !GXTexEncode(GX_TF_RGB5A3, banner, kSaveBannerWidth, kSaveBannerHeight, kSaveBannerWidth, g_sBannerData))
    SysPrintMsg("save file pictures could not be packed\n");
}

}  // namespace

const char* GameCodeForEdition(ESKUType sku) {
  for (const EditionCode& e : kEditionCodes)
    if (e.sku == sku) return e.code;
  return kDefaultGameCode;
}

bool IsOurSaveFile(const char* makerCode, const char* gameCode, const char* fileName, const char* ourGameCode) {
  if (!makerCode || !gameCode || !fileName || !ourGameCode) return false;
  if (std::memcmp(makerCode, COMPANY_CODE, 2) != 0) return false;
  if (std::memcmp(gameCode, ourGameCode, 4) != 0) return false;
  // Looking one character past the limit tells 8 from longer: a 9-character name gives 9 and is
  // refused.
  return strnlen(fileName, kMaxProfileFileNameChars + 1) <= size_t(kMaxProfileFileNameChars);
}

void LoadSaveFileTexts(const void* miscTextDatabase) {
  const uint16_t* none = nullptr;
  auto text = [&](int id) { return miscTextDatabase ? LOCALE_getstr(miscTextDatabase, id) : none; };
  CopyCut(g_wszTitleName, text(kTitleTextId));
  CopyCut(g_wszFileType, text(kFileTypeTextId));
  CopyCut(g_wszFileContent, text(kFileContentTextId));
  CopyCut(g_wszComment, text(kCommentTextId));
}

void SetSaveFileContentName(const char* profileName) {
  std::memset(g_wszFileContent, 0, sizeof g_wszFileContent);
  if (!profileName) return;
  // The cast stops sign extension where char is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9. The
  // zeroed tail terminates the text.
  for (int i = 0; i < kMaxProfileFileNameChars && profileName[i]; ++i) g_wszFileContent[i] = uint8_t(profileName[i]);
}

int ConvertSaveComment(char (&out)[32]) {
  std::memset(out, 0, sizeof out);
  int length = 0;
  for (const uint16_t* c = g_wszComment; *c && length < int(sizeof out) && c < std::end(g_wszComment); ++c)
    out[length++] = *c <= 0xFF ? char(*c) : '?';
  return length;
}

uint8_t* GetSaveIconData() {
  std::call_once(s_imagesDrawn, DrawImages);
  return g_sIconData;
}

uint8_t* GetSaveBannerData() {
  std::call_once(s_imagesDrawn, DrawImages);
  return g_sBannerData;
}
