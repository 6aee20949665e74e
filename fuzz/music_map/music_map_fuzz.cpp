// Random bytes as a music map: added to the library (and its project dropped again), then every
// look-up over its tables. Every read must
// stay inside the bytes given; the input's length stands in for the loaded file's length, which
// the loader compares with `mapfilelen` before it hands the map on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "fuzz/music_map/heap_allocator.h"
#include "fuzz_seeds.h"
#include "music/path.h"
#include "music/pathmap.h"
#include "writers/pathmap.h"

namespace {

tools::MapFile SeedMap() {
  tools::MapFile m;
  tools::MapNode entry;
  entry.branches = {{0, 127, 1}};
  tools::MapNode a;
  a.index = 1;
  a.routerID = 1;
  a.branches = {{0, 127, 0}};
  m.nodes = {entry, a};
  m.routers = {{{0, 1}}};
  tools::MapEvent e;
  e.eventID = 5;
  tools::MapAction act;
  act.type = 5;
  act.act = tools::PackMapBits({{20, 31, 24}, {1, 23, 17}, {100, 15, 0}});
  e.actions = {act};
  m.events = {e};
  m.namedvars = {{"v", 1}};
  tools::MapTrack t;
  t.subbanks = {{1, 2, 3, 4}};
  m.tracks = {t};
  m.samples = {{0, 100}, {4, 100}};
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "map", tools::WriteMapFile(SeedMap()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(Path::PATHMAPHEADER)) return 0;
  std::vector<uint8_t> file(data, data + size);
  static HeapAllocator allocator;
  PATH_setallocator(&allocator, Qel::TagValuePair{});
  // The loader's own check: the map's length is what was loaded.
  if (corelib::LoadBE<uint32_t>(file.data() + 56) > size) return 0;
  if (PATH_addmapfile(reinterpret_cast<char*>(file.data())) >= 0) {
    fuzzseeds::PassedFirstCheck();
    PATH_destroy(0x0F000000);
  }
  Path::PathMap map(file.data());
  Path::PathNode node;
  Path::PathBranch branch;
  for (int n = -1; n <= map.NumNodes(); ++n) {
    if (!map.Node(n, node)) continue;
    for (int b = 0; b <= node.numbranches; ++b) map.Branch(n, b, branch);
    map.Route(node.routerID & 0xFF, n);
  }
  Path::PathEvent event;
  Path::PathAction action;
  for (int i = -1; i <= map.NumEvents(); ++i) {
    if (!map.Event(i, event)) continue;
    for (int a = 0; a <= event.numactions; ++a)
      if (map.Action(i, a, action)) Path::PATHI_decodeact(action.type, action.act);
    map.SetEventFiltered(i, true);
  }
  for (int v = 0; v <= map.NumNamedVars(); ++v)
    if (Path::PATHNAMEDVAR* var = map.NamedVar(v)) var->value = 1;
  for (int t = 0; t <= map.NumTracks(); ++t) {
    map.SubBankInfo(t, 0);
    map.TrackBytesPerMs(t);
  }
  map.Sample(map.NumSamples() - 1);
  return 0;
}
