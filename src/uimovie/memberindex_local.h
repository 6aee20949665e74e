#pragma once
// Member indexes: each built-in class recognises the names of its own members (length, charAt,
// _x ...) through a fixed table of names with member numbers. A lookup matches byte for byte,
// letter case included, and rejects names outside the table's length range at once.
//
// A class's index is its table given to VyxMemberIndex, sorted at compile time by length and
// bytes, and searched by halving:
//
//   constexpr VyxMemberIndexEntry kStringMembers[] = {{"length", 1}, {"charAt", 2}, ...};
//   constexpr VyxMemberIndex sStringMembers(kStringMembers);
//   const VyxMemberIndexEntry* StringMembersIndex::in_word_set(const char* name, unsigned int length) {
//     return sStringMembers.in_word_set(name, length);
//   }

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

struct VyxMemberIndexEntry {
  std::string_view name;
  int number;
};

template <size_t N>
class VyxMemberIndex {
 public:
  consteval explicit VyxMemberIndex(const VyxMemberIndexEntry (&entries)[N]) : m_entries() {
    static_assert(N > 0, "a member index holds at least one name");
    std::copy(entries, entries + N, m_entries.begin());
    std::sort(m_entries.begin(), m_entries.end(), Before);
    m_minLength = m_entries.front().name.size();
    m_maxLength = m_entries.back().name.size();
  }

  // The entry whose name is exactly these `length` bytes, or null.
  const VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length) const {
    if (!name || length < m_minLength || length > m_maxLength) return nullptr;
    const VyxMemberIndexEntry key{std::string_view(name, length), 0};
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, Before);
    if (it == m_entries.end() || it->name != key.name) return nullptr;
    return &*it;
  }

  size_t MinLength() const { return m_minLength; }
  size_t MaxLength() const { return m_maxLength; }

 private:
  static constexpr bool Before(const VyxMemberIndexEntry& a, const VyxMemberIndexEntry& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  }

  std::array<VyxMemberIndexEntry, N> m_entries;
  size_t m_minLength = 0;
  size_t m_maxLength = 0;
};
