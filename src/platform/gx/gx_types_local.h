#pragma once
// Scalar names of the graphics layer: the console services' fixed-width names plus the
// graphics processor's own truth value.

#include "platform/os/types.h"

// The graphics calls take and return an 8-bit truth value.
using GXBool = u8;
inline constexpr GXBool GX_FALSE = 0;
inline constexpr GXBool GX_TRUE = 1;
inline constexpr GXBool GX_DISABLE = 0;
inline constexpr GXBool GX_ENABLE = 1;
