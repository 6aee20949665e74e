#include "corelib/chunkstream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "corelib/byteorder.h"
#include "corelib/filesys.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"

namespace {

constexpr uint32_t kValidTag = 0x4D525453;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kNoRequest = 0xFFFF;
constexpr uint32_t kHeaderSize = 396;
constexpr uint32_t kRequestSize = 292;
constexpr uint32_t kFilterSize = 12;
constexpr uint32_t kTapSize = 16;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kOpenInFlight = 0xFFFFFFFF;  // no file-system operation has this number

enum : uint8_t { kIdle = 0, kReading = 1, kWaiting = 2 };
enum : uint8_t { kFree = 0, kQueued = 1, kStarted = 2, kReadComplete = 3, kCancelled = 4 };
enum : uint8_t { kFileSource = 0, kMemorySource = 1 };

// The default file operations, over the queued file system (defined below).
bool FsOpen(const char* name, int priority, STREAM_DONE done, void* arg);
bool FsReadStart(intptr_t handle, void* dest, uint32_t length, uint32_t offset, int priority, STREAM_DONE done,
                 void* arg, uint32_t* opOut);
void FsSetPriority(uint32_t op, int priority);
bool FsClose(intptr_t handle, int priority, STREAM_DONE done, void* arg);
const STREAM_FILEOPS kFileSysOps = {&FsOpen, &FsReadStart, &FsSetPriority, &FsClose};
const STREAM_FILEOPS* s_fileops = &kFileSysOps;

struct Request {
  uint32_t id;
  uint8_t state;
  uint8_t kind;
  uint16_t next;           // the next newer request, or kNoRequest
  uint32_t memory[2];      // memory source address (records are only 4-byte aligned)
  uint32_t offsetOrCount;  // file: starting offset; memory: byte count
  uint32_t endTag;
  uint32_t start;      // buffer offset where its data begins
  uint32_t memoryPos;  // bytes of a memory source given so far
  char name[255];
};
static_assert(sizeof(Request) <= kRequestSize && alignof(Request) <= 4);

const uint8_t* MemoryOf(const Request& r) {
  const uint8_t* p;
  static_assert(sizeof p == sizeof r.memory);
  std::memcpy(&p, r.memory, sizeof p);
  return p;
}
void SetMemory(Request& r, const void* p) { std::memcpy(r.memory, &p, sizeof p); }

struct Filter {
  uint32_t mask;
  uint32_t value;
  int32_t tap;
};
static_assert(sizeof(Filter) == kFilterSize);

}  // namespace

struct TAPSTRUCTtag {
  uint32_t back;     // bytes from the stream header to this tap
  uint32_t number;   // from 1
  uint32_t waiting;  // bytes of complete chunks waiting
  uint32_t first;    // buffer offset of the first waiting chunk, kNone when none
};
static_assert(sizeof(TAPSTRUCTtag) == kTapSize);

namespace {

// The stream header; requests, filters, taps and the buffer follow it in the caller's block.
struct STREAMHEADERtag {
  uint32_t tag;
  uint16_t requests, filters, taps;
  uint8_t state;
  uint8_t greedy;
  MUTEX mutex;
  int32_t normalPriority, greedyPriority;
  uint32_t greedyLevel;
  uint32_t usage;
  uint32_t bufferOffset;  // from the header to the buffer start
  uint32_t bufferSize;
  uint32_t wrap;  // wrap point: where the chunk after a wrap marker lies
  uint32_t oldest, parse, write;
  uint16_t queueOldest, queueCurrent, queueNewest, freeList;
  uint32_t serial;
  intptr_t file;  // open file handle, 0 when none
  uint32_t filePos;
  uint32_t pendingOp;  // 0 when no operation is in flight
  uint16_t pendingLength;
  uint16_t readSize;  // at most 32,768
  char fileName[256];
};
static_assert(sizeof(STREAMHEADERtag) <= kHeaderSize, "the stream header must fit its record");

using Header = STREAMHEADERtag;

Header* HeaderOf(STREAMTAP* tap) {
  if (!tap) return nullptr;
  Header* h = reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(tap) - tap->back);
  return h->tag == kValidTag ? h : nullptr;
}

