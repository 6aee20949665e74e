/*
 * Loads the font files of one archive, groups them by face and size, and wraps and draws wide text
 * with them. LoadAllFonts first reads the archive into memory to copy out its entry names, then
 * mounts it so that AddEntry can load each name through the file system. A CFontType owns its
 * fonts and their file buffers, while FindFont hands out borrowed pointers that end with
 * DestroyFaces. Callers share these fonts, so a scale set by one is seen by the next.
 */
#include "userinterface/fontmanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "corelib/big.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "game_logic/game.h"
#include "gfx/font.h"
#include "gfxlib/fontlib.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"

CFontManager g_fontmanager;

namespace {

constexpr int kArchivePriority = 0;
// Faces whose glyphs measured from their top edge sit 6 pixels lower on the baseline.
constexpr unsigned int kLoweredBaselineFaces[] = {0xd05aff02, 0x5787e579, CFontManager::kNarrowFace};
constexpr float kNarrowFaceScale = 0.7f;
// A size has at most this many digits: larger numbers are no pixel size.
constexpr int kMaxSizeDigits = 4;
// The shortest directory entry of a BIG archive (3-byte offset and size, a one-byte name).
constexpr size_t kMinBigEntry = 7;

bool IsBlank(unsigned short c) { return c == ' '; }
bool IsLineEnd(unsigned short c) { return c == '\n' || c == 0; }

uint32_t DepthBufferMax() { return CScreen::m_spScreen ? CScreen::m_spScreen->GetDepthBufferMax() : 0; }

// The face name's length and the size of "face_size.ext": the face runs to the last underscore
// before the first dot, the size is the decimal number between them. False when the name does
// not have that shape.
bool SplitEntryName(const char* name, size_t& faceLength, int& size) {
  // Only the last underscore separates the size: "a_b_24.x" gives the face "a_b" and the size 24,
  // while "_24.x" is refused because its face is empty.
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  const char* underscore = nullptr;
  for (const char* p = name; p < dot; ++p)
    if (*p == '_') underscore = p;
  if (!underscore || underscore == name) return false;
  const char* digits = underscore + 1;
  const long count = dot - digits;
  if (count < 1 || count > kMaxSizeDigits) return false;
  size = 0;
  for (const char* p = digits; p < dot; ++p) {
    if (*p < '0' || *p > '9') return false;
    size = size * 10 + (*p - '0');
  }
  faceLength = size_t(underscore - name);
  return size >= 1;
}

}  // namespace

// ---- One face.

CFontType::CFontType(unsigned int nameCrc) : m_nameCrc(nameCrc) {}

CFontType::~CFontType() {
  for (int i = 0; i < m_sizeCount; ++i) {
    // The font goes before its file, because the CFont was built on that buffer and its handle
    // points into it.
    delete m_fonts[i];
    DornalFileSystem::File_Unload(m_files[i]);
  }
}

bool CFontType::AddSize(int size, const char* fileName) {
  if (m_sizeCount >= kMaxSizes) {
    SysPrintMsg("Font: %s refused: its face holds %d sizes already\n", fileName, kMaxSizes);
    return false;
  }
  void* file = DornalFileSystem::File_Load(fileName, nullptr, 0);
  if (!file) {
    SysPrintMsg("Font: failed to load %s\n", fileName);
    return false;
  }
  CFont* font = new CFont(static_cast<char*>(file));
  if (!font->GetHandle()) {
    SysPrintMsg("Font: %s is no font\n", fileName);
    delete font;
    DornalFileSystem::File_Unload(file);
    return false;
  }
  font->SetSnap(false, false);
  font->SetScale(1.0f, 1.0f);
  font->SetHeight(float(size));
  font->SetColor(CColor{255, 255, 255, 255});
  font->SetDepth(DepthBufferMax());

  // Each requested size takes the smallest loaded font at least that large, or the largest one
  // when none is; the tests below give that whatever the order the sizes arrive in.
  const int s = std::min(size, kMaxRequestSize);
  // With sizes 12 and 24 loaded in either order, requests 1 to 12 end up with the 12 font and
  // requests 13 to 36 with the 24 font.
  for (int i = 0; i < kMaxRequestSize; ++i) {
    const CFont* entry = m_bySize[i];
    const float h = entry ? entry->GetHeight() : 0.0f;
    // Entry i answers size i + 1, so i < s means the new font is large enough. It then replaces a
    // font that is too small or one no smaller than itself. When it is too small itself, it
    // replaces only a font no larger. Null entries let the first size fill the whole table.
    const bool replace = !entry || (i < s && std::ceil(h) <= float(i)) || (i < s && float(s) <= std::ceil(h)) ||
                         (i >= s && float(s) >= h);
    if (replace) m_bySize[i] = font;
  }
  m_fonts[m_sizeCount] = font;
  m_files[m_sizeCount] = file;
  ++m_sizeCount;
  return true;
}

