/*
 * Prints action streams and whole movies from big-endian image bytes as text. DumpVyxActions
 * prints one stream; DumpVyxMovie prints the characters, the main timeline, then imports and
 * exports, and meets streams inside frame items and buttons. A stream is walked twice, first to
 * collect action starts and branch targets, then to print with labels. One Dumper carries the
 * output and a sticky failure flag through the call; reads outside the bytes set the flag, and
 * loops test it before going on. Text printed before a failure stays in the output.
 */
#include "writers/vyxdump.h"

#include <bit>
#include <map>
#include <set>
#include <vector>

#include "corelib/bytereader.h"
#include "writers/vyxactions.h"
#include "writers/vyxconsttable.h"
#include "writers/vyxmovie.h"
#include "writers/vyxsyntax.h"

namespace tools {

namespace {

using O = VyxOperands;

// Function bodies, try blocks and with blocks inside each other; deeper nesting is refused
// rather than walked on the stack.
constexpr int kDumpMaxDepth = 64;

// One dump of one image. The spans' bytes, the output string and the error target are borrowed, so
// they must outlive the object. Label state is rebuilt for each stream, while the failure flag and
// first message last for the object's life.
class Dumper {
 public:
  Dumper(std::span<const uint8_t> image, std::span<const uint8_t> constants, std::string& out, std::string* error)
      : m_image(image), m_constants(constants), m_out(out), m_error(error) {}

  bool Stream(uint32_t offset, int indent);
  bool Movie();

 private:
  // Keeps the first message only, since one bad pointer can make many later reads fail too.
  // Nothing sets m_ok back to true, so a Dumper that has failed stays failed.
  bool Fail(const std::string& message) {
    if (m_error && m_ok) *m_error = message;
    m_ok = false;
    return false;
  }
  // A read outside the image does not stop the caller: it records the failure and still returns a
  // number, so m_ok has to be tested before trusting a result.
  uint32_t Word(uint32_t at) {
    corelib::ByteReader r(m_image.data(), m_image.size());
    uint32_t v = 0;
    if (!r.Seek(at) || !r.ReadBE(v)) Fail("word at " + VyxHex(at) + " lies outside the image");
    return v;
  }
  float FloatAt(uint32_t at) { return std::bit_cast<float>(Word(at)); }
  uint8_t Byte(uint32_t at) {
    if (at >= m_image.size()) {
      Fail("byte at " + VyxHex(at) + " lies outside the image");
      return 0;
    }
    return m_image[at];
  }
  // The NUL-terminated text at an image or constant-table offset.
  bool TextIn(std::span<const uint8_t> bytes, uint32_t at, std::string& out) {
    // An offset at or past the end skips the loop and reaches the failure below, so it needs no
    // range check of its own.
    for (size_t i = at; i < bytes.size(); ++i) {
      if (bytes[i] == 0) {
        out.assign(reinterpret_cast<const char*>(bytes.data()) + at, i - at);
        return true;
      }
    }
    return Fail("text at " + VyxHex(at) + " is not terminated inside its bytes");
  }
  // A null pointer prints as a bare none. A text that cannot be read gives none too, but m_ok is
  // then false.
  std::string TextRef(uint32_t pointer) {
    std::string text;
    if (pointer == 0) return "none";
    return TextIn(m_image, pointer, text) ? VyxQuote(text) : "none";
  }
  void Line(int indent, const std::string& text) { m_out += std::string(size_t(indent) * 2, ' ') + text + "\n"; }

  // Stream walk, shared by the label scan (print = false) and the printing pass.
  bool Walk(uint32_t& at, uint32_t end, bool top, int indent, bool print);
  bool Action(uint32_t& at, int indent, bool print);
  bool Block(uint32_t& at, uint32_t size, int indent, bool print);
  std::string Item(uint32_t word);
  std::string Target(uint32_t offsetAt, int32_t offset);