Request* Requests(Header* h) { return reinterpret_cast<Request*>(reinterpret_cast<uint8_t*>(h) + kHeaderSize); }
Request& RequestAt(Header* h, uint16_t slot) {
  return *reinterpret_cast<Request*>(reinterpret_cast<uint8_t*>(Requests(h)) + size_t(slot) * kRequestSize);
}
Filter* Filters(Header* h) {
  return reinterpret_cast<Filter*>(reinterpret_cast<uint8_t*>(h) + kHeaderSize + size_t(h->requests) * kRequestSize);
}
TAPSTRUCTtag* Tap(Header* h, uint32_t n) {
  uint8_t* taps = reinterpret_cast<uint8_t*>(Filters(h)) + size_t(h->filters) * kFilterSize;
  return reinterpret_cast<TAPSTRUCTtag*>(taps + size_t(n - 1) * kTapSize);
}
uint8_t* Buffer(Header* h) { return reinterpret_cast<uint8_t*>(h) + h->bufferOffset; }

uint32_t ChunkTag(Header* h, uint32_t at) { return corelib::LoadLE<uint32_t>(Buffer(h) + at); }
uint32_t ChunkSize(Header* h, uint32_t at) { return corelib::LoadLE<uint32_t>(Buffer(h) + at + 4); }
void SetChunk(Header* h, uint32_t at, uint32_t tag, uint32_t size) {
  corelib::StoreLE<uint32_t>(Buffer(h) + at, tag);
  corelib::StoreLE<uint32_t>(Buffer(h) + at + 4, size);
}
uint32_t Align32(uint32_t v) { return (v + 31) & ~31u; }

struct HeaderLock {
  explicit HeaderLock(Header* h) : m(&h->mutex) { MUTEX_lock(m); }
  ~HeaderLock() { MUTEX_unlock(m); }
  MUTEX* m;
};

uint16_t ReadSizeFor(uint32_t space) {
  if (space < 16384) return 2048;
  if (space < 32768) return 4096;
  if (space < 65536) return 8192;
  if (space < 131072) return 16384;
  return 32768;
}

void RestartStream(Header* h, int priority);
void StartNextRequest(Header* h, int priority);

// Steps from a chunk to the next one, following a wrap marker; stops at the parse position.
uint32_t NextChunk(Header* h, uint32_t at) {
  at += ChunkSize(h, at) & 0x00FFFFFF;
  if (at != h->parse && ChunkTag(h, at) == STREAM_TAG_WRAP) at = h->wrap;
  return at;
}

// The first chunk at or after `at` that waits for tap n, kNone when none.
uint32_t FindTapChunk(Header* h, uint32_t at, uint32_t n) {
  while (at != h->parse) {
    if (ChunkTag(h, at) == STREAM_TAG_WRAP) {
      at = h->wrap;
      continue;
    }
    if ((ChunkSize(h, at) >> 24) == n) return at;
    at = NextChunk(h, at);
  }
  return kNone;
}

// True when x lies in the circular region [from, to).
bool InRegion(uint32_t x, uint32_t from, uint32_t to) {
  if (from <= to) return x >= from && x < to;
  return x >= from || x < to;
}

void RaisePendingRead(Header* h) {
  if (h->pendingOp && h->pendingOp != kOpenInFlight && s_fileops && s_fileops->setpriority)
    s_fileops->setpriority(h->pendingOp, h->greedyPriority);
}

void ReleaseChunk(Header* h, uint32_t at) {
  const uint32_t size = ChunkSize(h, at) & 0x00FFFFFF;
  const bool wasAbove = h->usage >= h->greedyLevel;
  SetChunk(h, at, STREAM_TAG_FREE, size);
  h->usage -= std::min(h->usage, size);
  if (wasAbove && h->usage < h->greedyLevel) {
    h->greedy = 1;
    RaisePendingRead(h);
  }
}

// Removes a request from the queue and returns its record to the free list.
void FreeRequest(Header* h, uint16_t slot) {
  uint16_t* link = &h->queueOldest;
  uint16_t prev = kNoRequest;
  while (*link != kNoRequest && *link != slot) {
    prev = *link;
    link = &RequestAt(h, *link).next;
  }
  if (*link == slot) *link = RequestAt(h, slot).next;
  if (h->queueNewest == slot) h->queueNewest = prev;
  if (h->queueCurrent == slot) h->queueCurrent = kNoRequest;
  Request& r = RequestAt(h, slot);
  r.state = kFree;
  r.next = h->freeList;
  h->freeList = slot;
}

// Whether the oldest live data lies in [from, to) of the circular buffer: a request's data runs
// from its start up to its successor's, and is consumed once the oldest live chunk is past it.
bool StillLive(const Header* h, uint32_t from, uint32_t to) {
  const uint32_t x = h->oldest;
  if (h->oldest == h->parse) return false;  // nothing live at all
  return from <= to ? (from <= x && x < to) : (x >= from || x < to);
}

// Skips free chunks and wrap markers at the oldest live data, and frees finished requests
// whose data has been consumed (one whose successor has not started is kept).
void Reclaim(Header* h) {
  while (h->oldest != h->parse) {
    const uint32_t tag = ChunkTag(h, h->oldest);
    if (tag == STREAM_TAG_WRAP) {
      h->oldest = h->wrap;
    } else if (tag == STREAM_TAG_FREE) {
      h->oldest += ChunkSize(h, h->oldest) & 0x00FFFFFF;
    } else {
      break;
    }
  }
  for (uint16_t r = h->queueOldest; r != kNoRequest && r != h->queueCurrent;) {
    Request& req = RequestAt(h, r);
    const uint16_t next = req.next;
    if (next == kNoRequest) break;
    Request& succ = RequestAt(h, next);
    const bool done = req.state == kReadComplete || req.state == kCancelled;
    if (!done || succ.state < kStarted || StillLive(h, req.start, succ.start)) break;
    FreeRequest(h, r);
    r = next;
  }
}

// Free bytes for the next read at the write position; moves a partial chunk cut by the
// buffer's end to its start when that makes room. 0 when there is no room.
uint32_t FreeSpace(Header* h, Request& req) {
  if (h->write < h->oldest) return h->oldest - h->write > 33 ? h->oldest - h->write - 33 : 0;
  const uint32_t toEnd = h->bufferSize - h->write > 32 ? h->bufferSize - h->write - 32 : 0;
  if (toEnd >= h->readSize) return toEnd;
  const bool nothingLive = h->oldest == h->parse;
  const uint32_t partial = h->write - h->parse;
  const uint32_t room = req.kind == kFileSource ? (h->oldest > 32 ? h->oldest - 32 : 0) : h->oldest;
  const uint32_t to = req.kind == kFileSource ? Align32(partial) - partial : 0;
  if (!nothingLive && !(room > partial + to)) return toEnd;
  std::memmove(Buffer(h) + to, Buffer(h) + h->parse, partial);
  // Live chunks before the old parse position lead on to the moved one through a wrap marker.
  if (!nothingLive) SetChunk(h, h->parse, STREAM_TAG_WRAP, kChunkHeader);
  h->wrap = to;
  if (req.start == h->parse) req.start = to;
  if (nothingLive) h->oldest = to;
  h->parse = to;
  h->write = to + partial;
  if (nothingLive) return h->bufferSize - h->write > 32 ? h->bufferSize - h->write - 32 : 0;
  return h->oldest - h->write > 33 ? h->oldest - h->write - 33 : 0;
}

// Routes one chunk by the filters: a tap number, or negative to discard.
int32_t FilterChunk(Header* h, uint32_t tag) {
  const Filter* f = Filters(h);
  for (uint32_t i = 0; i < h->filters; ++i) {
    if ((tag & f[i].mask) == f[i].value) return f[i].tap;
  }
  return -2;
}

// A source's last chunk carries its end tag (0: the source names none, and only a size with a
// non-zero top byte ends it).
bool IsEndTag(uint32_t tag, uint32_t endTag) { return endTag != 0 && tag == endTag; }

// Cuts the new data into chunks and hands them to their taps. True when the end-of-data
// chunk was met (or the data is malformed, which ends the source).
bool ParseChunks(Header* h, Request& req) {
  while (h->write - h->parse >= kChunkHeader) {
    const uint32_t at = h->parse;
    uint32_t tag = ChunkTag(h, at), size = ChunkSize(h, at);
    bool end = false;
    if (size >> 24) {
      tag = req.endTag;
      size = kChunkHeader;
      end = true;
    } else if (size < kChunkHeader || size > h->bufferSize - 64) {
      SysPrintMsg("STREAM: malformed chunk (tag 0x%08X, size %u); the source ends here\n", tag, size);
      tag = req.endTag;
      size = kChunkHeader;
      end = true;
    } else if (at + size > h->write) {
      return false;  // the rest of the chunk is still to come
    } else {
      end = IsEndTag(tag, req.endTag);
    }
    if (tag == STREAM_TAG_WRAP || tag == STREAM_TAG_FREE) tag = 0;  // reserved for the buffer's own use
    if (end) size = Align32(at + size) - at;
    SetChunk(h, at, tag, size);
    HeaderLock lock(h);
    if (req.state == kCancelled) return true;
    const int32_t n = FilterChunk(h, tag);
    if (n < 0) {
      SetChunk(h, at, STREAM_TAG_FREE, size);
    } else {
      SetChunk(h, at, tag, size | (uint32_t(n) << 24));
      TAPSTRUCTtag* t = Tap(h, uint32_t(n));
      if (t->first == kNone) t->first = at;
      t->waiting += size;
      h->usage += size;
      if (h->usage >= h->greedyLevel) h->greedy = 0;
    }
    h->parse = at + size;
    if (end) return true;
  }
  return false;
}

