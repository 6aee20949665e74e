/*
 * Builds and starts three kinds of placed sound: gunshots, NPC reloads and bullet whiz-bys. Each
 * send clears the shared entry pool, gathers the entries of an alias, gives them the event's
 * position and hands them to the sound manager, which answers with an id. Gunshot ids are kept in
 * four fixed lists, split by player or NPC and by looping or single. Whiz-bys keep a copy of the
 * whole event, which tick callbacks move past the listener. End callbacks take finished sounds out
 * of both kinds of list.
 */
#include "sound/gamesoundevents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corelib/random.h"
#include "scene/scenenode.h"
#include "sound/musiccontrol.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"
#include "sound/soundvocabulary_local.h"

uint32_t GunshotSoundEvent::s_playerActiveGunLoops[kPlayerLoops] = {};
uint32_t GunshotSoundEvent::s_playerActiveGunshots[kPlayerShots] = {};
uint32_t GunshotSoundEvent::s_npcActiveGunLoops[kNpcLoops] = {};
uint32_t GunshotSoundEvent::s_npcActiveGunshots[kNpcShots] = {};
int GunshotSoundEvent::s_playerActiveGunLoopsSize = 0;
int GunshotSoundEvent::s_playerActiveGunshotsSize = 0;
int GunshotSoundEvent::s_npcActiveGunLoopsSize = 0;
int GunshotSoundEvent::s_npcActiveGunshotsSize = 0;
znk::list<Velmora::SoundEntry*> GunshotSoundEvent::s_entries;

namespace {

constexpr int kHeavyFireMusicLevel = 50;
constexpr float kHeavyFireSeconds = 15.0f;
constexpr int kMaxReloadSound = 5;
constexpr int kFullTurn = 0xFFFF;  // the wrap the whiz-by's sweep uses
constexpr unsigned kWhizByMask = Velmora::SOUND_CB_END | Velmora::SOUND_CB_TICK;

// One list of tracked sound ids with its count.
struct IdList {
  uint32_t* ids;
  // A reference, so changes made through a temporary IdList reach the static counter.
  int& size;
  int capacity;

  bool Full() const { return size >= capacity; }
  // Closes the gap and keeps the order, oldest first, which MakeRoom relies on: taking index 0
  // from 7, 9, 4 leaves 9, 4.
  void RemoveAt(int i) {
    std::copy(ids + i + 1, ids + size, ids + i);
    --size;
  }
  bool Remove(uint32_t id) {
    const int i = IndexOf(id);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  int IndexOf(uint32_t id) const {
    for (int i = 0; i < size; ++i)
      if (ids[i] == id) return i;
    return -1;
  }
  void Append(uint32_t id) {
    // A full list ignores the id, so MakeRoom has to run before a new sound is started.
    if (!Full()) ids[size++] = id;
  }
};

IdList PlayerLoops() {
  return {GunshotSoundEvent::s_playerActiveGunLoops, GunshotSoundEvent::s_playerActiveGunLoopsSize,
          GunshotSoundEvent::kPlayerLoops};
}
IdList PlayerShots() {
  return {GunshotSoundEvent::s_playerActiveGunshots, GunshotSoundEvent::s_playerActiveGunshotsSize,
          GunshotSoundEvent::kPlayerShots};
}
IdList NpcLoops() {
  return {GunshotSoundEvent::s_npcActiveGunLoops, GunshotSoundEvent::s_npcActiveGunLoopsSize,
          GunshotSoundEvent::kNpcLoops};
}
IdList NpcShots() {
  return {GunshotSoundEvent::s_npcActiveGunshots, GunshotSoundEvent::s_npcActiveGunshotsSize,
          GunshotSoundEvent::kNpcShots};
}

IdList ListFor(bool player, bool looping) {
  if (player) return looping ? PlayerLoops() : PlayerShots();
  return looping ? NpcLoops() : NpcShots();
}

// The distance of a tracked sound as its first entry hears it; 0 once it has no entries.
float TrackedDistance(uint32_t id) {
  // The static list is only scratch space, emptied again before returning so that it holds no
  // entry pointers between calls.
  GunshotSoundEvent::s_entries.clear();
  Man().GetSoundEntries(id, GunshotSoundEvent::s_entries);
  const float d = GunshotSoundEvent::s_entries.empty() ? 0.0f : GunshotSoundEvent::s_entries.front()->GetDistance();
  GunshotSoundEvent::s_entries.clear();
  return d;
}

// Gives each gathered entry the event's place, and the callback when one is given.
void Decorate(const Qrv3SoundEvent& event, bool withPitch, Velmora::SoundEventCB callback, unsigned mask) {
  // Works on whatever the pool holds, so it must run after the entries are gathered and before
  // AddSounds takes them. The event's pitch multiplier scales each entry's own pitch instead of
  // replacing it.
  Velmora::SoundEntryPool& pool = Qrv3SoundEvent::s_soundEntries;
  for (int i = 0; i < pool.Count(); ++i) {
    Velmora::SoundEntry* e = pool.At(i);
    e->SetAzimuth(event.m_azimuth);
    e->SetDistance(event.m_distance);
    e->SetEmitter(event.m_pEmitter);
    if (withPitch) e->SetPitch(ScaledPitch(e->GetPitch(), event.m_pitchMultiplier));
    if (callback) e->SetNotifyCallback(callback, mask);
  }
}

// ---- whiz-bys

WhizBySoundEvent s_WhizArray[WhizBySoundEvent::kMaxActive];
int s_numActiveWhizBys = 0;  // s_WhizArray[0 .. n) in the order started

int ActiveWhizBy(uint32_t id) {
  for (int i = 0; i < s_numActiveWhizBys; ++i)
    if (s_WhizArray[i].m_soundId == id) return i;
  return -1;
}

void ForgetWhizBy(int i) {
  // Later whiz-bys move down one slot, so an index or pointer into the array does not outlast a
  // removal.
  for (int k = i; k + 1 < s_numActiveWhizBys; ++k) s_WhizArray[k] = s_WhizArray[k + 1];
  --s_numActiveWhizBys;
}

// The listener's world position.
CVector3 ListenerPosition(const SceneNode& listener) {
  const CMatrix& m = listener.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

}  // namespace

// ---- gunshots

void GunshotSoundEvent::InitStaticData() {
  // Only the counts are reset; ids left beyond them are not read.
  s_playerActiveGunLoopsSize = s_playerActiveGunshotsSize = 0;
  s_npcActiveGunLoopsSize = s_npcActiveGunshotsSize = 0;
  s_entries.clear();
  // Nodes are taken once, not again at every level start.
  if (s_entries.free_nodes() < size_t(kNpcShots)) s_entries.reserve(size_t(kNpcShots) - s_entries.free_nodes());
}

int GunshotSoundEvent::NumTracked() {
  return s_playerActiveGunLoopsSize + s_playerActiveGunshotsSize + s_npcActiveGunLoopsSize + s_npcActiveGunshotsSize;
}

// Frees one place in the list this shot will join, if that list is full. The player's lists give
// up their oldest sound, at index 0. The NPC lists give up the farthest, and the older one on a
// tie: distances 10, 40, 40 drop index 1.
void GunshotSoundEvent::MakeRoom() const {
  IdList list = ListFor(m_playerFlag != 0, m_looping != 0);
  if (!list.Full()) return;
  int drop = 0;
  if (!m_playerFlag) {
    float farthest = TrackedDistance(list.ids[0]);
    for (int i = 1; i < list.size; ++i) {
      const float d = TrackedDistance(list.ids[i]);
      if (d > farthest) {
        farthest = d;
        drop = i;
      }
    }
  }
  Man().RemoveSound(list.ids[drop]);
  list.RemoveAt(drop);
}

// Writes the alias into the shared s_szAliasStr. With G as the gun's name, an NPC's looping shot
// in zone 2 gives WpnFire_NPC_G_LP_Zone2, and the short form is WpnFire_G. Zone 0 adds no suffix.
void GunshotSoundEvent::BuildName(bool withShooterAndSuffixes) const {
  const char* fire = m_dryFire ? "WpnDryFire" : "WpnFire";
  const char* gun = s_pszGunType[m_gunType];
  if (!withShooterAndSuffixes) {
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s", fire, gun);
    return;
  }
  const int zone = SoundZone();
  char zoneSuffix[16] = "";
  if (zone > 0) std::snprintf(zoneSuffix, sizeof zoneSuffix, "_Zone%d", zone);
  std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s_%s%s%s%s%s", fire, m_playerFlag ? "PC" : "NPC", gun,
                m_ironSights ? "_IRON" : "", m_looping ? "_LP" : "", m_end ? "_END" : "", zoneSuffix);
}

uint32_t GunshotSoundEvent::SendEvent() {
  // Cleared before the checks, so a refused event leaves no entries from an earlier send in the
  // pool.
  s_soundEntries.Clear();
  // Gun types are refused at both ends of the table.
  if (m_gunType < 0 || m_gunType >= kNumGunTypeNames || SoundZone() > kMaxZone) return 0;
  MakeRoom();
  BuildName(true);
  // Only a shot in a numbered zone falls back to the short name; in zone 0 a missing alias means
  // no sound.
  if (GetEntries(s_szAliasStr) == 0 && SoundZone() > 0) {
    BuildName(false);
    GetEntries(s_szAliasStr);
  }
  if (s_soundEntries.Count() == 0) return 0;
  Decorate(*this, true, NotifyCallback, Velmora::SOUND_CB_END);
  const uint32_t id = Man().AddSounds(s_soundEntries);
  // An id of 0 means nothing was started, so it is not tracked.
  if (id != 0) ListFor(m_playerFlag != 0, m_looping != 0).Append(id);
  // Counts all four lists together, and each further shot above the limit makes the request again.
  if (NumTracked() > kHeavyFireShots) MUSIC_SustainLevel(kHeavyFireMusicLevel, kHeavyFireSeconds);
  return id;
}

// Answers 1 when the id is not tracked and 0 when the sound was stopped. The id leaves its list
// before the manager is called, so an end callback for it finds nothing more to remove.
int GunshotSoundEvent::EndEvent(uint32_t id) {
  if (!RemoveEvent(id)) return 1;
  Man().RemoveSound(id);
  return 0;
}

bool GunshotSoundEvent::RemoveEvent(uint32_t id) {
  // The search stops at the first list that held the id.
  return NpcShots().Remove(id) || PlayerShots().Remove(id) || PlayerLoops().Remove(id) || NpcLoops().Remove(id);
}

void GunshotSoundEvent::NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  // A sound that ends by itself only has to be forgotten; the manager is not asked to remove it.
  if (entry && code == Velmora::SOUND_CB_END) RemoveEvent(uint32_t(entry->GetSoundID()));
}

