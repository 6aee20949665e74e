// The core memory manager: memory classes, block placement, splitting and merging.

#include "corelib/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/asanpoison.h"
#include "corelib/mem_local.h"

MEM_AllocFailCallback MEM_allocfailcallback = nullptr;

namespace Vantmem {
AllocFreeCallback gAllocFreeCallbacks[kNumCallbacks] = {};
}

namespace {

constexpr int32_t kHeader = 16;
constexpr int32_t kMinData = 8;    // a free block keeps its two free-list links in its data
constexpr int64_t kMinSplit = 47;  // a remainder of more than this becomes a free block
constexpr int32_t kRecordSize = 92;
constexpr uint32_t kFirstBlockOffset = 156;  // low sentinel, class record and room to spare
constexpr uint32_t kHighSentinelRoom = 48;
constexpr int32_t kHeadSize = 0x7FFFFFFF;

MEMCLASS* s_classes[MEM_MAXCLASSES];
uint32_t s_defaultClass = 0;  // the class of a request whose flags word is 0

// Per class, the one stretch of its range that nobody has written since it was made from fresh
// host pages (empty when the class was not marked fresh): those bytes still read as zero, so a
// cleared block need not clear them again, nor make the host back them with memory.
struct FreshRange {
  uintptr_t lo = 0;
  uintptr_t hi = 0;
};
FreshRange s_fresh[MEM_MAXCLASSES];

// The two free-list links at the start of a free block's data (and after the head node).
struct FreeLinks {
  Ptr32<MEMBLOCK> next;
  Ptr32<MEMBLOCK> prev;
};

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
MEMBLOCK* BlockAt(uintptr_t a) { return reinterpret_cast<MEMBLOCK*>(a); }
unsigned char* DataOf(MEMBLOCK* b) { return reinterpret_cast<unsigned char*>(b) + kHeader; }
MEMBLOCK* HeaderOf(const void* data) { return BlockAt(Addr(data) - kHeader); }
FreeLinks& Links(MEMBLOCK* b) { return *reinterpret_cast<FreeLinks*>(DataOf(b)); }
MEMBLOCK* Head(MEMCLASS* c) { return &c->freehead.node; }
int64_t Extent(MEMBLOCK* b) { return int64_t(Addr(b->next.get())) - int64_t(Addr(b)); }
uintptr_t RoundUp(uintptr_t a, uintptr_t unit) { return (a + unit - 1) & ~(unit - 1); }
uintptr_t RoundDown(uintptr_t a, uintptr_t unit) { return a & ~(unit - 1); }
bool IsPow2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
uint32_t ClassIdOf(MEMCLASS* c) { return c->flags & MEM_CLASSMASK; }

void Report(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  MEMI_vreport(fmt, ap);
  va_end(ap);
}

void Lock(MEMCLASS* c) {
  if (c->locked) MEMI_lock(ClassIdOf(c));
}
void Unlock(MEMCLASS* c) {
  if (c->locked) MEMI_unlock(ClassIdOf(c));
}

// Links a block into the class's address-sorted free list, walking from the nearer end.
void FREE_add(MEMCLASS* c, MEMBLOCK* b) {
  // Under AddressSanitizer a free block's data past its two links is out of bounds.
  corelib::PoisonRange(DataOf(b) + sizeof(FreeLinks), b->next.get());
  corelib::UnpoisonRange(b, DataOf(b) + sizeof(FreeLinks));
  b->size = int32_t(Extent(b));
  b->tag = MEM_TAG_FREE;
  b->flags = uint16_t(b->flags | MEM_FREE);
  MEMBLOCK* head = Head(c);
  MEMBLOCK* first = Links(head).next.get();
  MEMBLOCK* last = Links(head).prev.get();
  MEMBLOCK* after = head;  // the node the block goes behind
  if (first != head) {
    uintptr_t mid = Addr(first) / 2 + Addr(last) / 2;
    if (Addr(b) > mid) {
      after = last;
      while (after != head && Addr(after) > Addr(b)) after = Links(after).prev.get();
    } else {
      MEMBLOCK* before = first;
      while (before != head && Addr(before) < Addr(b)) before = Links(before).next.get();
      after = Links(before).prev.get();
    }
  }
  MEMBLOCK* before = Links(after).next.get();
  Links(b).next.Set(before);
  Links(b).prev.Set(after);
  Links(after).next.Set(b);
  Links(before).prev.Set(b);
}

void FREE_remove(MEMBLOCK* b) {
  MEMBLOCK* next = Links(b).next.get();
  MEMBLOCK* prev = Links(b).prev.get();
  Links(prev).next.Set(next);
  Links(next).prev.Set(prev);
  b->tag = MEM_TAG_OFFLIST;
  b->flags = uint16_t(b->flags & ~MEM_FREE);
}

// What a placement in a free block needs: its padding, given the data length and alignment.
struct Fit {
  int64_t dataLen;  // d: size + tail, at least 8
  uintptr_t mask;
  int32_t offset;
  bool high;

