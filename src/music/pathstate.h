#pragma once
// The music library's state: library-wide, per loaded map (project) and per track.

#include <atomic>
#include <cstdint>

#include "music/path.h"
#include "music/pathmap.h"
#include "music/pathtovant_local.h"
#include "music/pathtrack_local.h"

namespace Path {

inline constexpr uint32_t PATH_TRACKBITS = 0x00FFFFFF;
inline constexpr uint32_t PATH_PROJECTBITS = 0x0F000000;
inline constexpr uint32_t PATH_INSTANCEBITS = 0xF0000000;
inline constexpr int PATH_NOFILEOP = int(0xBEDFACED);
inline constexpr int PATH_MAXEVENTS = 16;
inline constexpr uint32_t PATH_EVENTHEAPSIZE = 2048;
// Results of the walk and the queue.
inline constexpr int PATH_NOTREADY = -9999;  // a bank track waits for its beat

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
  int entryinfo;  // node number of the entry node of the part being played; -1 when stopped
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
  uint8_t* eventqueue[PATH_MAXEVENTS];  // copies in posting order, packed in some project's heap
  int eventindex;
  uint8_t eventheap[PATH_EVENTHEAPSIZE];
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
  void* (*alloc)(uint32_t size);  // null until PATH_setallocator: every allocation fails
  void (*free)(void* p);
  IPathToVant* vant;
  IPathToSnd* snd;
};

extern PATHLIBSTATE g_path;

// Through the hooks of PATH_setallocator; null without them.
void* PATHI_alloc(uint32_t size);
void PATHI_free(void* p);

// The debug print channel; it prints nothing in this system.
void PATHI_debug(uint32_t channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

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

// ---- the node walk and beat arithmetic ----

struct PATHBEATINFO {
  int beats;
  int notes;
  int playingbeat;
  uint32_t beatduration;
  uint32_t barduration;
  uint32_t nodeduration;
  uint32_t timetonextbeat;
  uint32_t timetonextbar;
  uint32_t timetonextnode;
};

// The library's generator, never reseeded.
uint32_t PATHI_random();
// Back to the initial state (tests only: the program never reseeds).
void PATHI_resetrandom();
uint32_t PATHI_sampleoffset(const PathMap& map, int node);
int PATHI_routenode(PATHPROJECTSTATE* p, int from, int destination);
// The node after `node` for controller c; -1 at a dead end. Without committing nothing changes.
int PATHI_nextnode(PATHPROJECTSTATE* p, int node, int controller, bool commit);
// The first sample node reached from `node` through logic nodes; -1 for none.
int PATHI_enternode(PATHPROJECTSTATE* p, int origin, int node, int controller, bool commit);
void PATHI_seeknextnode(PATHPROJECTSTATE* p, int trackindex);
// The request handle, 0 when nothing is played now, PATH_NOTREADY, or a negative error.
int PATHI_queuenode(PATHPROJECTSTATE* p, PATHTRACK* t);
// The playing beat; -1 (info untouched) without node.
int PATHI_beatinfo(PATHPROJECTSTATE* p, PATHTRACK* t, PATHBEATINFO* info);
// Milliseconds from now to the next point every `every` notes of 1/2^note, `offset` notes into
// the bar.
uint32_t PATHI_waittobeatpoint(int every, int note, int offset, const PATHBEATINFO& b);
// The beat to enter `node` on; `wait` (when changed) the absolute ms to queue it, 0 for no wait.
int PATHI_choosesynctime(PATHPROJECTSTATE* p, int node, const PathNode& entry, const PATHBEATINFO& b, uint32_t& wait);
int PATHI_timeremaining(PATHTRACK* t);
void PATHI_choosemaster(PATHPROJECTSTATE* p);

// ---- events ----

enum PATHEVENTRESULT { PATH_EVENT_PENDING = 0, PATH_EVENT_EXPIRED = 1, PATH_EVENT_PURGED = 2, PATH_EVENT_FINISHED = 3 };

// A copy of map event i in the current project's heap; null when the heap has no room.
uint8_t* PATHI_copyevent(PATHPROJECTSTATE* p, int event);
// 0, -13 (a queue holds 16 already), -8 (no project took it).
int PATHI_addevent(uint32_t flags, uint8_t* copy);
void PATHI_releaseevent(PATHPROJECTSTATE* p, int index, PATHEVENTRESULT result);
// Drops a project's queue entries from `count` on (a walk that failed posts nothing).
void PATHI_truncateevents(PATHPROJECTSTATE* p, int count);
// Takes out of every queue the copies that live in a project's heap (it is being freed).
void PATHI_forgetheap(PATHPROJECTSTATE* p);
// Number of actions completed.
int PATHI_serviceeventqueue(PATHPROJECTSTATE* p);
// Copies map event `eventID` and adds it to every loaded instance of the current project.
void PATHI_sendevent(PATHPROJECTSTATE* p, uint32_t eventID);
// The track's play state (also kept in its `status`).
int PATHI_playstatus(PATHTRACK* t);

// ---- service passes ----

inline constexpr int PATH_SERVICE_TASK = ' ';
inline constexpr int PATH_SERVICE_TIMER = 'B';
void PATHI_service(int kind);
void PATHI_servicetimer();

}  // namespace Path