Request* Current(Header* h) { return h->queueCurrent == kNoRequest ? nullptr : &RequestAt(h, h->queueCurrent); }

// After new data: parse it and either read on or move to the next request. False when the
// caller should not read on at once (a read is in flight, or the stream moved on).
bool ReadCallback(Header* h, uint32_t count, bool failed) {
  Request* req = Current(h);
  if (!req) return false;
  bool ended = failed;
  if (!failed) {
    if (req->kind == kFileSource) {
      h->filePos += count;
      if (count < h->pendingLength) ended = true;
    } else {
      req->memoryPos += count;
      if (req->memoryPos >= req->offsetOrCount) ended = true;
    }
    h->write += count;
    if (ParseChunks(h, *req)) ended = true;
  }
  if (req->state != kCancelled && !ended) return true;
  if (req->state != kCancelled) req->state = kReadComplete;
  StartNextRequest(h, h->greedyPriority);
  return false;
}

void FileReadDone(void* arg, int status, intptr_t count) {
  Header* h = static_cast<Header*>(arg);
  MUTEX_lock(&h->mutex);
  h->pendingOp = 0;
  const uint32_t n = status == 1 && count > 0 ? uint32_t(std::min<intptr_t>(count, h->pendingLength)) : 0;
  const bool readOn = ReadCallback(h, n, status != 1);
  if (readOn) RestartStream(h, h->greedyPriority - 1);
  MUTEX_unlock(&h->mutex);
}

void RestartStream(Header* h, int priority) {
  for (;;) {
    Request* req = Current(h);
    if (!req || h->pendingOp) return;
    Reclaim(h);
    const uint32_t free = FreeSpace(h, *req);
    if (free < h->readSize) {
      h->state = kWaiting;
      return;
    }
    h->state = kReading;
    if (req->kind == kMemorySource) {
      const uint32_t n = std::min(free, req->offsetOrCount - req->memoryPos);
      std::memcpy(Buffer(h) + h->write, MemoryOf(*req) + req->memoryPos, n);
      if (!ReadCallback(h, n, false)) return;
      continue;
    }
    h->pendingLength = h->readSize;
    // The operation number lands in pendingOp before a completion that runs at once clears it.
    const bool started = s_fileops && s_fileops->read &&
                         s_fileops->read(h->file, Buffer(h) + h->write, h->readSize, h->filePos, priority,
                                         &FileReadDone, h, &h->pendingOp);
    if (started) return;
    h->pendingOp = 0;
    SysPrintMsg("STREAM: a read of %s was refused\n", h->fileName);
    if (!ReadCallback(h, 0, true)) return;
  }
}

void FileOpenDone(void* arg, int status, intptr_t handle) {
  Header* h = static_cast<Header*>(arg);
  MUTEX_lock(&h->mutex);
  h->pendingOp = 0;
  Request* req = Current(h);
  if (status == 1 && handle > 0) {
    h->file = handle;
    if (req) RestartStream(h, h->greedyPriority);
  } else {
    // A file that can't be opened ends its request at once, with no data.
    SysPrintMsg("STREAM: can't open %s\n", h->fileName);
    h->fileName[0] = '\0';
    if (req) {
      if (req->state != kCancelled) req->state = kReadComplete;
      StartNextRequest(h, h->greedyPriority);
    }
  }
  MUTEX_unlock(&h->mutex);
}

// Closes the open file and waits (never from inside a completion).
void CloseFile(Header* h) {
  if (h->file && s_fileops && s_fileops->close) s_fileops->close(h->file, 100, nullptr, nullptr);
  h->file = 0;
  h->fileName[0] = '\0';
}

