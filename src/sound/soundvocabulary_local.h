#pragma once
// The words the game's sound events build alias names from: projectiles, ground surfaces and gun
// sound types. Names are used as they stand, the empty ones too.

inline constexpr int kNumProjectileNames = 9;  // projectile 1..9
inline constexpr int kNumSurfaceNames = 43;    // surface 1..43
inline constexpr int kNumGunTypeNames = 93;    // gun type 0..92

extern const char* const s_pszProjectile[kNumProjectileNames];
extern const char* const s_pszSurface[kNumSurfaceNames];
extern const char* const s_pszGunType[kNumGunTypeNames];
