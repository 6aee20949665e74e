/*
 * Converts the action streams in a movie image between their file form, with big-endian offsets
 * and constant-table indices, and their running form, with 32-bit host pointers, and maps each
 * action code to its handler. Both directions go through StreamWalk: Check walks the actions,
 * using the operand layouts in kCodes, and plans every word to rewrite; only then does
 * ApplyResolve or ApplyUnresolve write. A null constant file selects unresolving. Resolving makes
 * the values that Push and dictionary lists refer to and takes a hold on each, which unresolving
 * gives back. checkStream stops after the check.
 */
#include "uimovie/vyxactioninterpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "corelib/memimage.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyxobjectactions_local.h"
#include "uimovie/vyxoperatoractions_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstackactions_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxtimelineactions_local.h"
#include "uimovie/vyxvaluevector.h"
#include "uimovie/vyxvariableactions_local.h"

namespace {

// How the bytes after an action code are laid out. The aligned kinds, and the four that carry
// nested actions (both function kinds, Try and With), start at the next multiple of four counted
// from the image's start, not from the action.
enum class Operands : uint8_t {
  None,
  AlignedWord,      // frame number, register number, play flag
  AlignedTwoTexts,  // GetUrl
  AlignedItems,     // Push, DefineDictionary
  AlignedText,
  AlignedBranch,
  DefineFunction,
  DefineFunction2,
  Try,
  With,
  Byte,
  Word,   // 16 bits, not aligned
  DWord,  // 32 bits, not aligned
};

// A code whose `action` is false makes the walk refuse the stream. An action with no operands is
// one byte long.
struct CodeInfo {
  bool action = false;
  Operands operands = Operands::None;
};

// The 131 codes of the stream format, the operands of those that have any.
constexpr uint8_t kActionCodes[] = {
    0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
    0x17, 0x18, 0x1C, 0x1D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x30, 0x31,
    0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46,
    0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x58, 0x59, 0x5A,
    0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
    0x76, 0x81, 0x83, 0x87, 0x88, 0x8A, 0x8B, 0x8C, 0x8E, 0x8F, 0x94, 0x96, 0x99, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA1,
    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
};
static_assert(sizeof kActionCodes == 131);

// Runs at compile time, so a code beyond kCodeCount would stop the build. Codes that get no
// operand kind below, such as 0x9A, keep None and take up just their own byte.
constexpr std::array<CodeInfo, VyxActionInterpreter::kCodeCount> BuildCodeTable() {
  std::array<CodeInfo, VyxActionInterpreter::kCodeCount> table{};
  for (uint8_t code : kActionCodes) table[code].action = true;
  auto set = [&](uint8_t code, Operands operands) { table[code].operands = operands; };
  set(0x81, Operands::AlignedWord);
  set(0x83, Operands::AlignedTwoTexts);
  set(0x87, Operands::AlignedWord);
  set(0x88, Operands::AlignedItems);
  set(0x8B, Operands::AlignedText);
  set(0x8C, Operands::AlignedText);
  set(0x8E, Operands::DefineFunction2);
  set(0x8F, Operands::Try);
  set(0x94, Operands::With);
  set(0x96, Operands::AlignedItems);
  set(0x99, Operands::AlignedBranch);
  set(0x9B, Operands::DefineFunction);
  set(0x9D, Operands::AlignedBranch);
  set(0x9F, Operands::AlignedWord);
  for (uint8_t code : {0xA1, 0xA4, 0xA5, 0xA6, 0xA7}) set(code, Operands::AlignedText);
  set(0xA2, Operands::Byte);
  set(0xA3, Operands::Word);
  for (uint8_t code = 0xAE; code <= 0xB3; ++code) set(code, Operands::Byte);
  set(0xB4, Operands::DWord);
  set(0xB5, Operands::Byte);
  set(0xB6, Operands::Word);
  set(0xB7, Operands::DWord);
  set(0xB8, Operands::AlignedBranch);
  return table;
}
constexpr auto kCodes = BuildCodeTable();

// The handlers that do nothing and read no operand.
void _FunctionVyxActionNothing(VyxActionInterpreter*, VyxActionInterpreter::LocalContextT*) {}

// Unresolving stores these two marks in the last two words of every function record.
constexpr uint32_t kPoolCountMark = 0x98765432;
constexpr uint32_t kPoolEntriesMark = 0x12345678;
// Where the constant file keeps the offset of its entry table, as a big-endian word.
constexpr uint32_t kConstEntryTableAt = 0x1c;
// With this flag set, the last word of a Try record is not a text pointer and is left as it is.
constexpr uint8_t kTryCatchInRegister = 0x04;
// While many items are made or dropped, the release vector is drained after every 16, so that a
// long list does not fill it.
constexpr int kDrainEveryItems = 16;

enum class Edit : uint8_t {
  Pointer,  // value: image offset (0: none)
  WithEnd,  // resolving: image offset of the block's end; unresolving: the block's size
  Item,     // resolving: constant-table index; unresolving: the value held
  Mark,     // value: the word to store
};

// One planned change of a 32-bit word at image offset `at`. `item` is used by Item edits only:
// unresolving reads it from the stream during the check, resolving leaves it null until
// ApplyResolve makes the value.
struct Rewrite {
  uint32_t at;
  Edit edit;
  uint32_t value;
  VyxValue* item;
};

// Half-open and in 64 bits, so an array's end cannot wrap around.
struct Range {
  uint64_t begin, end;
};

// One pass over a stream that checks everything and plans the words to rewrite; Apply then
// writes them. Nothing is written while checking, so a refused stream is left as it was.
class StreamWalk {
 public:
  // The presence of a constant file decides the direction for the whole walk. The plan's vectors
  // only grow, so an object serves one Check and at most one Apply.
  StreamWalk(unsigned char* base, uint32_t size, const VyxConstFile* constFile)
      : m_base(base), m_size(size), m_constFile(constFile), m_resolving(constFile != nullptr) {}