// Opens the current request's file; its completion starts the reading.
void OpenCurrentFile(Header* h) {
  Request* req = Current(h);
  if (!req) return;
  std::memcpy(h->fileName, req->name, sizeof req->name);
  h->pendingOp = kOpenInFlight;
  if (!s_fileops || !s_fileops->open || !s_fileops->open(req->name, h->greedyPriority, &FileOpenDone, h))
    FileOpenDone(h, -2, 0);
}

void FileCloseDone(void* arg, int, intptr_t) {
  Header* h = static_cast<Header*>(arg);
  MUTEX_lock(&h->mutex);
  h->file = 0;
  h->fileName[0] = '\0';
  OpenCurrentFile(h);
  MUTEX_unlock(&h->mutex);
}

void StartNextRequest(Header* h, int priority) {
  Request* req = Current(h);
  if (!req || req->state != kQueued) {
    const uint16_t next = req ? req->next : h->queueOldest;
    uint16_t slot = next;
    // Without a current request, the first queued one is next.
    if (!req) {
      slot = h->queueOldest;
      while (slot != kNoRequest && RequestAt(h, slot).state != kQueued) slot = RequestAt(h, slot).next;
    }
    h->queueCurrent = slot;
    req = Current(h);
  }
  if (!req) {
    h->state = kIdle;
    return;
  }
  req->state = kStarted;
  req->start = h->parse;
  h->write = h->parse;
  h->state = kReading;
  if (req->kind == kMemorySource) {
    req->memoryPos = 0;
    RestartStream(h, priority);
    return;
  }
  h->filePos = req->offsetOrCount;
  if (h->file && std::strcmp(h->fileName, req->name) == 0) {
    RestartStream(h, priority);
    return;
  }
  // The open file is closed first; the close's completion opens the new one.
  if (h->file && s_fileops && s_fileops->close) {
    h->pendingOp = kOpenInFlight;
    if (s_fileops->close(h->file, h->greedyPriority, &FileCloseDone, h)) return;
    h->pendingOp = 0;
  }
  h->file = 0;
  OpenCurrentFile(h);
}

uint32_t Queue(STREAMTAP* tap, uint8_t kind, const char* name, const void* block, uint32_t value, uint32_t endTag) {
  Header* h = HeaderOf(tap);
  if (!h) return 0;
  HeaderLock lock(h);
  // Requests whose data was consumed after the last read are freed here too: with every file read
  // done no read frees them, and the stream could take no request again.
  Reclaim(h);
  if (h->freeList == kNoRequest) return 0;
  const uint16_t slot = h->freeList;
  Request& r = RequestAt(h, slot);
  h->freeList = r.next;
  h->serial += 256;
  if (h->serial == 0) h->serial = 256;
  r = Request{};
  r.id = h->serial | slot;
  r.state = kQueued;
  r.kind = kind;
  r.next = kNoRequest;
  SetMemory(r, block);
  r.offsetOrCount = value;
  r.endTag = endTag;
  if (name) std::strncpy(r.name, name, sizeof r.name - 1);
  if (h->queueNewest != kNoRequest)
    RequestAt(h, h->queueNewest).next = slot;
  else
    h->queueOldest = slot;
  h->queueNewest = slot;
  if (h->state == kIdle) StartNextRequest(h, h->greedy ? h->greedyPriority : h->normalPriority);
  return r.id;
}

// Bytes of a memory block up to and including its end-of-data chunk, never looking past `limit`;
// 0 when a chunk is malformed or the block ends before its end-of-data chunk.
uint32_t WalkBlock(const uint8_t* block, uint32_t limit, uint32_t endTag) {
  uint32_t at = 0;
  while (limit - at >= kChunkHeader) {
    const uint32_t tag = corelib::LoadLE<uint32_t>(block + at);
    const uint32_t size = corelib::LoadLE<uint32_t>(block + at + 4);
    if (size >> 24) return at + kChunkHeader;
    if (size < kChunkHeader || size > limit - at) {
      SysPrintMsg("STREAM: a memory block's chunk at %u (tag 0x%08X, size %u) runs past its %u bytes\n", at, tag, size,
                  limit);
      return 0;
    }
    at += size;
    if (IsEndTag(tag, endTag)) return at;
  }
  SysPrintMsg("STREAM: a memory block of %u bytes ends before its end-of-data chunk\n", limit);
  return 0;
}