  int64_t Padding(MEMBLOCK* b) const {
    if (!high) {
      uintptr_t start = Addr(b) + kHeader + uintptr_t(offset);
      return int64_t(RoundUp(start, mask + 1) - start);
    }
    uintptr_t end = Addr(b->next.get());
    uintptr_t want = end - uintptr_t(dataLen) + uintptr_t(offset);
    return int64_t(want - RoundDown(want, mask + 1));
  }
  bool Holds(MEMBLOCK* b) const {
    int64_t extent = Extent(b);
    if (extent < dataLen + kHeader) return false;
    return extent >= dataLen + kHeader + Padding(b);
  }
};

MEMBLOCK* Step(MEMBLOCK* b, bool high) { return high ? Links(b).prev.get() : Links(b).next.get(); }

// First free block that holds the request, from the low end (or the high end).
MEMBLOCK* FREE_find(MEMCLASS* c, const Fit& fit) {
  MEMBLOCK* head = Head(c);
  for (MEMBLOCK* b = Step(head, fit.high); b != head; b = Step(b, fit.high))
    if (fit.Holds(b)) return b;
  return nullptr;
}

// The free block of largest extent that holds the request (with its padding and 16 bytes more);
// among equals the first met wins. Blocks whose alignment padding leaves too little room are
// passed over rather than overrun.
MEMBLOCK* FREE_findlargest(MEMCLASS* c, const Fit& fit) {
  MEMBLOCK* head = Head(c);
  MEMBLOCK* best = nullptr;
  int64_t bestExtent = 0;
  for (MEMBLOCK* b = Step(head, fit.high); b != head; b = Step(b, fit.high)) {
    int64_t extent = Extent(b);
    if (extent <= bestExtent || extent < fit.dataLen + 2 * kHeader || !fit.Holds(b)) continue;
    best = b;
    bestExtent = extent;
  }
  return best;
}

int64_t FREE_gettotalfree(MEMCLASS* c) {
  MEMBLOCK* head = Head(c);
  int64_t total = 0;
  for (MEMBLOCK* b = Links(head).next.get(); b != head; b = Links(b).next.get()) total += Extent(b) - kHeader;
  return total;
}

int64_t FREE_getlargest(MEMCLASS* c) {
  MEMBLOCK* head = Head(c);
  int64_t largest = 0;
  for (MEMBLOCK* b = Links(head).next.get(); b != head; b = Links(b).next.get())
    if (Extent(b) > largest) largest = Extent(b);
  return largest;
}

// Places the request in the chosen free block (already off the free list), splits off the
// remainder when it is worth a block, and returns the new header.
MEMBLOCK* Place(MEMCLASS* c, MEMBLOCK* b, const Fit& fit, uint16_t flags, int32_t size) {
  // The new header may overlap the chosen one: read what is needed first.
  MEMBLOCK* prev = b->prev.get();
  MEMBLOCK* next = b->next.get();
  uintptr_t granule = c->granule;
  int64_t pad = fit.Padding(b);
  uintptr_t data = fit.high ? Addr(next) - uintptr_t(fit.dataLen) - uintptr_t(pad) : Addr(b) + kHeader + uintptr_t(pad);
  MEMBLOCK* nb = BlockAt(data - kHeader);
  MEMBLOCK* lower = prev;  // the block below the new one
  MEMBLOCK* upper = next;  // the block above it
  MEMBLOCK* remainder = nullptr;
  if (!fit.high) {
    int64_t room = int64_t(RoundDown(Addr(next), granule)) - int64_t(RoundUp(data + uintptr_t(fit.dataLen), granule));
    if (room > kMinSplit) {
      remainder = BlockAt(RoundUp(data + uintptr_t(fit.dataLen), 4));
      upper = remainder;
      corelib::UnpoisonBytes(remainder, kHeader);  // it lies in the free block's data
    }
  } else {
    int64_t room = int64_t(RoundDown(Addr(nb), granule)) - int64_t(RoundUp(Addr(b), granule));
    if (room > kMinSplit) {
      remainder = b;
      lower = b;
    }
  }
  MEM_initblock(nb, nullptr, size, 0, MEM_TAG_USED, flags, lower, upper);
  lower->next.Set(nb);
  upper->prev.Set(nb);
  if (remainder) {
    uint16_t freeFlags = uint16_t(ClassIdOf(c));
    if (!fit.high) {
      MEM_initblock(remainder, nullptr, 0, 0, MEM_TAG_OFFLIST, freeFlags, nb, next);
      next->prev.Set(remainder);
    } else {
      MEM_initblock(remainder, nullptr, 0, 0, MEM_TAG_OFFLIST, freeFlags, prev, nb);
    }
    FREE_add(c, remainder);
  }
  // The bytes between the request's end and the next header are a red zone.
  corelib::PoisonRange(DataOf(nb) + fit.dataLen, upper);
  corelib::UnpoisonRange(nb, DataOf(nb) + fit.dataLen);
  return nb;
}

void Observe(int which, Vantmem::AllocFreeRecord* record) {
  if (Vantmem::AllocFreeCallback cb = Vantmem::gAllocFreeCallbacks[which]) cb(record);
}

// The class whose range holds the address, or null.
MEMCLASS* ClassHolding(uintptr_t a) {
  for (MEMCLASS* c : s_classes)
    if (c && a > Addr(c->low.get()) && a < Addr(c->high.get())) return c;
  return nullptr;
}

// The class of an allocated block's data pointer, after checking that the header lies inside
// a live class and belongs to the class it names. Null for anything else.
MEMCLASS* ClassOfBlock(const void* data) {
  uintptr_t h = Addr(data) - kHeader;
  if (Addr(data) < kHeader || !ClassHolding(h)) return nullptr;
  MEMCLASS* c = s_classes[HeaderOf(data)->flags & MEM_CLASSMASK];
  if (!c || h <= Addr(c->low.get()) || h >= Addr(c->high.get())) return nullptr;
  return c;
}

// Moves a free block's header down to the end of the allocated block below it, returning the
// slack that block held.
MEMBLOCK* ReclaimSlack(MEMCLASS* c, MEMBLOCK* m) {
  MEMBLOCK* p = m->prev.get();
  if (p->flags & (MEM_FREE | MEM_SENTINEL)) return m;
  int64_t used = int64_t(p->size) + c->tail;
  if (used < kMinData) used = kMinData;
  MEMBLOCK* target = BlockAt(Addr(p) + kHeader + RoundUp(uintptr_t(used), 4));
  if (Addr(target) >= Addr(m)) return m;
  MEMBLOCK* next = m->next.get();
  uint16_t flags = m->flags;
  m->tag = 0;
  MEM_initblock(target, nullptr, 0, 0, MEM_TAG_OFFLIST, flags, p, next);
  p->next.Set(target);
  next->prev.Set(target);
  return target;
}

// What the manager and the block's owner may ever write of a block placed at nb: its header, its
// data, and a free block's header and links that may later stand right behind the data.
void TakeFromFresh(MEMCLASS* c, MEMBLOCK* nb, int64_t dataLen) {
  FreshRange& f = s_fresh[ClassIdOf(c)];
  const uintptr_t a = Addr(nb);
  const uintptr_t b = RoundUp(Addr(DataOf(nb)) + uintptr_t(dataLen), 4) + kHeader + sizeof(FreeLinks);
  if (b <= f.lo || a >= f.hi) return;
  // Keep the larger stretch that is left on either side.
  if (a > f.lo && a - f.lo >= (b < f.hi ? f.hi - b : 0)) {
    f.hi = a;
  } else if (b < f.hi) {
    f.lo = b;
  } else {
    f = FreshRange{};
  }
}

// The parts of a new block that may hold old bytes: at most one below and one above the fresh
// stretch.
struct UsedParts {
  uintptr_t below = 0, belowEnd = 0;
  uintptr_t above = 0, aboveEnd = 0;