  bool ActionBlock(int indent, const std::string& head, uint32_t stream);
  bool Timeline(uint32_t partAt, int indent);
  bool FrameItem(uint32_t at, int indent);
  bool Character(int32_t id, uint32_t at);

  std::span<const uint8_t> m_image, m_constants;
  std::string& m_out;
  std::string* m_error;
  bool m_ok = true;
  // Current nesting of Block calls, held against kDumpMaxDepth.
  int m_depth = 0;
  // Offsets where the scan found an action or the stream's end byte; no other offset gets a label.
  std::set<uint32_t> m_starts;
  // Branch targets in scan order, duplicates included; Stream filters and sorts them.
  std::vector<uint32_t> m_targets;
  // Label names by offset for the stream being printed; empty during the scan.
  std::map<uint32_t, std::string> m_labels;
};

std::string Floats(std::span<const float> values) {
  std::string out;
  for (float v : values) out.append(out.empty() ? "" : ",").append(VyxFormatFloat(v));
  return out;
}

// The type decides how the value's bits are read: 0xffffffff is -1 as an integer but 4294967295 as
// a register or pool index. An unlisted type gives an empty string, which Dumper::Item turns into
// a failure.
std::string Item(uint32_t type, uint32_t value, const std::string& text) {
  switch (type) {
    case kVyxConstText:
      return VyxQuote(text);
    case kVyxConstUndefined:
      return "undefined";
    case kVyxConstRegister:
      return "r:" + std::to_string(value);
    case kVyxConstBoolean:
      return value ? "true" : "false";
    case kVyxConstFloat:
      return VyxFormatFloat(std::bit_cast<float>(value));
    case kVyxConstInteger:
      return std::to_string(int32_t(value));
    case kVyxConstPool:
      return "pool:" + std::to_string(value);
  }
  return {};
}

// Resolves a list word as an index into the constant table, taking the array's offset from the
// table's header. With the array at 0x20, word 5 is the pair at 0x48.
std::string Dumper::Item(uint32_t word) {
  corelib::ByteReader r(m_constants.data(), m_constants.size());
  uint32_t items = 0, type = 0, value = 0;
  // Summed in 64 bits, because the index comes from the image and a 32-bit sum could wrap back
  // into the table.
  if (!r.Seek(kVyxConstItemArrayAt) || !r.ReadBE(items) || uint64_t(word) * 8 + items > UINT32_MAX ||
      !r.Seek(items + size_t(word) * 8) || !r.ReadBE(type) || !r.ReadBE(value)) {
    Fail("item " + std::to_string(word) + " lies outside the constant table");
    return {};
  }
  std::string text;
  if (type == kVyxConstText && !TextIn(m_constants, value, text)) return {};
  // The qualified name is needed: inside the class, plain Item finds the member, which hides the
  // free function.
  std::string printed = tools::Item(type, value, text);
  if (printed.empty()) Fail("item " + std::to_string(word) + " has type " + std::to_string(type));
  return printed;
}

// Offsets count from the byte after the 4-byte operand: with the operand at 0x104 and offset -8
// the target is 0x100. A target without a label, such as one in the middle of an action, prints as
// the signed offset itself, for example +12 or -8.
std::string Dumper::Target(uint32_t offsetAt, int32_t offset) {
  int64_t target = int64_t(offsetAt) + 4 + offset;
  auto label = target >= 0 ? m_labels.find(uint32_t(target)) : m_labels.end();
  if (label != m_labels.end()) return label->second;
  return (offset >= 0 ? "+" : "") + std::to_string(offset);
}

// Walks size bytes as nested actions and leaves at on the byte after them, where the caller's next
// block or action begins. Both passes come through here, so the limits hold in each.
bool Dumper::Block(uint32_t& at, uint32_t size, int indent, bool print) {
  // Added in 64 bits so that a huge size cannot wrap; the 32-bit sum for end relies on this test.
  if (uint64_t(at) + size > m_image.size()) return Fail("block at " + VyxHex(at) + " runs past the image");
  if (++m_depth > kDumpMaxDepth) return Fail("blocks nested more than " + std::to_string(kDumpMaxDepth) + " deep");
  // The destructor lowers the depth on every return below, failing ones included.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{m_depth};
  uint32_t end = at + size;
  if (!Walk(at, end, false, indent, print)) return false;
  // Walk stops at the first position at or beyond end, so the two differ when the last action's
  // operands cross the boundary.
  if (at != end) return Fail("an action runs past the end of the block ending at " + VyxHex(end));
  return true;
}

// Decodes one action and moves at past it, nested blocks included. With print false it records
// branch targets and writes nothing, but it must consume the same bytes as the printing pass or
// the labels would not line up. Operand reads are not checked one by one; m_ok is tested before a
// nested block is entered and at the end.
bool Dumper::Action(uint32_t& at, int indent, bool print) {
  uint32_t start = at;
  uint8_t code = Byte(at++);
  const VyxActionInfo* info = VyxActionByCode(code);
  if (!m_ok) return false;
  // The operand length of an unknown code is not known, so only its own byte is consumed and
  // decoding resumes at the next one.
  if (!info) {
    if (print) Line(indent, ".byte " + VyxHex(code));
    return true;
  }
  std::string line = info->name;
  // Alignment counts from the image start, not the stream start: after a code byte at 0x101, at is
  // 0x102 and the operand is read at 0x104. An offset already on a multiple of 4 stays.
  auto align = [&] { at = (at + 3) & ~3u; };
  auto word = [&] {
    uint32_t v = Word(at);
    at += 4;
    return v;
  };
  switch (info->operands) {
    case O::None:
      break;
    case O::AlignedWord:
      align();
      line += " " + std::to_string(int64_t(word()));
      break;
    case O::Byte:
      line += " " + std::to_string(Byte(at++));
      break;
    case O::Word:
      line += " " + std::to_string((Byte(at) << 8) | Byte(at + 1));
      at += 2;
      break;
    case O::SignedByte:
      // The cast restores the sign: 0xfe prints as -2, where the unsigned Byte form prints 254.
      line += " " + std::to_string(int8_t(Byte(at++)));
      break;
    case O::SignedWord:
      line += " " + std::to_string(int16_t((Byte(at) << 8) | Byte(at + 1)));
      at += 2;
      break;
    case O::SignedDWord:
      line += " " + std::to_string(int32_t(word()));
      break;
    case O::Float:
      line += " " + VyxFormatFloat(std::bit_cast<float>(word()));
      break;
    case O::AlignedText:
      align();
      line += " " + TextRef(word());
      break;
    case O::AlignedTwoTexts:
      align();
      // Two statements, because the operands of + have no fixed evaluation order and each word()
      // call moves at.
      line += " " + TextRef(word());
      line += ", " + TextRef(word());
      break;
    case O::AlignedBranch: {
      align();
      uint32_t offsetAt = at;
      int32_t offset = int32_t(word());
      int64_t target = int64_t(offsetAt) + 4 + offset;
      // Only the scan records targets. Label names exist once it has finished, so the operand is
      // turned into text only when printing.
      if (!print && target >= 0) m_targets.push_back(uint32_t(target));
      if (print) line += " " + Target(offsetAt, offset);
      break;
    }
    case O::AlignedItems: {
      align();
      uint32_t count = word(), array = word();
      // A list with more words than the image holds cannot be real, so this bounds the loop. The
      // scan does not read the items, so a bad item index fails only in the printing pass.
      if (count > m_image.size() / 4) return Fail("item list at " + VyxHex(start) + " is too long");
      for (uint32_t i = 0; i < count && print && m_ok; ++i) {
        line += (i ? ", " : " ") + Item(Word(array + 4 * i));
      }
      break;
    }
    case O::DefineFunction:
    case O::DefineFunction2: {
      align();
      bool two = info->operands == O::DefineFunction2;
      // Stored order: name, parameter count, registers and flags in the longer form only,
      // parameter array, body size, then two words that are stepped over. That is 24 or 28 bytes,
      // after which at stands on the body.
      std::string name = TextRef(word());
      uint32_t count = word();
      uint32_t regsFlags = two ? word() : 0;
      uint32_t params = word(), size = word();
      at += 8;  // the constant-pool words
      if (count > m_image.size() / 4) return Fail("parameter list at " + VyxHex(start) + " is too long");
      line += " " + name;
      // The high half is regs and the low half flags: 0x0004002a gives 4 and 0x2a.
      if (two) line += " regs=" + std::to_string(regsFlags >> 16) + " flags=" + VyxHex(regsFlags & 0xffff);
      line += " (";
      for (uint32_t i = 0; i < count && print && m_ok; ++i) {
        if (i) line += ", ";
        // The longer form stores 8-byte pairs of register and name pointer; the shorter one stores
        // a bare name pointer per parameter.
        if (two) line += "r:" + std::to_string(Word(params + 8 * i)) + " " + TextRef(Word(params + 8 * i + 4));
        if (!two) line += TextRef(Word(params + 4 * i));
      }
      if (print) Line(indent, line + ") {");
      if (!m_ok || !Block(at, size, indent + 1, print)) return false;
      if (print) Line(indent, "}");
      return true;
    }
    case O::Try: {
      align();
      // A braced list is evaluated left to right, so the three reads land as the try, catch and
      // finally sizes.
      uint32_t sizes[3] = {word(), word(), word()};
      uint8_t flags = Byte(at), reg = Byte(at + 3);
      at += 4;
      uint32_t name = word();
      // Bit 0x04 selects the register number in the fourth byte of the flags word. Without it the
      // next word is a name pointer, and null prints nothing.
      if (flags & 0x04) {
        line += " r:" + std::to_string(reg);
      } else if (name) {
        line += " " + TextRef(name);
      }
      if (print) Line(indent, line + " {");
      if (!m_ok || !Block(at, sizes[0], indent + 1, print)) return false;
      // The size test keeps the walk in step: passing over a block that has bytes but no flag bit
      // would leave at inside it, and what follows would be misread.
      if ((flags & 0x01) || sizes[1]) {
        if (print) Line(indent, "} catch {");
        if (!Block(at, sizes[1], indent + 1, print)) return false;
      }
      if ((flags & 0x02) || sizes[2]) {
        if (print) Line(indent, "} finally {");
        if (!Block(at, sizes[2], indent + 1, print)) return false;
      }
      if (print) Line(indent, "}");
      return true;
    }
    case O::With: {
      align();
      uint32_t size = word();
      if (print) Line(indent, "With {");
      if (!m_ok || !Block(at, size, indent + 1, print)) return false;
      if (print) Line(indent, "}");
      return true;
    }
  }
  if (!m_ok) return false;
  if (print) Line(indent, line);
  return true;
}

// Runs actions until the stream or block ends. A top stream has no stored length: it ends at the
// first 0x00 code and ignores end. A block ends by its size, so a zero byte at an action start
// inside one goes to Action like other codes.
bool Dumper::Walk(uint32_t& at, uint32_t end, bool top, int indent, bool print) {
  for (;;) {
    if (!top && at >= end) return true;
    // Noted before the end test below, so a branch to the stream's end byte can have a label.
    if (!print) m_starts.insert(at);
    if (print) {
      auto label = m_labels.find(at);
      if (label != m_labels.end()) Line(indent > 0 ? indent - 1 : 0, label->second + ":");
    }
    // Byte returns 0 once at has left the image, so a stream without an end byte stops here too,
    // with m_ok false.
    if (top && Byte(at) == 0x00) return m_ok;
    if (!m_ok || !Action(at, indent, print)) return false;
  }
}

// Two passes are needed because a forward branch prints its label's name before the target is
// reached. Label state is cleared first, so numbering restarts at L1 in each stream. A failure in
// the scan adds nothing to the output.
bool Dumper::Stream(uint32_t offset, int indent) {
  m_starts.clear();
  m_targets.clear();
  m_labels.clear();
  uint32_t at = offset;
  if (!Walk(at, 0, true, indent, false)) return false;
  std::set<uint32_t> targets;
  // Targets that are not action starts are dropped, as no printed line could carry their label.
  // The set sorts and removes duplicates: targets 0x40, 0x10, 0x40 give L1 at 0x10 and L2 at 0x40.
  for (uint32_t target : m_targets) {
    if (m_starts.count(target)) targets.insert(target);
  }
  for (uint32_t target : targets) m_labels[target] = std::string("L").append(std::to_string(m_labels.size() + 1));
  at = offset;
  return Walk(at, 0, true, indent, true);
}

bool Dumper::ActionBlock(int indent, const std::string& head, uint32_t stream) {
  Line(indent, head + " {");
  // Without this test a null pointer would have the image's first bytes decoded as actions.
  if (stream == 0) return Fail("an action item without a stream");
  if (!Stream(stream, indent + 1)) return false;
  Line(indent, "}");
  return true;
}

// The first word selects the item's layout. An unlisted type prints its number and does not fail:
// items are reached by pointer, so its size is not needed to find the next one.
bool Dumper::FrameItem(uint32_t at, int indent) {
  uint32_t type = Word(at);
  switch (type) {
    case kVyxItemActions:
      return ActionBlock(indent, "actions", Word(at + 4));
    case kVyxItemLabel:
      Line(indent, "label " + TextRef(Word(at + 4)));
      return m_ok;
    case kVyxItemRemove:
      Line(indent, "remove " + std::to_string(int32_t(Word(at + 4))));
      return m_ok;
    case kVyxItemBackground:
      Line(indent, "background " + VyxHex(Word(at + 4)));
      return m_ok;
    case kVyxItemStartSound:
      Line(indent, "startsound " + std::to_string(int32_t(Word(at + 4))));
      return m_ok;
    case kVyxItemInitAction:
      return ActionBlock(indent, "init " + std::to_string(int32_t(Word(at + 4))), Word(at + 8));
    case kVyxItemPlace:
      break;
    default:
      Line(indent, "item " + std::to_string(type));
      return m_ok;
  }
  uint32_t p = at + 4;
  uint32_t flags = Word(p);
  std::string line = "place depth=" + std::to_string(int32_t(Word(p + 4)));
  // Collects the flag bits that the printed fields imply. A field such as char shows when its bit
  // is set or its value is not the default, and the stored flags are added only when they differ.
  // Character 7 stored without its bit thus prints char=7 and the odd flags.
  uint32_t derived = 0;
  if (flags & kVyxPlaceMove) {
    line += " move";
    derived |= kVyxPlaceMove;
  }
  int32_t character = int32_t(Word(p + 8));
  if ((flags & kVyxPlaceCharacter) || character != -1) {
    line += " char=" + std::to_string(character);
    derived |= kVyxPlaceCharacter;
  }
  std::array<float, 6> matrix;
  for (int i = 0; i < 6; ++i) matrix[i] = FloatAt(p + 12 + 4 * i);
  if ((flags & kVyxPlaceMatrix) || matrix != kVyxIdentityMatrix) {
    line += " matrix=" + Floats(matrix);
    derived |= kVyxPlaceMatrix;
  }
  VyxCompactCXFormDef cx;
  for (int i = 0; i < 8; ++i) cx[i] = Byte(p + 0x24 + i);
  if ((flags & kVyxPlaceCXForm) || cx != kVyxIdentityCompactCXForm) {
    line += " cxform=";
    for (int i = 0; i < 8; ++i) line += (i ? "," : "") + std::to_string(cx[i]);
    derived |= kVyxPlaceCXForm;
  }
  float ratio = FloatAt(p + 0x2c);
  // Compared as bits, since -0.0 equals 0 as a float and would go missing from the text.
  if ((flags & kVyxPlaceRatio) || std::bit_cast<uint32_t>(ratio) != 0) {
    line += " ratio=" + VyxFormatFloat(ratio);
    derived |= kVyxPlaceRatio;
  }
  uint32_t name = Word(p + 0x30);
  if (name) {
    line += " name=" + TextRef(name);
    derived |= kVyxPlaceName;
  }
  int32_t clipDepth = int32_t(Word(p + 0x34));
  if ((flags & kVyxPlaceClipDepth) || clipDepth != -1) {
    line += " clipdepth=" + std::to_string(clipDepth);
    derived |= kVyxPlaceClipDepth;
  }
  uint32_t set = Word(p + 0x38);
  if (set) derived |= kVyxPlaceClipActions;
  if (derived != flags) line += " flags=" + VyxHex(flags);
  // Tested before printing, so a place record that crosses the end of the image leaves no
  // half-read line.
  if (!m_ok) return false;
  if (!set) {
    Line(indent, line);
    return true;
  }
  Line(indent, line + " {");
  uint32_t count = Word(set), records = Word(set + 4);
  if (count > m_image.size() / 12) return Fail("clip-action set at " + VyxHex(set) + " is too long");
  for (uint32_t i = 0; i < count && m_ok; ++i) {
    uint32_t r = records + 12 * i;
    std::string head = "event " + VyxHex(Word(r));
    uint32_t key = Word(r + 4);
    if (key) head += " key=" + std::to_string(key);
    if (!ActionBlock(indent + 1, head, Word(r + 8))) return false;
  }
  Line(indent, "}");
  return m_ok;
}

// The two words at partAt are a frame count and a pointer to 8-byte frames, each an item count and
// a pointer to item pointers. The main movie and sprites both store this pair. Counts are held
// against the image size first, so a corrupt one cannot drive an endless loop. A frame without
// items still prints its line.
bool Dumper::Timeline(uint32_t partAt, int indent) {
  uint32_t frames = Word(partAt), array = Word(partAt + 4);
  if (frames > m_image.size() / 8) return Fail("timeline at " + VyxHex(partAt) + " has too many frames");
  for (uint32_t f = 0; f < frames && m_ok; ++f) {
    Line(indent, "frame");
    uint32_t count = Word(array + 8 * f), items = Word(array + 8 * f + 4);
    if (count > m_image.size() / 4) return Fail("frame " + std::to_string(f) + " has too many items");
    for (uint32_t i = 0; i < count && m_ok; ++i) {
      if (!FrameItem(Word(items + 4 * i), indent + 1)) return false;
    }
  }
  return m_ok;
}

// Prints one character table entry, with the type word choosing the layout. Type 9 is the main
// movie's own record, which Movie handles at id 0, so under another id it fails as an unlisted
// type.
bool Dumper::Character(int32_t id, uint32_t at) {
  uint32_t type = Word(at);
  std::string line;
  std::string ids = " " + std::to_string(id);
  auto bounds = [&](uint32_t r) {
    std::array<float, 4> b{FloatAt(r), FloatAt(r + 4), FloatAt(r + 8), FloatAt(r + 12)};
    return " bounds=" + Floats(b);
  };
  auto matrixAt = [&](uint32_t m) {
    std::array<float, 6> v;
    for (int i = 0; i < 6; ++i) v[i] = FloatAt(m + 4 * i);
    return Floats(v);
  };
  auto cxformAt = [&](uint32_t c) {
    std::array<float, 8> v;
    for (int i = 0; i < 8; ++i) v[i] = FloatAt(c + 4 * i);
    return Floats(v);
  };
  switch (type) {
    case 1:
      Line(0, "shape" + ids + bounds(at + 8));
      break;
    case 2:
      Line(0, "edittext" + ids + bounds(at + 8) + " font=" + std::to_string(int32_t(Word(at + 0x18))) +
                  " align=" + std::to_string(Word(at + 0x1c)) + " color=" + VyxHex(Word(at + 0x20)) +
                  " size=" + VyxFormatFloat(FloatAt(at + 0x24)) + " words=" + std::to_string(Word(at + 0x28)) + "," +
                  std::to_string(Word(at + 0x2c)) + "," + std::to_string(Word(at + 0x30)) +
                  " text=" + TextRef(Word(at + 0x34)) + " var=" + TextRef(Word(at + 0x38)));
      break;
    case 3: {
      line = "font" + ids + " name=" + TextRef(Word(at + 8));
      uint32_t count = Word(at + 0x0c), glyphs = Word(at + 0x10);
      if (count > m_image.size() / 4) return Fail("font " + std::to_string(id) + " has too many glyphs");
      for (uint32_t i = 0; i < count && m_ok; ++i) {
        line += (i ? "," : " glyphs=") + std::to_string(int32_t(Word(glyphs + 4 * i)));
      }
      Line(0, line);
      break;
    }
    case 4: {
      Line(0, "button" + ids + " {");
      uint32_t records = Word(at + 0x2c), recordArray = Word(at + 0x30);
      uint32_t actions = Word(at + 0x34), actionArray = Word(at + 0x38), sounds = Word(at + 0x3c);
      // A record takes 68 bytes: three words, six matrix floats and eight cxform floats. Dividing
      // the image size avoids the overflow that multiplying the count could cause.
      if (records > m_image.size() / 68 || actions > m_image.size() / 8)
        return Fail("button " + std::to_string(id) + " is too long");
      for (uint32_t i = 0; i < records && m_ok; ++i) {
        uint32_t r = recordArray + 68 * i;
        Line(1, "record states=" + VyxHex(Word(r)) + " char=" + std::to_string(int32_t(Word(r + 4))) + " word=" +
                    std::to_string(Word(r + 8)) + " matrix=" + matrixAt(r + 12) + " cxform=" + cxformAt(r + 36));
      }
      for (uint32_t i = 0; i < actions && m_ok; ++i) {
        uint32_t conditions = Word(actionArray + 8 * i);
        // Bits 9 to 15 are a key code and are taken out of the printed condition: 0x1a04 gives
        // condition 0x4 and key=13.
        std::string head = "action cond=" + VyxHex(conditions & ~0xfe00u);
        if (conditions & 0xfe00) head += " key=" + std::to_string((conditions >> 9) & 0x7f);
        if (!ActionBlock(1, head, Word(actionArray + 8 * i + 4))) return false;
      }
      if (sounds) {
        Line(1, "sounds " + std::to_string(int32_t(Word(sounds))) + "," + std::to_string(int32_t(Word(sounds + 4))) +
                    "," + std::to_string(int32_t(Word(sounds + 8))) + "," + std::to_string(int32_t(Word(sounds + 12))));
      }
      Line(0, "}");
      break;
    }
    case 5:
      Line(0, "sprite" + ids + " {");
      if (!Timeline(at + 8, 1)) return false;
      Line(0, "}");
      break;
    case 6:
      Line(0, "sound" + ids);
      break;
    case 7:
      Line(0, "bitmap" + ids);
      break;
    case 8:
      Line(0, "morph" + ids + " start=" + std::to_string(int32_t(Word(at + 8))) +
                  " end=" + std::to_string(int32_t(Word(at + 12))));
      break;
    case 10: {
      uint32_t count = Word(at + 0x30), records = Word(at + 0x34);
      if (count > m_image.size() / 56) return Fail("static text " + std::to_string(id) + " is too long");
      Line(0, "stext" + ids + bounds(at + 8) + " matrix=" + matrixAt(at + 0x18) + " {");
      for (uint32_t i = 0; i < count && m_ok; ++i) {
        uint32_t r = records + 56 * i;
        line = "text font=" + std::to_string(int32_t(Word(r))) + " cxform=" + cxformAt(r + 4) +
               " x=" + VyxFormatFloat(FloatAt(r + 0x24)) + " y=" + VyxFormatFloat(FloatAt(r + 0x28)) +
               " height=" + VyxFormatFloat(FloatAt(r + 0x2c));
        uint32_t glyphs = Word(r + 0x30), glyphArray = Word(r + 0x34);
        if (glyphs > m_image.size() / 4) return Fail("text record with too many glyphs");
        for (uint32_t g = 0; g < glyphs && m_ok; ++g) {
          // One word packs two signed halves, printed high then low: 0x0005fff0 gives 5:-16.
          uint32_t entry = Word(glyphArray + 4 * g);
          line += (g ? "," : " glyphs=") + std::to_string(int16_t(entry >> 16)) + ":" +
                  std::to_string(int16_t(entry & 0xffff));
        }
        Line(1, line);
      }
      Line(0, "}");
      break;
    }
    default:
      return Fail("character " + std::to_string(id) + " has type " + std::to_string(type));
  }
  return m_ok;
}

// The main record's offset comes from the constant table's header, so both spans must belong to
// the same movie.
bool Dumper::Movie() {
  corelib::ByteReader header(m_constants.data(), m_constants.size());
  uint32_t main = 0;
  if (!header.Seek(kVyxConstMainRecordAt) || !header.ReadBE(main)) return Fail("constant table too short");
  if (m_image.size() < 10) return Fail("image too short for its signature");
  // If main lies outside the image, Word has already recorded its message and Fail keeps that one.
  if (Word(main) != 9) return Fail("no main movie record at " + VyxHex(main));
  std::string line = "movie";
  // The size test above covers these two direct reads. The version is a single digit character, so
  // '7' prints as 7.
  if (m_image[8] == ':') line += " version=" + std::to_string(m_image[9] - '0');
  int32_t count = int32_t(Word(main + kVyxMainCharacterCount));
  uint32_t table = Word(main + kVyxMainCharacterTable);
  line += " duration=" + std::to_string(Word(main + kVyxMainFrameDuration)) + " count=" + std::to_string(count);
  if (count < 1 || uint32_t(count) > m_image.size() / 4) return Fail("bad character count");
  Line(0, line);
  if (Word(table) != main) return Fail("character 0 is not the main movie record");
  for (int32_t id = 1; id < count && m_ok; ++id) {
    uint32_t at = Word(table + 4 * id);
    // A null table entry is an unused id and prints nothing.
    if (at && !Character(id, at)) return false;
  }
  if (!Timeline(main + kVyxMainFrameCount, 0)) return false;
  uint32_t imports = Word(main + kVyxMainImportCount), importArray = Word(main + kVyxMainImports);
  uint32_t exports = Word(main + kVyxMainExportCount), exportArray = Word(main + kVyxMainExports);
  if (imports > m_image.size() / 16 || exports > m_image.size() / 8) return Fail("too many imports or exports");
  for (uint32_t i = 0; i < imports && m_ok; ++i) {
    uint32_t r = importArray + 16 * i;
    Line(0, "import " + TextRef(Word(r)) + " " + TextRef(Word(r + 4)) + " " + std::to_string(int32_t(Word(r + 8))));
  }
  for (uint32_t i = 0; i < exports && m_ok; ++i) {
    uint32_t r = exportArray + 8 * i;
    Line(0, "export " + TextRef(Word(r)) + " " + std::to_string(int32_t(Word(r + 4))));
  }
  return m_ok;
}

}  // namespace

// Appends to out without clearing it. Labels stand one level left of indent, or at the margin when
// indent is 0.
bool DumpVyxActions(std::span<const uint8_t> image, uint32_t offset, std::span<const uint8_t> constants,
                    std::string& out, std::string* error, int indent) {
  Dumper dumper(image, constants, out, error);
  return dumper.Stream(offset, indent);
}

// Appends as well; on false, out keeps the lines printed before the failure.
bool DumpVyxMovie(std::span<const uint8_t> image, std::span<const uint8_t> constants, std::string& out,
                  std::string* error) {
  Dumper dumper(image, constants, out, error);
  return dumper.Movie();
}

}  // namespace tools
