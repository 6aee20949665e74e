// Locale string files from arbitrary bytes: a file is either refused by LOCALE_create or every
// string of every language can be fetched and read to its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corelib/locale.h"
#include "corelib/memblock.h"
#include "fuzz_seeds.h"
#include "writers/localefile.h"

// Seeds: two languages of three strings, with and without the remap table.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::LocaleFileDesc desc;
  desc.languages = {{u"one", u"two", u""}, {u"eins", u"zwei", u"drei"}};
  fuzzseeds::Write(folder, "plain", tools::WriteLocaleFile(desc));
  desc.useRemap = true;
  desc.remap = {{40, 2}, {3, 0}, {7, 1}};
  desc.currentLanguage = 1;
  fuzzseeds::Write(folder, "remap", tools::WriteLocaleFile(desc));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<uint8_t> file(data, data + size);  // LOCALE_create works in place
  void* loc = LOCALE_create(file.data(), uint32_t(file.size()), 1);
  if (!loc) return 0;
  fuzzseeds::PassedFirstCheck();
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
