// Holds only what the world streaming calls so far.
#pragma once

#include <cstdint>

namespace QelGL {

class RenderContext {
 public:
  // The graphics library's frame counter.
  static uint32_t gCurrentFrameNumber;
};

}  // namespace QelGL
