/*
 * Prints messages up to a chosen level, holds one replaceable abort handler and reads single bits
 * out of bit sets stored in place.
 */
#include "gfxlib/services.h"

#include <cstdarg>
#include <cstdio>

namespace QelGL {

int32_t gPrintVerboseness = 2;
AbortHandler gAbortHandler = nullptr;

void PrintMessage(int level, const char* format, ...) {
  // Tested before the arguments are read, so a suppressed message costs no formatting.
  if (level > gPrintVerboseness) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void SetAbortHandler(AbortHandler handler) { gAbortHandler = handler; }

int CallAbortHandler() { return gAbortHandler ? gAbortHandler() : 0; }

}  // namespace QelGL

namespace QelGLInternal {

int BitField::GetBit(int n) const {
  if (n < 0 || n >= count) return 0;
  // The bits follow the count inside the same image.
  const auto* bits = reinterpret_cast<const unsigned char*>(this) + sizeof(BitField);
  // For n = 10 this shifts byte 1 right by 2.
  return (bits[n / 8] >> (n % 8)) & 1;
}

}  // namespace QelGLInternal
