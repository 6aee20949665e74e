#pragma once
// A small Tolvex encoder (greedy matching over a hash chain), for test fixtures, benches and
// the sample disc.

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

struct TolvexOptions {
  bool wide = false;          // 4-byte size fields (kind 0x90/0x91); else 3 bytes (0x10/0x11)
  bool packedSize = false;    // write the packed-size field (kind bit 0x01)
  bool literalsOnly = false;  // no runs: every byte goes out as a literal
};

// Compresses `data`; the result decodes back to it with REF_decode.
std::vector<uint8_t> EncodeTolvex(std::span<const uint8_t> data, const TolvexOptions& options = {});

}  // namespace tools