  void Clear() const {
    if (belowEnd > below) std::memset(reinterpret_cast<void*>(below), 0, belowEnd - below);
    if (aboveEnd > above) std::memset(reinterpret_cast<void*>(above), 0, aboveEnd - above);
  }
};

// The bytes of [p, p + size) outside the class's fresh stretch, read before the block is taken
// from it.
UsedParts UsedBytes(uint32_t classId, const unsigned char* p, size_t size) {
  const FreshRange f = s_fresh[classId];
  const uintptr_t start = Addr(p), end = start + size;
  if (f.lo >= f.hi || end <= f.lo || start >= f.hi) return UsedParts{start, end, 0, 0};
  UsedParts parts;
  if (start < f.lo) {
    parts.below = start;
    parts.belowEnd = f.lo;
  }
  if (end > f.hi) {
    parts.above = f.hi;
    parts.aboveEnd = end;
  }
  return parts;
}

}  // namespace

int32_t MEM_initblock(MEMBLOCK* header, const char*, int32_t size, uint32_t, uint16_t tag, uint16_t flags,
                      MEMBLOCK* prev, MEMBLOCK* next) {
  corelib::UnpoisonBytes(header, kHeader);
  header->tag = tag;
  header->flags = flags;
  header->size = size;
  header->next.Set(next);
  header->prev.Set(prev);
  return int32_t(uint32_t(size) + uint32_t(kHeader));  // the free-list head's 0x7FFFFFFF wraps
}

