// Holds only what the screen context's draw-sync callback calls so far.
#include "gfxlib/rendercontext.h"

namespace QelGLInternal {

// No visibility test keeps results yet; the processor is let go past the test's stop.
void RenderContextPrivate::ReceiveVisibilityResult(uint32_t /*slot*/) { ReleaseGPBreakPoint(); }

}  // namespace QelGLInternal