// ---- reloads

uint32_t NPCReloadSoundEvent::SendEvent() {
  s_soundEntries.Clear();
  if (m_reloadSound < 1 || m_reloadSound > kMaxReloadSound || m_gunType < 0 || m_gunType >= kNumGunTypeNames) return 0;
  std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "WpnReload_NPC_%s_Sound%d", s_pszGunType[m_gunType], m_reloadSound);
  if (GetZonedEntries(s_szAliasStr) == 0) return 0;
  // Reloads keep their alias's own pitch and get no callback, so they are not tracked and do not
  // count towards heavy fire.
  Decorate(*this, false, nullptr, 0);
  return Man().AddSounds(s_soundEntries);
}

// ---- whiz-bys

void WhizBySoundEvent::InitStaticData() { s_numActiveWhizBys = 0; }

int WhizBySoundEvent::NumActive() { return s_numActiveWhizBys; }

// The pointer leads into s_WhizArray, whose slots shift when an earlier whiz-by ends, so use it at
// once and do not keep it.
const WhizBySoundEvent* WhizBySoundEvent::FindActive(uint32_t id) {
  const int i = ActiveWhizBy(id);
  return i < 0 ? nullptr : &s_WhizArray[i];
}

// Azimuth change per tick along the shorter way round, rounded to the nearest unit; the duration
// must not be 0. From 60000 to 5000 in 10 ticks, upward is 10535 and downward 55000, so the step
// is 1054. From 1000 to 60000, downward is 6535 and the step is -654. Equal angles give 0.
int WhizByAzimuthStep(int start, int end, float duration) {
  const int arc = end - start;
  const int upward = arc > 0 ? arc : arc + kFullTurn;
  const int downward = arc > 0 ? kFullTurn - arc : -arc;
  if (upward < downward) return int((float(upward) + duration / 2.0f) / duration);
  return int(-(float(downward) + duration / 2.0f) / duration);
}