int32_t MEMCLASS_create(uint32_t id, const char* name, void* base, uint32_t size, uint32_t granule, uint32_t alignment,
                        uint32_t tail, int attrA, int attrB, int locked) {
  id %= MEM_MAXCLASSES;
  uintptr_t lo = Addr(base);
  if (!IsPow2(granule) || !IsPow2(alignment) || tail > 0x10000) {
    Report("MEMCLASS_create: class %u: granule %u / alignment %u not powers of two\n", id, granule, alignment);
    return 0;
  }
  if (!base || uint64_t(lo) + size > kPtr32Limit) {
    Report("MEMCLASS_create: class %u: range not below 4 GiB\n", id);
    return 0;
  }
  uintptr_t first = RoundUp(lo + kFirstBlockOffset + tail, alignment) - kHeader;
  uintptr_t high = lo + size - tail - kHighSentinelRoom;
  if (size < kFirstBlockOffset + tail + kHighSentinelRoom || high < first + kHeader + kMinData) {
    Report("MEMCLASS_create: class %u: %u bytes is too small\n", id, size);
    return 0;
  }
  uint32_t classFlags = id | (attrA ? uint32_t(MEM_ATTRA) : 0u) | (attrB ? uint32_t(MEM_ATTRB) : 0u);
  // A range used before (a class removed, a buffer reused) may still be poisoned.
  corelib::UnpoisonBytes(base, size);
  MEMBLOCK* low = BlockAt(lo);
  MEMBLOCK* firstBlock = BlockAt(first);
  MEMBLOCK* highBlock = BlockAt(high);

  MEMCLASS* c = reinterpret_cast<MEMCLASS*>(DataOf(low));
  std::memset(static_cast<void*>(c), 0, sizeof(MEMCLASS));
  std::strncpy(c->name, name ? name : "", sizeof c->name - 1);
  c->low.Set(low);
  c->high.Set(highBlock);
  MEM_initblock(Head(c), nullptr, kHeadSize, 0, MEM_TAG_SENTINEL, 0, nullptr, nullptr);
  c->freehead.first.Set(Head(c));
  c->freehead.last.Set(Head(c));
  c->granule = granule;
  c->alignment = alignment;
  c->tail = tail;
  c->flags = classFlags;
  c->locked = locked ? 1 : 0;

  MEM_initblock(low, nullptr, kRecordSize, 0, MEM_TAG_SENTINEL, uint16_t(classFlags | MEM_SENTINEL), nullptr,
                firstBlock);
  MEM_initblock(firstBlock, nullptr, 0, 0, MEM_TAG_OFFLIST, uint16_t(id), low, highBlock);
  MEM_initblock(highBlock, nullptr, 0, 0, MEM_TAG_SENTINEL, uint16_t(classFlags | MEM_SENTINEL | MEM_HIGH), firstBlock,
                nullptr);
  FREE_add(c, firstBlock);

  if (locked) MEMI_createlock(id);
  s_classes[id] = c;
  s_fresh[id] = FreshRange{};
  return int32_t(Extent(firstBlock));
}

int32_t MEM_initadr(void* base, uint32_t size) { return MEMCLASS_create(0, "RAM", base, size, 32, 32, 0, 0, 0, 1); }

int MEMCLASS_remove(uint32_t id) {
  id %= MEM_MAXCLASSES;
  MEMCLASS* c = s_classes[id];
  if (!c) return 0;
  if (c->locked) MEMI_destroylock(ClassIdOf(c));
  // The range goes back to its owner whole.
  MEMBLOCK* high = c->high.get();
  corelib::UnpoisonRange(c->low.get(), reinterpret_cast<unsigned char*>(high) + kHighSentinelRoom + c->tail);
  std::memset(static_cast<void*>(c), 0, sizeof(MEMCLASS));
  s_classes[id] = nullptr;
  s_fresh[id] = FreshRange{};
  return 1;
}

int MEMCLASS_purge(uint32_t id) {
  MEMCLASS* c = s_classes[id & MEM_CLASSMASK];
  if (!c) return 0;
  MEMBLOCK* high = c->high.get();
  for (MEMBLOCK* b = c->low.get()->next.get(); b != high;) {
    // Freeing merges b with a free block above it; step past that one first. Allocated
    // blocks and the high sentinel never move.
    MEMBLOCK* next = b->next.get();
    if (next != high && (next->flags & MEM_FREE)) next = next->next.get();
    if (b->tag == MEM_TAG_USED && !MEM_free(DataOf(b))) return 0;
    b = next;
  }
  return 1;
}

void MEMCLASS_markfresh(uint32_t id) {
  MEMCLASS* c = s_classes[id % MEM_MAXCLASSES];
  if (!c) return;
  MEMBLOCK* first = c->low.get()->next.get();
  MEMBLOCK* high = c->high.get();
  // Only a class that has handed out nothing yet: its one free block, past its header and links.
  if (first->next.get() != high || !(first->flags & MEM_FREE)) return;
  s_fresh[id & MEM_CLASSMASK] = FreshRange{Addr(DataOf(first)) + sizeof(FreeLinks), Addr(high)};
}

uint32_t MEMCLASS_getfree() {
  for (uint32_t id = 2; id < MEM_MAXCLASSES; ++id)
    if (!s_classes[id]) return id;
  return MEM_MAXCLASSES;
}

namespace {

void* AllocIn(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags, bool clear) {
  if (size < 0 || (alignment != 0 && !IsPow2(alignment)) || offset < 0 || offset > size) return nullptr;
  if (flags == 0) flags = s_defaultClass;
  MEMCLASS* c = s_classes[flags & MEM_CLASSMASK];
  if (!c) return nullptr;

  Vantmem::AllocFreeRecord rec{label, nullptr, 0, alignment, offset, flags, nullptr, size};
  Observe(Vantmem::kAllocBegin, &rec);

  uint32_t granule = c->granule;
  uint32_t unit = alignment ? alignment : (flags & MEM_CLASSALIGN) ? uint32_t(c->alignment) : granule;
  Fit fit;
  fit.high = (flags & MEM_HIGH) != 0;
  fit.mask = unit - 1;
  if (fit.mask < 3) fit.mask = 3;
  if (fit.high && fit.mask < granule - 1) fit.mask = granule - 1;
  fit.offset = offset;
  fit.dataLen = int64_t(size) + c->tail;
  if (fit.dataLen < kMinData) fit.dataLen = kMinData;
  // The manager's own bits never reach a header: they would make the block look free.
  uint16_t stored = uint16_t(flags & ~uint32_t(MEM_FREE | MEM_SENTINEL));

  MEMBLOCK* nb = nullptr;
  UsedParts used;
  for (;;) {
    Lock(c);
    MEMBLOCK* b = (flags & MEM_LARGEST) ? FREE_findlargest(c, fit) : FREE_find(c, fit);
    if (b) {
      FREE_remove(b);
      nb = Place(c, b, fit, stored, size);
      if (clear) used = UsedBytes(ClassIdOf(c), DataOf(nb), size_t(size));
      TakeFromFresh(c, nb, fit.dataLen);
      // The extent changes when the block above is freed: read it while the class is ours.
      rec.header = nb;
      rec.extent = uint32_t(Extent(nb));
      rec.data = DataOf(nb);
      Unlock(c);
      break;
    }
    int retry = MEM_allocfailcallback ? MEM_allocfailcallback(0, size, flags) : 0;
    Unlock(c);
    if (retry != 1) break;
  }

  // Outside the class lock: the block is the caller's already.
  used.Clear();
  Observe(Vantmem::kAllocEnd, &rec);
  return nb ? DataOf(nb) : nullptr;
}

}  // namespace

