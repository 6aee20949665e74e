/*
 * Compresses bytes by greedy matching: at each position the longest encodable match found among
 * earlier data is written as a copy command, or else the byte joins the pending literals. Those
 * literals are not stored, only marked by m_litStart, and go out before or with the next copy or
 * the end command. Hash chains over three-byte sequences supply the match candidates; an Encoder
 * serves one Run.
 */
#include "writers/tolvex.h"

#include <algorithm>

#include "writers/bytewriter.h"

namespace tools {
namespace {

constexpr size_t kMaxDistance = 131072;
constexpr size_t kMaxLength = 1028;
constexpr size_t kMinLength = 3;
constexpr int kChainDepth = 64;
constexpr size_t kHashBits = 15;

uint32_t Hash3(const uint8_t* p) { return ((p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - kHashBits); }

class Encoder {
 public:
  Encoder(std::span<const uint8_t> data, const TolvexOptions& o) : m_data(data), m_options(o) {}

  std::vector<uint8_t> Run() {
    WriteHeader();
    // `head` holds the newest position for each hash and `prev` the one before it at each
    // position; -1 ends a chain.
    std::vector<int64_t> head(size_t(1) << kHashBits, -1);
    std::vector<int64_t> prev(m_data.size(), -1);
    size_t pos = 0;
    while (pos < m_data.size()) {
      size_t len = 0, dist = 0;
      if (!m_options.literalsOnly) FindMatch(pos, head, prev, len, dist);
      if (len < kMinLength || !Encodable(len, dist)) {
        Insert(pos, head, prev);
        ++pos;
        continue;
      }
      EmitCopy(pos, len, dist);
      // Each covered position goes in, so later matches can start inside this one; inserting only
      // after the search keeps a position from matching itself.
      for (size_t i = 0; i < len; ++i) Insert(pos + i, head, prev);
      pos += len;
      m_litStart = pos;
    }
    EmitEnd();
    return m_out.Take();
  }

 private:
  void WriteHeader() {
    uint8_t kind = 0x10 | (m_options.wide ? 0x80 : 0) | (m_options.packedSize ? 0x01 : 0);
    m_out.U8(kind).U8(0xFB);
    // A placeholder that EmitEnd overwrites once the total is known.
    if (m_options.packedSize) m_packedAt = WriteSize(0);
    WriteSize(static_cast<uint32_t>(m_data.size()));
  }
  size_t WriteSize(uint32_t v) {
    size_t at = m_out.Size();
    if (m_options.wide) m_out.U8(uint8_t(v >> 24));
    m_out.U8(uint8_t(v >> 16)).U8(uint8_t(v >> 8)).U8(uint8_t(v));
    return at;
  }

  void Insert(size_t pos, std::vector<int64_t>& head, std::vector<int64_t>& prev) {
    if (pos + 3 > m_data.size()) return;
    uint32_t h = Hash3(&m_data[pos]);
    prev[pos] = head[h];
    head[h] = int64_t(pos);
  }

  void FindMatch(size_t pos, const std::vector<int64_t>& head, const std::vector<int64_t>& prev, size_t& bestLen,
                 size_t& bestDist) const {
    if (pos + 3 > m_data.size()) return;
    const size_t limit = std::min(kMaxLength, m_data.size() - pos);
    int64_t cand = head[Hash3(&m_data[pos])];
    for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth, cand = prev[size_t(cand)]) {
      size_t dist = pos - size_t(cand);
      // Chains run from newest to oldest, so the remaining candidates are farther still.
      if (dist > kMaxDistance) break;
      size_t len = 0;
      while (len < limit && m_data[size_t(cand) + len] == m_data[pos + len]) ++len;
      if (len > bestLen && Encodable(len, dist)) {
        bestLen = len;
        bestDist = dist;
        if (len == limit) break;
      }
    }
  }

  // Length 3 reaches back 1024 bytes, length 4 reaches 16384, and 5 or more reaches kMaxDistance.
  static bool Encodable(size_t len, size_t dist) {
    return (len <= 10 && dist <= 1024) || (len >= 4 && len <= 67 && dist <= 16384) ||
           (len >= 5 && dist <= kMaxDistance);
  }

  // Literal runs of four or more bytes go out as literal commands, leaving 0-3 for the next one.
  size_t FlushLiterals(size_t upTo) {
    size_t n = upTo - m_litStart;
    while (n >= 4) {
      // With 14 bytes pending, 12 go out under 0xE2 and 2 are left; the limit of 112 gives 0xFB,
      // just under the end commands at 0xFC.
      size_t take = std::min<size_t>(112, n & ~size_t(3));
      m_out.U8(uint8_t(0xE0 | ((take - 4) / 4)));
      m_out.Bytes(m_data.subspan(m_litStart, take));
      m_litStart += take;
      n -= take;
    }
    return n;
  }

  void EmitCopy(size_t pos, size_t len, size_t dist) {
    const size_t lit = FlushLiterals(pos);
    // Storing the distance less one fits 1024 in ten bits: length 5, distance 300 and 2 literals
    // give 0x2A 0x2B.
    const size_t d = dist - 1;
    if (len <= 10 && dist <= 1024) {
      m_out.U8(uint8_t(((d >> 8) << 5) | ((len - 3) << 2) | lit)).U8(uint8_t(d));
    } else if (len <= 67 && dist <= 16384) {
      m_out.U8(uint8_t(0x80 | (len - 4))).U8(uint8_t((lit << 6) | (d >> 8))).U8(uint8_t(d));
    } else {
      // Encodable guarantees a length of at least 5 here, and kMaxLength makes this 1023 at most,
      // which fits ten bits.
      const size_t l = len - 5;
      m_out.U8(uint8_t(0xC0 | ((d >> 16) << 4) | ((l >> 8) << 2) | lit))
          .U8(uint8_t(d >> 8))
          .U8(uint8_t(d))
          .U8(uint8_t(l));
    }
    m_out.Bytes(m_data.subspan(m_litStart, lit));
  }

  void EmitEnd() {
    const size_t lit = FlushLiterals(m_data.size());
    m_out.U8(uint8_t(0xFC | lit));
    m_out.Bytes(m_data.subspan(m_litStart, lit));
    if (m_options.packedSize) {
      // Counts the whole output, header and end command included.
      uint32_t packed = static_cast<uint32_t>(m_out.Size());
      size_t at = m_packedAt;
      if (m_options.wide) m_out.PatchBE<uint8_t>(at++, uint8_t(packed >> 24));
      m_out.PatchBE<uint8_t>(at, uint8_t(packed >> 16));
      m_out.PatchBE<uint8_t>(at + 1, uint8_t(packed >> 8));
      m_out.PatchBE<uint8_t>(at + 2, uint8_t(packed));
    }
  }

  std::span<const uint8_t> m_data;
  TolvexOptions m_options;
  ByteWriter m_out;
  size_t m_litStart = 0;
  size_t m_packedAt = 0;
};

}  // namespace

std::vector<uint8_t> EncodeTolvex(std::span<const uint8_t> data, const TolvexOptions& options) {
  return Encoder(data, options).Run();
}

}  // namespace tools
