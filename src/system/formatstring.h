#pragma once
// Small text formatting shared by the string tables and the HUD: results live in static buffers
// that the next call overwrites (main thread only).

#include <cstddef>

// The size of FormatString's buffer (at most one less characters).
inline constexpr size_t kFormatStringBuffer = 1024;

// The formatted text, cut to fit, in one shared static buffer.
const char* FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A time given in ticks as text: "12.3" (seconds and tenths) below a minute, "1:15" from one.
const char* FormatTicks(float ticks);
