// Locale string files from arbitrary bytes: a file is either refused by LOCALE_create or every
// string of every language can be fetched and read to its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corelib/locale.h"
#include "corelib/memblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<uint8_t> file(data, data + size);  // LOCALE_create works in place
  void* loc = LOCALE_create(file.data(), uint32_t(file.size()), 1);
  if (!loc) return 0;
  const int languages = LOCALE_getstate(loc, 1);
  for (int lang = 0; lang < languages; ++lang) {
    LOCALE_setstate(loc, 0, lang);
    const int strings = LOCALE_getstate(loc, 2);
    for (int id = -1; id <= strings && id < 4096; ++id) (void)USTR_length(LOCALE_getstr(loc, id));
    // Ids through the remap table.
    for (int key = 0; key < 64; ++key) (void)USTR_length(LOCALE_getstr(loc, key));
  }
  return 0;
}
