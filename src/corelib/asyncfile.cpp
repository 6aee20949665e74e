/*
 * Loads files in the background by a chain of queued file operations, each started from the
 * completion callback of the one before. Start takes a record from the free list and queues the
 * open; OpenDone goes on to the size query for a whole-file load or straight to reading, ReadDone
 * repeats until a short piece, and CloseDone ends the request. One mutex guards the records, the
 * free list and the id counter. A record's op is non-zero while a step is pending, and polling,
 * release and cancel judge progress by it. ASYNCFILE_init must succeed before a load can start.
 */
#include "corelib/asyncfile.h"

#include <cstring>

#include "corelib/filesys.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"

namespace {

constexpr int kPiece = 32768;
constexpr int kOpenPriority = 100;
constexpr int kPriority = 99;
// Leaves the low eight bits of an id for the slot, which is why at most 256 records fit. Serial 3
// in slot 5 gives 0x305.
constexpr uint32_t kIdStep = 256;

struct REQUESTSTRUCTtag {
  uint32_t id;  // serial << 8 | slot; a free record holds its slot only
  REQUESTSTRUCTtag* next;
  int loaded;
  // Set while ASYNCFILE_release waits with the mutex dropped; the record is then that thread's to
  // free, even when a cancel comes in.
  int releasing;
  int cancelled;
  bool wholeFile;
  bool failed;      // the file did not open, or the buffer could not be allocated
  uint8_t* buffer;  // a whole-file load's buffer once allocated
  ASYNCFILE_FINISH finish;
  uint32_t op;  // the file operation pending, 0 when none
  FILEHANDLE file;
  int offset;
  uint32_t memFlags;
  int remaining;
  uint8_t* dest;
  const char* name;  // only until the open is queued
};

struct REQUESTQUEUE {
  REQUESTSTRUCTtag* head;
  REQUESTSTRUCTtag* tail;
};

REQUESTSTRUCTtag* s_records = nullptr;
int s_count = 0;
REQUESTQUEUE s_free{};
uint32_t s_idCounter = 0;
MUTEX s_mutex{};

void PushFree(REQUESTSTRUCTtag* r) {
  r->next = nullptr;
  if (s_free.tail) {
    s_free.tail->next = r;
  } else {
    s_free.head = r;
  }
  s_free.tail = r;
}

REQUESTSTRUCTtag* PopFree() {
  REQUESTSTRUCTtag* r = s_free.head;
  if (!r) return nullptr;
  s_free.head = r->next;
  if (!s_free.head) s_free.tail = nullptr;
  r->next = nullptr;
  return r;
}

REQUESTSTRUCTtag* locaterequest(int id) {
  const uint32_t u = uint32_t(id);
  // Ids below 256 are what free records hold, so they name no request. The full comparison below
  // rejects an old id whose slot has been reused, since the serial differs.
  if (u < kIdStep) return nullptr;
  const uint32_t slot = u & 0xFF;
  if (slot >= uint32_t(s_count)) return nullptr;
  REQUESTSTRUCTtag* r = &s_records[slot];
  return r->id == u ? r : nullptr;
}

void releaserequest(REQUESTSTRUCTtag* r) {
  // The buffer of a successful load has passed to the caller by now, so only those of cancelled
  // and failed requests are freed.
  if (r->cancelled || r->failed) FILESYS_free(r->buffer);
  r->buffer = nullptr;
  r->op = 0;
  r->id = uint32_t(r - s_records);
  PushFree(r);
}

void Finish(REQUESTSTRUCTtag* r) {
  r->op = 0;
  if (r->cancelled) {
    if (!r->releasing) releaserequest(r);
    return;
  }
  if (r->finish) r->finish(int(r->id));
}

void OpenDone(uint32_t op, int status, void* context);
void SizeDone(uint32_t op, int status, void* context);
void ReadDone(uint32_t op, int status, void* context);
void CloseDone(uint32_t op, int status, void* context);

// Makes op the pending operation and chains the callback; a request that cannot get an
// operation record ends failed. Under the mutex.
void Chain(REQUESTSTRUCTtag* r, uint32_t op, FILESYS_CALLBACK callback) {
  if (!op) {
    r->failed = true;
    Finish(r);
    return;
  }
  r->op = op;
  FILESYS_callbackop(op, callback);
}

void QueueClose(REQUESTSTRUCTtag* r) { Chain(r, FILESYS_close(r->file, kPriority, r), CloseDone); }

void QueueRequestRead(REQUESTSTRUCTtag* r) {
  const int piece = r->remaining < kPiece ? r->remaining : kPiece;
  Chain(r, FILESYS_read(r->file, r->offset, r->dest, piece, kPriority, r), ReadDone);
}

void OpenDone(uint32_t op, int /*status*/, void* context) {
  auto* r = static_cast<REQUESTSTRUCTtag*>(context);
  MUTEX_lock(&s_mutex);
  r->op = 0;
  r->file = reinterpret_cast<FILEHANDLE>(FILESYS_completeop(op));
  if (!r->file) {
    r->failed = true;
    Finish(r);
  } else if (r->cancelled) {
    // The file is open although the request was cancelled, so the handle must be closed before the
    // record is freed.
    QueueClose(r);
  } else if (r->wholeFile) {
    Chain(r, FILESYS_size(r->file, kPriority, r), SizeDone);
  } else {
    QueueRequestRead(r);
  }
  MUTEX_unlock(&s_mutex);
}

void SizeDone(uint32_t op, int /*status*/, void* context) {
  auto* r = static_cast<REQUESTSTRUCTtag*>(context);
  MUTEX_lock(&s_mutex);
  r->op = 0;
  const int size = int(FILESYS_completeop(op));
  if (!r->cancelled) {
    // An empty file still asks for one byte, so that a null buffer means failure alone.
    r->buffer = static_cast<uint8_t*>(FILESYS_alloc("ASYNCFILEBUF", size_t(size > 0 ? size : 1), r->memFlags));
    if (!r->buffer) SysPrintMsg("ASYNCFILE: no buffer of %d bytes\n", size);
  }
  if (r->cancelled || !r->buffer) {
    // No buffer: the load ends without reading.
    if (!r->buffer) r->failed = true;
    QueueClose(r);
  } else {
    r->dest = r->buffer;
    r->remaining = size;
    QueueRequestRead(r);
  }
  MUTEX_unlock(&s_mutex);
}

void ReadDone(uint32_t op, int /*status*/, void* context) {
  auto* r = static_cast<REQUESTSTRUCTtag*>(context);
  MUTEX_lock(&s_mutex);
  r->op = 0;
  const int got = int(FILESYS_completeop(op));
  r->loaded += got;
  r->dest += got;
  // A file of 70,000 bytes loaded whole comes as 32,768, 32,768 and 4,464, and the short piece
  // ends the load. One of exactly 65,536 needs a third read that brings 0 bytes.
  if (got < kPiece || r->cancelled) {
    QueueClose(r);
  } else {
    r->offset += got;
    r->remaining -= got;
    QueueRequestRead(r);
  }
  MUTEX_unlock(&s_mutex);
}

void CloseDone(uint32_t op, int /*status*/, void* context) {
  auto* r = static_cast<REQUESTSTRUCTtag*>(context);
  MUTEX_lock(&s_mutex);
  FILESYS_completeop(op);
  Finish(r);
  MUTEX_unlock(&s_mutex);
}

int Start(const char* name, bool wholeFile, uint32_t memFlags, void* dest, int length) {
  if (!s_records) return 0;
  MUTEX_lock(&s_mutex);
  REQUESTSTRUCTtag* r = PopFree();
  if (!r) {
    MUTEX_unlock(&s_mutex);
    SysPrintMsg("ASYNCFILE: no free request record\n");
    return 0;
  }
  const uint32_t slot = uint32_t(r - s_records);
  s_idCounter += kIdStep;
  // On wrapping, 0 is skipped: it would give an id below 256, which locaterequest refuses.
  if (s_idCounter == 0) s_idCounter = kIdStep;
  std::memset(static_cast<void*>(r), 0, sizeof(*r));
  r->id = s_idCounter | slot;
  r->wholeFile = wholeFile;
  r->memFlags = memFlags;
  r->dest = static_cast<uint8_t*>(dest);
  r->remaining = length;
  const int id = int(r->id);
  // If the open cannot be queued, the id is returned all the same: the request counts as finished
  // and failed, and releasing it answers -1.
  Chain(r, FILESYS_open(name, 1, kOpenPriority, r), OpenDone);
  MUTEX_unlock(&s_mutex);
  return id;
}

}  // namespace

