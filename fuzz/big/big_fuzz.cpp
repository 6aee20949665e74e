// The BIG directory reader over arbitrary bytes: every entry found by index is found again by
// name, and nothing outside the input is read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corelib/big.h"
#include "fuzz_seeds.h"
#include "writers/bigarchive.h"

// Seeds: each archive kind over the same three files, one with a trailer and aligned files.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<tools::BigFile> files = {
      {"data/a.txt", {'a', 'b', 'c'}}, {"data/empty", {}}, {"levels/1_1/b.bin", std::vector<uint8_t>(300, 7)}};
  tools::BigArchiveOptions compact;
  compact.kind = tools::BigKind::Compact;
  tools::BigArchiveOptions bigf;
  bigf.trailer = tools::BigTrailer{'L', 12, 0x1234};
  bigf.alignment = 16;
  tools::BigArchiveOptions width;
  width.kind = tools::BigKind::Width;
  width.width = 2;
  fuzzseeds::Write(folder, "compact", tools::WriteBigArchive(files, compact));
  fuzzseeds::Write(folder, "bigf_trailer", tools::WriteBigArchive(files, bigf));
  fuzzseeds::Write(folder, "width2", tools::WriteBigArchive(files, width));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BIG_typeofheader(data, size);
  BIG_count(data, size);
  int version = 0;
  uint32_t value = 0;
  BIG_debuginfo(data, size, &version, &value);
  char name[64];
  for (int i = 0; i < 64; ++i) {
    uint32_t offset = 0, length = 0;
    const char* entry = BIG_locateentryz(data, size, nullptr, i, &offset, &length);
    if (!entry) break;
    fuzzseeds::PassedFirstCheck();
    BIG_name(data, size, i, name, sizeof(name));
    if (!BIG_locateentryz(data, size, entry, 0, nullptr, nullptr)) __builtin_trap();
    const void* bytes = BIG_locate(data, size, entry);
    if (bytes && (static_cast<const uint8_t*>(bytes) < data || static_cast<const uint8_t*>(bytes) > data + size)) {
      __builtin_trap();
    }
  }
  return 0;
}
