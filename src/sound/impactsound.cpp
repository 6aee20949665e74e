// Holds only what dump objects need so far.
#include "sound/impactsound.h"

namespace {
int s_requested = 0;
}  // namespace

void PlayImpactSound(unsigned short /*surfaceSound*/, unsigned short /*kind*/, const CVector3& /*position*/, bool,
                     const CVector3& /*velocity*/) {
  ++s_requested;
}

int GetNumImpactSoundsRequested() { return s_requested; }
