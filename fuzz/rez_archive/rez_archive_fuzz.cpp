// A rez archive from arbitrary bytes behind the "BRGR" magic: open it, name and load every
// entry synchronously, and queue asynchronous loads of the first few into buffers of their size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "loading/rezfilehandler.h"

namespace {
void Done(void*, uint32_t, bool) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = {'B', 'R', 'G', 'R'};
  image.insert(image.end(), data, data + size);
  MemoryRezDevice device(image);
  RezFileHandler rez(device);
  if (!rez.Open("fuzz.rez")) return 0;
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
