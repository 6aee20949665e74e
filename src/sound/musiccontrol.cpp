/*
 * Drives one streamed music track through the PATH library. music_Init hands over the allocator
 * and the map image, then creates the track; after that, game events are translated to map event
 * ids, and level, volume and fades are sent as control calls. The globals mirror what was last
 * sent, which lets repeated events be skipped and the volume be sent again when the user or bus
 * volume changes. MUSIC_SustainLevelUpdate has to be called regularly for a sustained level to
 * end.
 */
#include "sound/musiccontrol.h"

#include <algorithm>

#include "audiolib/sndsys.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "music/path.h"
#include "sound/gamesound_local.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"

PathAllocator pathAllocator;
int gMusicHandle = kNoMusicHandle;
int gMusicCurEvent = -1;
int _MusicPaused = 0;
float g_musicLevelSustainTime = 0.0f;
float g_musicBusVol = 1.0f;
float g_musicBusPitch = 1.0f;
MusicVolumeState g_musicVolume = {1.0f, 1.0f, 0.0f, 0.0f};

namespace {

constexpr int kMusicLatencyMs = 750;
constexpr int kMusicRequests = 3;
constexpr float kMusicBufferSeconds = 1.5f;
constexpr uint32_t kDefaultMusicEvent = 0x1D54876;
constexpr int kShellShockStarts = 5;
constexpr int kShellShockEnds = 6;
constexpr int kRallyStarts = 9;
constexpr int kRallyEnds = 10;

// Map event ids of game events 1-50.
constexpr uint32_t kMusicEventIds[50] = {
    0x1D27859, 0x1DB2A48, 0x1DC1967, 0x1B88C6A, 0x1BFBC73, 0x1B6EE30, 0x1B1DD6D, 0x10EC04E, 0x109F051, 0x1FFF9C9,
    0x1F8C984, 0x1F19857, 0x1F6A7D6, 0x1923DDB, 0x1950D84, 0x19C5C65, 0x19B6BBA, 0x12471B9, 0x1234164, 0x1D2AA6D,
    0x1D59B72, 0x1DCCB2F, 0x1DBFB70, 0x1BF6E83, 0x1B85F6A, 0x1B10F39, 0x1B63F54, 0x1092255, 0x10E133A, 0x1C99B35,
    0x1CEAC18, 0x1C7FA07, 0x1C0CA26, 0x1A45F4B, 0x1A37014, 0x1AA3E11, 0x1AD0E0E, 0x112132D, 0x11523F0, 0x1880E41,
    0x18F3D9E, 0x1866C7F, 0x1815C20, 0x1E5CA5B, 0x1E2F992, 0x1EBA885, 0x1EC9808, 0x1538629, 0x154B566, 0x1933CE9,
};

// Why a music call is skipped: 1 sound off, -1 no music files, 0 go on.
int MusicBlocked() {
  if (g_bDisableSound) return 1;
  if (g_bNoMusicFiles) return -1;
  return 0;
}

bool HasTrack() { return gMusicHandle != kNoMusicHandle; }

// Multiplies the three volumes onto the library's 0-127 scale and truncates: 1.0 at user volume
// 0.5 and bus 1.0 gives 63. A bus volume above 1 can take the result past 127.
int ScaledMusicVolume(float v) { return int(v * g_UserMusicVolume * g_musicBusVol * 127.0f); }

// The music swaps over to the effects volume while shell shock or rally mode lasts.
void FollowEffectsVolume() {
  // A store of -1 means no swap is in force. Without this test a second start would save the
  // effects volume over the user's own music volume.
  if (g_UserMusicVolumeStore != -1.0f) return;
  g_UserMusicVolumeStore = g_UserMusicVolume;
  g_UserMusicVolume = g_UserSfxVolume;
  // Sends the unchanged setting again so that the new user volume is heard.
  MUSIC_SetVolume(g_musicVolume.set);
}

void StartMusicVolumeCountdown() {
  TimerEndMusicAmbience = 1;
  MusicAmbienceTimer = kMusicAmbienceCalls;
}

// An event equal to the current one is sent again only when the track is ready for a request or
// its status cannot be read.
bool CurrentEventStillPending(int e) {
  if (e != gMusicCurEvent) return false;
  PATHSTATUS status{};
  return PATH_status(kMusicTrackHandle, &status) >= 0 && status.readyforrequest == 0;
}

void MusicErrorPrint(const char*, int) {}

// The library reads the map up to the length its header gives: the file must hold that much.
constexpr size_t kMapHeaderBytes = 72;
// The length is a big-endian 32-bit value inside the header, so it may be read once the file is
// known to hold 72 bytes. For a file of 1000 bytes, lengths from 72 to 1000 pass.
constexpr size_t kMapFileLenAt = 56;
bool MusicMapIsWhole() {
  if (!g_pMqz || g_mqzBytes < int(kMapHeaderBytes)) return false;
  const uint32_t length = corelib::LoadBE<uint32_t>(static_cast<const uint8_t*>(g_pMqz) + kMapFileLenAt);
  return length >= kMapHeaderBytes && length <= uint32_t(g_mqzBytes);
}

}  // namespace

void* PathAllocator::Alloc(uint32_t size, const Qel::TagValuePair&) {
  return ZNK_alloc("sound/musiccontrol: music library", size, 0);
}

void PathAllocator::Free(void* block, uint32_t) { ZNK_free(block); }

// Event 1 is index 0 of the table; numbers outside 1-50 take the default id.
uint32_t MUSIC_EventID(int e) { return e >= 1 && e <= 50 ? kMusicEventIds[e - 1] : kDefaultMusicEvent; }

