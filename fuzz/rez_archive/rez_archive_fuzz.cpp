// A rez archive from arbitrary bytes behind the "BRGR" magic: open it, name and load every
// entry synchronously, and queue asynchronous loads of the first few into buffers of their size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_seeds.h"
#include "loading/rezfilehandler.h"
#include "writers/rezarchive.h"

namespace {
void Done(void*, uint32_t, bool) {}
}  // namespace

// Seeds: archives of two groups with stored, LZSS and run-length entries, named and unnamed,
// without the magic word the target puts in front.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::RezGroupDesc first;
  first.entries = {{"stored", {1, 2, 3, 4, 5}, 0},
                   {"packed", std::vector<uint8_t>(200, 'p'), 1},
                   {"", std::vector<uint8_t>(90, 'r'), 2},
                   {"nodata", {}, 0, true}};
  tools::RezGroupDesc second;
  second.first = 10;
  second.entries = {{"late", {9, 8, 7}, 0}};
  const std::vector<uint8_t> archive = tools::WriteRezArchive({first, second});
  if (archive.size() > 4)
    fuzzseeds::Write(folder, "two_groups", std::vector<uint8_t>(archive.begin() + 4, archive.end()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = {'B', 'R', 'G', 'R'};
  image.insert(image.end(), data, data + size);
  MemoryRezDevice device(image);
  RezFileHandler rez(device);
  if (!rez.Open("fuzz.rez")) return 0;
  fuzzseeds::PassedFirstCheck();
  RezArchive& a = rez.Archive();
  std::vector<std::vector<uint8_t>> buffers;
  for (uint32_t g = 0; g < a.groupCount && g < 8; ++g) {
    for (uint32_t i = 0; i < a.groups[g].count && i < 16; ++i) {
      const uint32_t number = a.groups[g].first + i;
      char name[16];
      ResourceGetName(a, number, name, sizeof name);
      const RezEntry* e = ResourceScan(a, number);
      if (!e || e->size > (1u << 20)) continue;
      bool loaded = false;
      if (ResourceLoadHandle(a, number, &loaded)) {
        ResourceLoadHandle(a, number, &loaded);
      }
      if (buffers.size() < 8) {
        buffers.emplace_back(e->size);
        ResourceLoadASyncInBuffer(a, number, buffers.back().data(), &Done);
      }
    }
  }
  while (device.Service()) {
  }
  for (uint32_t n = 0; n < a.namedCount && n < 64; ++n) {
    if (a.crcs) rez.Deref(a.crcs[n].crc);
  }
  return 0;
}
