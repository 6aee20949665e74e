/*
 * Turns a projectile striking a surface into a playing sound. The two Play functions fill a
 * ProjImpactSoundEvent with kinds, azimuth and distance from the listener, and SendEvent builds
 * alias names in the shared s_szAliasStr, gathers matches in the shared s_soundEntries and hands
 * them to the sound manager. The ids it gets back are kept oldest first in s_activeProjImpacts, so
 * a full list gives up its front id before a new impact starts.
 */
#include "sound/impactsound.h"

#include <algorithm>
#include <cstdio>

#include "scene/bullet.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"
#include "sound/soundvocabulary_local.h"
#include "weapons/thrownbullet.h"

uint32_t ProjImpactSoundEvent::s_activeProjImpacts[kMaxActive] = {};
int ProjImpactSoundEvent::s_activeProjImpactsSize = 0;

namespace {

// Compared with velocity dot velocity, which saves a square root: 0.01 stands for a speed of 0.1.
constexpr float kSilentSpeedSquared = 0.01f;
constexpr int kThrownImpactsHeard = 3;
constexpr float kNearImpactOffset = 0.5f;  // added to the distance of an impact heard from elsewhere

// In a multiplayer game the avatar closest to the impact, else the scene's first avatar.
const SceneNode* ImpactListener(const CVector3& position) {
  // The hook may be unset, which counts as a single-player game.
  const auto isMultiplayer = CScene::GetHooks().m_pfnIsMultiplayer;
  if (isMultiplayer && isMultiplayer()) return CScene::FindClosestAvatarNode(position);
  return CScene::GetAvatarNode(0);
}

// Needs at least one tracked id. Shifting the rest down keeps the list in order of age, so index 0
// is again the oldest.
void DropOldestImpact() {
  uint32_t* ids = ProjImpactSoundEvent::s_activeProjImpacts;
  int& size = ProjImpactSoundEvent::s_activeProjImpactsSize;
  Man().RemoveSound(ids[0]);
  std::copy(ids + 1, ids + size, ids);
  --size;
}

}  // namespace

void ProjImpactSoundEvent::InitStaticData() { s_activeProjImpactsSize = 0; }

// Indexes the name table with m_projectile - 1, so the caller must have checked the range first. A
// surface of 0, or one without entries, falls back to the name without a surface: prefix "PC"
// gives "PCProjType_" plus the projectile.
int ProjImpactSoundEvent::FindEntries(const char* prefix) {
  const char* projectile = s_pszProjectile[m_projectile - 1];
  if (m_surface > 0) {
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%sProjType_%s_%s", prefix, projectile,
                  s_pszSurface[m_surface - 1]);
    if (GetZonedEntries(s_szAliasStr) > 0) return s_soundEntries.Count();
  }
  std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%sProjType_%s", prefix, projectile);
  return GetEntries(s_szAliasStr);
}

uint32_t ProjImpactSoundEvent::SendEvent() {
  s_soundEntries.Clear();
  if (s_paused) return 0;
  // Projectiles and surfaces are refused at both ends of their tables.
  if (m_projectile < 1 || m_projectile > kNumProjectileNames || m_surface < 0 || m_surface > kNumSurfaceNames) return 0;
  if (s_activeProjImpactsSize == kMaxActive) DropOldestImpact();
  if (FindEntries(m_firedByPlayer ? "PC" : "") == 0) {
    if (!m_firedByPlayer) return 0;
    // The event itself becomes an NPC impact here, and the second search uses the unprefixed
    // names.
    m_firedByPlayer = 0;
    if (FindEntries("") == 0) return 0;
  }
  for (int i = 0; i < s_soundEntries.Count(); ++i) {
    Velmora::SoundEntry* e = s_soundEntries.At(i);
    e->SetAzimuth(m_azimuth);
    e->SetDistance(m_distance);
    e->SetEmitter(m_pEmitter);
  }
  const uint32_t id = Man().AddSounds(s_soundEntries);
  // An id of 0 means nothing started and takes no slot.
  if (id != 0 && s_activeProjImpactsSize < kMaxActive) s_activeProjImpacts[s_activeProjImpactsSize++] = id;
  return id;
}

void PlayImpactSound(unsigned short surface, unsigned short projectile, const CVector3& position, bool firedByPlayer,
                     bool atListener) {
  if (Man().IsSoundDisabled()) return;
  ProjImpactSoundEvent event;
  event.m_surface = surface;
  event.m_projectile = projectile;
  event.m_firedByPlayer = firedByPlayer ? 1 : 0;
  event.m_azimuth = 0;
  event.m_distance = 0.0f;
  if (!atListener) {
    if (const SceneNode* listener = ImpactListener(position)) {
      event.m_azimuth = GetAzimuth(position, listener);
      // The offset keeps an impact heard from elsewhere at 0.5 or more, apart from the 0 of a
      // centred one.
      event.m_distance = WorldPosition(*listener).Distance(position) + kNearImpactOffset;
    }
  }
  event.SendEvent();
}

void PlayBackgroundImpactSound(CBullet* bullet, int surface) {
  if (Man().IsSoundDisabled() || !bullet) return;
  CVector3 velocity;
  bullet->GetVelocity(velocity);
  if (velocity.Dot(velocity) < kSilentSpeedSquared) return;
  const int projectile = bullet->AsProjectile() ? kImpactSoundBullet : kImpactSoundGrenade;
  if (CThrownBullet* thrown = bullet->AsThrown()) {
    // The count lives on the bullet and rises before the test, so impacts 1 to 3 sound and the
    // fourth returns. Impacts that were too slow have returned earlier and do not use up the
    // count.
    if (++thrown->m_impactCount > kThrownImpactsHeard) return;
  }
  ProjImpactSoundEvent event;
  event.m_surface = surface;
  event.m_projectile = projectile;
  const CVector3 position = WorldPosition(*bullet);
  if (const SceneNode* listener = ImpactListener(position)) {
    event.m_azimuth = GetAzimuth(position, listener);
    event.m_distance = WorldPosition(*listener).Distance(position);
  }
  const SceneNode* shooter = bullet->GetFiredBy();
  // A bullet without a known shooter counts as an NPC's.
  event.m_firedByPlayer = shooter && shooter->AsAvatarContext() ? 1 : 0;
  event.SendEvent();
}
