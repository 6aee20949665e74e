#pragma once
// The sound designers' two tables, "audio.ubr" (aliases) and "audio.bus" (buses): one container of a
// 32-byte header, 12-byte column descriptors, fixed-size rows, a table of 16-bit slot offsets and an
// optional 132-byte bank-use block, all big-endian. The images are used in place and stay writable:
// selection keeps its run-time marks in the alias rows.

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"

namespace Velmora {

struct UberFileHeader {
  be<uint32_t> word0;  // not read
  be<uint32_t> word1;  // not read
  be<uint32_t> kind;   // 3 for a bus table
  be<uint32_t> blockFlag;
  be<uint32_t> columnCount;
  be<uint32_t> rowCount;
  be<uint32_t> rowSize;
  be<uint32_t> entryCount;  // 16-bit slot offsets
};
static_assert(sizeof(UberFileHeader) == 32);

struct ColumnMap {
  be<uint32_t> nameCrc;
  be<uint32_t> type;
  be<uint32_t> offset;  // of the value inside a row
};
static_assert(sizeof(ColumnMap) == 12);

inline constexpr uint32_t kBusTableKind = 3;
inline constexpr int kBankUseWords = 33;  // word k < 32: bank slot k + 1 is used
inline constexpr size_t kBankUseBlockSize = kBankUseWords * 4;
inline constexpr uint32_t kMaxAliasRows = 8192;

// Key columns: the first column of this type.
inline constexpr uint32_t kAliasKeyType = 7;
inline constexpr uint32_t kBusKeyType = 9;

// Alias table columns, by name CRC.
enum AliasColumn : uint32_t {
  COL_ALIAS_CRC = 0x20AD4490,
  COL_LOOP = 0x016DB2D0,
  COL_UPDATE = 0x9F89304E,
  COL_POSITIONAL = 0xF33D5C14,
  COL_VOLUME_MIN = 0xCEB353D1,
  COL_VOLUME_MAX = 0xF2BE6C88,
  COL_PITCH_MIN = 0xA2BF7614,
  COL_PITCH_MAX = 0x9EB2494D,
  COL_DELAY_MIN = 0x4045BDB6,
  COL_DELAY_MAX = 0x7C4882EF,
  COL_CURVE = 0xEEC5BFE7,
  COL_ROLL_OFF = 0x80D01564,
  COL_NEAR_DISTANCE = 0xE3C7A1D0,
  COL_FAR_DISTANCE = 0xC60922ED,
  COL_CATEGORY = 0xFF3A7B97,
  COL_BUS_ID = 0xC6D01E9F,
  COL_GROUP = 0xC016BADA,
  COL_WEIGHT = 0xA9B0AC1E,
  COL_PLAY_PERCENT = 0x32B69800,
  COL_VOICE_LIMIT = 0x8E560C62,
  COL_BANK_MASK = 0x7FFF5F24,
  COL_PATCH_INDEX = 0xBC1069FF,
  COL_BANK_COUNT = 0x55C19453,
};

// Bus table columns, by name CRC.
enum BusColumn : uint32_t {
  COL_BUS_CRC = 0x59D90ECB,
  COL_TARGET_BUS_ID = 0xCE7EDCD6,
  COL_VOLUME_CHANGE = 0xBCE86DAD,
  COL_VOLUME_TIME = 0x5E598A12,
  COL_PITCH_CHANGE = 0xCAC9A5A6,
  COL_PITCH_TIME = 0xB53BB008,
  COL_FX_LEVEL = 0xF2FE34A5,
  COL_FX_TIME = 0x33EC384B,
  COL_FX_BUS = 0x0163C379,
};

// Bytes a column of this type takes in a row; 0 for a type no reader knows.
int ColumnWidth(uint32_t type);

// A column value as the alias reader reads it: bytes and 16-bit values signed, 4-byte types as their
// raw 32 bits (a float column gives its bit pattern). False for a type this reader does not read.
bool ReadAliasColumn(const unsigned char* row, const ColumnMap& column, int32_t& value);
// Likewise for the bus reader, which reads type 2 unsigned and type 3 signed.
bool ReadBusColumn(const unsigned char* row, const ColumnMap& column, int32_t& value);

// A table image whose every count, size and offset was checked against the loaded size.
struct UberTable {
  unsigned char* image = nullptr;
  const ColumnMap* columns = nullptr;
  unsigned char* rows = nullptr;
  const be<uint16_t>* slotOffsets = nullptr;
  const be<uint32_t>* bankUse = nullptr;  // null when the file has no bank-use block
  uint32_t kind = 0;
  int columnCount = 0;
  int rowCount = 0;
  int rowSize = 0;
  int slotCount = 0;

  unsigned char* Row(int r) const { return rows + size_t(r) * size_t(rowSize); }
};

// Checks the container: header, descriptors, rows, slot offsets and bank-use block inside `size`
// bytes, every known column's value inside a row, at most `maxRows` rows, and a column of `keyType`.
// False (with `out` untouched) on the first fault, which `why` names.
bool OpenUberTable(unsigned char* image, size_t size, uint32_t keyType, uint32_t maxRows, UberTable& out,
                   const char*& why);

}  // namespace Velmora
