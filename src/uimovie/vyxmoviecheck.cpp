/*
 * Checks a movie image before it is loaded, walking the main record, the characters, the
 * timelines, the imports and the exports. Each step tests that offsets and ids stay in range, and
 * also notes which words loading will rewrite, which bytes must keep their stored value and where
 * action code lies. Once the walk is done, these notes are compared, so that no rewrite can damage
 * another field or a text. The first fault ends the check and is returned as a short text; null
 * means that the movie passed.
 */
#include "uimovie/vyxmoviecheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "uimovie/vyxcharacter_local.h"

namespace {

// A placement may carry this id instead of a character's. It is compared before Id, which would
// refuse it as out of range.
constexpr uint32_t kNoCharacter = 0xFFFFFFFFu;
// Constant-table header: the main movie record's offset in the image, and the item array's
// offset in the table.
constexpr uint32_t kConstMainRecord = 0x14;
constexpr uint32_t kConstItems = 0x1c;
// The item array word at 0x1c is the last one read from the header and ends at 0x20, so one size
// test covers both words.
constexpr uint32_t kConstHeaderSize = 0x20;
// The signature's version digit follows ':' at bytes 8 and 9.
constexpr uint32_t kSignatureSize = 10;

// Item sizes by frame item kind, type word included; other kinds are skipped and need only it.
uint32_t ControlSize(uint32_t kind) {
  switch (kind) {
    case kVyxControlPlace:
      return 4 + kVyxPlaceRecordSize;
    case kVyxControlInitAction:
      // Kind, character id and stream word, 4 bytes each.
      return 12;
    case kVyxControlActions:
    case kVyxControlLabel:
    case kVyxControlRemove:
    case kVyxControlBackground:
    case kVyxControlStartSound:
      return 8;
    default:
      return 4;
  }
}

// Record sizes by character kind (the fields the runtime reads or rewrites).
uint32_t CharacterSize(uint32_t kind) {
  switch (kind) {
    case kVyxCharShape:
      return kVyxShapeHandle + 4;
    case kVyxCharEditText:
      return kVyxEditTextVariable + 4;
    case kVyxCharFont:
      return kVyxFontGlyphs + 4;
    case kVyxCharButton:
      return kVyxButtonSounds + 4;
    case kVyxCharSprite:
      return kVyxMovieTimeline + kVyxTimelineSize;
    case kVyxCharSound:
    case kVyxCharBitmap:
      return 0x0c;
    case kVyxCharMorph:
      return kVyxMorphEnd + 4;
    case kVyxCharMovie:
      return kVyxMovieRecordSize;
    case kVyxCharStaticText:
      return kVyxStaticTextRecords + 4;
    default:
      // A kind without a size here adds no demand beyond the 8 bytes that Character has already
      // tested.
      return 0;
  }
}

// Holds the notes for one image. The vectors only grow and the final tests compare their whole
// contents, so an object is good for a single Run.
class MovieCheck {
 public:
  MovieCheck(unsigned char* image, uint32_t size, const VyxConstFile& constFile)
      : m_base(image), m_size(size), m_const(constFile) {}

  const char* Run();

