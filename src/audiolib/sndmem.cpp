#include "audiolib/sndmem.h"

#include <cstring>

#include "audiolib/sndutil_local.h"
#include "corelib/sysprint.h"

namespace {

uint8_t* g_block = nullptr;

SNDMEMSTATE& State() { return *reinterpret_cast<SNDMEMSTATE*>(g_block); }

int LiveCount() { return -State().nummallocs; }

// Record i (0 = the lowest offset) lies i slots below the first record. The records follow the
// block's end, which need not be aligned, so they are copied in and out.
uint8_t* RecordAt(int i) { return g_block + State().r - size_t(i) * sizeof(SNDMEMREC); }

SNDMEMREC Record(int i) {
  SNDMEMREC rec;
  std::memcpy(&rec, RecordAt(i), sizeof rec);
  return rec;
}

void SetRecord(int i, const SNDMEMREC& rec) { std::memcpy(RecordAt(i), &rec, sizeof rec); }

uint32_t EndOf(const SNDMEMREC& rec) { return rec.addr + uint32_t(rec.size); }

// Where a new block may end at most: its own record takes the next 8 bytes below endaddr.
uint32_t GapLimit() {
  const uint32_t end = State().endaddr;
  return end >= 8 ? end - 8 : 0;
}

uint32_t Clip(uint32_t gapEnd) { return gapEnd < GapLimit() ? gapEnd : GapLimit(); }

// Finds the first gap by address that holds `size`; gives its start and the record position.
bool FindGap(uint32_t size, uint32_t& start, int& position) {
  const int live = LiveCount();
  if (live == 0) {
    start = 0;
    position = 0;
    return GapFits(0, GapLimit(), size);
  }
  uint32_t gapStart = 0;
  for (int i = 0; i < live; ++i) {
    if (GapFits(gapStart, Clip(Record(i).addr), size)) {
      start = gapStart;
      position = i;
      return true;
    }
    gapStart = EndOf(Record(i));
  }
  start = gapStart;
  position = live;
  return GapFits(gapStart, GapLimit(), size);
}

}  // namespace

void SNDMEMI_init(void* block, int size) {
  g_block = static_cast<uint8_t*>(block);
  SNDMEMSTATE& s = State();
  s.pheap = (sizeof(SNDMEMSTATE) + 15u) & ~15u;
  s.r = uint32_t(size) - sizeof(SNDMEMREC);
  s.heapsize = size;
  s.endaddr = uint32_t(size - 47);
  s.lowmark = size - 15;
  s.nummallocs = 0;
}

void* SNDMEMI_allocz(int size) {
  if (!g_block || size < 0) return nullptr;
  const uint32_t rounded = (uint32_t(size) + 15u) & ~15u;
  uint32_t start = 0;
  int position = 0;
  if (!FindGap(rounded, start, position)) return nullptr;

  const int live = LiveCount();
  for (int i = live; i > position; --i) SetRecord(i, Record(i - 1));
  SetRecord(position, SNDMEMREC{start, int32_t(rounded)});

  SNDMEMSTATE& s = State();
  s.nummallocs -= 1;
  s.endaddr -= 8;
  const int32_t room = int32_t(s.endaddr) - int32_t(start + rounded);
  if (room < s.lowmark) s.lowmark = room;
  return g_block + s.pheap + start;
}

void SNDMEMI_free(void* p) {
  if (!g_block || !p) return;
  const uint8_t* at = static_cast<const uint8_t*>(p);
  const uint8_t* base = g_block + State().pheap;
  if (at < base) return;
  const uint64_t offset = uint64_t(at - base);
  const int live = LiveCount();
  for (int i = 0; i < live; ++i) {
    if (Record(i).addr != offset) continue;
    for (int k = i; k + 1 < live; ++k) SetRecord(k, Record(k + 1));
    State().nummallocs += 1;
    State().endaddr += 8;
    return;
  }
}

int SNDMEM_gethighwater() {
  if (!g_block || State().heapsize <= 0) return 0;
  const SNDMEMSTATE& s = State();
  return int((int64_t(s.heapsize) - s.lowmark) * 100 / s.heapsize);
}

int SNDMEMI_restore() { return SNDMEM_gethighwater(); }

const SNDMEMSTATE* SNDMEMI_state() { return g_block ? &State() : nullptr; }
