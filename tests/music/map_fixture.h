/*
 * Gives the library tests one map description, which they turn into bytes with WriteMapFile and
 * load. Only the project and the build number vary between calls, so two maps of one project can
 * be made to agree or to clash.
 */
#pragma once
// A small written map: two tracks (a stream track of three samples and a bank track with two
// sub-banks), nodes with branches, a router, events with actions and named variables.

#include "writers/pathmap.h"

inline tools::MapFile SmallMap(int projectID = 0, int generateID = 7) {
  tools::MapFile m;
  m.projectID = projectID;
  m.generateID = generateID;
  tools::MapNode entry;
  entry.index = 0;
  // The two ranges meet without a gap: 63 still leads to node 1, 64 to node 2.
  entry.branches = {{0, 63, 1}, {64, 127, 2}};
  tools::MapNode a;
  a.index = 1;
  a.beats = 4;
  a.bars = 2;
  a.routerID = 1;
  a.branches = {{0, 127, 2}};
  tools::MapNode b;
  b.index = 2;
  b.repeat = -3;
  b.playbeats = 1;
  b.branches = {{-5, 5, 1}};
  tools::MapNode send;
  send.index = -3;
  send.eventID = 0xABCDEF;
  m.nodes = {entry, a, b, send};
  m.routers = {{{2, 1}}};
  tools::MapEvent fight;
  fight.eventID = 0x000101;
  fight.priority = -2;
  tools::MapAction fade;
  fade.type = 5;
  // The fields take 8, 7, 1 and 16 bits and so fill the 32-bit word exactly.
  fade.act = tools::PackMapBits({{40, 31, 24}, {1, 23, 17}, {1, 16, 16}, {1500, 15, 0}});
  tools::MapAction pitch;
  pitch.type = 17;
  pitch.track = 0x01000003;
  pitch.act = tools::PackMapBits({{0x2000, 31, 18}, {uint32_t(-1), 17, 15}, {0, 14, 14}, {900, 13, 0}});
  fight.actions = {fade, pitch};
  tools::MapEvent filtered;
  filtered.eventID = 0x000202;
  filtered.beingFiltered = 1;
  m.events = {fight, filtered};
  m.namedvars = {{"danger", 3}, {"calm", -4}};
  tools::MapTrack stream;
  stream.startingsample = 0;
  tools::MapTrack bank;
  // Samples 0 to 2 belong to the stream track, which leaves the last two of the five here.
  bank.startingsample = 3;
  bank.purgemode = 1;
  bank.maxaram = 64;
  bank.subbanks = {{0x11, 10, 16, 4}, {0x22, 20, 32, 8}};
  m.tracks = {stream, bank};
  m.samples = {{0, 500}, {10, 250}, {30, 1000}, {0x00010001, 2000}, {0x00010003, 2000}};
  return m;
}
