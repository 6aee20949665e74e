// Holds only what dump objects need so far.
#pragma once

#include "corelib/math_vector.h"

// Impact sound kinds.
inline constexpr unsigned short kImpactSoundDroppedWeapon = 9;

// The impact sound of a surface at a position. The sound sets are not built yet: the request is
// only counted.
void PlayImpactSound(unsigned short surfaceSound, unsigned short kind, const CVector3& position, bool,
                     const CVector3& velocity);
int GetNumImpactSoundsRequested();
