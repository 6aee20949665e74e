#pragma once
// Writer of the sound alias and bus tables: header, column descriptors, fixed-size rows laid out
// from the columns in order, the 16-bit slot offsets and the optional 132-byte bank-use block.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tools {

struct UberColumn {
  uint32_t nameCrc;
  uint32_t type;  // 0-9; types 0/1 one byte, 2/3 two bytes, 4-9 four bytes
};

class UberTableWriter {
 public:
  // Columns are packed in order into rows; rowSize 0 means the packed size.
  explicit UberTableWriter(std::vector<UberColumn> columns, uint32_t kind = 0, uint32_t rowSize = 0);

  // A row: values by column position (missing ones 0; a float column takes the bit pattern).
  UberTableWriter& Row(const std::vector<uint32_t>& values);
  // A row by name CRC; columns not named are 0.
  UberTableWriter& RowByName(const std::map<uint32_t, uint32_t>& values);
  UberTableWriter& SlotOffsets(std::vector<uint16_t> offsets);
  // Words 0-31 say which bank slots 1-32 the level uses; word 32 is unused.
  UberTableWriter& BankUse(std::vector<uint32_t> words);

  uint32_t ColumnOffset(size_t column) const { return m_offsets[column]; }
  uint32_t RowSize() const { return m_rowSize; }
  std::vector<uint8_t> Finish() const;

 private:
  std::vector<UberColumn> m_columns;
  std::vector<uint32_t> m_offsets;
  uint32_t m_kind;
  uint32_t m_rowSize;
  std::vector<std::vector<uint32_t>> m_rows;
  std::vector<uint16_t> m_slots;
  std::optional<std::vector<uint32_t>> m_bankUse;
};

// The bytes a column of this type takes.
uint32_t UberColumnWidth(uint32_t type);

}  // namespace tools
