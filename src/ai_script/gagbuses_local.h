#pragma once
// The sound bus a gag's interface sounds play on.

#include <cstdint>

inline constexpr uint32_t kInterfaceBus = 0xec412304;
