// The service passes: the task pass on the main thread (events and stream tracks, every 50 ms) and
// the timer pass at 100 Hz on the audio driver thread (fades, timed pauses and bank tracks on the
// beat). A pass that finds the library busy is skipped.
#include "music/pathstate.h"

namespace Path {

namespace {

// Bounds the repeated sweeps of a task pass: events that keep posting events that complete at
// once would otherwise keep one pass going for ever.
constexpr int kMaxSweeps = 64;

template <class Fn>
void ForEachTrackObject(Fn fn) {
  for (PATHPROJECTSTATE* p : g_path.project)
    if (p)
      for (PATHTRACK* t : p->track)
        if (t && t->trackimp) fn(t->trackimp);
}

// Timed pauses and resumes take effect up to half a pass early.
void TimedPause(PATHTRACK* t, uint32_t now, uint32_t interval) {
  if (t->pauseat != 0 && now + interval / 2 >= t->pauseat) {
    t->trackimp->Pause(1);
    t->pauseat = 0;
    t->paused = 1;
  }
  if (t->resumeat != 0 && now + interval / 2 >= t->resumeat) {
    t->trackimp->Pause(0);
    t->resumeat = 0;
    t->paused = 0;
  }
}

// Whether the track's next node is due: at its beat time when one is set, else once less than
// its latency of queued music remains.
bool NextNodeDue(PATHTRACK* t, uint32_t now) {
  if (t->loadingsubbank >= 0 || !t->trackimp->ReadyForNewRequest()) return false;
  const int remaining = PATHI_timeremaining(t);
  if (t->nextbeattime != 0) return now >= t->nextbeattime;
  return remaining < int(t->latency);
}

void ServiceProject(PATHPROJECTSTATE* p, int kind) {
  const bool task = kind == PATH_SERVICE_TASK;
  const uint32_t interval = task ? p->taskinterval : p->timerinterval;
  const uint32_t now = g_path.milliseconds;
  if (task) PATHI_serviceeventqueue(p);
  for (int id = 0; id < PATH_MAXTRACKS; ++id) {
    PATHTRACK* t = p->track[id];
    if (!t || !t->trackimp) continue;
    const bool playing = t->node >= 0 && t->entryinfo >= 0;
    if (playing) PATHI_updatefades(t);
    TimedPause(t, now, interval);
    if (task && t->loadingsubbank >= 0) PATHI_subbankready(p, t, t->loadingsubbank);
    // Bank tracks move on the timer pass, stream tracks on the task pass.
    if (bool(t->ramtrack) == task || !playing || t->paused) continue;
    if (!NextNodeDue(t, now)) continue;
    if (t->volumefade.fadeto == 0 && t->trackimp->GetVolume() == 0) t->volumefade.fadeto = -1;
    PATHI_seeknextnode(p, id);
  }
  if (task)
    for (int sweep = 0; sweep < kMaxSweeps && PATHI_serviceeventqueue(p) > 0; ++sweep) {
    }
}

}  // namespace

void PATHI_service(int kind) {
  if (g_path.globalpause) return;
  if (!PATHI_enter()) return;
  g_path.serviceflag = kind;
  g_path.milliseconds = PATH_milliseconds();
  ForEachTrackObject([](IPathTrack* o) { o->CheckStatus(); });
  for (int slot = 0; slot < PATH_MAXPROJECTS; ++slot) {
    if (!PATHI_selectproject(slot, 0xFFFFFFFF)) continue;
    PATHPROJECTSTATE* p = g_path.project[slot];
    PATHI_choosemaster(p);
    ServiceProject(p, kind);
  }
  ForEachTrackObject([](IPathTrack* o) { o->UpdateStatus(); });
  g_path.current = nullptr;
  PATHI_leave();
}

void PATHI_servicetimer() { PATHI_service(PATH_SERVICE_TIMER); }

}  // namespace Path
