/*
 * Reads a tab-separated subtitle table, finds the entry for a movie frame, and draws its text over
 * an optional background image. AV_SUBTITLE_ARRAY::Init parses the table, whose header line says
 * what each column holds. VD_SUBTITLE::Init then builds a texture per background image, links the
 * entries to their textures and strings, and stores wrapped copies of strings that are too wide.
 * Those results live in the shared entries, so the array must outlive the renderer, and the
 * renderer's Init must run after the array's. Draw only reads an entry.
 */
#include "videolib/subtitle.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "corelib/byteorder.h"
#include "corelib/locale.h"
#include "corelib/sysprint.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/shape.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/tar.h"
#include "videolib/zmvp.h"

namespace ZMVP {

namespace {

// Tried in this order at every position: "X" and "Y" never shadow the longer keywords, which
// start with other letters.
constexpr const char* kKeywords[COLUMN_COUNT] = {"FRAME",     "STRINGID", "X", "Y", "WIDTH", "HEIGHT", "JUSTIFY_X",
                                                 "JUSTIFY_Y", "SHAPE",    "A", "R", "G",     "B"};

struct JustifyWord {
  const char* word;
  JUSTIFY_ENUM value;
};
// The words must be in upper case, because EqualsWord raises only the text from the file.
constexpr JustifyWord kJustifyWords[] = {
    {"RIGHT", JUSTIFY_RIGHT}, {"TOP", JUSTIFY_TOP},       {"CENTER", JUSTIFY_CENTER},
    {"LEFT", JUSTIFY_LEFT},   {"BOTTOM", JUSTIFY_BOTTOM},
};

// A carriage return does not end a field, so it stays at the end of a line's last field.
// ReadNumber stops at it as a non-digit and FindJust cuts the word there.
bool IsFieldEnd(char c) { return c == '\t' || c == '\n'; }

const char* FieldEnd(const char* pos, const char* end) {
  while (pos < end && !IsFieldEnd(*pos)) ++pos;
  return pos;
}

bool StartsWith(const char* pos, const char* end, const char* word) {
  // The length is checked first, so the comparison never reads past `end`. Unlike EqualsWord, it
  // is case-sensitive.
  const size_t n = std::strlen(word);
  return size_t(end - pos) >= n && std::memcmp(pos, word, n) == 0;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Case-blind comparison of [pos, end) with a whole word.
bool EqualsWord(const char* pos, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  if (size_t(end - pos) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Upper(pos[i]) != word[i]) return false;
  }
  return true;
}

uint32_t CountLineFeeds(const char* pos, const char* end) {
  uint32_t n = 0;
  for (; pos < end; ++pos) n += *pos == '\n' ? 1 : 0;
  return n;
}

// Stores one field's text into its column of the entry; an unreadable field keeps the value.
void SetField(AV_SUBTITLE& sub, SUBTITLE_COLUMN column, const char* pos, const char* end) {
  if (column == COLUMN_JUSTIFY_X || column == COLUMN_JUSTIFY_Y) {
    JUSTIFY_ENUM j;
    if (!FindJust(pos, end, j)) return;
    (column == COLUMN_JUSTIFY_X ? sub.mJustifyX : sub.mJustifyY) = j;
    return;
  }
  uint32_t v;
  if (!ReadNumber(pos, end, v)) return;
  switch (column) {
    case COLUMN_FRAME:
      sub.SetFrameNumber(v);
      break;
    case COLUMN_STRINGID:
      sub.SetStrID(v);
      break;
    case COLUMN_X:
      // A negative position arrives wrapped: "-5" is read as 4294967291 and the cast turns it back
      // into -5.
      sub.SetPosX(int32_t(v));
      break;
    case COLUMN_Y:
      sub.SetPosY(int32_t(v));
      break;
    case COLUMN_WIDTH:
      sub.SetWidth(v);
      break;
    case COLUMN_HEIGHT:
      sub.SetHeight(v);
      break;
    case COLUMN_SHAPE:
      sub.SetShapeIndex(v);
      break;
    case COLUMN_A:
      sub.SetA(v);
      break;
    case COLUMN_R:
      sub.SetR(v);
      break;
    case COLUMN_G:
      sub.SetG(v);
      break;
    case COLUMN_B:
      sub.SetB(v);
      break;
    default:
      break;
  }
}

}  // namespace

// The earliest position wins, and a keyword counts even in the middle of a word: "MAX" is taken as
// column A. Without a match, `*pos` moves to `end`.
SUBTITLE_COLUMN FindFirstCommand(const char** pos, const char* end) {
  for (const char* p = *pos; p < end; ++p) {
    for (int k = 0; k < COLUMN_COUNT; ++k) {
      if (StartsWith(p, end, kKeywords[k])) {
        *pos = p;
        // The index doubles as the column, so kKeywords must keep the order of SUBTITLE_COLUMN.
        return SUBTITLE_COLUMN(k);
      }
    }
  }
  *pos = end;
  return COLUMN_NONE;
}

const char* SkipWhiteSpace(const char* pos, const char* end) {
  while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\r' || *pos == '\v' || *pos == '\f')) ++pos;
  return pos;
}

// Reads a decimal number after optional blanks and a sign, and ignores what follows the digits, so
// "12abc" gives 12. An empty field or a lone sign returns false and leaves `value` untouched.
bool ReadNumber(const char* pos, const char* end, uint32_t& value) {
  pos = SkipWhiteSpace(pos, end);
  bool negative = false;
  if (pos < end && (*pos == '-' || *pos == '+')) negative = *pos++ == '-';
  if (pos == end || *pos < '0' || *pos > '9') return false;
  // Wraps like the 32-bit arithmetic of the console; no digit count overflows anything here.
  uint32_t v = 0;
  for (; pos < end && *pos >= '0' && *pos <= '9'; ++pos) v = v * 10u + uint32_t(*pos - '0');
  value = negative ? 0u - v : v;
  return true;
}

// The whole field must be the word: "center" matches, but "center " with a trailing blank does
// not. `value` is set only on success.
bool FindJust(const char* pos, const char* end, JUSTIFY_ENUM& value) {
  const char* stop = pos;
  while (stop < end && *stop != '\t' && *stop != '\r' && *stop != '\n') ++stop;
  for (const JustifyWord& j : kJustifyWords) {
    if (EqualsWord(pos, stop, j.word)) {
      value = j.value;
      return true;
    }
  }
  return false;
}

AV_SUBTITLE_ARRAY::~AV_SUBTITLE_ARRAY() {
  // The entries are released as raw memory, without destructors. The wrapped strings they point to
  // belong to VD_SUBTITLE, which has to free them while the entries still exist.
  ZMVP_free(mSubTitle);
  mSubTitle = nullptr;
  mNumberOfSubtitle = 0;
}

// Parses the table into a new array, replacing any earlier one. Each early return leaves the array
// empty, which FindSubtitle answers with null.
void AV_SUBTITLE_ARRAY::Init(const char* data, uint32_t dataSize) {
  ZMVP_free(mSubTitle);
  mSubTitle = nullptr;
  mNumberOfSubtitle = 0;
  if (!data) return;
  const char* const end = data + dataSize;
  const char* probe = data;
  if (FindFirstCommand(&probe, end) == COLUMN_NONE) return;
  const uint32_t lines = CountLineFeeds(data, end);
  if (lines < 2) return;
  // The header's line feed is not an entry, so four line feeds make three entries.
  const uint32_t count = lines - 1;
  // The allocator takes a signed 32-bit size, so a larger product would not survive the cast.
  if (uint64_t(count) * sizeof(AV_SUBTITLE) > uint64_t(INT32_MAX)) {
    SysPrintMsg("AV_SUBTITLE_ARRAY: %u entries are too many\n", count);
    return;
  }
  auto* subs = static_cast<AV_SUBTITLE*>(ZMVP_alloc("AV_SUBTITLE_ARRAY", int32_t(count * sizeof(AV_SUBTITLE))));
  if (!subs) {
    SysPrintMsg("AV_SUBTITLE_ARRAY: no memory for %u entries\n", count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) new (&subs[i]) AV_SUBTITLE();

  // The header: the column of each field, by the first keyword inside it.
  SUBTITLE_COLUMN columns[256];
  int numColumns = 0;
  const char* p = data;
  for (;;) {
    const char* fieldEnd = FieldEnd(p, end);
    const char* keyword = p;
    const SUBTITLE_COLUMN c = FindFirstCommand(&keyword, fieldEnd);
    // A field without a keyword is stored as COLUMN_NONE and keeps its place, so the later columns
    // stay aligned: FRAME, NOTE, X gives frame, none, x. Columns past the 256th are dropped.
    if (numColumns < int(std::size(columns))) columns[numColumns++] = c;
    if (fieldEnd == end || *fieldEnd == '\n') break;
    p = fieldEnd + 1;
  }
  // `p` still stands at the last header field. At least two line feeds were counted, so this one
  // exists and the step lands on the first entry.
  p = FieldEnd(p, end) + 1;

  // The entries: every line after the header that ends with a line feed.
  uint32_t entry = 0;
  int field = 0;
  while (entry < count) {
    const char* fieldEnd = FieldEnd(p, end);
    if (fieldEnd == end) break;  // text after the last line feed
    // Fields beyond the header's columns are ignored. A blank field keeps the value copied from
    // the line before, so a column that does not change needs to be written only once.
    if (field < numColumns && columns[field] != COLUMN_NONE) SetField(subs[entry], columns[field], p, fieldEnd);
    ++field;
    p = fieldEnd + 1;
    if (*fieldEnd == '\n') {
      // The next entry starts from this one's values.
      if (entry + 1 < count) subs[entry + 1] = subs[entry];
      ++entry;
      field = 0;
    }
  }
  mSubTitle = subs;
  mNumberOfSubtitle = count;
}

// Binary search, so the entries must be in ascending frame order. The result is the last entry
// strictly below `frame`: with entries at 10, 50 and 90, frame 60 gives the one at 50, but frame
// 50 still gives the one at 10. A frame before the first entry gives the first entry, not null.
AV_SUBTITLE* AV_SUBTITLE_ARRAY::FindSubtitle(uint32_t frame) const {
  if (mNumberOfSubtitle == 0) return nullptr;
  // The number of entries whose frame is below `frame`.
  uint32_t lo = 0, hi = mNumberOfSubtitle;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (mSubTitle[mid].mFrameNumber < frame) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return &mSubTitle[lo == 0 ? 0 : lo - 1];
}

namespace {

template <class Char>
uint32_t StringLength(const Char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <class Char>
uint32_t CountChar(const Char* s, Char c) {
  uint32_t n = 0;
  for (; *s; ++s) n += *s == c ? 1 : 0;
  return n;
}

// The positions of every `c` in the string.
template <class Char>
void SetPointerChar(const Char* s, Char c, uint32_t* positions) {
  // No count or terminator is written, so the caller sizes the array with CountChar.
  for (uint32_t i = 0; s[i]; ++i) {
    if (s[i] == c) *positions++ = i;
  }
}

void TextRect(FONT* font, const char* s, float& l, float& t, float& w, float& h) {
  FONT_getrecta(font, s, &l, &t, &w, &h);
}
void TextRect(FONT* font, const uint16_t* s, float& l, float& t, float& w, float& h) {
  FONT_getrectw(font, reinterpret_cast<const unsigned short*>(s), &l, &t, &w, &h);
}

template <class Char>
bool TestStringT(FONT* font, int width, const Char* s) {
  float l, t, w, h;
  TextRect(font, s, l, t, w, h);
  // The right edge must lie strictly inside the width; text that ends exactly on it counts as too
  // wide.
  return float(width) > l + w;
}

// Cuts the text at `pos` for a test and puts the character back after it.
template <class Char>
bool FitsUpTo(FONT* font, int width, Char* lineStart, Char* pos) {
  // The text is changed for a moment, so it must be a writable copy. `pos` may be the terminator
  // itself.
  const Char kept = *pos;
  *pos = 0;
  const bool fits = TestStringT(font, width, lineStart);
  *pos = kept;
  return fits;
}

// Breaks the text into lines narrower than `width`. When it already fits, is too long or memory
// runs out, `*output` is the input string and `*owner` is false. Otherwise `*output` is a new copy
// that the caller must release with ZMVP_free.
template <class Char>
void WordWrapStringT(FONT* font, int width, const Char* string, const Char** output, bool* owner) {
  *output = string;
  *owner = false;
  if (TestStringT(font, width, string)) return;
  const uint32_t length = StringLength(string);
  if (length > kMaxWrapLength) {
    SysPrintMsg("ZMVP::WordWrapString: a string of %u characters is not wrapped\n", length);
    return;
  }
  // Every broken word adds one line feed: at most one per character.
  const uint32_t capacity = 2 * (length + 1);
  const uint32_t spaces = CountChar(string, Char(' '));
  auto* text = static_cast<Char*>(ZMVP_alloc("ZMVP::WordWrapString", int32_t(capacity * sizeof(Char))));
  // The extra slot keeps the size above zero for text without spaces.
  auto* spaceAt = static_cast<uint32_t*>(ZMVP_alloc("ZMVP::WordWrapString", int32_t((spaces + 1) * sizeof(uint32_t))));
  if (!text || !spaceAt) {
    SysPrintMsg("ZMVP::WordWrapString: no memory to wrap %u characters\n", length);
    ZMVP_free(text);
    ZMVP_free(spaceAt);
    return;
  }
  std::memcpy(text, string, (length + 1) * sizeof(Char));
  SetPointerChar(string, Char(' '), spaceAt);
  uint32_t textLength = length;

  uint32_t lineStart = 0;
  uint32_t words = 0;
  uint32_t next = 0;  // the space that ends the word being added; `spaces` means the text's end
  // Adds one word at a time to the current line and measures the line again. If "aaa bbb ccc" has
  // room for two words, the cuts at 3 and 7 fit and the cut at 11 does not. The space at 7 becomes
  // a line feed, the next line starts at 8, and "ccc" is measured again alone.
  for (;;) {
    const uint32_t cut = next < spaces ? spaceAt[next] : textLength;
    ++words;
    // A line of one character or none cannot be broken further: it stays as it is.
    if (cut - lineStart <= 1 || FitsUpTo(font, width, text + lineStart, text + cut)) {
      if (next >= spaces) break;
      ++next;
      continue;
    }
    if (words > 1) {
      // More than one word means `next` has advanced on this line, so the index is valid. `next`
      // stays put, because the word that overflowed must still be placed.
      const uint32_t previous = spaceAt[next - 1];
      text[previous] = Char('\n');
      lineStart = previous + 1;
      words = 0;
      continue;
    }
    // The line's only word is too wide: it is broken before the first character that overflows,
    // but never before its first character.
    uint32_t j = 1;
    while (lineStart + j < cut && FitsUpTo(font, width, text + lineStart, text + lineStart + j)) ++j;
    // `j` is the first length that overflows: if three characters fit and four do not, `j` is 4
    // and the break goes after the third. Taking at least one character makes each pass advance,
    // so the loop ends.
    const uint32_t at = lineStart + (j > 1 ? j - 1 : 1);
    // The count includes the terminator.
    std::memmove(text + at + 1, text + at, (textLength + 1 - at) * sizeof(Char));
    text[at] = Char('\n');
    ++textLength;
    lineStart = at + 1;
    // The spaces still ahead moved by one with the text; the earlier ones are not used again.
    for (uint32_t k = next; k < spaces; ++k) ++spaceAt[k];
    words = 0;
  }
  ZMVP_free(spaceAt);

  // The working buffer has room for twice the text, so only an exact-size copy is handed out. If
  // that allocation fails, the caller keeps the unwrapped input.
  auto* result = static_cast<Char*>(ZMVP_alloc("ZMVP::WordWrapString", int32_t((textLength + 1) * sizeof(Char))));
  if (result) {
    std::memcpy(result, text, (textLength + 1) * sizeof(Char));
    *output = result;
    *owner = true;
  }
  ZMVP_free(text);
}

}  // namespace

bool TestString(FONT* font, int width, const char* string) { return TestStringT(font, width, string); }
bool TestString(FONT* font, int width, const uint16_t* string) { return TestStringT(font, width, string); }

void WordWrapString(FONT* font, int width, const char* string, const char** output, bool* owner) {
  WordWrapStringT(font, width, string, output, owner);
}

void WordWrapString(FONT* font, int width, const uint16_t* string, const uint16_t** output, bool* owner) {
  WordWrapStringT(font, width, string, output, owner);
}

// --- the renderer ---------------------------------------------------------------------------

namespace {

// Image archive: the image count at byte 8.
constexpr uint32_t kArchiveCountOffset = 8;
// A hot-spot block: its entry count sits 4 bytes before the first entry; an entry is two 32-bit
// coordinates.
constexpr int kHotSpotCountBack = 4;
// Placement of an image: two signed 16-bit fields after its size.
constexpr size_t kPlacementX = 8, kPlacementY = 10;

}  // namespace

VD_SUBTITLE::~VD_SUBTITLE() {
  DeleteTextures();
  DeleteWrappedStrings();
}

void VD_SUBTITLE::Init(void* localFile, bool isUnicode, FONT* font, void* backGroundFile,
                       AV_SUBTITLE_ARRAY* subtitleArray) {
  // The old textures and strings go first, because freeing them needs the old count and the old
  // subtitle array, which must still exist. The textures are created before the strings, as the
  // wrapping width can depend on the background image.
  DeleteTextures();
  DeleteWrappedStrings();
  mLocalFile = localFile;
  mIsUnicode = isUnicode;
  mFont = font;
  mBackGroundFile = backGroundFile;
  mSubtitleArray = subtitleArray;
  CreateTextures();
  CreateWrappedStrings();
}

void VD_SUBTITLE::CreateTextures() {
  if (!mBackGroundFile) return;
  const int count = SHAPE_count(mBackGroundFile);
  if (count <= 0) {
    SysPrintMsg("VD_SUBTITLE: the background file is no image archive (%u images claimed)\n",
                corelib::LoadBE<uint32_t>(static_cast<const uint8_t*>(mBackGroundFile) + kArchiveCountOffset));
    return;
  }
  // The slots start as null, and an index whose image is missing stays null. BackgroundImage
  // treats such an entry as having no background.
  mppTextures = new QelGL::TAR*[size_t(count)]();
  mNumTextures = uint32_t(count);
  for (int i = 0; i < count; ++i) {
    const SHAPE* image = SHAPE_image(mBackGroundFile, i);
    if (image) mppTextures[i] = new QelGL::TAR(image);
  }
}

void VD_SUBTITLE::DeleteTextures() {
  // The entries keep their texture pointers until CreateWrappedStrings sets them again, so nothing
  // may be drawn in between.
  for (uint32_t i = 0; i < mNumTextures; ++i) delete mppTextures[i];
  delete[] mppTextures;
  mppTextures = nullptr;
  mNumTextures = 0;
}

// Returns the entry's background image, or null if it has none. `hotSpots` is filled only when
// `twoHotSpots` comes back true, as left, top, right and bottom of the text box.
const SHAPE* VD_SUBTITLE::BackgroundImage(const AV_SUBTITLE& sub, int32_t hotSpots[4], bool& twoHotSpots) const {
  twoHotSpots = false;
  if (!mBackGroundFile || !sub.mTexturePtr) return nullptr;
  const SHAPE* image = sub.mTexturePtr->GetShape();
  if (!image) return nullptr;
  const auto* entries = static_cast<const uint8_t*>(SHAPE_hotspots(image));
  if (entries && corelib::LoadBE<uint32_t>(entries - kHotSpotCountBack) == 2) {
    for (int i = 0; i < 4; ++i) hotSpots[i] = corelib::LoadBE<int32_t>(entries + 4 * i);
    twoHotSpots = true;
  }
  return image;
}

void VD_SUBTITLE::CreateWrappedStrings() {
  if (!mSubtitleArray) return;
  // Without a string file the count is 0, so each entry is skipped at the index test below, after
  // its texture has been linked.
  const int strings = mLocalFile ? LOCALE_getstate(mLocalFile, LOCALE_STATE_STRINGS) : 0;
  for (uint32_t i = 0; i < mSubtitleArray->GetNumberOfSubtitle(); ++i) {
    AV_SUBTITLE& sub = *mSubtitleArray->GetSubtitle(i);
    sub.mTexturePtr = sub.mShapeIndex < mNumTextures ? mppTextures[sub.mShapeIndex] : nullptr;
    int width = int(sub.mWidth);
    int32_t spots[4];
    bool two;
    // Two hot spots override the entry's own width: x values of 40 and 600 give 560. The width is
    // not scaled here.
    if (BackgroundImage(sub, spots, two) && two) width = spots[2] - spots[0];
    sub.mStringPtr = nullptr;
    sub.mWrapStringPtr = nullptr;
    if (sub.mStrID >= uint32_t(strings)) continue;
    const uint16_t* string = LOCALE_getstr(mLocalFile, int(sub.mStrID));
    if (!string) continue;
    sub.mStringPtr = string;
    bool owner = false;
    if (mIsUnicode) {
      const uint16_t* wrapped = nullptr;
      WordWrapString(mFont, width, string, &wrapped, &owner);
      // Only a copy made by the wrapping is stored, so DeleteWrappedStrings never frees text of
      // the string file.
      if (owner) sub.mWrapStringPtr = const_cast<uint16_t*>(wrapped);
    } else {
      const char* wrapped = nullptr;
      WordWrapString(mFont, width, reinterpret_cast<const char*>(string), &wrapped, &owner);
      if (owner) sub.mWrapStringPtr = const_cast<char*>(wrapped);
    }
  }
}

void VD_SUBTITLE::DeleteWrappedStrings() {
  if (!mSubtitleArray) return;
  for (uint32_t i = 0; i < mSubtitleArray->GetNumberOfSubtitle(); ++i) {
    AV_SUBTITLE& sub = *mSubtitleArray->GetSubtitle(i);
    ZMVP_free(sub.mWrapStringPtr);
    // Clearing the pointer makes a second call harmless.
    sub.mWrapStringPtr = nullptr;
  }
}

void VD_SUBTITLE::DrawBackground(QelGL::DrawTextured* draw, QelGL::TAR* texture, float scaledWidth, float scaledHeight,
                                 float px, float py) {
  if (!draw || !mFont) return;
  QelGL::GeoPrimState& state = draw->GetState();
  QelGL::TransparencyMethod transparency;
  QelGL::AlphaBlendMode blend;
  // The caller's transparency and blend modes are saved here and put back after the quad. The
  // texture stays set.
  state.GetTransparencyMethod(transparency);
  state.GetAlphaBlendMode(blend);
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  draw->SetTexture(texture);
  const float z = mFont->depth;
  const float l = px + mPosX, t = py + mPosY, r = l + scaledWidth, b = t + scaledHeight;
  const QelGL::Colour white{255, 255, 255, 255};
  draw->Begin(QelGL::PT_TRIANGLESTRIP);
  draw->AddVertex({l, t, z}, white, {0, 0});
  draw->AddVertex({r, t, z}, white, {1, 0});
  draw->AddVertex({l, b, z}, white, {0, 1});
  draw->AddVertex({r, b, z}, white, {1, 1});
  draw->End();
  state.SetTransparencyMethod(transparency);
  state.SetAlphaBlendMode(blend);
}

void VD_SUBTITLE::Draw(QelGL::DrawTextured* draw, const AV_SUBTITLE* sub) {
  // An entry without a string draws nothing, not even its background.
  if (!sub || !mLocalFile || !mFont || !sub->mStringPtr) return;
  // The font is shared, so its colour and scale are borrowed for this call and restored at the
  // end.
  const uint32_t colour = mFont->colour;
  const float hScale = mFont->hScale, vScale = mFont->vScale;
  // Packed with red in the top byte: 255, 128, 0 and alpha 255 give 0xFF8000FF.
  mFont->colour = uint32_t(sub->mR) << 24 | uint32_t(sub->mG) << 16 | uint32_t(sub->mB) << 8 | sub->mA;
  mFont->hScale = mScaleX;
  mFont->vScale = mScaleY;

  float x = float(sub->mPosX) + mPosX, y = float(sub->mPosY) + mPosY;
  float w = float(sub->mWidth) * mScaleX, h = float(sub->mHeight) * mScaleY;
  int32_t spots[4];
  bool two = false;
  if (const SHAPE* image = BackgroundImage(*sub, spots, two)) {
    const auto* header = reinterpret_cast<const uint8_t*>(image);
    const float px = float(corelib::LoadBE<int16_t>(header + kPlacementX));
    const float py = float(corelib::LoadBE<int16_t>(header + kPlacementY));
    if (two) {
      // The box scales about the image's placement, as the image itself does. With the image at
      // 100, a spot at 140 and a scale of 2, the box starts at 180 before mPosX is added.
      x = float(spots[0] - px) * mScaleX + px + mPosX;
      y = float(spots[1] - py) * mScaleY + py + mPosY;
      w = float(spots[2] - spots[0]) * mScaleX;
      h = float(spots[3] - spots[1]) * mScaleY;
    }
    DrawBackground(draw, sub->mTexturePtr, float(int(image->width)) * mScaleX, float(int(image->height)) * mScaleY, px,
                   py);
  }

  const void* text = sub->mWrapStringPtr ? sub->mWrapStringPtr : sub->mStringPtr;
  float l, t, rw, rh;
  if (mIsUnicode) {
    TextRect(mFont, static_cast<const uint16_t*>(text), l, t, rw, rh);
  } else {
    TextRect(mFont, static_cast<const char*>(text), l, t, rw, rh);
  }
  const float r = l + rw, b = t + rh;
  float tx;
  // JUSTIFY_RIGHT starts the text at the left side of the box, and JUSTIFY_LEFT makes it end at
  // the right side. For a box at 50 that is 300 wide and text from 0 to 200, they give 50 and 150.
  // The default centres the text and rounds down to a whole pixel.
  switch (sub->mJustifyX) {
    case JUSTIFY_RIGHT:
      tx = x + l;
      break;
    case JUSTIFY_LEFT:
      tx = x + l + w - r;
      break;
    default:
      tx = std::floor(x + l + (w - r) / 2);
      break;
  }
  float ty;
  // With a box at 400 that is 60 high and text from 0 to 20, top gives 400, bottom 440 and the
  // default 420.
  switch (sub->mJustifyY) {
    case JUSTIFY_TOP:
      ty = y + t;
      break;
    case JUSTIFY_BOTTOM:
      ty = y + t + h - b;
      break;
    default:
      ty = std::floor(y + t + (h - b) / 2);
      break;
  }
  if (mIsUnicode) {
    FONT_drawtextw(mFont, tx, ty, static_cast<const unsigned short*>(text));
  } else {
    FONT_drawtexta(mFont, tx, ty, static_cast<const char*>(text));
  }
  mFont->colour = colour;
  mFont->hScale = hScale;
  mFont->vScale = vScale;
}

}  // namespace ZMVP
