#pragma once
// What every written gag level shares: the field types of a property class, the name and index
// fields each gag kind's class starts with, and a float as the word a block stores.

#include <bit>
#include <cstdint>

inline constexpr uint32_t kTypeInt = 1, kTypeString = 2, kTypeFloat = 3, kTypeList = 6;
inline constexpr int32_t kGagName = int32_t(0x2b2fed0f), kGagIndex = int32_t(0xecea0cc7);

inline uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
