/*
 * Opens a big-endian table image in place and reads single column values from its rows.
 * OpenUberTable is the one place where offsets are checked: it works out where each section
 * begins, tests the end against the image size and hands back pointers into the image, so the
 * image must outlive the table. ReadAliasColumn and ReadBusColumn do no bounds checks of their own
 * and depend on that earlier pass; they differ only in the loader table they hand to ReadWith.
 */
#include "sound/soundtables.h"

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"

namespace Velmora {

int ColumnWidth(uint32_t type) {
  // These widths must match what the loaders below read for the same type, because OpenUberTable
  // uses them to prove that a value fits in its row.
  static constexpr int kWidths[] = {1, 1, 2, 2, 4, 4, 4, 4, 4, 4};
  return type < std::size(kWidths) ? kWidths[type] : 0;
}

namespace {

int32_t LoadSigned8(const unsigned char* p) { return int8_t(p[0]); }
// The cast to int16_t carries the sign over: bytes FF FE give -2 here, but 65534 in
// LoadUnsigned16.
int32_t LoadSigned16(const unsigned char* p) { return int16_t(corelib::LoadBE<uint16_t>(p)); }
int32_t LoadUnsigned16(const unsigned char* p) { return corelib::LoadBE<uint16_t>(p); }
int32_t LoadWord(const unsigned char* p) { return int32_t(corelib::LoadBE<uint32_t>(p)); }

using Loader = int32_t (*)(const unsigned char*);

// How each reader reads the ten column types (null: not read).
constexpr Loader kAliasLoaders[] = {LoadSigned8, LoadSigned8, LoadSigned16, nullptr,  LoadWord,
                                    LoadWord,    LoadWord,    LoadWord,     LoadWord, nullptr};
constexpr Loader kBusLoaders[] = {nullptr, LoadSigned8, LoadUnsigned16, LoadSigned16, LoadWord,
                                  nullptr, nullptr,     LoadWord,       LoadWord,     LoadWord};

bool ReadWith(const Loader (&loaders)[10], const unsigned char* row, const ColumnMap& column, int32_t& value) {
  const uint32_t type = column.type;
  // The range test comes first because it guards the index; on false, value keeps what it held.
  if (type >= 10 || !loaders[type]) return false;
  value = loaders[type](row + uint32_t(column.offset));
  return true;
}

}  // namespace

bool ReadAliasColumn(const unsigned char* row, const ColumnMap& column, int32_t& value) {
  return ReadWith(kAliasLoaders, row, column, value);
}

bool ReadBusColumn(const unsigned char* row, const ColumnMap& column, int32_t& value) {
  return ReadWith(kBusLoaders, row, column, value);
}

bool OpenUberTable(unsigned char* image, size_t size, uint32_t keyType, uint32_t maxRows, UberTable& out,
                   const char*& why) {
  const auto fail = [&why](const char* reason) {
    why = reason;
    return false;
  };
  if (!image) return fail("no image");
  if (size < sizeof(UberFileHeader)) return fail("shorter than its header");
  const auto* header = reinterpret_cast<const UberFileHeader*>(image);
  const uint64_t columnCount = header->columnCount;
  const uint64_t rowCount = header->rowCount;
  const uint64_t rowSize = header->rowSize;
  const uint64_t entryCount = header->entryCount;
  if (rowCount > maxRows) return fail("too many rows");
  // The row size is kept as an int further down, so it has to fit one.
  if (rowSize > 0x7FFFFFFF) return fail("row size out of range");
  const uint64_t columnsAt = sizeof(UberFileHeader);
  // For example, 2 columns, 3 rows of 20 bytes and 5 entries put the rows at 56, the slot offsets
  // at 116 and the block at 126; with the block the end is 258.
  const uint64_t rowsAt = columnsAt + columnCount * sizeof(ColumnMap);
  const uint64_t slotsAt = rowsAt + rowCount * rowSize;
  const uint64_t blockAt = slotsAt + entryCount * 2;
  const bool hasBlock = header->blockFlag != 0;
  const uint64_t end = blockAt + (hasBlock ? kBankUseBlockSize : 0);
  // Every count is below 2^32 and row count times row size below 2^63, so no sum above wraps.
  if (end > size) return fail("descriptors, rows or slot offsets past the end of the image");

  const auto* columns = reinterpret_cast<const ColumnMap*>(image + columnsAt);
  bool hasKey = false;
  for (uint64_t c = 0; c < columnCount; ++c) {
    const int width = ColumnWidth(columns[c].type);
    if (width == 0) continue;  // no reader looks at it
    // In a 20-byte row a 2-byte value at offset 18 fits, while a 4-byte one there is refused. This
    // is checked even when the table has no rows.
    if (!corelib::RangeInside(size_t(rowSize), uint32_t(columns[c].offset), size_t(width)))
      return fail("column value past the end of its row");
    if (columns[c].type == keyType) hasKey = true;
  }
  if (!hasKey) return fail("no key column");

  UberTable table;
  table.image = image;
  table.columns = columns;
  table.rows = image + rowsAt;
  table.slotOffsets = reinterpret_cast<const be<uint16_t>*>(image + slotsAt);
  table.bankUse = hasBlock ? reinterpret_cast<const be<uint32_t>*>(image + blockAt) : nullptr;
  table.kind = header->kind;
  table.columnCount = int(columnCount);
  table.rowCount = int(rowCount);
  table.rowSize = int(rowSize);
  table.slotCount = int(entryCount);
  out = table;
  return true;
}

}  // namespace Velmora
