// Random music maps that pass the map check, walked: a track for every track of the map (stream
// and bank tracks over a track object that plays in simulated time), every event of the map posted
// with controller values from the input, and both service passes run for three simulated seconds.
// Walks, events and actions must end and stay inside the map and the event heap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "fuzz/music_map/heap_allocator.h"
#include "fuzz_seeds.h"
#include "music/path.h"
#include "music/pathstate.h"
#include "writers/pathmap.h"

namespace {

using namespace Path;

// Time moves only when the test loop adds to now, so the same input gives the same run. The file
// calls report that nothing exists: LoadFile returns null and FileExists returns 0.
class Clock : public IPathToVant {
 public:
  uint32_t GetMilliseconds() override { return now; }
  int GetMinStreamBufferSize(int) override { return 6144; }
  uint8_t* LoadFile(const char*, int&, int) override { return nullptr; }
  int LoadFileDone(int, uint8_t*&) override { return 1; }
  int FileExists(const char*) override { return 0; }
  int FileSize(const char*) override { return 0; }
  uint32_t now = 1;
};

// Plays each request for its duration in simulated milliseconds.
class SimTrack : public IPathTrack {
 public:
  int Stop() override {
    remaining = 0;
    return 0;
  }
  void Pause(int pause) override { paused = pause != 0; }
  // Rebuilds the status from remaining, with 500 ms bars and 125 ms beats. With 1130 ms left, the
  // bar has 130 ms and the beat 5 ms to go, and no request is accepted until fewer than 200 ms
  // remain.
  void CheckStatus() override {
    mUpdateStatus = 0;
    mStatus.readyforrequest = remaining < 200;
    mStatus.timeleftinnode = uint32_t(remaining);
    mStatus.timeleftinbar = uint32_t(remaining % 500);
    mStatus.timeleftinbeat = uint32_t(remaining % 125);
    mStatus.timeremaining = remaining;
  }
  // Recomputes only when mUpdateStatus is set, which Play does and Advance does not. Otherwise the
  // caller gets the last computed copy.
  int GetPathStatus(PATHSTATUS* out) override {
    if (mUpdateStatus) CheckStatus();
    *out = mStatus;
    return 1;
  }
  int TimeRemaining(int request) override { return request == 0 ? remaining : -1; }
  int Play(int node, uint32_t, int, int, int duration) override {
    mStatus.playingnode = mStatus.currentnode = node;
    mStatus.nodeduration = uint32_t(duration);
    mStatus.barduration = 500;
    mStatus.beatduration = 125;
    // Adds to the time already queued instead of replacing it. A negative duration adds nothing,
    // and long ones wrap: 250000 adds 50000.
    remaining += duration < 0 ? 0 : duration % 100000;
    mUpdateStatus = 1;
    return ++requests;
  }
  int GetPitchMult() override { return 4096; }
  int GetStretchMult() override { return 4096; }
  // A paused track keeps its time. Otherwise the time stops at 0 and cannot go negative.
  void Advance(int ms) {
    if (!paused) remaining = remaining > ms ? remaining - ms : 0;
  }
  int remaining = 0;
  int requests = 0;
  bool paused = false;
};

// The branches form loops, so a walk goes on until its nodes or the clock hold it. The entry node
// splits the range 0 to 127 in two halves, which the masked controller values in the test can both
// reach.
tools::MapFile SeedMap() {
  tools::MapFile m;
  tools::MapNode entry;
  entry.branches = {{0, 63, 1}, {64, 127, 2}};
  tools::MapNode a;
  a.index = 1;
  a.beats = 4;
  a.bars = 1;
  a.routerID = 1;
  a.branches = {{0, 127, 3}};
  tools::MapNode b;
  b.index = 2;
  b.playbeats = 1;
  b.beats = 4;
  b.bars = 1;
  b.branches = {{0, 127, 0}};
  tools::MapNode repeat;
  repeat.index = -1;
  repeat.repeat = 2;
  repeat.branches = {{0, 0, 1}, {1, 127, 2}};
  tools::MapNode send;
  send.index = -3;
  // Names the second event, so walking this node can post an event from inside the map.
  send.eventID = 2;
  send.branches = {{0, 127, 1}};
  m.nodes = {entry, a, b, repeat, send};
  m.routers = {{{3, 4}}};
  tools::MapEvent start;
  start.eventID = 1;
  start.actions = {tools::MapBranchTo(0),      tools::MapWaitBeat(1, 2, 0),
                   tools::MapFade(5, 40, 300), tools::MapCondition(0, 4, 0, tools::kMapVariable, 3, tools::kMapInteger),
                   tools::MapCalc(0, 1, 1),    tools::MapWaitTime(50),
                   tools::MapCondition(4),     tools::MapSetValue(1, tools::kMapSpecial, 100)};
  tools::MapEvent other;
  other.eventID = 2;
  other.priority = 2;
  other.actions = {tools::MapCondition(1, 1, 17, tools::kMapSpecial, 5, tools::kMapInteger),
                   tools::MapPause(true, 100),
                   tools::MapCondition(3),
                   tools::MapEventAction(9, 1),
                   tools::MapCondition(4),
                   tools::MapWaitTime(21, tools::kMapSpecial),
                   tools::MapLoadBank(0)};
  m.events = {start, other};
  m.namedvars = {{"v", 0}};
  m.tracks = {tools::MapTrack{}, tools::MapTrack{}};
  m.tracks[1].subbanks = {{0, 1, 1, 1}};
  m.samples = {{0, 500}, {4, 500}, {8, 250}};
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "walk", tools::WriteMapFile(SeedMap()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Guarantees that the read at byte 56 stays inside the input and that the modulo by size further
  // down does not divide by zero.
  if (size < sizeof(PATHMAPHEADER)) return 0;
  std::vector<uint8_t> file(data, data + size);
  // PATH_addmapfile gets a pointer and no length, so a map whose big-endian word at byte 56
  // exceeds the input must be refused here.
  if (corelib::LoadBE<uint32_t>(file.data() + 56) > size) return 0;
  static HeapAllocator allocator;
  PATH_setallocator(&allocator, Qel::TagValuePair{});
  auto* clock = new Clock;
  PATH_vectortovant(clock);
  // Restarts the random sequence for each input, so a finding can be repeated from its file alone.
  PATHI_resetrandom();
  const int project = PATH_addmapfile(reinterpret_cast<char*>(file.data()));
  if (project < 0) {
    PATH_vectortovant(nullptr);
    return 0;
  }
  fuzzseeds::PassedFirstCheck();
  PATHPROJECTSTATE* p = g_path.project[0];
  std::vector<SimTrack*> tracks;
  const int numtracks = p->map.NumTracks() < PATH_MAXTRACKS ? p->map.NumTracks() : PATH_MAXTRACKS;
  // Combines a fixed top bit with one bit for the project; the loop adds one bit for the track.
  // Project 0 and track 2 give 0x11000004.
  const uint32_t handle = 0x10000000u | (1u << (24 + project));
  for (int id = 0; id < numtracks; ++id) {
    if (PATH_createstreamtrack(int(handle | (1u << id)), "music/walk.mus", 100 + 50 * id) != 0) continue;
    PATHTRACK* t = PATHI_findtrack(handle | (1u << id));
    auto* sim = new SimTrack;
    sim->SetTrackInfo(p->map.TrackInfo(id));
    // The simulated track takes the place of the implementation. The tracks vector keeps plain
    // pointers for Advance, so they must stay valid until the tick loop ends.
    t->trackimp = sim;
    // Odd ids are marked as RAM tracks, so a map with two tracks covers both kinds.
    t->ramtrack = id & 1;
    tracks.push_back(sim);
  }
  // Every event of the map, with a controller value from the input between them.
  const int events = p->map.NumEvents();
  for (int i = 0; i < events; ++i) {
    PathEvent e;
    if (!p->map.Event(i, e)) continue;
    PATH_control(-1, data[size_t(i) % size] & 0x7F);
    // The event id sits below the 0xF selector: event 2 is posted as 0x0F000002.
    PATH_event(-1, (0xFu << 24) | e.eventID);
  }
  // 300 ticks of 10 ms make the three seconds. Clock and tracks move before the service passes, so
  // these see the new time; the task pass runs every fifth tick, that is every 50 ms.
  for (uint32_t tick = 0; tick < 300; ++tick) {
    clock->now += 10;
    for (SimTrack* t : tracks) t->Advance(10);
    PATHI_service(PATH_SERVICE_TIMER);
    if (tick % 5 == 0) PATHI_service(PATH_SERVICE_TASK);
    // Posts one more event halfway, while music is under way. The result ranges from 0 to events,
    // so it need not be an id in the map: with two events, byte 200 gives 2.
    if (tick == 150 && events > 0) PATH_event(-1, (0xFu << 24) | (data[size / 2] % (events + 1)));
  }
  PATH_destroy(-1);
  PATH_shutdown();
  return 0;
}