  bool Check(unsigned char* stream);
  // The image offset just past the checked stream's End.
  uint32_t End() const { return m_end; }
  // Appends the image offset of every word that applying the walk would rewrite.
  void AppendRewritten(std::vector<uint32_t>& out) const {
    for (const Rewrite& r : m_rewrites) out.push_back(r.at);
  }
  bool ApplyResolve(int* counter);
  void ApplyUnresolve(int* counter);

 private:
  bool Walk(uint32_t pos, uint32_t end, bool topLevel, uint32_t* walkEnd);
  // Inside the class this method hides the enum of the same name, hence the leading :: on the
  // parameter's type. In `Operands::Byte` the plain name still finds the enum, because lookup
  // before :: ignores functions.
  bool Operands(::Operands kind, uint32_t& pos, uint32_t end);
  bool Align(uint32_t& pos, uint32_t end) const {
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8. Close to the top of the 32-bit
    // range the sum wraps to a small number, which the comparison with `pos` catches.
    const uint32_t aligned = (pos + 3u) & ~3u;
    if (aligned < pos || aligned > end) return false;
    pos = aligned;
    return true;
  }
  // Moves `pos` past n bytes only if they all lie before `end`; on failure `pos` is unchanged.
  // Callers read the operand afterwards by counting back from the new `pos`.
  bool Take(uint32_t& pos, uint32_t end, uint32_t n) const {
    if (!corelib::RangeInside(end, pos, n)) return false;
    pos += n;
    return true;
  }
  // Reads a word in file order without a bounds check, so its place must have been checked first.
  // Counts, body and Try block sizes and branch offsets keep this order in both forms of the
  // stream.
  uint32_t StoredWord(uint32_t at) const { return corelib::LoadBE<uint32_t>(m_base + at); }
  // Reads a word that resolving has turned into a host pointer; like StoredWord, it checks no
  // bounds.
  uint32_t HostWord(uint32_t at) const {
    Ptr32<void> slot;
    std::memcpy(&slot, m_base + at, 4);
    return slot.raw();
  }
  // The image offset a pointer word holds in the current form; false when it lies outside.
  bool PointerOffset(uint32_t at, uint32_t& offset) const;
  bool TextAt(uint32_t offset) const {
    return offset < m_size && std::memchr(m_base + offset, 0, m_size - offset) != nullptr;
  }
  bool TextPointer(uint32_t at);
  // Checks a pointer word and plans its rewrite in one step. The planned value is the image offset
  // in both directions.
  bool Pointer(uint32_t at, uint32_t& offset) {
    if (!PointerOffset(at, offset)) return false;
    m_rewrites.push_back({at, Edit::Pointer, offset, nullptr});
    return true;
  }
  bool ArrayPointer(uint32_t at, uint64_t count, uint32_t entrySize, uint32_t& offset);
  bool Items(uint32_t record);
  bool ConstEntry(uint32_t index) const;
  bool DefineFunction(uint32_t record, bool second, uint32_t& bodySize);
  bool NoOverlaps();
  VyxValue* MakeItem(uint32_t index) const;

