/*
 * Plays the level's one ambient track and cross-fades it when a trigger selects another alias.
 * AmbientTrack_Select stores the alias and fade times, then either starts the track through
 * SendEvent or changes it through UpdateEvent; both return the sound id that g_hAmbientTrack
 * keeps. Both paths draw the alias into the shared s_soundEntries, prepare that one entry and hand
 * the pool to the sound manager. A change that finds no free stream leaves a pointer to the handle
 * variable, and CheckQueuedAmbientStream repeats the change later. InitStaticData must run first,
 * because it reserves the list nodes.
 */
#include "sound/ambienttrack.h"

#include <cstdio>
#include <cstring>

#include "audiolib/sndsys.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "sound/gamesound_local.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"

AmbientStreamSoundEvent gAmbientTrackEvent;
// Ids in starting order, the oldest first.
uint32_t AmbientStreamSoundEvent::s_ActiveAmbiences[kMaxActive] = {};
int AmbientStreamSoundEvent::s_ActiveAmbiencesSize = 0;
int* AmbientStreamSoundEvent::s_pGameAmbientHandle = nullptr;
znk::list<Velmora::SoundEntry*> AmbientStreamSoundEvent::s_entries;
znk::list<Velmora::SoundEntry*> AmbientStreamSoundEvent::s_oldSoundEntries;

namespace {

constexpr size_t kTrackEntries = 16;
constexpr int kNoHandle = -12;
constexpr int kStartFadeFrames = 35;
constexpr int kAmbientStreamPriority = 0;
// A fading old track gives its stream up to anything more important.
constexpr int kFadingStreamPriority = 3;
constexpr int kStreamEntryType = 1;
constexpr size_t kNameChars = 64;

bool Disabled() { return Man().IsSoundDisabled(); }
bool TrackRuns() { return g_hAmbientTrack > 0; }

void Reserve(znk::list<Velmora::SoundEntry*>& list) {
  list.clear();
  // Only the shortfall is asked for: with 10 free nodes 6 more are reserved, with 16 or more none.
  if (list.free_nodes() < kTrackEntries) list.reserve(kTrackEntries - list.free_nodes());
}

// Why the sound manager gave no entry for an alias, by its answer.
struct NoEntryReason {
  int result;
  const char* text;
};
constexpr NoEntryReason kNoEntryReasons[] = {
    {-2, "AmbientStreamSoundEvent: alias (CRC = %x) found but desired bank is not loaded.\n"},
    {-1, "AmbientStreamSoundEvent: alias (CRC = %x) not found"},
    {0, "AmbientStreamSoundEvent: alias (CRC = %x) not played on purpose, Percent Play"},
};

}  // namespace

// Leaves exactly one entry in s_soundEntries on success and empties the pool otherwise, so that no
// rejected entry goes out with a later AddSounds. At a start a missing entry is refused without a
// message, since the alias may still be the 0 set by InitStaticData.
bool AmbientStreamSoundEvent::GetSingleEntry(bool starting) {
  const int result = Man().GetSoundEntries(s_soundEntries, m_requestedAlias);
  const int count = s_soundEntries.Count();
  if (count == 1) return true;
  if (starting) {
    if (count > 1) SysPrintMsg("ERROR!!! CAN ONLY HAVE 1 ENTRY PER STREAM ALIAS!!!\n");
  } else if (count > 1) {
    SysPrintMsg("SOUND WARNING! %d SOUND ENTRIES EXIST FOR AMBIENT STREAM ALIAS %X. MUST ONLY BE 1. BAILING OUT!\n",
                count, m_requestedAlias);
  } else {
    for (const NoEntryReason& reason : kNoEntryReasons)
      if (reason.result == result) SysPrintMsg(reason.text, m_requestedAlias);
    SysPrintMsg(
        "SOUND WARNING! ZERO SOUND ENTRIES EXIST FOR AMBIENT STREAM ALIAS %X. MUST BE 1 AT LEAST 1. BAILING OUT!\n",
        m_requestedAlias);
  }
  s_soundEntries.Clear();
  return false;
}