void music_Init(const char* musFile, int) {
  if (g_bDisableSound || g_bNoMusicFiles) return;
  PATH_setallocator(&pathAllocator, Qel::TagValuePair{});
  PATH_vectortovant5();
  PATH_vectortosnd();
  // A missing or refused map gives a negative project, yet the track is still created.
  const int project = MusicMapIsWhole() ? PATH_addmapfile(static_cast<char*>(g_pMqz)) : -1;
  if (project < 0) MusicErrorPrint("music map refused", project);
  // The creation answers 0 on success: the handle is the track's own, not that answer.
  if (PATH_createstreamtrack(kMusicTrackHandle, musFile, kMusicLatencyMs) < 0) {
    gMusicHandle = kNoMusicHandle;
    // From here on MusicBlocked turns the later music calls away.
    g_bNoMusicFiles = 1;
  } else {
    gMusicHandle = kMusicTrackHandle;
    PATH_createstreamimp(kMusicTrackHandle, kMusicRequests, kMusicBufferSeconds);
  }
  g_musicVolume = {1.0f, 1.0f, 0.0f, 0.0f};
}

// The order matters: tracks are destroyed first, then the library shuts down inside its critical
// section, and the map image is unloaded last because the library was given a pointer into it.
void music_Cleanup() {
  PATH_destroy(-1);
  SNDSYS_entercritical();
  PATH_shutdown();
  SNDSYS_leavecritical();
  DornalFileSystem::File_Unload(g_pMqz);
  g_pMqz = nullptr;
  gMusicHandle = kNoMusicHandle;
  gMusicCurEvent = -1;
  _MusicPaused = 0;
  g_musicLevelSustainTime = 0.0f;
}

void MUSIC_Stop() {
  if (MusicBlocked() || !HasTrack()) return;
  PATH_stop(-1);
  // Forgetting the event lets the same one be sent again after a stop.
  gMusicCurEvent = -1;
}

bool MUSIC_Pause(bool paused) {
  if (MusicBlocked() || !HasTrack()) return false;
  PATH_pause(-1, paused ? 1 : 0);
  _MusicPaused = paused ? 1 : 0;
  return true;
}

bool MUSIC_IsPaused() { return _MusicPaused != 0; }

int MUSIC_SendEvent(int e) {
  if (const int blocked = MusicBlocked()) return blocked;
  // A negative event or a repeat that is still pending also answers 1, so the result does not tell
  // whether anything was sent.
  if (e < 0 || CurrentEventStillPending(e)) return 1;
  PATH_clearallevents(gMusicHandle);
  const uint32_t id = MUSIC_EventID(e);
  if (!SoundLevelIsShell()) {
    if (e == kShellShockStarts || e == kRallyStarts) FollowEffectsVolume();
    if (e == kShellShockEnds || e == kRallyEnds) StartMusicVolumeCountdown();
  }
  // The event is recorded only when the library takes it, so a refused one is not mistaken for a
  // repeat next time.
  if (PATH_event(-1, id) >= 0) gMusicCurEvent = e;
  return 1;
}

void SoundGetMusicEventID(int& e) { e = gMusicCurEvent; }

void MUSIC_SetLevel(int level) {
  if (MusicBlocked()) return;
  PATH_control(-1, unsigned(std::clamp(level, 0, 127)));
}

void MUSIC_SustainLevel(int level, float seconds) {
  if (MusicBlocked() || seconds < 0.0f) return;
  // The level is sent only when no sustain is running; otherwise just the time is replaced, even
  // by a shorter one.
  if (g_musicLevelSustainTime <= 0.0f) MUSIC_SetLevel(level);
  g_musicLevelSustainTime = seconds;
}

void MUSIC_SustainLevelUpdate(float frames) {
  if (MusicBlocked() || g_musicLevelSustainTime <= 0.0f) return;
  // Frames become seconds here. When the time runs out, the remainder is set to exactly 0 and the
  // level drops to 0 once.
  g_musicLevelSustainTime -= frames * kSecondsPerFrame;
  if (g_musicLevelSustainTime > 0.0f) return;
  g_musicLevelSustainTime = 0.0f;
  MUSIC_SetLevel(0);
}

void MUSIC_SetLatency(int ms) {
  if (MusicBlocked()) return;
  PATH_latency(gMusicHandle, std::clamp(ms, 50, 5000));
}

void MUSIC_SetVolume(float v) {
  if (MusicBlocked()) return;
  v = std::clamp(v, 0.0f, 1.0f);
  // The cap is needed because the bus volume is not clamped: 1.0 at user volume 1.0 and bus 1.5
  // would be 190. The unscaled value is what gets stored, so it can be scaled afresh later.
  PATH_volume(-1, std::min(127, ScaledMusicVolume(v)));
  g_musicVolume.target = v;
  g_musicVolume.set = v;
}

void MUSIC_SetBusVolume(float v) {
  if (g_bNoMusicFiles) return;
  g_musicBusVol = v;
  // Resends the target rather than the value last set, so a volume reached by a fade is kept.
  MUSIC_SetVolume(g_musicVolume.target);
}

void MUSIC_SetBusPitch(float p) {
  if (g_bNoMusicFiles) return;
  g_musicBusPitch = p;
}

void MUSIC_Fade(float v, int ms) {
  if (MusicBlocked()) return;
  v = std::clamp(v, 0.0f, 1.0f);
  g_musicVolume.fadeFrom = g_musicVolume.set;
  g_musicVolume.fadeMs = float(ms);
  PATH_fade(-1, ScaledMusicVolume(v), ms, 1);
  // A fade moves the target at once but leaves `set` as it was.
  g_musicVolume.target = v;
}
