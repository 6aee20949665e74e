// The library's interface: set-up, projects, tracks and handles, and the re-entry guard.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "music/pathstate.h"

namespace Path {

// State shared by all PATH_ functions: allocator hooks, bindings, project slots and the guard
// count. The current project is only a by-product of a lookup, and the entry points here reset it
// to null afterwards.
PATHLIBSTATE g_path;

namespace {

// The hooks PATH_setallocator installs: the owner's allocator with the tag it gave.
class PathToIAllocator {
 public:
  static void* Alloc(uint32_t size) { return g_path.allocator ? g_path.allocator->Alloc(size, g_path.tag) : nullptr; }
  static void Free(void* p) {
    if (g_path.allocator) g_path.allocator->Free(p, 0);
  }
};

}  // namespace

void* PATHI_alloc(uint32_t size) { return g_path.alloc ? g_path.alloc(size) : nullptr; }

void PATHI_free(void* p) {
  if (p && g_path.free) g_path.free(p);
}

void PATHI_debug(uint32_t, const char*, ...) {}

// Being noexcept, a null from here makes the new expression yield null without running a
// constructor.
void* PathAlloced::operator new(size_t size) noexcept { return PATHI_alloc(uint32_t(size)); }
void PathAlloced::operator delete(void* p) noexcept { PATHI_free(p); }

// Tries to enter the library without ever waiting: only the caller that raises the count from 0
// gets in, and only once the library is initialised. A nested call from inside a guarded function
// is refused too, so guarded functions must not call each other while holding the guard.
bool PATHI_enter() {
  if (g_path.reentry.fetch_add(1) != 0 || !g_path.initialised) {
    g_path.reentry.fetch_sub(1);
    return false;
  }
  return true;
}

void PATHI_leave() { g_path.reentry.fetch_sub(1); }

namespace {

// Scoped form of the guard.
class Guard {
 public:
  Guard() : m_held(PATHI_enter()) {}
  // A refused guard has already taken back its own count; leaving again would release the
  // holder's.
  ~Guard() {
    if (m_held) PATHI_leave();
  }
  bool Held() const { return m_held; }

 private:
  bool m_held;
};

// Bit number of the lowest track in the handle, or -1 without track bits; low bits 0110 give 1.
int LowestTrack(uint32_t handle) {
  for (int t = 0; t < PATH_MAXTRACKS; ++t)
    if (handle >> t & 1) return t;
  return -1;
}

void DestroyTrack(PATHPROJECTSTATE* p, int id) {
  PATHTRACK* t = p->track[id];
  p->track[id] = nullptr;
  delete t->trackimp;
  PATHI_free(t);
}

bool ProjectHasTracks(const PATHPROJECTSTATE* p) {
  return std::any_of(std::begin(p->track), std::end(p->track), [](const PATHTRACK* t) { return t != nullptr; });
}

// The used slots in ascending order of their identity bits; a project's tracks and queued events
// live in its state, so they move with it.
void OrderProjects() {
  int used[PATH_MAXPROJECTS];
  std::array<PATHPROJECTSTATE*, PATH_MAXPROJECTS> states{};  // the empty places sort last
  int n = 0;
  for (int i = 0; i < PATH_MAXPROJECTS; ++i)
    if (g_path.project[i]) {
      used[n] = i;
      states[n++] = g_path.project[i];
    }
  // Instance bits lie above project bits, so instance comes first: 0x18000000 sorts before
  // 0x21000000. Null entries go last, which keeps the live states in the first n places.
  std::ranges::sort(states, [](const PATHPROJECTSTATE* a, const PATHPROJECTSTATE* b) {
    return a && (!b || a->idflags < b->idflags);
  });
  // Refills only the slots that were in use, so gaps stay where they were.
  for (int k = 0; k < n; ++k) g_path.project[used[k]] = states[k];
}

}  // namespace

// Makes the slot's project current if the handle matches it. A project bit must match; a handle
// without instance bits accepts any instance, so 0x01000000 matches both 0x11000000 and
// 0x21000000. On failure the current project is left as it was.
bool PATHI_selectproject(int slot, uint32_t handle) {
  PATHPROJECTSTATE* p = g_path.project[slot];
  if (!p || !p->map.File()) return false;
  if ((handle & p->idflags & PATH_PROJECTBITS) == 0) return false;
  if ((handle & PATH_INSTANCEBITS) != 0 && (handle & p->idflags & PATH_INSTANCEBITS) == 0) return false;
  g_path.current = p;
  return true;
}

PATHPROJECTSTATE* PATHI_switchvoice(uint32_t handle) {
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    // A handle without a project bit is tried with bit 24 + slot added, so it finds a project
    // whose ID equals its slot number.
    const uint32_t h = (handle & PATH_PROJECTBITS) ? handle : handle | (1u << (24 + slot));
    if (PATHI_selectproject(slot, h)) return g_path.current;
  }
  return nullptr;
}

// Stricter than PATHI_selectproject: both a project and an instance bit must match. The search
// ends at the first matching project, which is reported through project even when it lacks the
// track and the answer is null. It leaves the current project alone and needs no guard.
PATHTRACK* PATHI_findtrack(uint32_t handle, PATHPROJECTSTATE** project) {
  const int id = LowestTrack(handle);
  for (PATHPROJECTSTATE* p : g_path.project) {
    if (!p || (handle & p->idflags & PATH_PROJECTBITS) == 0 || (handle & p->idflags & PATH_INSTANCEBITS) == 0) continue;
    if (project) *project = p;
    return id < 0 ? nullptr : p->track[id];
  }
  return nullptr;
}

// Builds an 11-character name from the instance number and the file's base name, cut at the first
// character that is not alphanumeric and padded with spaces. Instance bit 28 with
// "music/song_a.mus" gives "1song" and six spaces. All 32 bytes of out are written.
void PATHI_trackname(char out[32], uint32_t handle, const char* path) {
  int digit = 1;
  for (uint32_t inst = (handle & PATH_INSTANCEBITS) >> 28; inst && !(inst & 1); inst >>= 1) ++digit;
  const char* base = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == ':' || *c == '\\') base = c + 1;
  char name[32] = {};
  std::snprintf(name, sizeof(name), "%x%s", digit, base);
  int i = 1;
  while (i < 11 && std::isalnum(static_cast<unsigned char>(name[i]))) ++i;
  for (; i < 11; ++i) name[i] = ' ';
  name[11] = '\0';
  std::memcpy(out, name, 32);
}

// Keeps exactly one main voice among the tracks with this ID across the projects. A positive m
// gives it to this track and clears the others; otherwise the first other project holding the
// track takes over, and if there is none this track keeps it.
void PATHI_setmainvoice(PATHPROJECTSTATE* project, PATHTRACK* track, int m) {
  track->mainvoice = m > 0 ? 1 : 0;
  bool first = true;
  for (PATHPROJECTSTATE* p : g_path.project) {
    if (!p || p == project || !p->track[track->trackID]) continue;
    p->track[track->trackID]->mainvoice = first ? (m <= 0) : 0;
    first = false;
  }
  if (m <= 0 && first) track->mainvoice = 1;
}

void PATHI_stoptrack(PATHTRACK* t) {
  if (t->trackimp) t->trackimp->Stop();
  t->node = -1;
  t->nodebeat = -1;
}

}  // namespace Path

using namespace Path;

// Must come before the first PATH_addmapfile, which fails without the hooks. Blocks are freed
// through whichever allocator is set at that time, so it must not change while blocks are held.
void PATH_setallocator(Qel::Allocator::IAllocator* allocator, const Qel::TagValuePair& flags) {
  g_path.allocator = allocator;
  g_path.tag = flags;
  g_path.alloc = PathToIAllocator::Alloc;
  g_path.free = PathToIAllocator::Free;
}

// Takes ownership: the binding is deleted when it is replaced or at shutdown.
void PATH_vectortovant(IPathToVant* binding) {
  delete g_path.vant;
  g_path.vant = binding;
}

void PATH_vectortosnd() {
  delete g_path.snd;
  g_path.snd = new PathToSnd;
}

int PATH_addmapfile(char* pmap) {
  // Set up before taking the guard, because the guard refuses an uninitialised library. This also
  // restarts the library after PATH_shutdown.
  if (!g_path.initialised) {
    std::fill(std::begin(g_path.project), std::end(g_path.project), nullptr);
    g_path.current = nullptr;
    g_path.globalpause = 0;
    g_path.initialised = 1;
  }
  Guard guard;
  if (!guard.Held()) return -18;
  auto* file = reinterpret_cast<uint8_t*>(pmap);
  if (!file || !PathMap::Check(file)) return -1;
  const PathMap map(file);
  int instances = 0;
  int freeSlot = -1;
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    const PATHPROJECTSTATE* p = g_path.project[slot];
    if (!p) {
      if (freeSlot < 0) freeSlot = slot;
      continue;
    }
    // A map whose project ID is already loaded becomes a further instance, provided its generateID
    // agrees as well.
    if (p->map.Header().projectID != map.Header().projectID) continue;
    if (p->map.Header().generateID != map.Header().generateID) return -1;
    ++instances;
  }
  if (freeSlot < 0) return -1;
  auto* p = static_cast<PATHPROJECTSTATE*>(PATHI_alloc(sizeof(PATHPROJECTSTATE)));
  if (!p) return -1;
  new (p) PATHPROJECTSTATE{};
  p->mastertrack = -1;
  // One instance bit and one project bit: the second instance of project 2 gets 0x20000000 |
  // 0x04000000 = 0x24000000.
  p->idflags = (1u << (28 + instances)) | (1u << (24 + map.Header().projectID));
  p->map = map;
  p->eventindex = 0;
  p->timerinterval = 10;
  p->taskinterval = 50;
  g_path.project[freeSlot] = p;
  g_path.current = nullptr;
  return map.Header().projectID;
}

int PATH_createstreamtrack(int trackhandle, const char* musfilename, int latency) {
  Guard guard;
  if (!guard.Held()) return -18;
  const uint32_t handle = uint32_t(trackhandle);
  PATHPROJECTSTATE* p = PATHI_switchvoice(handle);
  g_path.current = nullptr;
  // The handle must name a track, a project and an instance, since the track's slot and its later
  // lookups depend on all three.
  if (!p || !(handle & PATH_TRACKBITS) || !(handle & PATH_PROJECTBITS) || !(handle & PATH_INSTANCEBITS)) return -8;
  const int id = LowestTrack(handle);
  if (p->track[id]) return -13;
  auto* t = static_cast<PATHTRACK*>(PATHI_alloc(sizeof(PATHTRACK)));
  if (!t) return -108;
  new (t) PATHTRACK{};
  t->trackID = uint8_t(id);
  t->volscale = g_path.volscale;
  t->volume = 127;
  t->node = t->repeatnode = -1;
  t->nodebeat = -1;
  t->entryinfo = -1;
  t->sfxbus = g_path.sfxbus;
  t->mainvoice = (handle & PATH_INSTANCEBITS) == (1u << 28);
  t->status = PATH_STOPPED;
  t->loadingsubbank = -1;
  t->fileop = PATH_NOFILEOP;
  for (PATHFADESTATS* f : {&t->volumefade, &t->sfxsendfade, &t->drylevelfade, &t->pitchfade, &t->stretchfade})
    f->fadefrom = f->fadeto = f->fadenum = -1;
  t->newestrequesthandle = -1;
  std::snprintf(t->musicfilename, sizeof(t->musicfilename), "%s", musfilename ? musfilename : "");
  // Uses the stored copy, which is a valid string even when musfilename is null.
  PATHI_trackname(t->trackname, handle, t->musicfilename);
  p->track[id] = t;
  t->latency = uint16_t(latency);
  return 0;
}

IPathTrack* PATH_createstreamimp(int trackhandle, int maxrequests, float buffertime) {
  Guard guard;
  if (!guard.Held() || !g_path.snd) return nullptr;
  const uint32_t handle = uint32_t(trackhandle);
  const bool found = PATHI_switchvoice(handle) != nullptr;
  g_path.current = nullptr;
  PATHPROJECTSTATE* p = nullptr;
  PATHTRACK* t = PATHI_findtrack(handle, &p);
  if (!found || !t) return nullptr;
  IPathTrack* object = nullptr;
  const int rate = int(p->map.TrackBytesPerMs(t->trackID));
  if (g_path.snd->CreateStreamTrack(&object, maxrequests, buffertime, rate) != 0 || !object) return nullptr;
  // The old stream object goes only once its replacement exists, so a failed creation leaves the
  // track as it was.
  delete t->trackimp;
  t->trackimp = object;
  object->SetName(t->trackname);
  object->SetFilePath(t->musicfilename);
  object->SetTrackInfo(p->map.TrackInfo(t->trackID));
  // Points into the project state, which outlives the object: PATH_destroy deletes a project's
  // tracks before the state.
  object->mMap = &p->map;
  return object;
}

