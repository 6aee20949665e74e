#pragma once
// Names as the player's scripts and tables key them.

#include <cstdint>

#include "corelib/crc32.h"

inline uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }
