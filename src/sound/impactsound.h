// Holds only what dump objects and the smart objects need so far.
#pragma once

#include "corelib/math_vector.h"

// Impact sound kinds.
inline constexpr unsigned short kImpactSoundDroppedWeapon = 9;

// The impact sound of a surface at a position. The sound sets are not built yet: the request is
// only counted and the last one kept, and not even that while sound is disabled.
void PlayImpactSound(unsigned short surfaceSound, unsigned short kind, const CVector3& position, bool,
                     const CVector3& velocity);
int GetNumImpactSoundsRequested();
struct ImpactSoundRequest {
  unsigned short surfaceSound = 0;
  unsigned short kind = 0;
  CVector3 position{0.0f, 0.0f, 0.0f};
  bool fromPlayer = false;
};
const ImpactSoundRequest& GetLastImpactSound();

class CBullet;
// The impact sound of a bullet on a surface type; likewise only counted, with the last surface
// type kept.
void PlayBackgroundImpactSound(CBullet* bullet, int surfaceType);
int GetNumBackgroundImpactSoundsRequested();
int GetLastBackgroundImpactSurface();