  unsigned char* m_base;
  uint32_t m_size;
  const VyxConstFile* m_constFile;
  bool m_resolving;
  uint32_t m_constEntries = 0;
  std::vector<Rewrite> m_rewrites;
  // Offsets of all actions met, those in nested blocks included; branch targets are looked up
  // here.
  std::vector<uint32_t> m_actionStarts;
  // Kept in 64 bits so that a target before the image's start becomes a huge number, which the
  // size check in Check refuses.
  std::vector<uint64_t> m_branchTargets;
  std::vector<Range> m_arrays;
  uint32_t m_end = 0;
};

// Brings both forms to one image offset. With the image at 0x10000000, a stored 0x40 and a
// resolved 0x10000040 both give 0x40. A zero word means no pointer and gives offset 0.
bool StreamWalk::PointerOffset(uint32_t at, uint32_t& offset) const {
  const uint32_t raw = m_resolving ? StoredWord(at) : HostWord(at);
  if (raw == 0) {
    offset = 0;
    return true;
  }
  // Without this test the subtraction below would wrap for a pointer under the image's base.
  if (!m_resolving && raw < reinterpret_cast<uintptr_t>(m_base)) return false;
  const uint64_t o = m_resolving ? uint64_t(raw) : uint64_t(raw) - reinterpret_cast<uintptr_t>(m_base);
  if (o >= m_size) return false;
  offset = uint32_t(o);
  return true;
}

bool StreamWalk::TextPointer(uint32_t at) {
  uint32_t offset = 0;
  if (!Pointer(at, offset)) return false;
  // Resolving checked the text's end; its bytes may since have become rewritten words of
  // another operand, so unresolving asks only that the pointer lies in the image.
  return offset == 0 || !m_resolving || TextAt(offset);
}

// An empty array may have a null pointer or any pointer into the image; otherwise the whole array
// must lie in the image. The 64-bit count matters: 0x20000000 entries of 8 bytes would wrap to 0
// in 32 bits and pass.
bool StreamWalk::ArrayPointer(uint32_t at, uint64_t count, uint32_t entrySize, uint32_t& offset) {
  if (!Pointer(at, offset)) return false;
  if (count == 0) return true;
  if (offset == 0 || !corelib::RangeInside(m_size, offset, count * entrySize)) return false;
  m_arrays.push_back({offset, offset + count * entrySize});
  return true;
}

// Checks one constant entry so that MakeItem can read it without tests of its own. An entry is
// eight bytes, a type and a value, so index 3 lies 24 bytes into the table. Only type 1 uses its
// value as an offset, to a text that must end within the file; the types not listed are refused.
bool StreamWalk::ConstEntry(uint32_t index) const {
  const VyxConstFile& file = *m_constFile;
  const uint64_t at = uint64_t(m_constEntries) + uint64_t(index) * 8;
  if (!corelib::RangeInside(file.size, at, 8)) return false;
  const uint32_t type = corelib::LoadBE<uint32_t>(file.data + at);
  const uint32_t value = corelib::LoadBE<uint32_t>(file.data + at + 4);
  switch (type) {
    case 1:
      return value < file.size && std::memchr(file.data + value, 0, file.size - value) != nullptr;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return true;
    default:
      return false;
  }
}

// Handles a record of a count and a pointer to that many 4-byte words, each standing for one
// value.
bool StreamWalk::Items(uint32_t record) {
  const uint32_t count = StoredWord(record);
  uint32_t array = 0;
  if (!ArrayPointer(record + 4, count, 4, array)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = array + 4 * i;
    if (m_resolving) {
      const uint32_t index = StoredWord(at);
      if (!ConstEntry(index)) return false;
      m_rewrites.push_back({at, Edit::Item, index, nullptr});
    } else {
      // In a resolved stream the word is the pointer to the value itself. It is kept in the plan
      // because ApplyUnresolve drops the value as it overwrites the word.
      const uint32_t held = HostWord(at);
      if (held == 0) return false;
      m_rewrites.push_back({at, Edit::Item, 0, reinterpret_cast<VyxValue*>(uintptr_t(held))});
    }
  }
  return true;
}

// Plans the pointers of a function record: its name, its parameter array and the text in each
// entry. The plain record is 24 bytes with the array pointer at 8 and the body size at 12; the
// second kind is 28 bytes, has them at 12 and 16, and uses 8-byte entries with the text pointer in
// the second half. The caller walks the body, which follows the record.
bool StreamWalk::DefineFunction(uint32_t record, bool second, uint32_t& bodySize) {
  if (!TextPointer(record)) return false;
  const uint32_t count = StoredWord(record + 4);
  const uint32_t arrayAt = record + (second ? 12 : 8);
  const uint32_t entrySize = second ? 8 : 4;
  const uint32_t nameInEntry = second ? 4 : 0;
  uint32_t array = 0;
  if (!ArrayPointer(arrayAt, count, entrySize, array)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!TextPointer(array + i * entrySize + nameInEntry)) return false;
  }
  const uint32_t sizeAt = record + (second ? 16 : 12);
  bodySize = StoredWord(sizeAt);
  if (!m_resolving) {
    // The two words after the body size, at 16 and 20 in the plain record and at 20 and 24 in the
    // second kind, get the marks back. Resolving leaves them alone.
    m_rewrites.push_back({sizeAt + 4, Edit::Mark, kPoolCountMark, nullptr});
    m_rewrites.push_back({sizeAt + 8, Edit::Mark, kPoolEntriesMark, nullptr});
  }
  return true;
}

