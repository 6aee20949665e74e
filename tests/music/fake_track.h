#pragma once
// A sound track object whose readiness, remaining time and status the test sets, recording what
// the library asks of it; and a fixture that gives written maps' tracks such objects.

#include <vector>

#include "music/pathstate.h"
#include "path_fixture.h"
#include "writers/pathmap.h"

class FakeTrack : public Path::IPathTrack {
 public:
  struct PlayCall {
    int node;
    uint32_t offset;
    int beat;
    int duration;
  };
  int Stop() override {
    ++stops;
    return 0;
  }
  void Pause(int pause) override { pauses.push_back(pause); }
  void CheckStatus() override { mUpdateStatus = 0; }
  int GetPathStatus(Path::PATHSTATUS* out) override {
    *out = mStatus;
    return 1;
  }
  int ReadyForNewRequest() override { return ready; }
  int TimeRemaining(int request) override { return request == 0 ? remaining : -1; }
  int Play(int node, uint32_t offset, int beat, int, int duration) override {
    plays.push_back({node, offset, beat, duration});
    return playResult >= 0 ? playResult + int(plays.size()) : playResult;
  }
  int SetVolume(int v) override {
    const int base = IPathTrack::SetVolume(v);
    if (base != 0) return base == -8 ? -8 : 0;
    mVolume = v;
    volumes.push_back(v);
    return 0;
  }
  int GetPitchMult() override { return 4096; }
  int GetStretchMult() override { return 4096; }

  int ready = 1;
  int remaining = 0;
  int playResult = 0;
  int stops = 0;
  std::vector<int> pauses;
  std::vector<int> volumes;
  std::vector<PlayCall> plays;
};

// A track 0 over one sample node (4 beats, a bar, 2 s) that repeats itself, named variables v and
// w, and the given events.
inline tools::MapFile EventMap(std::vector<tools::MapEvent> events) {
  tools::MapFile m;
  tools::MapNode entry;
  entry.branches = {{0, 127, 1}};
  tools::MapNode a;
  a.index = 1;
  a.beats = 4;
  a.bars = 1;
  a.branches = {{0, 127, 1}};
  m.nodes = {entry, a};
  m.events = std::move(events);
  m.namedvars = {{"v", 0}, {"w", 0}};
  m.tracks = {tools::MapTrack{}};
  m.samples = {{0, 2000}};
  return m;
}

inline tools::MapEvent Event(uint32_t id, std::vector<tools::MapAction> actions, int priority = 0,
                             uint32_t expiry = 0) {
  tools::MapEvent e;
  e.eventID = id;
  e.actions = std::move(actions);
  e.priority = priority;
  e.expiry = expiry;
  return e;
}

class WalkFixture : public MusicFixture {
 protected:
  static constexpr uint32_t kP0 = 0x11000000;  // project 0, instance 0

  // Adds the map and creates track `id` of project 0 with a fake object.
  Path::PATHTRACK* MakeTrack(const tools::MapFile& map, int id = 0, int latency = 0) {
    if (!m_project) {
      if (AddMap(tools::WriteMapFile(map)) < 0) return nullptr;
      m_project = Slot(0);
    }
    if (PATH_createstreamtrack(int(kP0 | (1u << id)), "music/walk.mus", latency) != 0) return nullptr;
    Path::PATHTRACK* t = Track(kP0 | (1u << id));
    auto* fake = new FakeTrack;
    t->trackimp = fake;
    m_fakes.push_back(fake);
    return t;
  }
  FakeTrack* Fake(int i = 0) { return m_fakes[size_t(i)]; }
  void At(uint32_t ms) { m_vant->now = ms; }
  void Pass(int kind) { Path::PATHI_service(kind); }
  // Runs the project's event queue once at the given time, as the task pass does.
  int Sweep(uint32_t ms) {
    At(ms);
    Path::g_path.milliseconds = ms;
    Path::g_path.current = m_project;
    const int n = Path::PATHI_serviceeventqueue(m_project);
    Path::g_path.current = nullptr;
    return n;
  }

  Path::PATHPROJECTSTATE* m_project = nullptr;
  std::vector<FakeTrack*> m_fakes;
};
