// Small services of the graphics library: message printing, the abort hook and bit sets
// stored in model files.
#pragma once

#include <cstdint>

#include "corelib/memimage.h"

namespace QelGL {

// Messages above this level are not printed; the library's errors use level 0.
extern int32_t gPrintVerboseness;
void PrintMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

using AbortHandler = int (*)();
extern AbortHandler gAbortHandler;
void SetAbortHandler(AbortHandler handler);
// The handler's result; 0 when none is installed.
int CallAbortHandler();

}  // namespace QelGL

namespace QelGLInternal {

// A bit set as the exporter lays it out inside a model file: a big-endian bit count, then the
// bits, bit n being bit n % 8 (least significant first) of byte n / 8. Used in place; the model
// reader checks that the whole image lies inside the file before handing one out.
struct BitField {
  be<uint16_t> count;

  // 0 or 1; bits at or past the count read as 0.
  int GetBit(int n) const;
  uint32_t GetMemoryImageSize() const { return GetMemoryImageSize(count); }
  static uint32_t GetMemoryImageSize(int count) { return (count + 7) / 8 + 2; }
};
static_assert(sizeof(BitField) == 2 && alignof(BitField) == 1);

}  // namespace QelGLInternal
