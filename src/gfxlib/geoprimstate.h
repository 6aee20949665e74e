// Holds only what the render contexts call so far: the render state's context defaults.
#pragma once

namespace QelGL {

class GeoPrimStateExtension {
 public:
  // The current render context's defaults for culling and depth and colour writes.
  static bool gCullClockwise;
  static bool gZWritesEnable;
  static bool gColourWritesEnable;

  // Sends the context defaults to the graphics processor at once.
  static void SetRenderContextStates();
};

}  // namespace QelGL