void AmbientStreamSoundEvent::PrepareStreamEntry(Velmora::SoundEntry& entry, float volume) {
  entry.SetVolume(volume);
  entry.SetIsOnPlayer(true);
  entry.SetIsUpdate(false);
  // An entry that already has a stream keeps it. The reservation made below lasts until
  // FadeOutCurrent lifts it.
  if (entry.GetTypeID() != kStreamEntryType || entry.GetStreamHandle() >= 0) return;
  entry.SetPriority(kAmbientStreamPriority);
  const int stream = Man().GetFreeStream(kAmbientStreamPriority);
  entry.SetStreamHandle(stream);
  Man().SetStreamReserved(stream, true);
}

void AmbientStreamSoundEvent::List(uint32_t id) {
  // A full list ignores the id, so UpdateEvent makes room before it adds one.
  if (s_ActiveAmbiencesSize < kMaxActive) s_ActiveAmbiences[s_ActiveAmbiencesSize++] = id;
}

uint32_t AmbientStreamSoundEvent::SendEvent() {
  s_ActiveAmbiencesSize = 0;
  if (!GetSingleEntry(true)) return 0;
  Velmora::SoundEntry& entry = *s_soundEntries.At(0);
  PrepareStreamEntry(entry, entry.GetStaticVolume() * m_volumeMultiplier);
  const uint32_t id = Man().AddSounds(s_soundEntries);
  m_currentAlias = m_requestedAlias;
  if (id != 0) List(id);
  return id;
}

void AmbientStreamSoundEvent::FadeOutCurrent(int oldId) {
  // A separate list is needed here, because s_soundEntries already holds the entry of the new
  // track.
  s_oldSoundEntries.clear();
  if (oldId > 0) Man().GetSoundEntries(uint32_t(oldId), s_oldSoundEntries);
  for (Velmora::SoundEntry* e : s_oldSoundEntries) {
    e->SetFade(e->GetVolume(), 0.0f, m_fadeOutTime, true);
    e->SetPriority(kFadingStreamPriority);
    const int stream = e->GetStreamHandle();
    Man().SetStreamPriority(stream, kFadingStreamPriority);
    Man().SetStreamReserved(stream, false);
  }
  s_oldSoundEntries.clear();
}

int AmbientStreamSoundEvent::UpdateEvent(int* handle, int flags) {
  if (!handle) return kNoHandle;
  // This branch returns on every path, so the volume flag has an effect only without the change
  // flag.
  if (flags & UPDATE_CHANGE_ALIAS) {
    if (m_requestedAlias == m_currentAlias || !GetSingleEntry(false)) return *handle;
    // With A fading and B playing, a change to C removes A, moves B to index 0 and later lists C
    // at index 1.
    if (s_ActiveAmbiencesSize == kMaxActive) {
      Man().RemoveSound(s_ActiveAmbiences[0]);
      s_ActiveAmbiences[0] = s_ActiveAmbiences[1];
      --s_ActiveAmbiencesSize;
    }
    // The old track plays on while the change waits. m_currentAlias stays unchanged, so the
    // repeated call still sees a different alias, and the address of the handle is kept so that
    // the new id can be written there.
    if (Man().IsFreeStream(kAmbientStreamPriority) != 1) {
      s_soundEntries.Clear();
      s_pGameAmbientHandle = handle;
      Man().SetDialogStreamPlaying(true);
      return *handle;
    }
    FadeOutCurrent(*handle);
    Velmora::SoundEntry& entry = *s_soundEntries.At(0);
    PrepareStreamEntry(entry, 0.0f);
    // The new entry rises from silence: a static volume of 80 with a multiplier of 0.5 ends at 40.
    entry.SetFade(0.0f, entry.GetStaticVolume() * m_volumeMultiplier, m_fadeInTime, false);
    const uint32_t id = Man().AddSounds(s_soundEntries);
    m_currentAlias = m_requestedAlias;
    if (id != 0 && *handle > 0) List(id);
    return int(id);
  }
  if ((flags & UPDATE_VOLUME) && *handle > 0) {
    s_entries.clear();
    Man().GetSoundEntries(uint32_t(*handle), s_entries);
    // Computed from the static volume, so repeated updates do not add up: 80 at 0.5 gives 40 each
    // time.
    for (Velmora::SoundEntry* e : s_entries) e->SetVolume(e->GetStaticVolume() * m_volumeMultiplier);
    s_entries.clear();
  }
  return *handle;
}

