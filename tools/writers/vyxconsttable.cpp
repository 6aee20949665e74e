/*
 * Serialises the constant table in one pass over the items, with zeroes in the value slots of
 * texts, then a second that appends the texts and patches those slots.
 */
#include "writers/vyxconsttable.h"

#include <map>

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> VyxConstTable::Build(uint32_t mainRecordOffset) const {
  ByteWriter w;
  w.Fill(kVyxConstMainRecordAt);
  w.BE<uint32_t>(mainRecordOffset).BE<uint32_t>(0).BE<uint32_t>(kVyxConstHeaderSize);
  std::vector<size_t> textSites;
  for (const VyxConstItem& item : m_items) {
    w.BE<uint32_t>(item.type);
    if (item.type == kVyxConstText) textSites.push_back(w.Size());
    w.BE<uint32_t>(item.type == kVyxConstText ? 0 : item.value);
  }
  std::map<std::string, uint32_t> written;
  size_t site = 0;
  for (const VyxConstItem& item : m_items) {
    if (item.type != kVyxConstText) continue;
    // Equal texts share the first copy: for "a", "b", "a" both "a" items get the same offset.
    auto [it, added] = written.try_emplace(item.text, uint32_t(w.Size()));
    if (added) w.Text(item.text, true);
    w.PatchBE<uint32_t>(textSites[site++], it->second);
  }
  w.Align(4);
  return w.Take();
}

}  // namespace tools
