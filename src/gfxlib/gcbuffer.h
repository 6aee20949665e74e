// A volatile buffer: memory the render methods fill during a frame with data the graphics
// processor reads later in that frame. The screen context rewinds it at every EndFrame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QelGL {

class GCBuffer {
 public:
  // The name is not kept; every field starts at 0.
  explicit GCBuffer(const char* name);

  // Lives in memory from the library's allocation hooks; a delete passes its size.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

  uint8_t* mbegin;
  uint8_t* mcurrent;    // next free byte
  uint32_t msize;       // bytes
  uint32_t mhighWater;  // most bytes used in one frame
};

}  // namespace QelGL
