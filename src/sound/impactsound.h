#pragma once
// Impacts: a projectile (bullet, grenade, helmet, blade, dropped weapon...) striking a surface,
// at most three playing at once, the oldest giving way.

#include <cstdint>

#include "corelib/math_vector.h"
#include "sound/qrv3soundevent.h"

class CBullet;

// Impact sound kinds (projectile numbers).
inline constexpr unsigned short kImpactSoundBullet = 1;
inline constexpr unsigned short kImpactSoundGrenade = 2;
inline constexpr unsigned short kImpactSoundDroppedWeapon = 9;

// Uses the base's azimuth, distance and surface.
class ProjImpactSoundEvent : public Qrv3SoundEvent {
 public:
  static constexpr int kMaxActive = 3;

  // The sound id; 0 while effects are paused, for a projectile or surface outside the tables, or
  // with nothing to play. A player's impact without its own ("PC") aliases plays the NPC ones.
  uint32_t SendEvent() override;
  static void InitStaticData();

  int m_projectile = 1;  // 1-based into the projectile names
  int m_firedByPlayer = 0;

  static uint32_t s_activeProjImpacts[kMaxActive];
  static int s_activeProjImpactsSize;

 private:
  // Entries for the impact with or without the player's prefix; their number.
  int FindEntries(const char* prefix);
};

// The impact of a projectile kind on a surface at a position, heard from the avatar closest to it
// in a multiplayer game, else from the first avatar; atListener plays it centred, for a hit on the
// listener itself. Nothing while sound is disabled.
void PlayImpactSound(unsigned short surface, unsigned short projectile, const CVector3& position, bool firedByPlayer,
                     bool atListener);
// A bullet striking the world: a projectile bullet sounds as a bullet, anything else as a grenade;
// a bullet moving too slowly is silent, and a thrown one only for its first three impacts.
void PlayBackgroundImpactSound(CBullet* bullet, int surface);
