#pragma once
// Names as the physics data keys them.

#include <cstdint>

#include "corelib/crc32.h"

inline uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }
