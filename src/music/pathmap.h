#pragma once
// The music map file, read in place: a 72-byte header of byte offsets to its tables, records
// addressed by word offsets (4-byte units from the first byte of the file), packed fields in
// big-endian words with the first field in the most significant bits. The library writes into a
// loaded map in two places only: named variable values and an event's `beingFiltered` bit.
//
// Every look-up checks the offsets it follows against `mapfilelen`; PathMap::Check runs every
// look-up once, so a map it accepts has all its tables and records inside its length.

#include <cstdint>

#include "corelib/memimage.h"

namespace Path {

inline constexpr uint32_t PATH_MAP_MAGIC = 0x515A4478;    // "QZDx"
inline constexpr uint32_t PATH_MAP_VERSION = 0x05010000;  // 5.1, any release and prerelease
inline constexpr uint32_t PATH_MUS_HEADER_SIZE = 256;
inline constexpr int PATH_MAXTRACKS = 24;
inline constexpr int PATH_MAXPROJECTS = 4;

struct PATHMAPHEADER {
  be<uint32_t> id;
  uint8_t majorRev;
  uint8_t minorRev;
  uint8_t release;
  uint8_t prerelease;
  be<uint16_t> saveIncrement;
  be<uint16_t> generateID;
  uint8_t projectID;
  uint8_t numtracks;
  uint8_t numsections;
  uint8_t numevents;
  uint8_t numrouters;
  uint8_t numnamedvars;
  be<uint16_t> numnodes;
  be<uint32_t> nodeoffsets;
  be<uint32_t> nodedata;
  be<uint32_t> eventoffsets;
  be<uint32_t> eventdata;
  be<uint32_t> namedvars;
  be<uint32_t> noderouters;
  be<uint32_t> trackoffsets;
  be<uint32_t> trackinfos;
  be<uint32_t> sampleoffsets;
  be<uint32_t> mapfilelen;
  be<uint32_t> v40reserve[3];
};
static_assert(sizeof(PATHMAPHEADER) == 72);

struct PATHTRACKINFO {
  be<uint32_t> startingsample;
  be<uint16_t> numsubbanks;
  be<uint16_t> purgemode;
  be<uint32_t> muschecksum;
  be<uint32_t> maxaram;
  be<uint32_t> maxmram;
};
static_assert(sizeof(PATHTRACKINFO) == 20);

struct PATHSUBBANKINFO {
  be<uint32_t> muschecksum;
  be<uint32_t> priority;  // lower is unloaded first
  be<uint32_t> aramsize;  // KiB
  be<uint32_t> mramsize;  // KiB
};
static_assert(sizeof(PATHSUBBANKINFO) == 16);

// offset: stream tracks, 128-byte units into the ".mus" file; bank tracks, sub-bank << 16 | first
// patch.
struct PATHSAMPLE {
  be<uint32_t> offset;
  be<uint32_t> duration;  // ms
};
static_assert(sizeof(PATHSAMPLE) == 8);

struct PATHNAMEDVAR {
  char name[16];
  be<int32_t> value;
};
static_assert(sizeof(PATHNAMEDVAR) == 20);

struct PATHMUSHEADER {
  be<uint32_t> checksum;
  uint8_t padding[252];
};
static_assert(sizeof(PATHMUSHEADER) == PATH_MUS_HEADER_SIZE);

// One packed field: bits hi..lo of a big-endian word.
struct BitField {
  uint8_t hi;
  uint8_t lo;
  bool isSigned;
};

// The one reader of packed fields.
inline int32_t ReadBitField(uint32_t word, BitField f) {
  const int width = f.hi - f.lo + 1;
  const uint32_t raw = width >= 32 ? word : (word >> f.lo) & ((uint32_t(1) << width) - 1);
  if (f.isSigned && width < 32 && (raw >> (width - 1)) != 0) return int32_t(raw | ~((uint32_t(1) << width) - 1));
  return int32_t(raw);
}

inline uint32_t WriteBitField(uint32_t word, BitField f, int32_t value) {
  const int width = f.hi - f.lo + 1;
  const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1) << f.lo;
  return (word & ~mask) | ((uint32_t(value) << f.lo) & mask);
}

// Node kinds below 1 (above 0 the node plays sample `index`, 1-based).
enum PATHNODEKIND { PATH_NODE_ENTRY = 0, PATH_NODE_REPEAT = -1, PATH_NODE_RANDOM = -2, PATH_NODE_SENDEVENT = -3 };

struct PathNode {
  int index;
  int trackID;
  int sectionID;
  int repeat;
  int routerID;
  int numbranches;
  int controller;
  int beats;
  int bars;
  int partID;
  int synchevery;
  int synchoffset;
  int notes;
  int synch;
  int forcesynch;
  int playbeats;
  uint32_t eventID;  // send-event nodes only
};

struct PathBranch {
  int controlmin;
  int controlmax;
  int dstnode;
};

struct PathEvent {
  uint32_t expiry;
  uint32_t eventID;
  int numactions;
  int priority;
  int beingFiltered;
};

enum PATHACTIONTYPE {
  PATH_ACTION_CONDITION = 1,
  PATH_ACTION_WAITTIME = 2,
  PATH_ACTION_WAITBEAT = 3,
  PATH_ACTION_BRANCHTO = 4,
  PATH_ACTION_FADE = 5,
  PATH_ACTION_DRYLEVELFADE = 6,
  PATH_ACTION_SFXFADE = 7,
  PATH_ACTION_SETVALUE = 8,
  PATH_ACTION_EVENT = 9,
  PATH_ACTION_FILTER_ON = 10,
  PATH_ACTION_FILTER_OFF = 11,
  PATH_ACTION_FILTER_CLEAR = 12,
  PATH_ACTION_CALLBACK = 13,
  PATH_ACTION_CALC = 14,
  PATH_ACTION_PAUSE = 15,
  PATH_ACTION_LOADBANK = 16,
  PATH_ACTION_PITCHFADE = 17,
  PATH_ACTION_STRETCHFADE = 18,
};

// The operands of an action's `act` word; only the fields of its type's layout are filled.
struct PathActOperands {
  int value, compareValue;         // CONDITION, CALLBACK (value), CALC (value)
  int millisecs, lowest;           // WAITTIME, WAITBEAT (millisecs)
  int every, note, offset;         // WAITBEAT
  int node, ofsection, immediate;  // BRANCHTO
  int tovol, id, flip, ms;         // fades (id: fade curve), CALLBACK (id)
  int towhat, setwhat;             // SETVALUE
  uint32_t eventid;                // EVENT, FILTER_*
  int beingFiltered;               // FILTER_*
  int op, by;                      // CALC
  int when, on;                    // PAUSE
  int subbanknum, unload;          // LOADBANK
};

struct PathAction {
  uint32_t track;
  int sectionID;
  int type;
  int done;
  int leftvaluetype;
  int rightvaluetype;
  int assess;
  int comparison;
  int indent;
  uint32_t act;
};

PathActOperands PATHI_decodeact(int type, uint32_t act);

// Packed run-time fields of an event record (word 4) and of an action record (word 1).
inline constexpr BitField PATH_EVENT_CURRENTACTION = {31, 24, false};
inline constexpr BitField PATH_EVENT_PRIORITY = {19, 16, true};
inline constexpr BitField PATH_EVENT_PROJECT = {13, 11, false};
inline constexpr BitField PATH_ACTION_DONE = {16, 16, false};
inline constexpr BitField PATH_ACTION_INDENT = {5, 3, false};
inline constexpr uint32_t PATH_EVENT_HEADER_SIZE = 20;
inline constexpr uint32_t PATH_ACTION_SIZE = 12;

// Decoders of records whose bytes the caller has checked (20 and 12 bytes).
PathEvent PATHI_readevent(const uint8_t* record);
PathAction PATHI_readaction(const uint8_t* record);

class PathMap {
 public:
  PathMap() = default;
  // The map as loaded; look-ups read at most `mapfilelen` bytes from its start.
  // The length is taken once: the run-time writes land inside the map and must not widen it.
  explicit PathMap(uint8_t* file)
      : m_file(file), m_length(file ? uint32_t(reinterpret_cast<const PATHMAPHEADER*>(file)->mapfilelen) : 0) {}

  // True when the version word is 5.1.x and the magic is right.
  static bool VersionOk(const uint8_t* file);
  // Checks the header, every table, every node, event and track record and the router ranges
  // against `mapfilelen`, and `projectID` below 4. The caller has checked that `mapfilelen`
  // bytes are there.
  static bool Check(const uint8_t* file);

  const uint8_t* File() const { return m_file; }
  const PATHMAPHEADER& Header() const { return *reinterpret_cast<const PATHMAPHEADER*>(m_file); }
  uint32_t Length() const { return m_length; }

  int NumNodes() const { return Header().numnodes; }
  // False (and nothing named) for a node number outside 0..numnodes-1 or a record outside the map.
  bool Node(int n, PathNode& out) const;
  bool Branch(int n, int b, PathBranch& out) const;
  // `node` after the entries of router r (1-based) in order, each replacing its source.
  int Route(int router, int node) const;

  int NumEvents() const { return Header().numevents; }
  bool Event(int i, PathEvent& out) const;
  // Event i's record with its actions (`size` bytes, inside the map); null when it is not there.
  const uint8_t* EventRecord(int i, uint32_t& size) const;
  int FindEvent(uint32_t eventID) const;  // the last event with the id; -1 without
  bool Action(int event, int a, PathAction& out) const;
  bool SetEventFiltered(int i, bool on);

  int NumNamedVars() const { return Header().numnamedvars; }
  PATHNAMEDVAR* NamedVar(int i);
  const PATHNAMEDVAR* NamedVar(int i) const { return const_cast<PathMap*>(this)->NamedVar(i); }

  int NumTracks() const { return Header().numtracks; }
  const PATHTRACKINFO* TrackInfo(int t) const;
  const PATHSUBBANKINFO* SubBankInfo(int t, int n) const;
  int NumSamples() const;
  const PATHSAMPLE* Sample(int s) const;
  // The largest data rate over the track's samples, rounded; 0 without info.
  uint32_t TrackBytesPerMs(int t) const;

 private:
  // Byte offset of the record at word offset `word`, with `size` bytes inside the map; -1 if not.
  int64_t Record(int64_t word, uint64_t size) const;
  int64_t WordOffsetEntry16(uint32_t table, int count, int i) const;
  bool RouterRange(int router, int64_t& from, int64_t& to) const;

  uint8_t* m_file = nullptr;
  uint32_t m_length = 0;
};

}  // namespace Path
