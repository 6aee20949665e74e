#pragma once
// The game's own sound events share this base: where the sound is heard (azimuth and distance as
// the event found them), the ground surface and foley opcode, the volume and pitch multipliers and
// whether the sound is the player's. They gather their entries in one shared pool and build alias
// names in two shared buffers. The occlusion volume the player stands in lives here too.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "sound/soundentry.h"
#include "sound/soundevent_local.h"

class Qrv3SoundEvent : public Velmora::SoundEvent {
 public:
  static constexpr int kAliasChars = 256;

  // Nothing plays from the base.
  uint32_t SendEvent() override { return 0; }
  uint32_t UpdateEvent(uint32_t /*id*/) override { return 0; }
  // Stops the sound; 0.
  int EndEvent(uint32_t id) override;

  // Level start and end: empties the shared entry pools and the vocal bookkeeping.
  static void InitStaticSoundEntries();
  // InitStaticSoundEntries, then every game event's own statics; the pauses are lifted.
  static void InitStaticData();
  // The effects pause, shared with the vocal bookkeeping.
  static void Pause(bool pause);

  // Asks the manager for the entries of the alias named by `name` into s_soundEntries: with a
  // zone above 0 the zoned name ("_Zone%d", built in s_szAliasStrTry) first, then `name` itself.
  // The number of entries found.
  static int GetZonedEntries(const char* name);
  // The entries of the alias of that name into s_soundEntries; their number.
  static int GetEntries(const char* name);
  // The manager's current sound zone.
  static int SoundZone();

  int m_azimuth = 0;  // 16 bits a turn
  float m_distance = 0.0f;
  int m_surface = 1;  // 1-based into the surface names; 0 none
  int m_opcode = 0;
  float m_volumeMultiplier = 1.0f;
  int m_playerFlag = 1;  // the sound is the player's, not an NPC's
  float m_pitchMultiplier = 1.0f;

  static Velmora::SoundEntryPool s_soundEntries;
  static char s_szAliasStr[kAliasChars];
  static char s_szAliasStrTry[kAliasChars];
  static int s_paused;
};

// An entry's pitch scaled by a multiplier, kept to the library's range.
int ScaledPitch(int pitch, float multiplier);

// The space the player stands in that muffles what lies outside it (filled by the sound occlusion
// trigger; inactive until then).
struct SoundOcclusionVol {
  enum Kind : int { SPHERE = 0, CYLINDER = 1 };  // any other kind: an oriented box

  int kind = SPHERE;
  CVector3 centre{0.0f, 0.0f, 0.0f};
  CMatrix box{};  // three axis rows, then the box centre
  float radius = 0.0f;
  float cylinderTop = 0.0f;  // heights relative to the centre
  float cylinderBottom = 0.0f;
  float halfSize[3] = {};  // along the box's axes
  int active = 0;
};

SoundOcclusionVol& GetSoundOcclusionVol();
// Whether the point lies inside the occlusion volume (borders included).
bool IsEmitterInOcclusionBox(const CVector3& p);
