#pragma once
// Weapon sounds: gunshots (single shots, loops and their ends, dry fire) with a bound on how many
// play at once, an NPC's reload, and the whiz-by of a bullet passing the listener. Each keeps the
// sound ids it started so that it can choose which to drop.

#include <cstdint>

#include "corelib/math_vector.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundaliasevent.h"
#include "system/znk_list.h"

class SceneNode;

// A shot of a gun sound type, by the player or an NPC. Uses the base's azimuth, distance (of the
// shooter), player flag and pitch multiplier.
class GunshotSoundEvent : public Qrv3SoundEvent {
 public:
  static constexpr int kPlayerLoops = 2;
  static constexpr int kPlayerShots = 2;
  static constexpr int kNpcLoops = 10;
  static constexpr int kNpcShots = 20;
  // Tracked gunshots above this many lift the music's intensity.
  static constexpr int kHeavyFireShots = 14;

  // The sound id; 0 for a gun type outside the table, a zone above 99 or nothing to play.
  uint32_t SendEvent() override;
  // 0 when the id was one of the tracked shots (it is stopped), 1 when it was in no list.
  int EndEvent(uint32_t id) override;

  // Takes the id out of the first list that holds it; true when found.
  static bool RemoveEvent(uint32_t id);
  // A shot's end takes it out of its list.
  static void NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
  static void InitStaticData();
  static int NumTracked();

  int m_gunType = 0;  // into the gun table
  int m_looping = 0;
  int m_end = 0;
  int m_ironSights = 0;
  int m_dryFire = 0;
  // Filled by the weapon from the bullet and its clip; no alias name takes them.
  int m_bulletAzimuth = 0;
  int m_bulletDistance = 0;
  int m_clipRounds = 0;
  int m_clipSize = 0;

  static uint32_t s_playerActiveGunLoops[kPlayerLoops];
  static uint32_t s_playerActiveGunshots[kPlayerShots];
  static uint32_t s_npcActiveGunLoops[kNpcLoops];
  static uint32_t s_npcActiveGunshots[kNpcShots];
  static int s_playerActiveGunLoopsSize;
  static int s_playerActiveGunshotsSize;
  static int s_npcActiveGunLoopsSize;
  static int s_npcActiveGunshotsSize;
  // The playing entries of a tracked id, looked up when choosing which to drop.
  static znk::list<Velmora::SoundEntry*> s_entries;

 private:
  // Stops one tracked shot of this event's kind when its list is full.
  void MakeRoom() const;
  // The alias name into s_szAliasStr: with shooter and suffixes, or the gun alone.
  void BuildName(bool withShooterAndSuffixes) const;
};

// An NPC's reload: reload sound 1-5 of a gun sound type.
class NPCReloadSoundEvent : public Qrv3SoundEvent {
 public:
  uint32_t SendEvent() override;

  int m_reloadSound = 0;
  int m_gunType = 0;
};

// A bullet passing the listener: the sound sweeps from the start to the end azimuth along the
// shorter arc while its distance falls to 0 half-way and rises again.
class WhizBySoundEvent : public Qrv3SoundEvent {
 public:
  static constexpr int kMaxActive = 3;
  static constexpr uint32_t kRocketKey = 0x7110F75E;  // the CRC-32 of "WhizBy_Rocket"

  uint32_t SendEvent() override;

  // Ticks move the sound along; the end forgets it.
  static void NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
  static void InitStaticData();
  static int NumActive();
  // The active record of a sound id, or null.
  static const WhizBySoundEvent* FindActive(uint32_t id);

  int m_startAzimuth = 0;
  int m_endAzimuth = 0;
  int m_azimuthStep = 0;  // per tick
  float m_distanceStep = 0.0f;
  uint32_t m_soundId = 0;
  float m_remainingTime = 0.0f;  // ticks
  uint32_t m_whizKey = 0;

 private:
  void Advance(Velmora::SoundEntry& entry);
};

// The azimuth step per tick that sweeps from `start` to `end` along the shorter arc in `duration` ticks.
int WhizByAzimuthStep(int start, int end, float duration);

// A whiz-by for a bullet passing the listener; the sound id, 0 when nothing plays, or
// kSoundDisabledResult while sound is disabled.
int PlayBulletWhiz(const CVector3& bulletPos, const CVector3& bulletDir, const SceneNode* listener, unsigned whizKey);