// Checks one action's operands, plans their rewrites and moves `pos` past them. For functions,
// With and Try this includes the nested actions, which are walked by calling Walk again.
bool StreamWalk::Operands(::Operands kind, uint32_t& pos, uint32_t end) {
  switch (kind) {
    case Operands::None:
      return true;
    case Operands::Byte:
      return Take(pos, end, 1);
    case Operands::Word:
      return Take(pos, end, 2);
    case Operands::DWord:
      return Take(pos, end, 4);
    case Operands::AlignedWord:
      return Align(pos, end) && Take(pos, end, 4);
    case Operands::AlignedText:
      return Align(pos, end) && Take(pos, end, 4) && TextPointer(pos - 4);
    case Operands::AlignedTwoTexts:
      return Align(pos, end) && Take(pos, end, 8) && TextPointer(pos - 8) && TextPointer(pos - 4);
    case Operands::AlignedItems:
      return Align(pos, end) && Take(pos, end, 8) && Items(pos - 8);
    case Operands::AlignedBranch: {
      if (!Align(pos, end) || !Take(pos, end, 4)) return false;
      const int32_t offset = int32_t(StoredWord(pos - 4));
      // A branch counts from the end of its operand: with the operand at 12 and an offset of -8,
      // the target is 16 - 8 = 8. Forward targets have not been walked yet, so Check tests them
      // all at the end.
      m_branchTargets.push_back(uint64_t(int64_t(pos) + offset));
      return true;
    }
    case Operands::With: {
      if (!Align(pos, end) || !Take(pos, end, 4)) return false;
      const uint32_t at = pos - 4;
      uint64_t blockEnd = 0;
      if (m_resolving) {
        blockEnd = uint64_t(pos) + StoredWord(at);
      } else {
        const uint32_t raw = HostWord(at);
        if (raw < reinterpret_cast<uintptr_t>(m_base)) return false;
        blockEnd = raw - reinterpret_cast<uintptr_t>(m_base);
      }
      if (blockEnd < pos || blockEnd > end) return false;
      // Resolving replaces the block's size by a pointer to its end, and unresolving works the
      // size out again. A block of 20 bytes starting at 100 becomes base + 120, and 120 - 100
      // gives back 20.
      m_rewrites.push_back({at, Edit::WithEnd, m_resolving ? uint32_t(blockEnd) : uint32_t(blockEnd - pos), nullptr});
      uint32_t reached = 0;
      // A nested walk succeeds only if its actions fill the block exactly, so `reached` needs no
      // look and `pos` can go straight to the block's end.
      if (!Walk(pos, uint32_t(blockEnd), false, &reached)) return false;
      pos = uint32_t(blockEnd);
      return true;
    }
    case Operands::DefineFunction:
    case Operands::DefineFunction2: {
      const bool second = kind == Operands::DefineFunction2;
      if (!Align(pos, end)) return false;
      const uint32_t record = pos;
      if (!Take(pos, end, second ? 28 : 24)) return false;
      uint32_t bodySize = 0;
      if (!DefineFunction(record, second, bodySize)) return false;
      if (!corelib::RangeInside(end, pos, bodySize)) return false;
      uint32_t reached = 0;
      if (!Walk(pos, pos + bodySize, false, &reached)) return false;
      pos += bodySize;
      return true;
    }
    case Operands::Try: {
      if (!Align(pos, end)) return false;
      const uint32_t record = pos;
      if (!Take(pos, end, 20)) return false;
      // A Try record is 20 bytes: three block sizes, the flags byte at 12 and the catch word at
      // 16. The three blocks follow it in the order of their sizes, and a size of 0 is allowed.
      const uint8_t flags = m_base[record + 12];
      if (!(flags & kTryCatchInRegister) && !TextPointer(record + 16)) return false;
      for (int block = 0; block < 3; ++block) {
        const uint32_t blockSize = StoredWord(record + 4 * block);
        if (!corelib::RangeInside(end, pos, blockSize)) return false;
        uint32_t reached = 0;
        if (!Walk(pos, pos + blockSize, false, &reached)) return false;
        pos += blockSize;
      }
      return true;
    }
  }
  return false;
}

