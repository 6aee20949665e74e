#pragma once
// Writes BIG archives of every kind the reader accepts: the big-endian directory, an optional
// trailer, then the files' bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct BigFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct BigTrailer {
  char letter = 'L';
  int version = 0;  // 0-999, written as three digits
  uint32_t value = 0;
};

enum class BigKind {
  Compact,  // 0xC0 0xFB, 3-byte offsets and sizes (archives up to 16 MB)
  BigF,     // "BIGF", 4-byte fields
  Width,    // "BIG" + a width digit: offsets of that many bytes, sizes of min(width, 4)
};

struct BigArchiveOptions {
  BigKind kind = BigKind::BigF;
  int width = 4;  // BigKind::Width only: 1-9
  std::optional<BigTrailer> trailer;
  // Files start on multiples of this (1 = packed right after the directory).
  uint32_t alignment = 1;
};

// The archive's bytes; empty when a field does not fit its width (an offset or size too large
// for the kind, a compact directory over 64 KB) or the options are out of range.
std::vector<uint8_t> WriteBigArchive(const std::vector<BigFile>& files, const BigArchiveOptions& options = {});

}  // namespace tools