// The queued file system as the streams' file operations. A stream always completes its
// opens and reads with the same two functions, kept here for the file system's callbacks.
STREAM_DONE s_fsOpenDone = nullptr;
STREAM_DONE s_fsReadDone = nullptr;

void FsOpened(uint32_t op, int status, void* arg) {
  const intptr_t handle = FILESYS_completeop(op);
  s_fsOpenDone(arg, status == FILESYS_DONE && handle ? 1 : -2, handle);
}

void FsRead(uint32_t op, int status, void* arg) {
  const intptr_t count = FILESYS_completeop(op);
  s_fsReadDone(arg, status == FILESYS_DONE ? 1 : -2, count);
}

bool FsOpen(const char* name, int priority, STREAM_DONE done, void* arg) {
  s_fsOpenDone = done;
  const uint32_t op = FILESYS_open(name, FILESYS_MODE_READ, priority, arg);
  if (!op) return false;
  FILESYS_callbackop(op, &FsOpened);
  return true;
}

bool FsReadStart(intptr_t handle, void* dest, uint32_t length, uint32_t offset, int priority, STREAM_DONE done,
                 void* arg, uint32_t* opOut) {
  s_fsReadDone = done;
  const uint32_t op = FILESYS_read(reinterpret_cast<FILEHANDLE>(handle), int(offset), dest, int(length), priority, arg);
  if (!op) return false;
  *opOut = op;
  FILESYS_callbackop(op, &FsRead);
  return true;
}

void FsSetPriority(uint32_t op, int priority) { FILESYS_priorityop(op, priority); }

STREAM_DONE s_fsCloseDone = nullptr;

void FsClosed(uint32_t op, int status, void* arg) {
  FILESYS_completeop(op);
  s_fsCloseDone(arg, status == FILESYS_DONE ? 1 : -2, 0);
}

bool FsClose(intptr_t handle, int priority, STREAM_DONE done, void* arg) {
  const uint32_t op = FILESYS_close(reinterpret_cast<FILEHANDLE>(handle), priority, arg);
  if (!op) return false;
  if (!done) {
    FILESYS_waitop(op);
    FILESYS_completeop(op);
    return true;
  }
  s_fsCloseDone = done;
  FILESYS_callbackop(op, &FsClosed);
  return true;
}

}  // namespace

void STREAM_setfileops(const STREAM_FILEOPS* ops) { s_fileops = ops; }
const STREAM_FILEOPS* STREAM_filesysops() { return &kFileSysOps; }

uint32_t STREAM_overhead(int requests, int filters, int taps) {
  return uint32_t(requests) * kRequestSize + uint32_t(filters) * kFilterSize + uint32_t(taps) * kTapSize + 428;
}

STREAMTAP* STREAM_create(int requests, int filters, int taps, void* memory, uint32_t size) {
  if (!memory || requests < 2 || requests > 256 || filters < 1 || filters > 16 || taps < 1 || taps > filters)
    return nullptr;
  const uint32_t overhead = STREAM_overhead(requests, filters, taps);
  if (size < overhead || size - overhead < STREAM_MINBUFFER) return nullptr;
  // The header needs its mutex aligned; the 32 spare bytes of the overhead cover the shift.
  const uintptr_t base = (reinterpret_cast<uintptr_t>(memory) + 7) & ~uintptr_t(7);
  std::memset(memory, 0, std::min<uint32_t>(size, overhead));
  Header* h = new (reinterpret_cast<void*>(base)) Header{};
  h->requests = uint16_t(requests);
  h->filters = uint16_t(filters);
  h->taps = uint16_t(taps);
  const uintptr_t tapsEnd = reinterpret_cast<uintptr_t>(Tap(h, uint32_t(taps))) + kTapSize;
  const uintptr_t bufferStart = ((tapsEnd + 31) & ~uintptr_t(31)) + 32;
  h->bufferOffset = uint32_t(bufferStart - base);
  h->bufferSize = size - uint32_t(bufferStart - reinterpret_cast<uintptr_t>(memory));
  h->readSize = ReadSizeFor(size - overhead);
  h->normalPriority = 150;
  h->greedyPriority = 50;
  h->wrap = 0;
  h->queueOldest = h->queueCurrent = h->queueNewest = kNoRequest;
  h->freeList = kNoRequest;
  for (int i = requests - 1; i >= 0; --i) {
    Request& r = RequestAt(h, uint16_t(i));
    r.state = kFree;
    r.next = h->freeList;
    h->freeList = uint16_t(i);
  }
  for (int i = 0; i < filters; ++i) Filters(h)[i] = Filter{0, 0, 1};
  for (int n = 1; n <= taps; ++n) {
    TAPSTRUCTtag* t = Tap(h, uint32_t(n));
    t->back = uint32_t(reinterpret_cast<uintptr_t>(t) - base);
    t->number = uint32_t(n);
    t->waiting = 0;
    t->first = kNone;
  }
  MUTEX_create(&h->mutex);
  h->tag = kValidTag;
  return Tap(h, 1);
}

