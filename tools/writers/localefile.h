#pragma once
// Writes locale string files (the core library's LOCALE_ format): little-endian header, one
// block per language, 16-bit strings, and an optional sorted id-remap table.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct LocaleFileDesc {
  std::vector<std::vector<std::u16string>> languages;  // languages[i][j]: string j of language i
  std::vector<std::pair<uint16_t, uint16_t>> remap;    // {key, string number}; written sorted by key
  bool useRemap = false;
  uint16_t currentLanguage = 0;
};

std::vector<uint8_t> WriteLocaleFile(const LocaleFileDesc& desc);

// An 8-bit text packed into 16-bit characters so that the file holds its bytes in order followed
// by zeros: readers that take the entry as an 8-bit string (the movie subtitles) see the text.
std::u16string NarrowLocaleString(const std::string& text);

}  // namespace tools
