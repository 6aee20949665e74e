// Holds only what the screen context's EndFrame calls so far.
#include "gfxlib/profiler.h"

namespace QelGL {

// No regions are accounted yet.
void Profiler::ProcessProfile() {}

}  // namespace QelGL
