/*
 * Collects texts and the places that refer to them, then writes the texts and fills in their
 * offsets.
 */
#include "writers/vyxtextpool.h"

#include <algorithm>

namespace tools {

void VyxTextPool::Ref(ByteWriter& w, const std::optional<std::string>& text) {
  if (text) {
    auto found = std::find(m_texts.begin(), m_texts.end(), *text);
    size_t index = size_t(found - m_texts.begin());
    if (found == m_texts.end()) m_texts.push_back(*text);
    // Noted before the placeholder is written, so the size is the placeholder's own offset, which
    // Flush patches.
    m_sites.push_back({w.Size(), index});
  }
  w.BE<uint32_t>(0);
}

void VyxTextPool::Flush(ByteWriter& w) {
  std::vector<uint32_t> offsets;
  for (const std::string& text : m_texts) {
    offsets.push_back(uint32_t(w.Size()));
    w.Text(text, true);
  }
  for (const Site& site : m_sites) w.PatchBE<uint32_t>(site.at, offsets[site.text]);
  m_texts.clear();
  m_sites.clear();
}

}  // namespace tools