CFont* CFontType::GetCFontPtr(int size) const { return m_bySize[std::clamp(size, 1, kMaxRequestSize) - 1]; }

// ---- The manager.

void CFontManager::InitClass() {}

CFontManager* CFontManager::GetInstance() { return &g_fontmanager; }

void CFontManager::Init() { g_fontmanager.LoadAllFonts(); }

void CFontManager::Shutdown() { g_fontmanager.DestroyFaces(); }

void CFontManager::DestroyFaces() {
  for (int i = 0; i < m_faceCount; ++i) {
    delete m_faces[i];
    m_faces[i] = nullptr;
  }
  m_faceCount = 0;
}

// Faces already loaded stay, so a second load without Shutdown adds to them until the limits
// refuse more.
void CFontManager::LoadAllFonts() {
  char archiveName[64];
  const bool shell = Game::s_Game.GetGameFlow().m_inShell != 0;
  std::snprintf(archiveName, sizeof archiveName, shell ? kShellArchive : kLevelArchive, "", kArchiveFolder);

  int bytes = 0;
  void* archive = DornalFileSystem::File_Load(archiveName, &bytes, 0);
  if (!archive) {
    SysPrintMsg("Failed to load %s\n", archiveName);
    return;
  }
  // The count is the archive's word; no directory holds more entries than its bytes allow.
  const uint32_t count = uint32_t(std::min<size_t>(BIG_count(archive, size_t(bytes)), size_t(bytes) / kMinBigEntry));
  // The clamped count bounds this block: an archive of 700 bytes gives at most 100 records. A null
  // block makes the loop below copy nothing.
  char* names = count ? static_cast<char*>(ZNK_alloc("font names", size_t(count) * kNameRecord, 0)) : nullptr;
  uint32_t named = 0;
  for (uint32_t i = 0; names && i < count; ++i) {
    // One byte more than a record shows a name that does not fit.
    char name[kNameRecord + 1];
    // An unreadable entry ends the scan, but the names copied so far are still loaded.
    if (!BIG_name(archive, size_t(bytes), int(i), name, sizeof name)) break;
    SysPrintMsg("Font: Loading %s\n", name);
    if (std::strlen(name) >= size_t(kNameRecord)) {
      SysPrintMsg("Font: %s refused: the name is longer than %d characters\n", name, kNameRecord - 1);
      continue;
    }
    // The index advances only for accepted names, which keeps the records packed for the loop over
    // `named`.
    std::memcpy(names + size_t(named++) * kNameRecord, name, kNameRecord);
  }
  DornalFileSystem::File_Unload(archive);

  FILEHANDLE mounted = nullptr;
  if (!DornalFileSystem::FILESYS_addbigsync(archiveName, 0, kArchivePriority, &mounted)) {
    SysPrintMsg("Failed to load %s\n", archiveName);
    ZNK_free(names);
    return;
  }
  for (uint32_t i = 0; i < named; ++i) AddEntry(names + size_t(i) * kNameRecord);
  // The archive must stay mounted until every AddEntry has run, since AddSize loads its file by
  // entry name.
  DornalFileSystem::FILESYS_delbigsync(mounted, kArchivePriority);
  ZNK_free(names);
}

void CFontManager::AddEntry(const char* entryName) {
  size_t faceLength = 0;
  int size = 0;
  if (!SplitEntryName(entryName, faceLength, size)) {
    SysPrintMsg("Font: %s refused: not named face_size.ext\n", entryName);
    return;
  }
  char face[kNameRecord];
  // The face fits with its terminator: the entry name is shorter than a record, and the face
  // leaves out at least the underscore, one digit and the dot.
  std::memcpy(face, entryName, faceLength);
  face[faceLength] = '\0';
  CFontType* type = GetFontType(face);
  if (!type) {
    if (m_faceCount >= kMaxFaces) {
      SysPrintMsg("Font: %s refused: %d faces are loaded already\n", entryName, kMaxFaces);
      return;
    }
    type = new CFontType(Qel::CRC32::CalcString(face));
    m_faces[m_faceCount++] = type;
  }
  // When this fails for a new face, the face stays without a size, and FindFont turns to the
  // default face for it.
  type->AddSize(size, entryName);
}

CFontType* CFontManager::GetFontType(const char* name) const { return GetFontTypeByCrc(Qel::CRC32::CalcString(name)); }

CFontType* CFontManager::GetFontTypeByCrc(unsigned int nameCrc) const {
  CFontType* found = nullptr;
  for (int i = 0; i < m_faceCount; ++i)
    if (m_faces[i]->IsFont(nameCrc)) found = m_faces[i];
  return found;
}

