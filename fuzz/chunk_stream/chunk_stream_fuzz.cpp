// Chunk data from arbitrary bytes, queued as memory sources into a small stream with two taps
// and a discarding filter; the consumers take and release chunks (byte 0 sets how many each
// keeps before releasing) until the stream ends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corelib/chunkstream.h"
#include "corelib/thread.h"
#include "fuzz_seeds.h"
#include "writers/chunkstream.h"

// Seeds: chunks for both taps and for the discarding filter, with each keep count.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<uint8_t> chunks = tools::WriteChunks({{0x01, std::vector<uint8_t>(100, 1)},
                                                          {0x02, std::vector<uint8_t>(2000, 2)},
                                                          {0x55, {9, 9, 9}},
                                                          {0x01, {}},
                                                          {0x02, std::vector<uint8_t>(17, 3)}});
  for (uint8_t keep = 0; keep < 4; ++keep)
    fuzzseeds::Write(folder, "keep" + std::to_string(keep), fuzzseeds::Prefixed({keep}, chunks));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_init = (THREAD_init(), true);
  (void)s_init;
  if (size < 2) return 0;
  const unsigned keep = data[0] & 3;
  ++data;
  --size;
  const uint32_t blockSize = STREAM_overhead(4, 3, 2) + 6144 + (keep << 12);
  std::vector<uint8_t> block(blockSize);
  STREAMTAP* tap = STREAM_create(4, 3, 2, block.data(), blockSize);
  if (!tap) return 0;
  STREAM_setfilter(tap, 1, 0xFF, 0x01, 1);
  STREAM_setfilter(tap, 2, 0xFF, 0x02, 2);
  STREAM_setfilter(tap, 3, 0, 0, -2);
  STREAMTAP* taps[2] = {tap, STREAM_taphandle(tap, 2)};
  STREAM_queuemem(tap, data, uint32_t(size), 0x01, uint32_t(size));
  STREAM_queuemem(tap, data + size / 2, uint32_t(size - size / 2), 0x02, uint32_t(size - size / 2));
  std::vector<void*> held;
  for (int round = 0; round < 10000; ++round) {
    bool any = false;
    for (STREAMTAP* t : taps) {
      if (void* c = STREAM_get(t)) {
        held.push_back(c);
        fuzzseeds::PassedFirstCheck();
        any = true;
      }
    }
    while (held.size() > keep || (!any && !held.empty())) {
      STREAM_release(taps[held.size() & 1], held.front());
      held.erase(held.begin());
      any = true;
    }
    if (!any && STREAM_isendofstream(tap)) break;
    if (!any && STREAM_state(tap) == 2) break;  // nothing held and no room: malformed data
  }
  STREAM_destroy(tap);
  return 0;
}