// Walks the actions of [pos, end). The stream's top level ends at its End; a function body or
// a block holds no End and ends exactly at its size.
bool StreamWalk::Walk(uint32_t pos, uint32_t end, bool topLevel, uint32_t* walkEnd) {
  while (pos < end) {
    m_actionStarts.push_back(pos);
    const uint8_t code = m_base[pos++];
    if (code == 0x00) {
      if (!topLevel) return false;
      *walkEnd = pos;
      return true;
    }
    // The length of an unknown code cannot be known, so the walk could not find the next action
    // after it.
    if (code >= VyxActionInterpreter::kCodeCount || !kCodes[code].action) return false;
    if (!Operands(kCodes[code].operands, pos, end)) return false;
  }
  *walkEnd = pos;
  // A top-level walk that gets here ran out of image without an End and fails. A nested one
  // passes, even when it was empty.
  return !topLevel && pos == end;
}

// After sorting, only neighbours need comparing: words at 100 and 104 pass, 100 and 102 overlap,
// and a word planned twice has distance 0. Two lists sharing one array are refused here, since the
// second rewrite would treat the first one's result as its input.
bool StreamWalk::NoOverlaps() {
  std::vector<uint32_t> written;
  written.reserve(m_rewrites.size());
  for (const Rewrite& r : m_rewrites) written.push_back(r.at);
  std::sort(written.begin(), written.end());
  for (size_t i = 1; i < written.size(); ++i) {
    if (written[i] - written[i - 1] < 4) return false;
  }
  return true;
}

// Runs the walk, then the tests that need its complete result: branch targets, arrays and
// overlaps. It writes nothing to the image, and the plan may be applied only if this returns true.
bool StreamWalk::Check(unsigned char* stream) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(m_base);
  // Every address the walk writes must fit a 32-bit slot.
  if (!m_base || base + m_size > kPtr32Limit) return false;
  if (!stream || stream < m_base || uint64_t(stream - m_base) >= m_size) return false;
  if (m_resolving) {
    if (!m_constFile->data || !corelib::RangeInside(m_constFile->size, kConstEntryTableAt, 4)) return false;
    // ConstEntry counts from this offset, so it has to be read before the walk starts.
    m_constEntries = corelib::LoadBE<uint32_t>(m_constFile->data + kConstEntryTableAt);
  }
  const uint32_t start = uint32_t(stream - m_base);
  uint32_t streamEnd = 0;
  if (!Walk(start, m_size, true, &streamEnd)) return false;
  m_end = streamEnd;
  std::sort(m_actionStarts.begin(), m_actionStarts.end());
  for (uint64_t target : m_branchTargets) {
    // The size test must come first, because the cast to 32 bits could turn a target outside the
    // image into a valid offset. A jump to the end of a nested block passes, as another action
    // always starts there: at the latest the stream's End.
    if (target >= m_size || !std::binary_search(m_actionStarts.begin(), m_actionStarts.end(), uint32_t(target))) {
      return false;
    }
  }
  // The arrays the lists and parameters point at are rewritten too: they must lie outside the
  // walked actions, and no word may be rewritten twice.
  for (const Range& array : m_arrays) {
    // Both ranges are half-open, so an array may end right where the stream starts or begin right
    // after its End.
    if (array.begin < streamEnd && array.end > start) return false;
  }
  return NoOverlaps();
}

// Makes the value for an entry that ConstEntry has accepted, so the default case stands for type 8
// alone. Type 6 takes the word as the bits of a float: 0x3F800000 gives 1.0. A string comes back
// with its pool user already counted; for the others the caller must take a reference.
VyxValue* StreamWalk::MakeItem(uint32_t index) const {
  const unsigned char* entry = m_constFile->data + m_constEntries + uint64_t(index) * 8;
  const uint32_t type = corelib::LoadBE<uint32_t>(entry);
  const uint32_t value = corelib::LoadBE<uint32_t>(entry + 4);
  switch (type) {
    case 1:
      return StringPool::GetFromPool(reinterpret_cast<const char*>(m_constFile->data + value));
    case 3:
      return gpUndefinedValue;
    case 4:
      return new VyxRegister(value);
    case 5:
      return VyxBoolean::Create(value != 0);
    case 6:
      return VyxFloat::Create(std::bit_cast<float>(value));
    case 7:
      return VyxInteger::Create(int32_t(value));
    default:
      return new VyxLookup(value);
  }
}

// Tells which kind of hold an item has: strings among the items come from the pool and are counted
// by pool users, all others by references.
bool IsPooledString(const VyxValue* v) { return v->getVtblIndex() == kVyxTypeString; }

