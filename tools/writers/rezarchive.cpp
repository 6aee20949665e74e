/*
 * Packs groups of entries into one archive in two passes. The first compresses the entries and
 * collects their names, which fixes the directory's size; the second writes the directory with
 * final data offsets, and the names and data follow in the same order.
 */
#include "writers/rezarchive.h"

#include <algorithm>

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> EncodeRezLZSS(std::span<const uint8_t> data) {
  // Greedy matching over hash chains of 3-byte prefixes.
  constexpr size_t kHash = 1 << 14;
  // head holds the newest position for a hash and prev links each position to the one before it
  // with that hash; -1 ends a chain.
  std::vector<int64_t> head(kHash, -1), prev(data.size(), -1);
  auto hash = [&](size_t p) { return ((data[p] << 10) ^ (data[p + 1] << 5) ^ data[p + 2]) & (kHash - 1); };
  auto insert = [&](size_t p) {
    if (p + 3 > data.size()) return;
    prev[p] = head[hash(p)];
    head[hash(p)] = int64_t(p);
  };
  std::vector<uint8_t> out;
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t flagAt = out.size();
    out.push_back(0);
    for (int bit = 0; bit < 8 && pos < data.size(); ++bit) {
      size_t bestLen = 0, bestBack = 0;
      const size_t maxLen = std::min<size_t>(18, data.size() - pos);
      int64_t cand = pos + 3 <= data.size() ? head[hash(pos)] : -1;
      // Candidates run from newest to oldest, so the first one out of the window ends the search;
      // 32 steps bound the time spent on repetitive data.
      for (int depth = 0; cand >= 0 && depth < 32 && pos - size_t(cand) <= 4096; ++depth, cand = prev[size_t(cand)]) {
        size_t len = 0;
        while (len < maxLen && data[size_t(cand) + len] == data[pos + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestBack = pos - size_t(cand);
          if (len == maxLen) break;
        }
      }
      if (bestLen >= 3) {
        // The distance is stored as 4096 minus itself to fit 12 bits. Five bytes from 1 back give
        // d = 0xFFF, written as 0xFF, 0x2F.
        const size_t d = 4096 - bestBack;
        out.push_back(uint8_t(d & 0xFF));
        out.push_back(uint8_t(((bestLen - 3) << 4) | (d >> 8)));
        // Covered positions are indexed too, so later matches can start inside this one.
        for (size_t k = 0; k < bestLen; ++k) insert(pos + k);
        pos += bestLen;
      } else {
        out[flagAt] |= uint8_t(1u << bit);
        insert(pos);
        out.push_back(data[pos++]);
      }
    }
  }
  return out;
}

std::vector<uint8_t> EncodeRezRLE(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t run = 1;
    while (pos + run < data.size() && run < 129 && data[pos + run] == data[pos]) ++run;
    if (run >= 2) {
      // Runs of 2 to 129 map to 255 down to 128, clear of the literal counts.
      out.push_back(uint8_t(257 - run));
      out.push_back(data[pos]);
      pos += run;
      continue;
    }
    size_t lit = 1;
    // Literals stop where a pair begins: a, b, b becomes 0, a, 255, b.
    while (pos + lit < data.size() && lit < 128 &&
           !(pos + lit + 1 < data.size() && data[pos + lit] == data[pos + lit + 1]))
      ++lit;
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), data.begin() + pos, data.begin() + pos + lit);
    pos += lit;
  }
  return out;
}

std::vector<uint8_t> WriteRezArchive(const std::vector<RezGroupDesc>& groups) {
  // Directory: groups with their entries, then the name block.
  size_t entryBytes = 0;
  for (const auto& g : groups) entryBytes += 8 + 16 * g.entries.size();
  ByteWriter names;
  std::vector<std::vector<uint8_t>> stored;
  std::vector<uint32_t> nameOffsets;
  for (const auto& g : groups) {
    for (const auto& e : g.entries) {
      // Name offsets count from the directory's start, just after the 24-byte header.
      nameOffsets.push_back(e.name.empty() ? 0 : uint32_t(entryBytes + names.Size()));
      if (!e.name.empty()) names.Text(e.name, true);
      stored.push_back(e.method == 1 ? EncodeRezLZSS(e.data) : e.method == 2 ? EncodeRezRLE(e.data) : e.data);
    }
  }
  const uint32_t dirSize = uint32_t(entryBytes + names.Size());
  ByteWriter w;
  w.Text("BRGR").LE<uint32_t>(uint32_t(groups.size())).LE<uint32_t>(dirSize).Fill(12);
  uint32_t dataAt = 24 + dirSize;
  size_t i = 0;
  for (const auto& g : groups) {
    w.LE<uint32_t>(g.first).LE<uint32_t>(uint32_t(g.entries.size()));
    for (const auto& e : g.entries) {
      // The method sits above bit 18, so name offsets must stay below 524,288.
      const uint32_t flags = nameOffsets[i] | (e.method << 19);
      // An entry with noData still has its bytes written, and dataAt still moves past them.
      w.LE<uint32_t>(e.noData ? 0 : dataAt).LE<uint32_t>(uint32_t(e.data.size())).LE<uint32_t>(flags);
      w.LE<uint32_t>(uint32_t(stored[i].size()));
      dataAt += uint32_t(stored[i].size());
      ++i;
    }
  }
  w.Bytes(names.Data());
  for (const auto& s : stored) w.Bytes(s);
  return w.Take();
}

}  // namespace tools
