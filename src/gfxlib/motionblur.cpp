// Holds only what the screen context's EndFrame and destructor call so far.
#include "gfxlib/rendercontext.h"

namespace QelGLInternal {

// Nothing makes the motion-blur texture yet, so no frame is captured.
void RenderContextPrivate::MotionBlurStep() {
  if (!m_motionBlurTexture || m_motionBlurAmount <= 0.0f) m_motionBlurCopyValid = false;
}

void RenderContextPrivate::FreeMotionBlurTexture() {}

}  // namespace QelGLInternal