STREAMTAP* STREAM_taphandle(STREAMTAP* tap, int n) {
  Header* h = HeaderOf(tap);
  if (!h || n < 1 || n > h->taps) return nullptr;
  return Tap(h, uint32_t(n));
}

int STREAM_setfilter(STREAMTAP* tap, int n, uint32_t mask, uint32_t value, int tapNumber) {
  Header* h = HeaderOf(tap);
  if (!h) return 1;
  const bool tapOk = (tapNumber >= 1 && tapNumber <= h->taps) || tapNumber == -1 || tapNumber == -2;
  if (n < 1 || n > h->filters || !tapOk || h->state != kIdle) return 0;
  if (n == h->filters && (mask != 0 || value != 0)) return 0;
  Filters(h)[n - 1] = Filter{mask, value, tapNumber};
  return 0;
}

int STREAM_setpriority(STREAMTAP* tap, int normal, int greedy) {
  Header* h = HeaderOf(tap);
  if (!h) return 1;
  HeaderLock lock(h);
  h->normalPriority = normal;
  h->greedyPriority = greedy;
  return 0;
}

void STREAM_setgreedystate(STREAMTAP* tap, int greedy) {
  Header* h = HeaderOf(tap);
  if (!h) return;
  HeaderLock lock(h);
  h->greedy = greedy ? 1 : 0;
  if (h->greedy && h->state == kReading) RaisePendingRead(h);
}

void STREAM_setgreedylevel(STREAMTAP* tap, uint32_t level) {
  Header* h = HeaderOf(tap);
  if (!h) return;
  HeaderLock lock(h);
  const bool below = h->usage < h->greedyLevel;
  h->greedyLevel = level;
  if ((h->usage < level) != below) STREAM_setgreedystate(tap, h->usage < level);
}

uint32_t STREAM_queuefile(STREAMTAP* tap, const char* name, uint32_t offset, uint32_t endTag) {
  if (!name) return 0;
  return Queue(tap, kFileSource, name, nullptr, offset, endTag);
}

uint32_t STREAM_queuemem(STREAMTAP* tap, const void* block, uint32_t count, uint32_t endTag, uint32_t size) {
  if (!block) return 0;
  if (count > size) {
    SysPrintMsg("STREAM: %u bytes asked of a memory block of %u\n", count, size);
    return 0;
  }
  if (count == 0) count = WalkBlock(static_cast<const uint8_t*>(block), size, endTag);
  if (count == 0) return 0;
  return Queue(tap, kMemorySource, nullptr, block, count, endTag);
}

void* STREAM_get(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  if (!h) return nullptr;
  HeaderLock lock(h);
  if (tap->first == kNone) return nullptr;
  const uint32_t at = tap->first;
  const uint32_t size = ChunkSize(h, at) & 0x00FFFFFF;
  SetChunk(h, at, ChunkTag(h, at), size);
  tap->waiting -= std::min(tap->waiting, size);
  tap->first = tap->waiting ? FindTapChunk(h, NextChunk(h, at), tap->number) : kNone;
  return Buffer(h) + at;
}

void STREAM_release(STREAMTAP* tap, void* chunk) {
  Header* h = HeaderOf(tap);
  if (!h || !chunk) return;
  HeaderLock lock(h);
  const uint8_t* p = static_cast<const uint8_t*>(chunk);
  if (p < Buffer(h) || p + kChunkHeader > Buffer(h) + h->bufferSize) return;
  const uint32_t at = uint32_t(p - Buffer(h));
  if (ChunkTag(h, at) == STREAM_TAG_FREE || ChunkTag(h, at) == STREAM_TAG_WRAP) return;
  ReleaseChunk(h, at);
  if (h->state == kWaiting) {
    h->state = kReading;
    RestartStream(h, h->greedy ? h->greedyPriority : h->normalPriority);
  }
}