int ASYNCFILE_init(int count, uint32_t memFlags) {
  if (s_records) return 1;
  if (count <= 0 || count > ASYNCFILE_MAXRECORDS) return 0;
  auto* records =
      static_cast<REQUESTSTRUCTtag*>(FILESYS_alloc("ASYNCFILE", sizeof(REQUESTSTRUCTtag) * size_t(count), memFlags));
  if (!records) return 0;
  MUTEX_create(&s_mutex);
  std::memset(static_cast<void*>(records), 0, sizeof(REQUESTSTRUCTtag) * size_t(count));
  // Set only after the mutex exists, because the other calls take a non-null s_records as leave to
  // lock it.
  s_records = records;
  s_count = count;
  for (int i = 0; i < count; ++i) {
    records[i].id = uint32_t(i);
    PushFree(&records[i]);
  }
  return 1;
}

int ASYNCFILE_load(const char* name, uint32_t memFlags) { return Start(name, true, memFlags, nullptr, 0); }

int ASYNCFILE_loadat(const char* name, void* dest, int length) {
  return Start(name, false, 0, dest, length < 0 ? 0 : length);
}

int ASYNCFILE_getstatus(int id) {
  if (!s_records) return -1;
  MUTEX_lock(&s_mutex);
  const REQUESTSTRUCTtag* r = locaterequest(id);
  // Callbacks clear op and set the next one under the mutex, so the gap between two steps is not
  // seen here as finished. A failed load also answers 1; only release tells it apart.
  const int status = !r ? -1 : (r->op == 0 ? 1 : 0);
  MUTEX_unlock(&s_mutex);
  return status;
}