// Gives back exactly the hold that ApplyResolve took on an item: a pool user for a string, a
// reference for anything else.
void DropItem(VyxValue* v) {
  if (IsPooledString(v)) {
    StringPool::RemoveFromPool(static_cast<VyxString*>(v));
  } else {
    v->Release();
  }
}

void DrainReleaseVector() {
  if (gpValuesToRelease) gpValuesToRelease->ReleaseValues();
}

// Works in two passes, making all values and then writing all words, so a failure leaves both the
// image and the counter unchanged. Check must have returned true before.
bool StreamWalk::ApplyResolve(int* counter) {
  DrainReleaseVector();
  // Every value first: one that does not fit a 32-bit slot fails the load before any word
  // changes.
  int made = 0;
  bool fits = true;
  for (Rewrite& r : m_rewrites) {
    if (r.edit != Edit::Item) continue;
    r.item = MakeItem(r.value);
    // The reference is taken before the next drain of the release vector, so the stream already
    // has its hold by then.
    if (!IsPooledString(r.item)) r.item->AddRef();
    // The loop goes on after a value that does not fit, so that every Item edit has a value when
    // the loop below drops them all.
    fits = fits && Ptr32Fits(r.item);
    if (++made % kDrainEveryItems == 0) DrainReleaseVector();
  }
  if (!fits) {
    for (Rewrite& r : m_rewrites) {
      if (r.edit == Edit::Item) DropItem(r.item);
    }
    DrainReleaseVector();
    return false;
  }
  for (const Rewrite& r : m_rewrites) {
    Ptr32<void> slot{};  // null for an edit the switch does not know
    switch (r.edit) {
      case Edit::Pointer:
      case Edit::WithEnd:
        // A null pointer has to stay null; adding the base would turn it into a pointer to the
        // image's first byte.
        if (r.value == 0 && r.edit == Edit::Pointer) {
          slot.setRaw(0);
        } else {
          slot.Set(m_base + r.value);
        }
        break;
      case Edit::Item:
        slot.Set(r.item);
        break;
      case Edit::Mark:
        corelib::StoreBE<uint32_t>(m_base + r.at, r.value);
        // Skips the copy below, which would overwrite the word just stored with the null slot.
        continue;
    }
    std::memcpy(m_base + r.at, &slot, 4);
  }
  *counter += made;
  DrainReleaseVector();
  return true;
}

// Puts the file form back, after a Check of the same resolved stream. Nothing here can fail.
void StreamWalk::ApplyUnresolve(int* counter) {
  DrainReleaseVector();
  int items = 0;
  for (const Rewrite& r : m_rewrites) {
    if (r.edit == Edit::Item) {
      DropItem(r.item);
      // Items are numbered on from the counter in the order of the walk, not by the index they
      // were resolved from: with the counter at 10, three items get 10, 11 and 12, and it ends at
      // 13. Streams that share a counter therefore depend on the order in which they are
      // unresolved.
      corelib::StoreBE<uint32_t>(m_base + r.at, uint32_t((*counter)++));
      if (++items % kDrainEveryItems == 0) DrainReleaseVector();
    } else {
      // The planned value is already in file form for the remaining kinds: an offset, a block size
      // or a mark.
      corelib::StoreBE<uint32_t>(m_base + r.at, r.value);
    }
  }
  DrainReleaseVector();
}

}  // namespace

