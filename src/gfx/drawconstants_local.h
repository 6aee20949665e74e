#pragma once
// Constants the particle and decal drawers share.

#include "platform/gx/gx.h"

inline constexpr float kPi = 3.1415927f;
inline constexpr GXColor kOpaqueWhite = {255, 255, 255, 255};