int ASYNCFILE_release(int id, int* size, void** buffer) {
  if (size) *size = 0;
  if (buffer) *buffer = nullptr;
  if (!s_records) return -1;
  MUTEX_lock(&s_mutex);
  REQUESTSTRUCTtag* r = locaterequest(id);
  if (!r || r->cancelled) {
    MUTEX_unlock(&s_mutex);
    return -1;
  }
  r->releasing = 1;
  // Each step has its own op, so the loop waits for one after another until none is pending.
  for (uint32_t op = r->op; op != 0; op = r->op) {
    MUTEX_unlock(&s_mutex);
    FILESYS_waitop(op);
    OSYieldThread();  // let the operation's callback move the request on
    MUTEX_lock(&s_mutex);
  }
  int result = -1;
  // The flags are tested after the wait, since a cancel or a failure may have come while the mutex
  // was free.
  if (!r->cancelled && !r->failed) {
    if (size) *size = r->loaded;
    if (buffer) *buffer = r->wholeFile ? r->buffer : nullptr;
    r->buffer = nullptr;  // the caller's now
    result = 1;
  }
  releaserequest(r);
  MUTEX_unlock(&s_mutex);
  return result;
}

int ASYNCFILE_cancel(int id) {
  if (!s_records) return -1;
  MUTEX_lock(&s_mutex);
  REQUESTSTRUCTtag* r = locaterequest(id);
  if (!r || r->cancelled || (r->releasing && r->op == 0)) {
    MUTEX_unlock(&s_mutex);
    return -1;
  }
  r->cancelled = 1;
  if (r->op) {
    // The record is not freed here: the callbacks still to come see the flag, close the file if it
    // opened and end in Finish.
    FILESYS_cancelop(r->op);
  } else if (!r->releasing) {
    releaserequest(r);
  }
  MUTEX_unlock(&s_mutex);
  return 1;
}