void AmbientStreamSoundEvent::CheckQueuedAmbientStream() {
  if (!s_pGameAmbientHandle) return;
  if (Man().IsFreeStream(kAmbientStreamPriority) != 1 || Man().GetIsDialogStreamPlaying()) return;
  int* handle = s_pGameAmbientHandle;
  // Cleared before the retry, because UpdateEvent sets it again when the change must wait once
  // more; clearing it afterwards would lose that request.
  s_pGameAmbientHandle = nullptr;
  *handle = UpdateEvent(handle, UPDATE_CHANGE_ALIAS);
}

void AmbientStreamSoundEvent::Pause(bool pause) {
  SNDSYS_entercritical();
  s_entries.clear();
  Man().GetAllStreams(s_entries);
  for (Velmora::SoundEntry* e : s_entries) {
    if (pause) {
      e->SetNormSndVol(0.0f);
      e->SetSndPitch(0);
    } else {
      e->SetUnPauseVolumes(m_volumeMultiplier);
    }
  }
  s_entries.clear();
  SNDSYS_leavecritical();
}

void AmbientStreamSoundEvent::InitStaticData() {
  s_ActiveAmbiencesSize = 0;
  // Drops a waiting change, so that nothing is written later through an old handle pointer.
  s_pGameAmbientHandle = nullptr;
  Reserve(s_entries);
  Reserve(s_oldSoundEntries);
  gAmbientTrackEvent.m_requestedAlias = gAmbientTrackEvent.m_currentAlias = 0;
}

// ---- the triggers' calls

void AmbientTrack_Start() {
  if (Disabled()) return;
  AmbientStreamSoundEvent& track = gAmbientTrackEvent;
  Man().SetAmbientStreamModule(&track);
  track.m_azimuth = 0;
  track.m_distance = 0.0f;
  track.m_fadeInTime = track.m_fadeOutTime = kStartFadeFrames;
  // The cast makes an error such as uint32_t(-12) negative for the test below. A refused alias
  // gives 0, which prints no error here and leaves TrackRuns false, so the next selection starts
  // again.
  g_hAmbientTrack = int(track.SendEvent());
  if (g_hAmbientTrack >= 0) return;
  SysPrintError("AmbientTrack_Start():  SendEvent() FAILED!!! (error == %d)\n", g_hAmbientTrack);
  SysPrintMsg("\n!!! WARNING !!!\nAmbientTrack_Start():  SendEvent() FAILED!!! (error == %d)\n", g_hAmbientTrack);
  g_hAmbientTrack = kNoHandle;
}

void AmbientTrack_Select(unsigned crc, int fadeIn, int fadeOut) {
  if (Disabled()) return;
  AmbientStreamSoundEvent& track = gAmbientTrackEvent;
  track.m_fadeInTime = int16_t(fadeIn);
  track.m_fadeOutTime = int16_t(fadeOut);
  // A waiting change has no alias of its own and uses the latest one stored here. Selecting the
  // playing alias again therefore cancels it: the retry finds both aliases equal and keeps the
  // handle.
  track.m_requestedAlias = crc;
  if (!TrackRuns())
    AmbientTrack_Start();
  else if (crc != track.m_currentAlias)
    g_hAmbientTrack = track.UpdateEvent(&g_hAmbientTrack, AmbientStreamSoundEvent::UPDATE_CHANGE_ALIAS);
}

void AmbientTrack_Select(const char* name, int fadeIn, int fadeOut) {
  char bounded[kNameChars];
  // At most 63 characters fit beside the terminator. A longer name is refused, not cut, since a
  // shortened name would give the CRC of a different alias.
  if (!name || std::strlen(name) >= sizeof bounded) {
    SysPrintMsg("AmbientTrack_Select(): the name \"%.*s...\" is too long, nothing is selected\n", 16, name ? name : "");
    return;
  }
  std::snprintf(bounded, sizeof bounded, "%s", name);
  AmbientTrack_Select(Qel::CRC32::CalcString(bounded), fadeIn, fadeOut);
}

void AmbientTrack_Volume(float volume) {
  // Only stores the multiplier; playing entries take it when UpdateEvent runs with UPDATE_VOLUME,
  // a new entry when it starts.
  if (TrackRuns()) gAmbientTrackEvent.m_volumeMultiplier = volume;
}

void AmbientTrack_SetLocation(const CVector3* position) {
  if (!TrackRuns()) return;
  // A null position leaves the old m_location in place, so the flag must be tested before the
  // location is read.
  gAmbientTrackEvent.m_hasLocation = position != nullptr;
  if (position) gAmbientTrackEvent.m_location = *position;
}
