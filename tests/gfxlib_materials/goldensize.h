#pragma once
// The frame every golden picture of these suites is drawn in.

#include "platform/os/types.h"

inline constexpr u32 kW = 64, kH = 48;