int PATH_latency(int trackhandle, int latency) {
  PATHTRACK* t = PATHI_findtrack(uint32_t(trackhandle));
  if (!t) return -8;
  t->latency = uint16_t(latency);
  return 0;
}

int PATH_control(int tracks, unsigned controller) {
  Guard guard;
  if (!guard.Held()) return -18;
  // Out-of-range values are ignored yet still answer 0.
  if (controller > 127) return 0;
  PATHI_foreachtrack(uint32_t(tracks), [&](PATHPROJECTSTATE*, PATHTRACK* t) { t->control = uint8_t(controller); });
  return 0;
}

void PATH_pause(int tracks, unsigned char pause) {
  Guard guard;
  if (!guard.Held()) return;
  // Only the handle with every bit set also changes the global pause.
  if (tracks == -1) g_path.globalpause = pause;
  PATHI_foreachtrack(uint32_t(tracks), [&](PATHPROJECTSTATE*, PATHTRACK* t) {
    if (t->trackimp) t->trackimp->Pause(pause);
    t->paused = pause & 1;
  });
}

void PATH_stop(int tracks) {
  Guard guard;
  if (!guard.Held()) return;
  PATHI_foreachtrack(uint32_t(tracks), [&](PATHPROJECTSTATE*, PATHTRACK* t) { PATHI_stoptrack(t); });
}

int PATH_status(int trackhandle, PATHSTATUS* psps) {
  Guard guard;
  if (!guard.Held()) return -18;
  PATHTRACK* t = PATHI_findtrack(uint32_t(trackhandle));
  const bool found = PATHI_switchvoice(uint32_t(trackhandle)) != nullptr;
  g_path.current = nullptr;
  if (!t || !found) return -8;
  if (!t->trackimp) return -39;
  return t->trackimp->GetPathStatus(psps);
}

// Destroys the tracks named by the handle in each matching project, then frees any matching
// project left without tracks. A handle with project bits alone therefore frees only empty
// projects. The result counts tracks, not projects, and is 0 when the guard is refused.
int PATH_destroy(int trackhandle) {
  Guard guard;
  if (!guard.Held()) return 0;
  int destroyed = 0;
  const uint32_t handle = uint32_t(trackhandle);
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    if (!PATHI_selectproject(slot, handle)) continue;
    PATHPROJECTSTATE* p = g_path.project[slot];
    for (int id = 0; id < PATH_MAXTRACKS; ++id)
      if ((handle >> id & 1) && p->track[id]) {
        DestroyTrack(p, id);
        ++destroyed;
      }
    if (!ProjectHasTracks(p)) {
      PATHI_forgetheap(p);
      g_path.project[slot] = nullptr;
      // The state was built by placement new in PATH_addmapfile, so its destructor is run by hand
      // before the memory goes back.
      p->~PATHPROJECTSTATE();
      PATHI_free(p);
    }
  }
  g_path.current = nullptr;
  OrderProjects();
  return destroyed;
}

int PATH_numtracks(unsigned projects) {
  int count = 0;
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    const PATHPROJECTSTATE* p = g_path.project[slot];
    // Here bit 24 + n selects slot n, not project ID n: 0x05000000 counts slots 0 and 2.
    if (p && (projects >> (24 + slot) & 1))
      count += int(std::count_if(std::begin(p->track), std::end(p->track), [](const PATHTRACK* t) { return t; }));
  }
  return count;
}

int PATH_shutdown() {
  if (!g_path.initialised) return -14;
  // Called before this function takes the guard, since PATH_destroy needs it for itself. Projects
  // that still have tracks survive, and the shutdown then stops with 0.
  PATH_destroy(int(PATH_PROJECTBITS));
  if (PATH_numtracks(PATH_PROJECTBITS) != 0) return 0;
  Guard guard;
  if (!guard.Held()) return 0;
  delete g_path.vant;
  delete g_path.snd;
  g_path.vant = nullptr;
  g_path.snd = nullptr;
  g_path.initialised = 0;
  g_path.current = nullptr;
  return 1;
}

uint32_t PATH_milliseconds() { return g_path.vant ? g_path.vant->GetMilliseconds() : 0; }
