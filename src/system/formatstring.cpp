/*
 * Formats printf-style text into one static buffer, cutting it to fit, and returns that buffer.
 */
#include "system/formatstring.h"

#include <cstdarg>
#include <cstdio>

const char* FormatString(const char* format, ...) {
  static char s_buffer[kFormatStringBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(s_buffer, sizeof s_buffer, format, args);
  va_end(args);
  return s_buffer;
}
