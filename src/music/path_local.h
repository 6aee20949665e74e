#pragma once
// The music library's state: library-wide, per loaded map (project) and per track.

#include <atomic>
#include <cstdint>

#include "music/path.h"
#include "music/pathmap.h"
#include "music/pathtovant.h"
#include "music/pathtrack.h"

namespace Path {

inline constexpr uint32_t PATH_TRACKBITS = 0x00FFFFFF;
inline constexpr uint32_t PATH_PROJECTBITS = 0x0F000000;
inline constexpr uint32_t PATH_INSTANCEBITS = 0xF0000000;
inline constexpr int PATH_NOFILEOP = int(0xBEDFACED);
inline constexpr int PATH_MAXEVENTS = 16;

enum PATHFADETYPE { PATH_FADE_LINEAR = 1, PATH_FADE_EQPOWER = 2, PATH_FADE_EXPONENTIAL = 3, PATH_FADE_COSINE = 4 };

enum PATHTRACKPLAYSTATUS {
  PATH_INVALID = 0,
  PATH_STOPPED = 1,
  PATH_QUEUEING = 2,
  PATH_PAUSED = 3,
  PATH_READYFORNEXT = 4,
  PATH_PLAYING = 5,
  PATH_FADING = 6,
};

struct PATHFADESTATS {
  uint32_t fadestart;  // service ms when it began; 0 idle
  uint32_t fadetime;   // low 16 bits: length in ms
  int16_t fadefrom;
  int16_t fadeto;
  int16_t fadenum;  // curve; -1 idle
};

struct PATHTRACK {
  uint8_t trackID;
  uint8_t control;
  int8_t volscale;
  int8_t volume;
  int16_t node;
  int16_t repeatnode;
  uint16_t latency;
  int8_t repeat;
  int8_t nodebeat;
  uint8_t paused;
  uint8_t nobranch;
  uint8_t ramtrack;
  uint8_t sfxbus;
  uint8_t mainvoice;
  uint16_t sfxlevel;
  uint16_t drylevel;
  PATHFADESTATS volumefade;
  PATHFADESTATS sfxsendfade;
  PATHFADESTATS drylevelfade;
  PATHFADESTATS pitchfade;
  PATHFADESTATS stretchfade;
  const PathNode* entryinfo;
  uint32_t beattime;
  uint32_t bartime;
  uint32_t nextbeattime;
  uint32_t pauseat;
  uint32_t resumeat;
  int newestrequesthandle;
  char musicfilename[128];
  char trackname[32];
  int loadingsubbank;
  int fileop;
  int loadingfile;
  int freeable;
  IPathTrack* trackimp;
  uint16_t maxsubbanks;
  uint32_t subbankaramuse;
  uint32_t subbankmramuse;
  int status;
};

struct PATHPROJECTSTATE {
  int mastertrack;
  uint32_t masterlatency;
  uint32_t mastersection;
  uint32_t taskinterval;
  uint32_t timerinterval;
  uint32_t idflags;
  PathMap map;
  PATHTRACK* track[PATH_MAXTRACKS];
  void* eventqueue[PATH_MAXEVENTS];
  int eventindex;
  uint8_t eventheap[2048];
};

struct PATHLIBSTATE {
  int initialised;
  std::atomic<int> reentry;
  PATHPROJECTSTATE* project[PATH_MAXPROJECTS];
  PATHPROJECTSTATE* current;
  int globalpause;
  int8_t volscale = 100;
  uint8_t sfxbus;
  uint32_t debugmask = 0x100;
  int serviceflag;
  uint32_t milliseconds;  // service time, read once per pass
  Qel::Allocator::IAllocator* allocator;
  Qel::TagValuePair tag;
  IPathToVant* vant;
  IPathToSnd* snd;
};

extern PATHLIBSTATE g_path;

void* PATHI_alloc(uint32_t size);
void PATHI_free(void* p);

// The re-entry guard: one atomic step takes it; false (busy) when it was taken or the library is
// not initialised.
bool PATHI_enter();
void PATHI_leave();

bool PATHI_selectproject(int slot, uint32_t handle);
// The first project for a handle (one without project bits is tried as project i in slot i).
PATHPROJECTSTATE* PATHI_switchvoice(uint32_t handle);
// The track of the handle's lowest track bit in the first project sharing a project and an
// instance bit with it; *project (if given) that project.
PATHTRACK* PATHI_findtrack(uint32_t handle, PATHPROJECTSTATE** project = nullptr);
// Calls fn(project, track) for every existing selected track of every matching project.
template <class Fn>
void PATHI_foreachtrack(uint32_t handle, Fn fn) {
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    if (!PATHI_selectproject(slot, handle)) continue;
    PATHPROJECTSTATE* p = g_path.project[slot];
    for (int t = 0; t < PATH_MAXTRACKS; ++t)
      if ((handle >> t & 1) && p->track[t]) fn(p, p->track[t]);
  }
  g_path.current = nullptr;
}

// "%x%s" of the instance digit and the base name's leading letters and digits, padded with spaces
// or cut to 11 characters.
void PATHI_trackname(char out[32], uint32_t handle, const char* path);
void PATHI_setmainvoice(PATHPROJECTSTATE* project, PATHTRACK* track, int m);

enum PATHFADEKIND {
  PATH_FADEKIND_VOLUME,
  PATH_FADEKIND_SFXSEND,
  PATH_FADEKIND_DRYLEVEL,
  PATH_FADEKIND_PITCH,
  PATH_FADEKIND_STRETCH
};

// Sets the unscaled volume, applies it scaled and cancels a volume fade.
void PATHI_setvolume(PATHTRACK* t, int v);
// Starts (or restarts) a glide from the current value to `to` over `ms` at the service time.
void PATHI_startfade(PATHTRACK* t, PATHFADEKIND kind, int curve, int to, int ms);
// Advances the track's active glides to the service time (volume, send, dry, pitch, stretch).
void PATHI_updatefades(PATHTRACK* t);

// Stops the track's sound and its walk: no node, no beat.
void PATHI_stoptrack(PATHTRACK* t);

// Sub-banks of bank tracks.
int PATHI_loadsubbank(PATHPROJECTSTATE* p, PATHTRACK* t, int n);
int PATHI_subbankready(PATHPROJECTSTATE* p, PATHTRACK* t, int n);
int PATHI_unloadsubbank(PATHTRACK* t, int n);

void PATHI_servicetimer();

}  // namespace Path
