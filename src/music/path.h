#pragma once
// The interactive music library's interface. Handles: bits 0-23 select tracks, bits 24-27 projects
// (by the map's project number), bits 28-31 loaded instances of a project; -1 selects everything.
//
// Results: -1 map refused; -8 no such track, event or sub-bank; -13 no room; -14 not initialised;
// -18 busy (another thread is inside the library) or refused for now; -39 no sound track object;
// -108 out of memory.

#include <cstdint>

#include "music/pathtovant_local.h"
#include "music/pathtrack_local.h"
#include "system/iallocator.h"

using Path::PATHSTATUS;

void PATH_setallocator(Qel::Allocator::IAllocator* allocator, const Qel::TagValuePair& flags);
// Installs a binding (deleting the one installed before). The core binding is the caller's own;
// the library deletes it at shutdown.
void PATH_vectortovant(Path::IPathToVant* binding);
// The core-system binding over the core library (time, files, the task pass as a periodic task);
// none when the allocator gives no memory for it.
void PATH_vectortovant5();
void PATH_vectortosnd();

// The map stays the caller's and must hold `mapfilelen` bytes. The map's project number; -1
// refused (a bad map, no free slot, another build of a loaded project); -18 busy.
int PATH_addmapfile(char* pmap);
int PATH_createstreamtrack(int trackhandle, const char* musfilename, int latency);
// The new sound track object, owned by the track; null when busy, for a bad handle or when the
// binding could not create it.
Path::IPathTrack* PATH_createstreamimp(int trackhandle, int maxrequests, float buffertime);
int PATH_latency(int trackhandle, int latency);
int PATH_control(int tracks, unsigned controller);
// Posts map event `eventID` (bits 0-23; bits 24-27 the projects that may take it) to the selected
// projects: 0 queued; -8 no selected project has it; -13 queue full or no room in the event heap;
// -18 busy or the event is filtered.
int PATH_event(int tracks, unsigned eventID);
void PATH_clearallevents(int projects);
void PATH_volume(int tracks, int scale);
void PATH_fade(int tracks, int fadeto, int ms, int fadetype);
void PATH_pause(int tracks, unsigned char pause);
int PATH_status(int trackhandle, PATHSTATUS* psps);
void PATH_stop(int tracks);
// Number of tracks destroyed (0 when busy).
int PATH_destroy(int trackhandle);
// Bits 24-27 select project slots 0-3 here.
int PATH_numtracks(unsigned projects);
// 1 shut down; 0 while tracks remain (or busy); -14 not initialised.
int PATH_shutdown();
uint32_t PATH_milliseconds();
