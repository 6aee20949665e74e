// Holds only what dump objects and the smart objects need so far.
#include "sound/impactsound.h"

#include "sound/soundman.h"

namespace {
int s_requested = 0;
ImpactSoundRequest s_lastImpact{0, 0, CVector3(0.0f, 0.0f, 0.0f), false, false};
int s_backgroundRequested = 0;
int s_lastBackgroundSurface = -1;
}  // namespace

void PlayImpactSound(unsigned short surface, unsigned short projectile, const CVector3& position, bool firedByPlayer,
                     bool atListener) {
  if (Velmora::SoundMan::Instance().IsSoundDisabled()) return;
  ++s_requested;
  s_lastImpact = {surface, projectile, position, firedByPlayer, atListener};
}

int GetNumImpactSoundsRequested() { return s_requested; }
const ImpactSoundRequest& GetLastImpactSound() { return s_lastImpact; }

void PlayBackgroundImpactSound(CBullet* /*bullet*/, int surfaceType) {
  if (Velmora::SoundMan::Instance().IsSoundDisabled()) return;
  ++s_backgroundRequested;
  s_lastBackgroundSurface = surfaceType;
}

int GetNumBackgroundImpactSoundsRequested() { return s_backgroundRequested; }
int GetLastBackgroundImpactSurface() { return s_lastBackgroundSurface; }
