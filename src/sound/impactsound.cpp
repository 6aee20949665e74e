// Holds only what dump objects and the smart objects need so far.
#include "sound/impactsound.h"

#include "sound/soundman.h"

namespace {
int s_requested = 0;
int s_backgroundRequested = 0;
int s_lastBackgroundSurface = -1;
}  // namespace

void PlayImpactSound(unsigned short /*surfaceSound*/, unsigned short /*kind*/, const CVector3& /*position*/, bool,
                     const CVector3& /*velocity*/) {
  if (Velmora::SoundMan::Instance().IsSoundDisabled()) return;
  ++s_requested;
}

int GetNumImpactSoundsRequested() { return s_requested; }

void PlayBackgroundImpactSound(CBullet* /*bullet*/, int surfaceType) {
  ++s_backgroundRequested;
  s_lastBackgroundSurface = surfaceType;
}

int GetNumBackgroundImpactSoundsRequested() { return s_backgroundRequested; }
int GetLastBackgroundImpactSurface() { return s_lastBackgroundSurface; }
