/*
 * Serialises language string tables into one little-endian block. Offsets are first written as
 * zeros and patched once the position of each language block, string and remap table is known.
 */
#include "writers/localefile.h"

#include <algorithm>

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> WriteLocaleFile(const LocaleFileDesc& desc) {
  ByteWriter w;
  w.LE<uint32_t>(0);
  const size_t remapOffsetAt = w.Size();
  w.LE<uint32_t>(0);
  w.LE<uint32_t>(desc.useRemap ? 1u : 0u);
  w.LE<uint16_t>(uint16_t(desc.languages.size())).LE<uint16_t>(desc.currentLanguage);
  const size_t tableAt = w.Size();
  w.Fill(4 * desc.languages.size());

  for (size_t i = 0; i < desc.languages.size(); ++i) {
    const auto& strings = desc.languages[i];
    w.Align(4);
    const size_t block = w.Size();
    w.PatchLE<uint32_t>(tableAt + 4 * i, uint32_t(block));
    w.Fill(12).LE<uint32_t>(uint32_t(strings.size()));
    const size_t offsetsAt = w.Size();
    w.Fill(4 * strings.size());
    for (size_t j = 0; j < strings.size(); ++j) {
      // String offsets count from the start of their language block, while block and remap offsets
      // count from the start of the file. With two strings the first offset is 24: 16 header bytes
      // plus two 4-byte offsets.
      w.PatchLE<uint32_t>(offsetsAt + 4 * j, uint32_t(w.Size() - block));
      for (char16_t c : strings[j]) w.LE<uint16_t>(uint16_t(c));
      w.LE<uint16_t>(0);
    }
  }

  if (desc.useRemap) {
    // Sorting needs a copy because the description is const.
    auto remap = desc.remap;
    std::sort(remap.begin(), remap.end());
    w.Align(4);
    w.PatchLE<uint32_t>(remapOffsetAt, uint32_t(w.Size()));
    w.Fill(8).LE<uint32_t>(uint32_t(remap.size())).Fill(4);
    for (const auto& [key, number] : remap) w.LE<uint16_t>(key).LE<uint16_t>(number);
  }
  return w.Take();
}

std::u16string NarrowLocaleString(const std::string& text) {
  std::u16string packed;
  for (size_t i = 0; i < text.size(); i += 2) {
    const auto low = uint8_t(text[i]);
    const auto high = i + 1 < text.size() ? uint8_t(text[i + 1]) : uint8_t(0);
    // The first byte goes in the low half, so "abc" becomes 0x6261, 0x0063 and is written as 61 62
    // 63 00.
    packed.push_back(char16_t(low | high << 8));
  }
  return packed;
}

}  // namespace tools
