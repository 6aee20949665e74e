// Holds only what the screen context's EndFrame calls so far.
#pragma once

namespace QelGL {

class Profiler {
 public:
  // Once per frame, at the start of the screen context's EndFrame.
  static void ProcessProfile();
};

}  // namespace QelGL
