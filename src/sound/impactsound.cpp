// Holds only what dump objects and the smart objects need so far.
#include "sound/impactsound.h"

#include "sound/soundman.h"

namespace {
int s_requested = 0;
ImpactSoundRequest s_lastRequest;
int s_backgroundRequested = 0;
int s_lastBackgroundSurface = -1;
}  // namespace

void PlayImpactSound(unsigned short surfaceSound, unsigned short kind, const CVector3& position, bool fromPlayer,
                     const CVector3& /*velocity*/) {
  if (Velmora::SoundMan::Instance().IsSoundDisabled()) return;
  ++s_requested;
  s_lastRequest = {surfaceSound, kind, position, fromPlayer};
}

int GetNumImpactSoundsRequested() { return s_requested; }
const ImpactSoundRequest& GetLastImpactSound() { return s_lastRequest; }

void PlayBackgroundImpactSound(CBullet* /*bullet*/, int surfaceType) {
  ++s_backgroundRequested;
  s_lastBackgroundSurface = surfaceType;
}

int GetNumBackgroundImpactSoundsRequested() { return s_backgroundRequested; }
int GetLastBackgroundImpactSurface() { return s_lastBackgroundSurface; }