uint32_t WhizBySoundEvent::SendEvent() {
  s_soundEntries.Clear();
  if (s_numActiveWhizBys == kMaxActive) {
    Man().RemoveSound(s_WhizArray[kMaxActive - 1].m_soundId);
    --s_numActiveWhizBys;
  }
  if (GetZonedEntries(m_whizKey == kRocketKey ? "WhizBy_Rocket" : "WhizBy") == 0) return 0;
  m_azimuth = m_startAzimuth;
  Velmora::SoundEntryPool& pool = s_soundEntries;
  for (int i = 0; i < pool.Count(); ++i) {
    Velmora::SoundEntry* e = pool.At(i);
    e->SetAzimuth(m_azimuth);
    e->SetDistance(m_distance);
    e->SetEmitter(nullptr);
    e->SetNotifyCallback(NotifyCallback, kWhizByMask);
  }
  m_soundId = Man().AddSounds(pool);
  // Between 5 and 15, in the units of the entry's callback tick count, which Advance takes off.
  const float duration = 5.0f + 10.0f * MathFunRandomReal(0.0f, 1.0f);
  m_remainingTime = duration;
  m_azimuthStep = WhizByAzimuthStep(m_startAzimuth, m_endAzimuth, duration);
  // Twice the distance, because the value runs from +d through 0 to -d. With distance 20 and
  // duration 10 the step is 4, so after five steps it is 0 and after ten it is -20.
  m_distanceStep = 2.0f * m_distance / duration;
  // Copied last, once the id and steps are set. Callbacks find the copy by its id and move that,
  // not this object.
  if (m_soundId != 0) s_WhizArray[s_numActiveWhizBys++] = *this;
  return m_soundId;
}

void WhizBySoundEvent::Advance(Velmora::SoundEntry& entry) {
  if (m_remainingTime <= 0.0f) return;
  const int before = m_azimuth;
  int next = before + m_azimuthStep;
  const bool crossed =
      (before < m_endAzimuth && next >= m_endAzimuth) || (before > m_endAzimuth && next <= m_endAzimuth);
  if (crossed) {
    // A step that reaches or passes the end lands exactly on it: from 100 by 60 towards 150 gives
    // 150, not 160.
    next = m_endAzimuth;
  } else if (next < 0 || next > kFullTurn) {
    // From 60000 by 6000 the sum 66000 wraps to 465. With the end at 5000 the sides now differ, so
    // 465 stands. With the end at 200 both values lie above it, so the end was passed and the
    // azimuth becomes 200.
    next += next < 0 ? kFullTurn : -kFullTurn;
    // Still on the side it started from: the wrap carried it past the end.
    if ((next < m_endAzimuth) == (before < m_endAzimuth)) next = m_endAzimuth;
  }
  m_azimuth = next;
  m_distance -= m_distanceStep;
  entry.SetAzimuth(m_azimuth);
  // The stored distance turns negative after the closest point; its absolute value makes the sound
  // recede again.
  entry.SetDistance(std::fabs(m_distance));
  m_remainingTime -= entry.GetCallbackTickCount();
}

void WhizBySoundEvent::NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  // While events are paused a sweep keeps its place and its remaining time.
  if (!entry || s_paused) return;
  const int i = ActiveWhizBy(uint32_t(entry->GetSoundID()));
  if (i < 0) return;
  if (code == Velmora::SOUND_CB_TICK) s_WhizArray[i].Advance(*entry);
  if (code == Velmora::SOUND_CB_END) ForgetWhizBy(i);
}

// Answers kSoundDisabledResult while sound is off, 0 without a listener or when nothing could be
// started, and otherwise the sound id.
int PlayBulletWhiz(const CVector3& bulletPos, const CVector3& bulletDir, const SceneNode* listener, unsigned whizKey) {
  if (Man().IsSoundDisabled()) return kSoundDisabledResult;
  if (!listener) return 0;
  WhizBySoundEvent event;
  event.m_startAzimuth = GetAzimuth(bulletPos, listener);
  const CVector3 at = ListenerPosition(*listener);
  CVector3 v(at.x - bulletPos.x, at.y - bulletPos.y, at.z - bulletPos.z);
  // Taken before v is made a unit vector, which loses the length.
  const float d = v.Length();
  CVector3 dir = bulletDir;
  v = Unit(v);
  dir = Unit(dir);
  // The bullet's position mirrored past the point of closest approach.
  const float along = 2.0f * std::fabs(d * v.Dot(dir));
  // For a bullet at the origin flying along x and a listener at (30, 40, 0), d is 50 and the dot
  // product 0.6, so along is 60. The end (60, 0, 0) is again 50 from the listener, which matches
  // the distance sweep from +d to -d.
  const CVector3 end(bulletPos.x + dir.x * along, bulletPos.y + dir.y * along, bulletPos.z + dir.z * along);
  event.m_endAzimuth = GetAzimuth(end, listener);
  event.m_distance = d;
  event.m_whizKey = whizKey;
  return int(event.SendEvent());
}