bool CFontManager::FindFont(unsigned int nameCrc, int size, CFont** font, float* scale, float* baseline) const {
  const CFontType* type = GetFontTypeByCrc(nameCrc);
  CFont* found = type ? type->GetCFontPtr(size) : nullptr;
  // This covers both an unknown face and a known one that holds no size.
  if (!found) {
    type = GetFontTypeByCrc(kDefaultFace);
    found = type ? type->GetCFontPtr(size) : nullptr;
  }
  // Written even when nothing was found, so the caller's pointer becomes null; scale and baseline
  // then keep their old values.
  if (font) *font = found;
  if (!found) return false;

  if (scale) {
    // Size 18 answered by a font of height 24 gives 0.75, and 0.525 for the narrow face. The test
    // looks at the requested face, not at the one that answered.
    const float height = found->GetHeight();
    *scale = height > 0.0f ? float(size) / height : 1.0f;
    if (nameCrc == kNarrowFace) *scale *= kNarrowFaceScale;
  }
  if (baseline) {
    // The font is its file: the two line-spacing bytes are the baseline bytes.
    const FONT* data = found->GetHandle();
    // The flag selects the second byte, less 6 for the listed faces, so 20 becomes 14. The result
    // is not multiplied by the scale.
    if (found->GetBaseline()) {
      const bool lowered = std::find(std::begin(kLoweredBaselineFaces), std::end(kLoweredBaselineFaces), nameCrc) !=
                           std::end(kLoweredBaselineFaces);
      *baseline = float(data->lineSpacing[1]) - (lowered ? 6.0f : 0.0f);
    } else {
      *baseline = float(data->lineSpacing[0]);
    }
  }
  return true;
}

void CFontManager::FormatTextToFitWidth(unsigned short* text, CFont* font, int width, int* outWidth,
                                        int* outHeight) const {
  // Measuring uses the scale the font has at the call, so the caller sets it beforehand. The text
  // must be writable.
  if (width <= 0 || !text || !font) return;
  float hScale = 0.0f, vScale = 0.0f;
  font->GetScale(hScale, vScale);
  // Rounded up here, while RenderMultiLine steps by the exact value, so the reported height is
  // never less than the steps drawn.
  const int lineHeight = int(std::ceil(font->GetHeight() * vScale));

  int lineWidth = 0, widest = 0, height = 0;
  int wordsOnLine = 0;
  // The word in hand is measured from here: the blank before it, or the start of its line.
  int wordStart = 0;
  for (int i = 0;; ++i) {
    if (text[i] == '\r') text[i] = '\n';
    const unsigned short c = text[i];
    if (!IsBlank(c) && !IsLineEnd(c)) continue;

    // A temporary terminator limits the measuring to this word; the character is put back before
    // the text is read again.
    text[i] = 0;
    float w = 0.0f, h = 0.0f;
    font->GetRenderedSizeW(text + wordStart, w, h);
    text[i] = c;
    const int wordWidth = int(w);
    lineWidth += wordWidth;
    // For a width of 100 and words measuring 40, 45 and 45, the sum reaches 130 at the third. The
    // widest line becomes 85, the blank before that word turns into a line feed, and the new line
    // starts at 45. A line's first word is never wrapped, however wide, because wordStart may then
    // point at its first letter.
    if (lineWidth > width && wordsOnLine > 0) {
      widest = std::max(widest, lineWidth - wordWidth);
      text[wordStart] = '\n';
      height += lineHeight;
      lineWidth = wordWidth;
    }
    ++wordsOnLine;
    wordStart = i;

    if (IsLineEnd(c)) {
      // The end of the text closes a line too, so an empty text still has the height of one line.
      height += lineHeight;
      widest = std::max(widest, lineWidth);
      lineWidth = 0;
      wordsOnLine = 0;
      if (c == 0) break;
      while (IsBlank(text[i + 1])) ++i;
      // Blanks at the start of the next line are left out of the measuring but stay in the text.
      wordStart = i + 1;
    }
  }
  if (outWidth) *outWidth = widest;
  if (outHeight) *outHeight = height;
}

void CFontManager::RenderMultiLine(CFont* font, float x, float y, unsigned short* text) const {
  if (!font || !text) return;
  float hScale = 0.0f, vScale = 0.0f;
  font->GetScale(hScale, vScale);
  const float lineStep = font->GetHeight() * vScale;
  if (font->GetJustification() & CFont::JUSTIFY_BOTTOM) y += lineStep;
  unsigned short* piece = text;
  for (;;) {
    unsigned short* end = piece;
    while (*end && *end != '\n') ++end;
    // Each line feed becomes a terminator while its line is drawn and is then restored, so the
    // text is unchanged on return.
    const unsigned short c = *end;
    *end = 0;
    font->DrawTextW(x, y, piece);
    *end = c;
    y += lineStep;
    // Tested after drawing, so the last line, which ends without a line feed, is drawn as well.
    if (c == 0) break;
    piece = end + 1;
  }
}
