/*
 * Collects columns and rows in memory and lays them out as one big-endian table. The constructor
 * fixes the offset of each column and the row size, the setters return the writer so that calls
 * chain, and Finish reads the stored state without changing it, so rows can still be added and
 * Finish called again.
 */
#include "writers/ubertable.h"

#include "writers/bytewriter.h"

namespace tools {

uint32_t UberColumnWidth(uint32_t type) { return type <= 1 ? 1 : type <= 3 ? 2 : 4; }

UberTableWriter::UberTableWriter(std::vector<UberColumn> columns, uint32_t kind, uint32_t rowSize)
    : m_columns(std::move(columns)), m_kind(kind) {
  uint32_t at = 0;
  // No alignment padding: types 0, 4 and 2 land at offsets 0, 1 and 5 and pack to 7 bytes.
  for (const UberColumn& c : m_columns) {
    m_offsets.push_back(at);
    at += UberColumnWidth(c.type);
  }
  m_rowSize = rowSize ? rowSize : at;
}

UberTableWriter& UberTableWriter::Row(const std::vector<uint32_t>& values) {
  m_rows.push_back(values);
  // Finish reads a value for every column, so short rows are padded with 0 and surplus values
  // dropped.
  m_rows.back().resize(m_columns.size());
  return *this;
}

UberTableWriter& UberTableWriter::RowByName(const std::map<uint32_t, uint32_t>& values) {
  std::vector<uint32_t> row(m_columns.size());
  // Walking the columns means that a CRC matching none of them is ignored.
  for (size_t c = 0; c < m_columns.size(); ++c) {
    auto it = values.find(m_columns[c].nameCrc);
    if (it != values.end()) row[c] = it->second;
  }
  m_rows.push_back(row);
  return *this;
}

UberTableWriter& UberTableWriter::SlotOffsets(std::vector<uint16_t> offsets) {
  m_slots = std::move(offsets);
  return *this;
}

UberTableWriter& UberTableWriter::BankUse(std::vector<uint32_t> words) {
  words.resize(33);
  m_bankUse = std::move(words);
  return *this;
}

std::vector<uint8_t> UberTableWriter::Finish() const {
  ByteWriter w;
  w.BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(m_kind).BE<uint32_t>(m_bankUse ? 1 : 0);
  w.BE<uint32_t>(uint32_t(m_columns.size())).BE<uint32_t>(uint32_t(m_rows.size())).BE<uint32_t>(m_rowSize);
  w.BE<uint32_t>(uint32_t(m_slots.size()));
  for (size_t c = 0; c < m_columns.size(); ++c)
    w.BE<uint32_t>(m_columns[c].nameCrc).BE<uint32_t>(m_columns[c].type).BE<uint32_t>(m_offsets[c]);
  for (const std::vector<uint32_t>& values : m_rows) {
    const size_t rowAt = w.Size();
    w.Fill(m_rowSize);
    for (size_t c = 0; c < m_columns.size(); ++c) {
      const size_t at = rowAt + m_offsets[c];
      const uint32_t width = UberColumnWidth(m_columns[c].type);
      // Its descriptor has still been written above.
      if (m_offsets[c] + width > m_rowSize) continue;  // a column the row size leaves out
      // Narrow columns keep the low bits: 0x1234 goes out as 0x34 here.
      if (width == 1) w.PatchBE<uint8_t>(at, uint8_t(values[c]));
      if (width == 2) w.PatchBE<uint16_t>(at, uint16_t(values[c]));
      if (width == 4) w.PatchBE<uint32_t>(at, values[c]);
    }
  }
  for (uint16_t s : m_slots) w.BE<uint16_t>(s);
  if (m_bankUse)
    for (uint32_t word : *m_bankUse) w.BE<uint32_t>(word);
  return w.Take();
}

}  // namespace tools
