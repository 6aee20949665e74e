#pragma once
// The constant table of a movie (its ".const" member): a 32-byte header whose word at 0x14 is the
// image offset of the main movie record and whose word at 0x1c is the offset of the item array,
// then the 8-byte items {type, value}, then the texts of text items (values are offsets from the
// table's start, each text stored once).

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Item types an action stream's item list may use.
enum VyxConstType : uint32_t {
  kVyxConstText = 1,
  kVyxConstUndefined = 3,
  kVyxConstRegister = 4,
  kVyxConstBoolean = 5,
  kVyxConstFloat = 6,  // value: IEEE 754 single bits
  kVyxConstInteger = 7,
  kVyxConstPool = 8,
};

struct VyxConstItem {
  uint32_t type = kVyxConstUndefined;
  uint32_t value = 0;  // unused for texts
  std::string text;    // type kVyxConstText

  bool operator==(const VyxConstItem&) const = default;
};

inline constexpr uint32_t kVyxConstHeaderSize = 0x20;
inline constexpr uint32_t kVyxConstMainRecordAt = 0x14;
inline constexpr uint32_t kVyxConstItemArrayAt = 0x1c;

class VyxConstTable {
 public:
  // Appends an item; returns its index, which is also its running position in the movie.
  uint32_t Add(const VyxConstItem& item) {
    m_items.push_back(item);
    return uint32_t(m_items.size() - 1);
  }
  size_t Count() const { return m_items.size(); }
  const std::vector<VyxConstItem>& Items() const { return m_items; }

  std::vector<uint8_t> Build(uint32_t mainRecordOffset) const;

 private:
  std::vector<VyxConstItem> m_items;
};

}  // namespace tools
