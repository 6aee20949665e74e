// The BIG directory reader over arbitrary bytes: every entry found by index is found again by
// name, and nothing outside the input is read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corelib/big.h"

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
    BIG_name(data, size, i, name, sizeof(name));
    if (!BIG_locateentryz(data, size, entry, 0, nullptr, nullptr)) __builtin_trap();
    const void* bytes = BIG_locate(data, size, entry);
    if (bytes && (static_cast<const uint8_t*>(bytes) < data || static_cast<const uint8_t*>(bytes) > data + size)) {
      __builtin_trap();
    }
  }
  return 0;
}
