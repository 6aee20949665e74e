#include "corelib/tolvex.h"

#include <cstring>

#include "corelib/sysprint.h"

namespace {

// Reads a big-endian number of `width` bytes at `at`; false when it does not fit.
bool ReadSize(const uint8_t* s, size_t len, size_t at, unsigned width, uint32_t& out) {
  if (at > len || len - at < width) return false;
  uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i) v = (v << 8) | s[at + i];
  out = v;
  return true;
}

// Parses the header: the field width comes from the kind byte unless forced (sizetolvex reads
// 3-byte fields whatever the kind says). Gives the offset of the first command.
bool ParseHeader(const uint8_t* s, size_t len, unsigned forcedWidth, uint32_t& unpacked, size_t& body) {
  if (len < 2) return false;
  unsigned width = forcedWidth ? forcedWidth : ((s[0] & TOLVEX_KIND_WIDE) ? 4 : 3);
  size_t at = 2;
  if (s[0] & TOLVEX_KIND_PACKED) at += width;
  if (!ReadSize(s, len, at, width, unpacked)) return false;
  body = at + width;
  return true;
}

// One decoded command: its own bytes, its literals, its run.
struct Command {
  size_t head = 0;      // command bytes
  size_t literals = 0;  // literal bytes that follow them
  size_t length = 0;    // run length (0 for none)
  size_t distance = 0;  // run distance back from the output position
  bool last = false;    // the end command
};

// Decodes the command at s[at]; false when its bytes are not all inside the input.
bool ReadCommand(const uint8_t* s, size_t len, size_t at, Command& c) {
  if (at >= len) return false;
  const uint32_t b0 = s[at];
  const size_t left = len - at;
  if (b0 < 0x80) {
    if (left < 2) return false;
    const uint32_t b1 = s[at + 1];
    c = {2, b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + b1 + 1, false};
  } else if (b0 < 0xC0) {
    if (left < 3) return false;
    const uint32_t b1 = s[at + 1], b2 = s[at + 2];
    c = {3, b1 >> 6, (b0 & 0x3F) + 4, ((b1 & 0x3F) << 8) + b2 + 1, false};
  } else if (b0 < 0xE0) {
    if (left < 4) return false;
    const uint32_t b1 = s[at + 1], b2 = s[at + 2], b3 = s[at + 3];
    c = {4, b0 & 3, ((b0 & 0x0C) << 6) + b3 + 5, ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1, false};
  } else if (b0 < 0xFC) {
    c = {1, (b0 & 0x1F) * 4 + 4, 0, 0, false};
  } else {
    c = {1, b0 & 3, 0, 0, true};
  }
  return c.literals <= left - c.head;
}

bool KnownDecodeKind(uint8_t kind) { return kind == 0x10 || kind == 0x11 || kind == 0x90 || kind == 0x91; }

uint32_t Refuse(const char* why, uint32_t* consumed) {
  SysPrintMsg("tolvex: corrupt data (%s)\n", why);
  if (consumed) *consumed = 0;
  return 0;
}

}  // namespace

uint32_t REF_decode(void* dest, size_t destSize, const void* src, size_t srcLen, uint32_t* consumed) {
  if (consumed) *consumed = 0;
  if (!src) return 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint32_t unpacked = 0;
  size_t in = 0;
  if (!ParseHeader(s, srcLen, 0, unpacked, in)) return Refuse("short header", consumed);
  if (unpacked > destSize || (unpacked && !dest)) return Refuse("unpacked size exceeds the buffer", consumed);
  uint8_t* out = static_cast<uint8_t*>(dest);
  const size_t end = unpacked;
  size_t pos = 0;
  for (;;) {
    Command c;
    if (!ReadCommand(s, srcLen, in, c)) return Refuse("input ends inside a command", consumed);
    in += c.head;
    if (c.literals > end - pos) return Refuse("literals overrun the output", consumed);
    if (c.literals) std::memcpy(out + pos, s + in, c.literals);
    in += c.literals;
    pos += c.literals;
    if (c.last) break;
    if (c.length == 0) continue;
    if (c.distance > pos) return Refuse("run before the start of the output", consumed);
    if (c.length > end - pos) return Refuse("run overruns the output", consumed);
    const uint8_t* from = out + pos - c.distance;
    if (c.distance >= c.length) {
      std::memcpy(out + pos, from, c.length);
    } else {
      // Overlapping runs repeat their pattern: copy byte by byte, first to last.
      for (size_t i = 0; i < c.length; ++i) out[pos + i] = from[i];
    }
    pos += c.length;
  }
  if (pos != end) return Refuse("output shorter than the unpacked size", consumed);
  if (consumed) *consumed = static_cast<uint32_t>(in);
  return unpacked;
}

uint32_t unpackz(void* dest, size_t destSize, const void* src, size_t srcLen) {
  if (!src || srcLen < 2) return 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (s[1] != TOLVEX_MARK || !KnownDecodeKind(s[0])) return 0;
  return REF_decode(dest, destSize, src, srcLen);
}

uint32_t unpack(void* dest, size_t destSize, const void* src, size_t srcLen) {
  return unpackz(dest, destSize, src, srcLen);
}

uint32_t unpacksizez(const void* src, size_t srcLen) {
  // Kind bytes whose headers the size query knows, by field width.
  static constexpr uint8_t kNarrow[] = {0x10, 0x11, 0x18, 0x19, 0x1A, 0x1B, 0x1E, 0x1F,
                                        0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x46, 0x47};
  static constexpr uint8_t kWide[] = {0x90, 0x91, 0x98, 0x99, 0x9A, 0x9B, 0x9E, 0x9F,
                                      0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xC6, 0xC7};
  if (!src || srcLen < 2) return 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (s[1] != TOLVEX_MARK) return 0;
  bool known = false;
  for (uint8_t k : kNarrow) known |= (k == s[0]);
  for (uint8_t k : kWide) known |= (k == s[0]);
  if (!known) return 0;
  uint32_t unpacked = 0;
  size_t body = 0;
  if (!ParseHeader(s, srcLen, 0, unpacked, body)) return 0;
  return unpacked;
}

uint32_t unpacksize(const void* src, size_t srcLen) { return unpacksizez(src, srcLen); }

uint32_t sizetolvex(const void* src, size_t srcLen, uint32_t* packedLength) {
  if (packedLength) *packedLength = 0;
  if (!src) return 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint32_t unpacked = 0;
  size_t in = 0;
  if (!ParseHeader(s, srcLen, 3, unpacked, in)) return 0;
  if (!packedLength) return unpacked;
  for (;;) {
    Command c;
    if (!ReadCommand(s, srcLen, in, c)) {
      SysPrintMsg("sizetolvex: input ends inside a command\n");
      return 0;
    }
    in += c.head + c.literals;
    if (c.last) break;
  }
  *packedLength = static_cast<uint32_t>(in);
  return unpacked;
}