namespace {

// End; ToggleQuality and StopSounds; StringLessThan; MBLength, CharToAscii; MBSubString,
// MBCharToAscii, MBAsciiToChar; BitURShift; WaitForFrame.
constexpr uint8_t kEmptyHandlerCodes[] = {0x00, 0x08, 0x09, 0x29, 0x31, 0x32, 0x35, 0x36, 0x37, 0x65, 0x8A};

// Gives each of the 131 action codes a handler; the other entries stay null, so a code must pass
// IsActionCode before its entry is called. Some codes share a handler, such as 0x46 and 0x55 or
// 0x75 and 0x76. A code added to kActionCodes needs an entry here as well.
constexpr std::array<VyxActionInterpreter::Handler, VyxActionInterpreter::kCodeCount> BuildHandlerTable() {
  std::array<VyxActionInterpreter::Handler, VyxActionInterpreter::kCodeCount> table{};
  for (uint8_t code : kEmptyHandlerCodes) table[code] = _FunctionVyxActionNothing;
  table[0x0A] = _FunctionVyxActionAdd;
  table[0x0B] = _FunctionVyxActionSubtract;
  table[0x0C] = _FunctionVyxActionMultiply;
  table[0x0D] = _FunctionVyxActionDivide;
  table[0x0E] = _FunctionVyxActionEquals;
  table[0x0F] = _FunctionVyxActionLessThan;
  table[0x10] = _FunctionVyxActionAnd;
  table[0x11] = _FunctionVyxActionOr;
  table[0x12] = _FunctionVyxActionNot;
  table[0x13] = _FunctionVyxActionStringEquals;
  table[0x14] = _FunctionVyxActionStringLength;
  table[0x15] = _FunctionVyxActionSubString;
  table[0x18] = _FunctionVyxActionToInteger;
  table[0x21] = _FunctionVyxActionStringAdd;
  table[0x30] = _FunctionVyxActionRandom;
  table[0x33] = _FunctionVyxActionAsciiToChar;
  table[0x3F] = _FunctionVyxActionModulo;
  table[0x44] = _FunctionVyxActionTypeOf;
  table[0x47] = _FunctionVyxActionAdd2;
  table[0x48] = _FunctionVyxActionLessThan2;
  table[0x49] = _FunctionVyxActionEquals2;
  table[0x4A] = _FunctionVyxActionToNumber;
  table[0x4B] = _FunctionVyxActionToString;
  table[0x50] = _FunctionVyxActionIncrement;
  table[0x51] = _FunctionVyxActionDecrement;
  table[0x60] = _FunctionVyxActionBitAnd;
  table[0x61] = _FunctionVyxActionBitOr;
  table[0x62] = _FunctionVyxActionBitXor;
  table[0x63] = _FunctionVyxActionBitLShift;
  table[0x64] = _FunctionVyxActionBitRShift;
  table[0x66] = _FunctionVyxActionStrictEquals;
  table[0x67] = _FunctionVyxActionGreater;
  table[0x17] = _FunctionVyxActionPop;
  table[0x1C] = _FunctionVyxActionGetVariable;
  table[0x1D] = _FunctionVyxActionSetVariable;
  table[0x3A] = _FunctionVyxActionDelete;
  table[0x3B] = _FunctionVyxActionDelete2;
  table[0x3C] = _FunctionVyxActionDefineLocal;
  table[0x41] = _FunctionVyxActionDefineLocal2;
  table[0x4C] = _FunctionVyxActionPushDuplicate;
  table[0x4D] = _FunctionVyxActionStackSwap;
  table[0x56] = _FunctionVyxActionPushThis;
  table[0x58] = _FunctionVyxActionPushGlobal;
  table[0x59] = _FunctionVyxActionPush0;
  table[0x5A] = _FunctionVyxActionPush1;
  table[0x70] = _FunctionVyxActionPushThisVariable;
  table[0x71] = _FunctionVyxActionPushGlobalVariable;
  table[0x72] = _FunctionVyxActionPushZeroSetVar;
  table[0x73] = _FunctionVyxActionPushTrue;
  table[0x74] = _FunctionVyxActionPushFalse;
  table[0x75] = _FunctionVyxActionPushUndefined;
  table[0x76] = _FunctionVyxActionPushUndefined;
  table[0x87] = _FunctionVyxActionStoreRegister;
  table[0x88] = _FunctionVyxActionDefineDictionary;
  table[0x96] = _FunctionVyxActionPush;
  table[0x99] = _FunctionVyxActionBranchAlways;
  table[0x9D] = _FunctionVyxActionBranchIfTrue;
  table[0xA1] = _FunctionVyxActionPushString;
  table[0xA2] = _FunctionVyxActionPushStringDictByte;
  table[0xA3] = _FunctionVyxActionPushStringDictWord;
  table[0xA4] = _FunctionVyxActionPushStringGetVar;
  table[0xA6] = _FunctionVyxActionPushStringSetVar;
  table[0xAE] = _FunctionVyxActionStringDictByteGetVar;
  table[0xB4] = _FunctionVyxActionPushFloat;
  table[0xB5] = _FunctionVyxActionPushByte;
  table[0xB6] = _FunctionVyxActionPushWord;
  table[0xB7] = _FunctionVyxActionPushDWord;
  table[0xB8] = _FunctionVyxActionBranchIfFalse;
  table[0x2A] = _FunctionVyxActionThrow;
  table[0x2B] = _FunctionVyxActionCastOp;
  table[0x2C] = _FunctionVyxActionImplementsOp;
  table[0x3D] = _FunctionVyxActionCallFunction;
  table[0x3E] = _FunctionVyxActionReturn;
  table[0x40] = _FunctionVyxActionNewObject;
  table[0x42] = _FunctionVyxActionInitArray;
  table[0x43] = _FunctionVyxActionInitObject;
  table[0x46] = _FunctionVyxActionEnumerate;
  table[0x4E] = _FunctionVyxActionGetMember;
  table[0x4F] = _FunctionVyxActionSetMember;
  table[0x52] = _FunctionVyxActionCallMethod;
  table[0x53] = _FunctionVyxActionNewMethod;
  table[0x54] = _FunctionVyxActionInstanceOf;
  table[0x55] = _FunctionVyxActionEnumerate;
  table[0x5B] = _FunctionVyxActionCallFuncAndPop;
  table[0x5C] = _FunctionVyxActionCallFuncSetVar;
  table[0x5D] = _FunctionVyxActionCallMethodPop;
  table[0x5E] = _FunctionVyxActionCallMethodSetVar;
  table[0x69] = _FunctionVyxActionExtends;
  table[0x8E] = _FunctionVyxActionDefineFunction2;
  table[0x8F] = _FunctionVyxActionTry;
  table[0x94] = _FunctionVyxActionWith;
  table[0x9B] = _FunctionVyxActionDefineFunction;
  table[0xA5] = _FunctionVyxActionPushStringGetMember;
  table[0xA7] = _FunctionVyxActionPushStringSetMember;
  table[0xAF] = _FunctionVyxActionStringDictByteGetMember;
  table[0xB0] = _FunctionVyxActionDictCallFuncPop;
  table[0xB1] = _FunctionVyxActionDictCallFuncSetVar;
  table[0xB2] = _FunctionVyxActionDictCallMethodPop;
  table[0xB3] = _FunctionVyxActionDictCallMethodSetVar;
  table[0x04] = _FunctionVyxActionNextFrame;
  table[0x05] = _FunctionVyxActionPrevFrame;
  table[0x06] = _FunctionVyxActionPlay;
  table[0x07] = _FunctionVyxActionStop;
  table[0x20] = _FunctionVyxActionSetTarget2;
  table[0x22] = _FunctionVyxActionGetProperty;
  table[0x23] = _FunctionVyxActionSetProperty;
  table[0x24] = _FunctionVyxActionCloneSprite;
  table[0x25] = _FunctionVyxActionRemoveSprite;
  table[0x26] = _FunctionVyxActionTrace;
  table[0x27] = _FunctionVyxActionStartDragMovie;
  table[0x28] = _FunctionVyxActionStopDragMovie;
  table[0x34] = _FunctionVyxActionGetTimer;
  table[0x45] = _FunctionVyxActionTargetPath;
  table[0x81] = _FunctionVyxActionGotoFrame;
  table[0x83] = _FunctionVyxActionGetUrl;
  table[0x8B] = _FunctionVyxActionSetTarget;
  table[0x8C] = _FunctionVyxActionGotoLabel;
  table[0x9A] = _FunctionVyxActionGetUrl2;
  table[0x9E] = _FunctionVyxActionCallFrame;
  table[0x9F] = _FunctionVyxActionGotoFrame2;
  return table;
}

}  // namespace