void* MEM_allocaligna(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags, bool) {
  return AllocIn(label, size, alignment, offset, flags, false);
}

void* MEM_allocaligncleared(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags) {
  return AllocIn(label, size, alignment, offset, flags, true);
}

void* MEM_allocalign(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags) {
  return MEM_allocaligna(label, size, alignment, offset, flags, true);
}

void* MEM_alloc(const char* label, int32_t size, uint32_t flags) {
  return MEM_allocaligna(label, size, 0, 0, flags, true);
}

void* MEM_allocz(const char* label, int32_t size, uint32_t flags) {
  return MEM_allocaligna(label, size, 0, 0, flags, false);
}

int MEM_free(void* data) {
  if (!data) return 1;
  MEMCLASS* c = ClassOfBlock(data);
  if (!c) {
    Report("MEM_free: %p is not a block of a memory class\n", data);
    return 0;
  }
  MEMBLOCK* b = HeaderOf(data);
  Lock(c);
  if (b->tag != MEM_TAG_USED) {
    Unlock(c);
    Report("MEM_free: %p is not an allocated block (freed twice?)\n", data);
    return 0;
  }
  Vantmem::AllocFreeRecord rec{};
  rec.data = data;
  if (Vantmem::gAllocFreeCallbacks[Vantmem::kFreeBegin]) {
    rec = {nullptr, b, uint32_t(Extent(b)), 0, 0, b->flags, data, b->size};
    Observe(Vantmem::kFreeBegin, &rec);
  }

  MEMBLOCK* m = b;
  m->flags = uint16_t(ClassIdOf(c));
  MEMBLOCK* prev = m->prev.get();
  if (prev->flags & MEM_FREE) {
    FREE_remove(prev);
    MEMBLOCK* next = m->next.get();
    prev->next.Set(next);
    next->prev.Set(prev);
    m->tag = 0;  // a stale "BM" here would let a second free through
    m = prev;
  }
  MEMBLOCK* next = m->next.get();
  if (next->flags & MEM_FREE) {
    FREE_remove(next);
    MEMBLOCK* after = next->next.get();
    m->next.Set(after);
    after->prev.Set(m);
  }
  m = ReclaimSlack(c, m);
  FREE_add(c, m);

  Observe(Vantmem::kFreeEnd, &rec);
  Unlock(c);
  return 1;
}

int32_t MEM_size(const void* data) {
  if (!data || !ClassOfBlock(data)) return -1;
  MEMBLOCK* b = HeaderOf(data);
  return b->tag == MEM_TAG_USED ? int32_t(b->size) : -1;
}

const char* MEM_name(const void*) { return nullptr; }

uint32_t MEM_tailsize(const char*, uint32_t flags) {
  MEMCLASS* c = s_classes[flags & MEM_CLASSMASK];
  return c ? uint32_t(c->tail) : 0;
}

namespace {
MEMCLASS* QueryClass(uint32_t classid) {
  if (classid == 0) classid = s_defaultClass;
  return s_classes[classid & MEM_CLASSMASK];
}
}  // namespace

int32_t MEM_largestunused(uint32_t classid) {
  MEMCLASS* c = QueryClass(classid);
  if (!c) return 0;
  Lock(c);
  int64_t largest = FREE_getlargest(c);
  Unlock(c);
  return int32_t(largest);
}

int32_t MEM_totalunused(uint32_t classid) {
  MEMCLASS* c = QueryClass(classid);
  if (!c) return 0;
  Lock(c);
  int64_t total = FREE_gettotalfree(c);
  Unlock(c);
  return int32_t(total);
}

void MEM_restore() {
  // A class entered under several ids is torn down once, under the lowest.
  for (int i = 0; i < MEM_MAXCLASSES; ++i)
    for (int j = i + 1; j < MEM_MAXCLASSES; ++j)
      if (s_classes[i] && s_classes[j] == s_classes[i]) s_classes[j] = nullptr;
  // No class here is backed by the console's heap (the field stays null), so removing the
  // record is all there is to do. Id 63 is left alone.
  for (int id = MEM_MAXCLASSES - 2; id >= 0; --id)
    if (s_classes[id]) MEMCLASS_remove(uint32_t(id));
}