 private:
  // Reads a big-endian word with no range test of its own; callers must have shown that the 4
  // bytes lie inside the image.
  uint32_t Word(uint32_t at) const { return corelib::LoadBE<uint32_t>(m_base + at); }
  // A word that loading or the runtime reads as stored (a count, kind or id): no rewrite may
  // touch it.
  uint32_t Read(uint32_t at) {
    m_read.push_back({at, at + 4});
    return Word(at);
  }
  // Written as a subtraction so that offset plus length is never formed. With a size of 100,
  // offset 96 and length 4 pass because 4 bytes remain; offset 97 leaves 3 and fails, and offset
  // 101 fails before the subtraction could wrap.
  bool Inside(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
  // A record of `length` bytes at a non-zero offset.
  bool Record(uint32_t offset, uint64_t length) const { return offset != 0 && Inside(offset, length); }
  // A terminated text, which must keep its bytes (and its end) while resolved.
  bool Text(uint32_t offset) {
    if (offset >= m_size) return false;
    const void* end = std::memchr(m_base + offset, 0, m_size - offset);
    if (!end) return false;
    // The span includes the terminator: a two-letter text at 40 ends at 42 and is noted as 40 up
    // to 43.
    m_read.push_back({offset, uint32_t(static_cast<const unsigned char*>(end) - m_base) + 1});
    return true;
  }
  // An offset word that fix-up turns into an address: 0, or inside the image.
  bool OffsetWord(uint32_t at) {
    Written(at);
    return Word(at) < m_size;
  }
  // A text word: 0 (none) when `optional`, else a terminated text.
  bool TextWord(uint32_t at, bool optional) {
    // Offset 0 is never read as a text at the start of the image; it either means no text or is
    // refused.
    Written(at);
    const uint32_t offset = Word(at);
    return offset == 0 ? optional : Text(offset);
  }
  // An array word of `count` records of `length` bytes; its offset in `*array`.
  bool ArrayWord(uint32_t at, uint32_t count, uint32_t length, uint32_t* array) {
    Written(at);
    *array = Word(at);
    // An empty array may hold any offset, as callers then read no element. The product is formed
    // in 64 bits: 0x40000000 records of 4 bytes would wrap to 0 in 32 bits and pass as an empty
    // range.
    return count == 0 || Record(*array, uint64_t(count) * length);
  }
  // Depends on m_count, so Characters has to run before ids are tested anywhere else.
  bool Id(uint32_t id) const { return id < m_count; }
  bool ReadId(uint32_t at) { return Id(Read(at)); }
  // A character id that linking turns into an address.
  bool LinkedId(uint32_t at) {
    // Noted as rewritten rather than read, unlike ReadId, because the id does not survive linking.
    Written(at);
    return Id(Word(at));
  }
  // A stream's code may hold only the words its own resolution rewrites.
  bool Stream(uint32_t at) {
    Written(at);
    const uint32_t offset = Word(at);
    if (offset == 0 || offset >= m_size) return false;
    std::vector<uint32_t> own;
    uint32_t end = 0;
    if (!VyxActionInterpreter::checkStream(m_base + offset, m_base, m_size, &m_const, &own, &end)) return false;
    // The stream's index in m_code tags its own rewritten words, which lets NothingReadIsRewritten
    // tell them from foreign ones inside the code. If two fields name one stream that has such
    // words, these are noted twice and NothingWrittenTwice refuses the movie.
    const int stream = int(m_code.size());
    m_code.push_back({offset, end});
    for (uint32_t word : own) m_written.push_back({word, stream});
    return true;
  }
  void Written(uint32_t at) { m_written.push_back({at, -1}); }

  const char* Constants();
  const char* Characters();
  const char* Character(uint32_t id, uint32_t record);
  const char* Button(uint32_t record);
  const char* Timeline(uint32_t at);
  const char* Control(uint32_t item);
  const char* Imports();
  const char* Exports();
  bool NothingWrittenTwice();
  bool NothingReadIsRewritten() const;
  // The index of the first rewritten word that ends after `begin` (m_written sorted).
  size_t FirstEndingAfter(uint32_t begin) const;

  unsigned char* m_base;
  uint32_t m_size;
  VyxConstFile m_const;
  uint32_t m_main = 0;
  uint32_t m_count = 0;
  uint32_t m_table = 0;
  // Rewritten words with the stream whose resolution rewrites them (-1: the movie's own passes).
  struct Rewritten {
    uint32_t at;
    int stream;
    bool operator<(const Rewritten& other) const { return at < other.at; }
  };
  std::vector<Rewritten> m_written;
  struct Span {
    // Half open: end is the first byte after the span.
    uint32_t begin, end;
  };
  std::vector<Span> m_read;
  std::vector<Span> m_code;  // by stream
};

// The order matters. Constants finds m_main, Characters sets the m_count and m_table that later
// steps use, and NothingWrittenTwice sorts m_written, which NothingReadIsRewritten needs for its
// binary search.
const char* MovieCheck::Run() {
  // Resolved words are 32 bits wide, so the whole image has to lie below the limit for its
  // addresses to fit in them.
  if (!m_base || reinterpret_cast<uintptr_t>(m_base) + m_size > kPtr32Limit) return "image outside 32-bit memory";
  if (m_size < kSignatureSize) return "image shorter than its signature";
  if (const char* fault = Constants()) return fault;
  if (!Record(m_main, kVyxMovieRecordSize)) return "main movie record outside the image";
  if (Read(m_main) != kVyxCharMovie) return "main movie record of another kind";
  if (Read(m_main + kVyxMovieFrameDuration) < 1) return "frame duration below 1 ms";
  Written(m_main + 4);
  Written(m_main + kVyxMovieCounter);
  if (const char* fault = Characters()) return fault;
  if (const char* fault = Timeline(m_main + kVyxMovieTimeline)) return fault;
  if (const char* fault = Imports()) return fault;
  if (const char* fault = Exports()) return fault;
  if (!NothingWrittenTwice()) return "a word that loading rewrites is shared by two fields";
  return NothingReadIsRewritten() ? nullptr : "a count, kind, id or text overlaps a word that loading rewrites";
}

const char* MovieCheck::Constants() {
  // The constant table is a separate buffer, so its words are loaded directly and not noted among
  // the image's spans. m_main is only fetched here; Run tests it against the image.
  if (!m_const.data || m_const.size < kConstHeaderSize) return "constant table shorter than its header";
  m_main = corelib::LoadBE<uint32_t>(m_const.data + kConstMainRecord);
  const uint32_t items = corelib::LoadBE<uint32_t>(m_const.data + kConstItems);
  if (items < kConstHeaderSize || items > m_const.size) {
    return "constant item array outside the constant table";
  }
  return nullptr;
}

const char* MovieCheck::Characters() {
  m_count = Read(m_main + kVyxMovieCharacterCount);
  if (m_count == 0) return "empty character table";
  if (!ArrayWord(m_main + kVyxMovieCharacterTable, m_count, 4, &m_table)) return "character table outside the image";
  // The main record has its own checks in Run, so the loop below starts at id 1. An entry of 0 is
  // allowed there and can later be claimed by an import.
  if (Word(m_table) != m_main) return "character 0 is not the main movie record";
  for (uint32_t id = 1; id < m_count; ++id) {
    Written(m_table + 4 * id);
    const uint32_t record = Word(m_table + 4 * id);
    if (record == 0) continue;
    if (const char* fault = Character(id, record)) return fault;
  }
  Written(m_table);
  return nullptr;
}

const char* MovieCheck::Character(uint32_t, uint32_t record) {
  // Two steps: 8 bytes make the kind and the word after it readable, and only the kind tells how
  // long the full record must be.
  if (!Record(record, 8)) return "character record outside the image";
  const uint32_t kind = Read(record);
  if (kind < kVyxCharShape || kind > kVyxCharStaticText || kind == kVyxCharMovie) return "character of no kind";
  if (!Inside(record, CharacterSize(kind))) return "character record cut short";
  // Two table entries that name the same record note this word twice, so NothingWrittenTwice
  // refuses such a movie.
  Written(record + 4);
  switch (kind) {
    case kVyxCharShape:
      Written(record + kVyxShapeHandle);
      return nullptr;
    case kVyxCharEditText:
      return TextWord(record + kVyxEditTextInitial, true) && TextWord(record + kVyxEditTextVariable, true)
                 ? nullptr
                 : "edit text without its texts";
    case kVyxCharFont: {
      uint32_t glyphs = 0;
      if (!OffsetWord(record + kVyxFontData) ||
          !ArrayWord(record + kVyxFontGlyphs, Read(record + kVyxFontGlyphCount), 4, &glyphs)) {
        return "font data outside the image";
      }
      for (uint32_t i = 0; i < Word(record + kVyxFontGlyphCount); ++i) {
        // Each glyph is a character id that linking replaces, so the array is noted word by word.
        // The count was noted by Read above, and Word is enough to reread it.
        if (!LinkedId(glyphs + 4 * i)) return "font glyph of no character";
      }
      return nullptr;
    }
    case kVyxCharButton:
      return Button(record);
    case kVyxCharSprite:
      return Timeline(record + kVyxMovieTimeline);
    case kVyxCharSound:
    case kVyxCharBitmap:
      Written(record + 0x08);
      return nullptr;
    case kVyxCharMorph:
      return LinkedId(record + kVyxMorphStart) && LinkedId(record + kVyxMorphEnd) ? nullptr : "morph of no shapes";
    case kVyxCharStaticText: {
      uint32_t records = 0;
      const uint32_t count = Read(record + kVyxStaticTextRecordCount);
      if (!ArrayWord(record + kVyxStaticTextRecords, count, kVyxStaticTextRecordSize, &records)) {
        return "static text records outside the image";
      }
      for (uint32_t i = 0; i < count; ++i) {
        if (!OffsetWord(records + i * kVyxStaticTextRecordSize + 0x34)) return "static text record outside the image";
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

const char* MovieCheck::Button(uint32_t record) {
  if (!OffsetWord(record + kVyxButtonData0) || !OffsetWord(record + kVyxButtonData1)) {
    return "button data outside the image";
  }
  uint32_t records = 0, actions = 0;
  const uint32_t recordCount = Read(record + kVyxButtonRecordCount);
  if (!ArrayWord(record + kVyxButtonRecords, recordCount, kVyxButtonRecordSize, &records)) {
    return "button records outside the image";
  }
  for (uint32_t i = 0; i < recordCount; ++i) {
    if (!LinkedId(records + i * kVyxButtonRecordSize + 4)) return "button record of no character";
  }
  const uint32_t actionCount = Read(record + kVyxButtonActionCount);
  if (!ArrayWord(record + kVyxButtonActions, actionCount, kVyxButtonActionSize, &actions)) {
    return "button actions outside the image";
  }
  for (uint32_t i = 0; i < actionCount; ++i) {
    if (!Stream(actions + i * kVyxButtonActionSize + 4)) return "button action stream refused";
  }
  Written(record + kVyxButtonSounds);
  // Offset 0 means a button without sounds. Otherwise the block has a fixed number of ids with no
  // count word, and an id of 0 is accepted in it.
  const uint32_t sounds = Word(record + kVyxButtonSounds);
  if (sounds == 0) return nullptr;
  if (!Record(sounds, 4 * kVyxButtonSoundCount)) return "button sounds outside the image";
  for (uint32_t i = 0; i < kVyxButtonSoundCount; ++i) {
    Written(sounds + 4 * i);
    const uint32_t id = Word(sounds + 4 * i);
    if (id != 0 && !Id(id)) return "button sound of no character";
  }
  return nullptr;
}

// Follows the same layout as VyxMovie::resolve: a count and an array word for the frames, then the
// same pair in each frame for its items. It serves the main movie and every sprite in the
// character table.
const char* MovieCheck::Timeline(uint32_t at) {
  const uint32_t frameCount = Read(at);
  uint32_t frames = 0;
  if (!ArrayWord(at + 4, frameCount, kVyxFrameSize, &frames)) return "frames outside the image";
  Written(at + 8);  // the label table
  for (uint32_t f = 0; f < frameCount; ++f) {
    const uint32_t frame = frames + f * kVyxFrameSize;
    const uint32_t itemCount = Read(frame);
    uint32_t items = 0;
    if (!ArrayWord(frame + 4, itemCount, 4, &items)) return "frame items outside the image";
    for (uint32_t i = 0; i < itemCount; ++i) {
      Written(items + 4 * i);
      if (const char* fault = Control(Word(items + 4 * i))) return fault;
    }
  }
  return nullptr;
}

const char* MovieCheck::Control(uint32_t item) {
  if (!Record(item, 4)) return "frame item outside the image";
  const uint32_t kind = Read(item);
  if (!Inside(item, ControlSize(kind))) return "frame item cut short";
  switch (kind) {
    case kVyxControlActions:
      return Stream(item + 4) ? nullptr : "frame action stream refused";
    case kVyxControlLabel:
      return TextWord(item + 4, false) ? nullptr : "frame label without its text";
    case kVyxControlStartSound:
      // This id has to keep its stored value, so it is noted as read, whereas the init action's id
      // below is noted as rewritten.
      return ReadId(item + 4) ? nullptr : "start sound of no character";
    case kVyxControlInitAction: {
      Written(item + 4);  // negated once run
      const uint32_t id = Word(item + 4);
      // Id 0 is the main movie, and since its negation is 0 again, the sign could not show that
      // the action had run.
      if (id == 0 || !Id(id)) return "init action of no character";
      return Stream(item + 8) ? nullptr : "init action stream refused";
    }
    case kVyxControlPlace: {
      const uint32_t place = item + 4;
      const uint32_t id = Read(place + 0x08);
      if (id != kNoCharacter && !Id(id)) return "placed character of no character";
      if (!TextWord(place + kVyxPlaceName, true)) return "placed name without its text";
      Written(place + kVyxPlaceClipActions);
      const uint32_t set = Word(place + kVyxPlaceClipActions);
      if (set == 0) return nullptr;
      uint32_t records = 0;
      // The set's 8 bytes are tested first; only then does the short-circuit let Read fetch the
      // count and ArrayWord the word after it.
      if (!Record(set, 8) || !ArrayWord(set + 4, Read(set), kVyxClipActionSize, &records)) {
        return "clip actions outside the image";
      }
      for (uint32_t i = 0; i < Word(set); ++i) {
        if (!Stream(records + i * kVyxClipActionSize + 8)) return "clip action stream refused";
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

const char* MovieCheck::Imports() {
  const uint32_t count = Read(m_main + kVyxMovieImportCount);
  uint32_t imports = 0;
  if (!ArrayWord(m_main + kVyxMovieImports, count, kVyxImportSize, &imports)) return "imports outside the image";
  for (uint32_t i = 0; i < count; ++i) {
    // An import is two name words, the character id at byte 8 and, at byte 12, a word that loading
    // rewrites. The id test reads m_table, which Characters has filled in.
    const uint32_t import = imports + i * kVyxImportSize;
    if (!TextWord(import, false) || !TextWord(import + 4, false)) return "import without its names";
    const uint32_t id = Read(import + 8);
    // The import fills an empty entry: one holding a record would lose it to the link.
    if (id == 0 || !Id(id) || Word(m_table + 4 * id) != 0) return "import of no free character";
    Written(import + 12);
  }
  return nullptr;
}

const char* MovieCheck::Exports() {
  const uint32_t count = Read(m_main + kVyxMovieExportCount);
  uint32_t exports = 0;
  if (!ArrayWord(m_main + kVyxMovieExports, count, kVyxExportSize, &exports)) return "exports outside the image";
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = exports + i * kVyxExportSize;
    if (!TextWord(entry, false)) return "export without its name";
    Written(entry + 4);  // negated once its class definition has run
    if (!Id(Word(entry + 4))) return "export of no character";
  }
  return nullptr;
}

// Needs m_written sorted. With rewritten words at 8, 12 and 20 and a begin of 14, the word at 8
// ends at 12 and is passed over, while the one at 12 ends at 16 and is the answer. The sum is
// 64-bit so that a word near the top of the 32-bit range cannot wrap.
size_t MovieCheck::FirstEndingAfter(uint32_t begin) const {
  auto it = std::lower_bound(m_written.begin(), m_written.end(), begin,
                             [](const Rewritten& word, uint32_t at) { return uint64_t(word.at) + 4 <= at; });
  return size_t(it - m_written.begin());
}

bool MovieCheck::NothingReadIsRewritten() const {
  for (const Span& span : m_read) {
    // One candidate is enough: if the first word ending after the span's begin starts at or past
    // its end, the later ones do too.
    const size_t i = FirstEndingAfter(span.begin);
    if (i < m_written.size() && m_written[i].at < span.end) return false;
  }
  for (size_t stream = 0; stream < m_code.size(); ++stream) {
    // Code may contain rewritten words, so each one inside it has to be looked at; a word noted by
    // the movie's own passes or by another stream is a fault.
    for (size_t i = FirstEndingAfter(m_code[stream].begin);
         i < m_written.size() && m_written[i].at < m_code[stream].end; ++i) {
      if (m_written[i].stream != int(stream)) return false;
    }
  }
  return true;
}

bool MovieCheck::NothingWrittenTwice() {
  std::sort(m_written.begin(), m_written.end());
  for (size_t i = 1; i < m_written.size(); ++i) {
    // Words are 4 bytes long, so after sorting, neighbours less than 4 apart overlap: 100 and 102
    // clash, 100 and 104 do not. Comparing neighbours covers all pairs, and the sort keeps the
    // unsigned difference from wrapping.
    if (m_written[i].at - m_written[i - 1].at < 4) return false;
  }
  return true;
}

}  // namespace

// Each call uses a fresh MovieCheck, so no notes carry over. The fault texts are string literals,
// which the caller must not free.
const char* VyxCheckMovie(unsigned char* image, uint32_t imageSize, const VyxConstFile& constFile) {
  return MovieCheck(image, imageSize, constFile).Run();
}