const std::array<VyxActionInterpreter::Handler, VyxActionInterpreter::kCodeCount> VyxActionInterpreter::sGlobalTable =
    BuildHandlerTable();

// The range is tested first because a byte can be larger than the table.
bool VyxActionInterpreter::IsActionCode(uint8_t code) { return code < kCodeCount && kCodes[code].action; }

// Runs the check and then applies the plan, in the direction that `constFile` selects. Resolving
// can still fail after a passed check, when a new value lies outside the 32-bit range; unresolving
// cannot.
bool VyxActionInterpreter::_parseStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                                        const VyxConstFile* constFile, int* counter) {
  StreamWalk walk(imageBase, imageSize, constFile);
  if (!counter || !walk.Check(stream)) return false;
  if (constFile) return walk.ApplyResolve(counter);
  walk.ApplyUnresolve(counter);
  return true;
}

// A dry run of resolving, for streams in file form only. `rewritten` and `end` may be null and are
// left alone on failure; offsets are appended, so one vector can collect those of several streams.
bool VyxActionInterpreter::checkStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                                       const VyxConstFile* constFile, std::vector<uint32_t>* rewritten, uint32_t* end) {
  if (!constFile) return false;
  StreamWalk walk(imageBase, imageSize, constFile);
  if (!walk.Check(stream)) return false;
  if (rewritten) walk.AppendRewritten(*rewritten);
  if (end) *end = walk.End();
  return true;
}

bool VyxActionInterpreter::resolveStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                                         const VyxConstFile* constFile, int* counter) {
  // A null constant file must be refused here, because _parseStream would take it as a request to
  // unresolve.
  return constFile && _parseStream(stream, imageBase, imageSize, constFile, counter);
}

// The stream must be in its resolved form, since its pointer words are read as host addresses and
// its items are dropped.
bool VyxActionInterpreter::unresolveStream(unsigned char* stream, unsigned char* imageBase, uint32_t imageSize,
                                           int* counter) {
  return _parseStream(stream, imageBase, imageSize, nullptr, counter);
}
