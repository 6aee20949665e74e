// Relocation-table archives from arbitrary bytes: an archive is refused, or every block found by
// key lies inside the buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/rtcfile.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/rtcfile.h"

// Seeds: an archive of three blocks (one empty, one negative key) and an empty archive.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "three",
                   tools::WriteRtcArchive({{0, std::vector<uint8_t>(24, 1)}, {-2, {}}, {7, {1, 2, 3, 4, 5}}}));
  fuzzseeds::Write(folder, "empty", tools::WriteRtcArchive({}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // Dearchived entries hold 32-bit addresses: the buffer lives in the allocation API's arena.
  auto* buffer = static_cast<char*>(ZNK_alloc(ZNK_LABEL, size + 1, ZNK_ALLOC_STD));
  if (!buffer) return 0;
  std::memcpy(buffer, data, size);
  CRtcFile file;
  file.SetArchiveBuffer(buffer, uint32_t(size), nullptr);
  if (file.Dearchive()) {
    fuzzseeds::PassedFirstCheck();
    for (int32_t key = -4; key < 64; ++key) {
      CRtcFile::RelocationTable table;
      table.key = key;
      if (!file.GetRelocationTable(table)) continue;
      const char* block = static_cast<const char*>(table.data);
      if (block < buffer || block + table.size > buffer + size) std::abort();
    }
  }
  file.DeallocateArchiveBuffer();
  ZNK_free(buffer);
  return 0;
}