namespace {

// Drops every chunk of [from, to) from the taps.
void DropRegion(Header* h, uint32_t from, uint32_t to) {
  for (uint32_t n = 1; n <= h->taps; ++n) {
    TAPSTRUCTtag* t = Tap(h, n);
    while (t->first != kNone && InRegion(t->first, from, to)) {
      const uint32_t at = t->first;
      STREAM_get(t);
      ReleaseChunk(h, at);
    }
    for (uint32_t at = t->first == kNone ? kNone : FindTapChunk(h, from, n); at != kNone && InRegion(at, from, to);) {
      const uint32_t size = ChunkSize(h, at) & 0x00FFFFFF;
      const uint32_t next = NextChunk(h, at);
      SetChunk(h, at, STREAM_TAG_FREE, size);
      t->waiting -= std::min(t->waiting, size);
      h->usage -= std::min(h->usage, size);
      at = FindTapChunk(h, next, n);
    }
  }
}

}  // namespace

void STREAM_cancelrequest(STREAMTAP* tap, uint32_t id) {
  Header* h = HeaderOf(tap);
  if (!h || id == 0) return;
  HeaderLock lock(h);
  const uint16_t slot = uint16_t(id & 0xFF);
  if (slot >= h->requests) return;
  Request& r = RequestAt(h, slot);
  if (r.id != id || r.state == kFree) return;
  if (r.state == kQueued) {
    FreeRequest(h, slot);
    return;
  }
  if (r.state == kCancelled) return;
  const bool wasCurrent = h->queueCurrent == slot;
  r.state = kCancelled;
  const uint32_t from = h->queueOldest == slot ? h->oldest : r.start;
  uint32_t to = h->parse;
  for (uint16_t s = r.next; s != kNoRequest; s = RequestAt(h, s).next) {
    if (RequestAt(h, s).state >= kStarted) {
      to = RequestAt(h, s).start;
      break;
    }
  }
  if (from != to) DropRegion(h, from, to);
  // A cancelled source with no read in flight moves on now; otherwise its completion does.
  if (wasCurrent && h->pendingOp == 0) {
    h->write = h->parse;
    StartNextRequest(h, h->greedyPriority);
  }
}

void STREAM_kill(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  if (!h) return;
  HeaderLock lock(h);
  for (uint16_t s = h->queueOldest; s != kNoRequest;) {
    Request& r = RequestAt(h, s);
    const uint16_t next = r.next;
    if (s == h->queueCurrent) {
      r.state = kCancelled;
    } else {
      FreeRequest(h, s);
    }
    s = next;
  }
  for (uint32_t n = 1; n <= h->taps; ++n) {
    Tap(h, n)->waiting = 0;
    Tap(h, n)->first = kNone;
  }
  h->usage = 0;
  for (uint32_t at = h->oldest; at != h->parse;) {
    if (ChunkTag(h, at) == STREAM_TAG_WRAP) {
      at = h->wrap;
      continue;
    }
    const uint32_t size = ChunkSize(h, at) & 0x00FFFFFF;
    SetChunk(h, at, STREAM_TAG_FREE, size);
    at += size;
  }
  if (h->pendingOp == 0) {
    // Nothing in flight: the buffer starts afresh.
    if (h->queueCurrent != kNoRequest) FreeRequest(h, h->queueCurrent);
    h->oldest = h->parse = h->write = 0;
    h->wrap = 0;
    h->state = kIdle;
  }
}

void STREAM_destroy(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  if (!h) return;
  STREAM_kill(tap);
  while (true) {
    MUTEX_lock(&h->mutex);
    const bool busy = h->pendingOp != 0;
    MUTEX_unlock(&h->mutex);
    if (!busy) break;
    THREAD_yield(10);
  }
  h->tag = 0;
  CloseFile(h);
  MUTEX_destroy(&h->mutex);
}

// The disc thread writes these fields while it parses: read them under the stream's lock.
uint32_t STREAM_gettable(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  if (!h) return 0;
  HeaderLock lock(h);
  return tap->waiting;
}

int STREAM_state(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  if (!h) return 0;
  HeaderLock lock(h);
  return h->state;
}

int STREAM_isendofstream(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  if (!h) return 0;
  HeaderLock lock(h);
  return h->state == kIdle && h->pendingOp == 0 && tap->waiting == 0 ? 1 : 0;
}

uint32_t STREAM_buffersize(STREAMTAP* tap) {
  Header* h = HeaderOf(tap);
  return h ? h->bufferSize : 0;
}
