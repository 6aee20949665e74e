// Holds only what dump objects and the smart objects need so far.
#pragma once

#include "corelib/math_vector.h"

// Impact sound kinds.
inline constexpr unsigned short kImpactSoundDroppedWeapon = 9;

// The impact sound of a projectile kind (1 a bullet, 4 a falling helmet, 9 a dropped weapon) on a
// surface at a position; atListener plays it centred, for a hit on the listener itself. The sound
// sets are not built yet: the request is only recorded, and not even that while sound is disabled.
void PlayImpactSound(unsigned short surface, unsigned short projectile, const CVector3& position, bool firedByPlayer,
                     bool atListener);
struct ImpactSoundRequest {
  unsigned short surface, projectile;
  CVector3 position;
  bool firedByPlayer, atListener;
};
int GetNumImpactSoundsRequested();
const ImpactSoundRequest& GetLastImpactSound();

class CBullet;
// The impact sound of a bullet on a surface type; likewise only counted, with the last surface
// type kept, and nothing while sound is disabled.
void PlayBackgroundImpactSound(CBullet* bullet, int surfaceType);
int GetNumBackgroundImpactSoundsRequested();
int GetLastBackgroundImpactSurface();
