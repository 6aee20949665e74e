/*
 * Gives the game's sound events their common statics and helpers: alias lookup with a zone
 * fallback, pitch scaling, pausing, resetting and the test against the occlusion volume. A lookup
 * hashes the name, asks SoundMan for its entries and leaves them in the shared pool, so the next
 * lookup replaces the result of the last. InitStaticData empties the pools first, then resets the
 * derived events and lifts both pause flags.
 */
#include "sound/qrv3soundevent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corelib/crc32.h"
#include "sound/ambienttrack.h"
#include "sound/gamesoundevents.h"
#include "sound/impactsound.h"
#include "sound/npcvocalman.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "sound/vehiclesounds.h"

Velmora::SoundEntryPool Qrv3SoundEvent::s_soundEntries;
char Qrv3SoundEvent::s_szAliasStr[kAliasChars] = {};
char Qrv3SoundEvent::s_szAliasStrTry[kAliasChars] = {};
int Qrv3SoundEvent::s_paused = 0;

namespace {

constexpr int kMaxPitch = 32767;
SoundOcclusionVol s_occlusion;

}  // namespace

// The product is cut to int before the clamp, so it has to fit an int. 4096 at 1.5 gives 6144,
// 30000 at 2.0 stops at 32767, and a negative product becomes 0.
int ScaledPitch(int pitch, float multiplier) { return std::clamp(int(float(pitch) * multiplier), 0, kMaxPitch); }

int Qrv3SoundEvent::EndEvent(uint32_t id) {
  Velmora::SoundMan::Instance().RemoveSound(id);
  return 0;
}

void Qrv3SoundEvent::InitStaticSoundEntries() {
  s_soundEntries.Clear();
  NPCVocalMan::ClearLists();
  s_vehSoundMan.Clear();
  SoundAliasEventClearStaticEntries();
}

void Qrv3SoundEvent::InitStaticData() {
  InitStaticSoundEntries();
  ScriptSoundAliasEvent::InitStaticData();
  ScriptDialogSoundAliasEvent::InitStaticData();
  GunshotSoundEvent::InitStaticData();
  ProjImpactSoundEvent::InitStaticData();
  WhizBySoundEvent::InitStaticData();
  VehicleMvmtSoundEvent::InitStaticData();
  AmbientStreamSoundEvent::InitStaticData();
  s_paused = 0;
  NPCVocalMan::s_paused = 0;
}

void Qrv3SoundEvent::Pause(bool pause) {
  s_paused = pause ? 1 : 0;
  NPCVocalMan::s_paused = s_paused;
}

int Qrv3SoundEvent::SoundZone() { return Velmora::SoundMan::Instance().GetSoundZone(); }

int Qrv3SoundEvent::GetEntries(const char* name) {
  s_soundEntries.Clear();
  Velmora::SoundMan::Instance().GetSoundEntries(s_soundEntries, Qel::CRC32::CalcString(name));
  return s_soundEntries.Count();
}

// In zone 3 the name "Wind" is tried as "Wind_Zone3", then as "Wind" if that finds nothing. The
// name must not point into s_szAliasStrTry, which is written while the name is being read.
int Qrv3SoundEvent::GetZonedEntries(const char* name) {
  const int zone = SoundZone();
  if (zone > 0) {
    std::snprintf(s_szAliasStrTry, sizeof s_szAliasStrTry, "%s_Zone%d", name, zone);
    if (GetEntries(s_szAliasStrTry) > 0) return s_soundEntries.Count();
  }
  return GetEntries(name);
}

SoundOcclusionVol& GetSoundOcclusionVol() { return s_occlusion; }

bool IsEmitterInOcclusionBox(const CVector3& p) {
  const SoundOcclusionVol& v = s_occlusion;
  // Squares are compared to spare a square root: with radius 5, a point offset by 3 and 4 gives 25
  // <= 25 and counts as inside.
  if (v.kind == SoundOcclusionVol::SPHERE) return p.DistanceSquared(v.centre) <= v.radius * v.radius;
  if (v.kind == SoundOcclusionVol::CYLINDER) {
    const float height = p.z - v.centre.z;
    // With the centre at z 10, a bottom of -2 and a top of 4 the volume spans z 8 to 14.
    return p.DistanceXY(v.centre) <= v.radius && height >= v.cylinderBottom && height <= v.cylinderTop;
  }
  const CVector3 d(p.x - v.box.m[3][0], p.y - v.box.m[3][1], p.z - v.box.m[3][2]);
  for (int axis = 0; axis < 3; ++axis) {
    const CVector3 a(v.box.m[axis][0], v.box.m[axis][1], v.box.m[axis][2]);
    // Projects the offset onto one box axis and gives up at the first axis it exceeds. The axis
    // rows must be unit length for halfSize to be in world units.
    if (std::fabs(a.Dot(d)) > std::fabs(v.halfSize[axis])) return false;
  }
  return true;
}
