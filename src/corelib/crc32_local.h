#pragma once
// CRC-32 internals: the table path on its own, so tests can check it on hosts where bulk data
// takes the carry-less multiply path.

#include <cstddef>
#include <cstdint>

namespace Qel::detail {

// Runs the CRC register (not complemented) over `length` bytes with the tables.
uint32_t UpdateTables(uint32_t reg, const uint8_t* p, size_t length);

}  // namespace Qel::detail
