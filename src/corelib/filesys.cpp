/*
 * Runs file operations one at a time from a list sorted by priority. A request takes a record from
 * a fixed table, which stamps a handle on it, and joins the list; the start loop makes the head
 * current and works on it, and Complete stores the status, clears the current slot, runs the
 * callback and lets the next one start. A finished record keeps its result and its slot until
 * FILESYS_completeop collects it. The tables, the list and the current operation are shared under
 * one mutex. The memory callbacks must be set before FILESYS_init, and an init call must come
 * before requests.
 */
#include "corelib/filesys.h"

#include <cstring>
#include <new>

#include "corelib/filesys_local.h"
#include "corelib/synctask.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"
#include "corelib/vant_exit.h"
#include "platform/hostlink/hostlink.h"

using namespace filesys_detail;

namespace {

void* DefaultAlloc(const char* /*label*/, size_t /*size*/, uint32_t /*flags*/) {
  VANT_abortmessage("DefaultFILE_malloc - must set memory callbacks with FILESYS_setopts.\n");
  return nullptr;
}

void DefaultFree(void* /*block*/) {
  VANT_abortmessage("DefaultFILE_mfree - must set memory callbacks with FILESYS_setopts.\n");
}

// Handles and operation records live in two fixed arrays, so running out of either is an ordinary
// failure the caller sees, not an allocation.
struct FileSysState {
  FILEOPERATION_def* ops = nullptr;
  int opCount = 0;
  HANDLE_def* handles = nullptr;
  int handleCount = 0;
  // Highest priority number that may start; lower numbers run first. FILESYS_atomic changes it for
  // a while.
  int startLimit = FILESYS_START_LIMIT;
  int queued = 0;
  // Callbacks now running through RunCallback, on whichever thread. Nothing starts while it is
  // above zero.
  int nest = 0;
  FILEOPERATION_def* current = nullptr;
  FILEOPERATION_def* head = nullptr;
  // Last serial stamped into a handle. It tells a reused slot from its former operation.
  uint16_t serial = 0;
  bool initialised = false;
  OSMutex mutex{};
};

FileSysState s_fs;
FILESYS_OPTS s_opts = {sizeof(FILESYS_OPTS), DefaultAlloc, DefaultFree, nullptr, 0};
// Set while this thread runs the start loop, so completions inside it do not start again.
thread_local bool t_starting = false;

int KindOf(uint32_t handle) { return int((handle >> 8) & 0xFF); }

// The record a handle names while it holds that serial, else null. Under the lock.
FILEOPERATION_def* Resolve(uint32_t handle) {
  // Serial 0 marks a free record, so a zero handle must not match one.
  if ((handle >> 16) == 0) return nullptr;
  const int slot = int(handle & 0xFF);
  if (slot >= s_fs.opCount) return nullptr;
  FILEOPERATION_def* op = &s_fs.ops[slot];
  return op->handle == handle ? op : nullptr;
}

// Ascending priority, first come first served among equals.
void Insert(FILEOPERATION_def* op) {
  FILEOPERATION_def** link = &s_fs.head;
  while (*link && (*link)->priority <= op->priority) link = &(*link)->next;
  op->next = *link;
  *link = op;
  op->queued = true;
  ++s_fs.queued;
}

// Walks the links rather than the records, so removing the head needs no separate case. Call it
// under the lock; false means the operation was not in the list.
bool Unqueue(FILEOPERATION_def* op) {
  for (FILEOPERATION_def** link = &s_fs.head; *link; link = &(*link)->next) {
    if (*link == op) {
      *link = op->next;
      op->next = nullptr;
      op->queued = false;
      --s_fs.queued;
      return true;
    }
  }
  return false;
}

// Claims a free handle, cleared, with the descriptors at -1 because 0 could pass for a real one.
// Call it under the lock, or two callers could claim the same record. Null when the table is full.
HANDLE_def* NewHandle() {
  for (int i = 0; i < s_fs.handleCount; ++i) {
    HANDLE_def* f = &s_fs.handles[i];
    if (!f->inUse) {
      std::memset(static_cast<void*>(f), 0, sizeof(*f));
      f->inUse = 1;
      f->disc.entrynum = -1;
      f->disc.hostFd = -1;
      f->hostFd = -1;
      return f;
    }
  }
  return nullptr;
}

// A file with no open device counts as closed, with ok true. Clearing deviceOpen makes a second
// call harmless.
void CloseDevice(HANDLE_def* f, bool& ok) {
  ok = true;
  if (!f->deviceOpen) return;
  if (f->source == FILESYS_SOURCE_DISC) ok = DVDClose(&f->disc) != FALSE;
  if (f->source == FILESYS_SOURCE_HOST) ok = PCclose(f->hostFd) == 0;
  f->deviceOpen = false;
}

void ReleaseHandle(HANDLE_def* f) {
  bool ok;
  CloseDevice(f, ok);
  f->inUse = 0;
}

// Copies the name with backslashes turned into slashes.
void FixSlashes(const char* in, char* out) {
  size_t i = 0;
  for (; in[i] && i + 1 < FILESYS_NAMESIZE; ++i) out[i] = in[i] == '\\' ? '/' : in[i];
  out[i] = 0;
}

// Length of a leading host drive prefix in either case, 0 for none: "hd:\a" and "HD:/a" give 4,
// "hd:a" gives 3. The tests stop at the first mismatch, so a shorter name is not read past its
// NUL.
size_t HostPrefix(const char* name) {
  if ((name[0] != 'h' && name[0] != 'H') || (name[1] != 'd' && name[1] != 'D') || name[2] != ':') return 0;
  return (name[3] == '\\' || name[3] == '/') ? 4 : 3;
}

bool OpenHost(HANDLE_def* f, const char* name, int mode) {
  switch (mode & 7) {
    case 1:
      f->hostFd = PCopen(name, PC_O_RDONLY, 0);
      break;
    case 0:
      f->hostFd = PCopen(name, PC_O_RDWR, 0);
      break;
    // Opens an existing file without emptying it and creates one only when that fails; mode 6 goes
    // straight to creation.
    case 2:
      f->hostFd = PCopen(name, PC_O_RDWR, 0);
      if (f->hostFd < 0) f->hostFd = PCcreat(name, 0);
      break;
    case 6:
      f->hostFd = PCcreat(name, 0);
      break;
    default:
      SysPrintMsg("openfile - ILLEGAL OPEN MODE (%d).\n", mode);
      return false;
  }
  if (f->hostFd < 0) return false;
  // The size comes from seeking to the end, so the position must be put back to the start
  // afterwards. A failed seek leaves a size of 0.
  const s32 end = PClseek(f->hostFd, 0, PC_SEEK_END);
  PClseek(f->hostFd, 0, PC_SEEK_SET);
  f->source = FILESYS_SOURCE_HOST;
  f->size = end < 0 ? 0 : uint32_t(end);
  f->deviceOpen = true;
  return true;
}

bool OpenFile(HANDLE_def* f, int mode) {
  char path[FILESYS_NAMESIZE];
  // The prefix is looked for only in read modes. Without the read bit the name goes to the host
  // whole, since the disc path below only reads.
  const size_t prefix = (mode & FILESYS_MODE_READ) ? HostPrefix(f->name) : 0;
  if (prefix || !(mode & FILESYS_MODE_READ)) {
    FixSlashes(f->name + prefix, path);
    return OpenHost(f, path, mode);
  }
  FixSlashes(f->name, path);
  const s32 entry = DVDConvertPathToEntrynum(path);
  if (entry < 0 || !DVDFastOpen(entry, &f->disc)) return false;
  f->source = FILESYS_SOURCE_DISC;
  f->size = DVDGetLength(&f->disc);
  f->deviceOpen = true;
  return true;
}

// A bar splits archive from entry: "a.big|x" passes the first 5 characters as the archive and "x"
// as the entry, while "|x" names no archive. A plain name tries the file first and falls back to
// an archive entry only in a read mode without the no-archive bit, so a loose file wins over an
// entry of the same name.
bool OpenAny(HANDLE_def* f, int mode) {
  if (f->nameTooLong) return false;
  const char* bar = std::strchr(f->name, '|');
  if (bar == f->name) return OpenEntry(f, nullptr, 0, bar + 1);
  if (bar) return OpenEntry(f, f->name, size_t(bar - f->name), bar + 1);
  if (OpenFile(f, mode)) return true;
  if ((mode & FILESYS_MODE_READ) && !(mode & FILESYS_MODE_NOARCHIVE)) return OpenEntry(f, nullptr, 0, f->name);
  return false;
}

void DoOpen(FILEOPERATION_def* op) {
  // The handle table was full when the request was queued; the failure is reported here so that it
  // arrives through the normal completion.
  if (!op->file) {
    op->error = FILESYS_ERR_NOHANDLE;
    Complete(op, false);
    return;
  }
  const bool found = OpenAny(op->file, op->value);
  // An existence test opens the file for real, then gives the handle back at once. The result
  // replaces the mode in value, and a missing file completes as failed.
  if (KindOf(op->handle) == FILESYS_OP_EXISTS) {
    Lock();
    ReleaseHandle(op->file);
    op->file = nullptr;
    op->value = found ? 1 : 0;
    Unlock();
  }
  Complete(op, found);
}

void DoClose(FILEOPERATION_def* op) {
  Lock();
  HANDLE_def* f = op->file;
  bool ok = false;
  // Checked under the lock so that two closes of one handle cannot both pass. Archives are refused
  // here.
  if (!ValidFile(f)) {
    op->error = FILESYS_ERR_NOFILE;
  } else if (IsArchiveFile(f)) {
    op->error = FILESYS_ERR_CLOSEARCHIVE;
  } else {
    CloseDevice(f, ok);
    f->inUse = 0;
  }
  Unlock();
  Complete(op, ok);
}

void DoRead(FILEOPERATION_def* op) {
  if (!ValidFile(op->file)) {
    op->error = FILESYS_ERR_NOFILE;
    Complete(op, false);
    return;
  }
  // Nothing to read, often because FILESYS_read clipped the length at the end of the file. This is
  // a success of 0 bytes, not an error.
  if (op->length <= 0) {
    op->length = 0;
    Complete(op, true);
    return;
  }
  QueueRead(op);
}

void DoSize(FILEOPERATION_def* op) {
  if (!ValidFile(op->file)) {
    op->error = FILESYS_ERR_NOFILE;
    Complete(op, false);
    return;
  }
  op->value = int32_t(op->file->size);
  Complete(op, true);
}

void DoWork(FILEOPERATION_def* op) {
  switch (KindOf(op->handle)) {
    case FILESYS_OP_OPEN:
    case FILESYS_OP_EXISTS:
      DoOpen(op);
      break;
    case FILESYS_OP_CLOSE:
      DoClose(op);
      break;
    case FILESYS_OP_READ:
      DoRead(op);
      break;
    case FILESYS_OP_SIZE:
      DoSize(op);
      break;
    default:
      Complete(op, false);
      break;
  }
}

// Starts queued operations while nothing runs; works that finish at once loop here rather
// than recursing through their completions.
void StartNext() {
  if (t_starting) return;
  t_starting = true;
  for (;;) {
    Lock();
    FILEOPERATION_def* op = s_fs.head;
    // The list is sorted, so a head above the limit means the rest are above it too. Testing and
    // claiming current under one lock keeps two threads from starting operations together.
    if (s_fs.current || s_fs.nest > 0 || !op || op->priority > s_fs.startLimit) {
      Unlock();
      break;
    }
    Unqueue(op);
    s_fs.current = op;
    const bool cancelled = op->cancel != 0;
    Unlock();
    if (cancelled) {
      Complete(op, false);
    } else {
      DoWork(op);
    }
  }
  t_starting = false;
}

// The handle is copied before the insert: once listed, the operation may finish, and its callback
// may collect it and clear the handle, before StartNext returns.
uint32_t Queue(FILEOPERATION_def* op) {
  if (!op) return 0;
  const uint32_t handle = op->handle;
  Lock();
  Insert(op);
  Unlock();
  StartNext();
  return handle;
}

// The callback runs outside the lock and may queue more work, which waits because nest is raised.
// The last callback to return starts it.
void RunCallback(FILESYS_CALLBACK callback, uint32_t handle, int status, void* context) {
  Lock();
  ++s_fs.nest;
  Unlock();
  if (callback) callback(handle, status, context);
  Lock();
  const int nest = --s_fs.nest;
  Unlock();
  if (nest == 0) StartNext();
}

bool IsMainThread() { return THREAD_iscurrent(nullptr) != 0; }

}  // namespace

namespace filesys_detail {

void Lock() { OSLockMutex(&s_fs.mutex); }
void Unlock() { OSUnlockMutex(&s_fs.mutex); }

// Takes the first free record and stamps its handle: serial in the top 16 bits, kind in the next
// 8, slot in the low 8. Serial 3, kind 1, slot 2 give 0x00030102. The record is not yet in the
// list, so the caller can fill in the rest before Queue.
FILEOPERATION_def* NewOp(int kind, int priority, void* context) {
  if (!s_fs.initialised) {
    SysPrintMsg("FILESYS: not initialised\n");
    return nullptr;
  }
  Lock();
  FILEOPERATION_def* op = nullptr;
  for (int i = 0; i < s_fs.opCount; ++i) {
    if ((s_fs.ops[i].handle >> 16) == 0) {
      op = &s_fs.ops[i];
      break;
    }
  }
  if (op) {
    // The serial wraps past 0, which would make the record look free.
    if (++s_fs.serial == 0) s_fs.serial = 1;
    std::memset(static_cast<void*>(op), 0, sizeof(*op));
    op->handle = (uint32_t(s_fs.serial) << 16) | (uint32_t(kind) << 8) | uint32_t(op - s_fs.ops);
    op->priority = priority;
    op->context = context;
  }
  Unlock();
  if (!op) SysPrintMsg("FILESYS: no free operation record (%d in use)\n", s_fs.opCount);
  return op;
}

void Complete(FILEOPERATION_def* op, bool success) {
  Lock();
  // A cancel outranks the outcome, and a recorded error turns success into failure.
  op->status = op->cancel ? FILESYS_CANCELLED : (success && op->error == 0 ? FILESYS_DONE : FILESYS_FAILED);
  if (s_fs.current == op) s_fs.current = nullptr;
  // Copied out under the lock: with the status set, another thread may collect the record and a
  // new operation reuse it before the callback runs.
  const uint32_t handle = op->handle;
  const int status = op->status;
  void* context = op->context;
  FILESYS_CALLBACK callback = op->callback;
  Unlock();
  RunCallback(callback, handle, status, context);
}

bool ValidFile(const HANDLE_def* file) {
  if (!file || file < s_fs.handles || file >= s_fs.handles + s_fs.handleCount) return false;
  // A pointer into the middle of a record lies in range but is no handle; the remainder catches
  // it.
  if ((reinterpret_cast<uintptr_t>(file) - reinterpret_cast<uintptr_t>(s_fs.handles)) % sizeof(HANDLE_def))
    return false;
  return file->inUse != 0;
}

bool HasOpenEntries(const BIGARCHIVE* archive) {
  for (int i = 0; i < s_fs.handleCount; ++i) {
    const HANDLE_def& f = s_fs.handles[i];
    if (f.inUse && f.source == FILESYS_SOURCE_ENTRY && f.archive == archive) return true;
  }
  return false;
}

}  // namespace filesys_detail

void FILESYS_setmemcallbacks(FILESYS_ALLOC alloc, FILESYS_FREE release) {
  s_opts.alloc = alloc ? alloc : DefaultAlloc;
  s_opts.release = release ? release : DefaultFree;
}

void* FILESYS_alloc(const char* label, size_t size, uint32_t flags) { return s_opts.alloc(label, size, flags); }

void FILESYS_free(void* block) {
  if (block) s_opts.release(block);
}

// Must apply the same defaults and cap as FILESYS_initadr, which lays out this many bytes. The cap
// also has to keep slot numbers within the handle's 8 bits.
size_t FILESYS_overhead(int handles, int /*hint*/, int operations) {
  if (handles <= 0) handles = FILESYS_DEFAULT_HANDLES;
  if (operations <= 0) operations = FILESYS_DEFAULT_OPERATIONS;
  if (operations > FILESYS_MAX_OPERATIONS) operations = FILESYS_MAX_OPERATIONS;
  return size_t(operations) * sizeof(FILEOPERATION_def) + size_t(handles) * sizeof(HANDLE_def);
}

int FILESYS_init(int handles, int hint, int operations) {
  if (s_fs.initialised) return 0;
  void* memory = FILESYS_alloc("File Sys", FILESYS_overhead(handles, hint, operations), 0);
  if (!memory) return 0;
  return FILESYS_initadr(handles, hint, operations, memory);
}

// Lays the operation records first in the caller's memory and the handles right after them. The
// memory must outlive the file system. Returns 0 if already initialised or given no memory.
int FILESYS_initadr(int handles, int /*hint*/, int operations, void* memory) {
  if (s_fs.initialised || !memory) return 0;
  if (handles <= 0) handles = FILESYS_DEFAULT_HANDLES;
  if (operations <= 0) operations = FILESYS_DEFAULT_OPERATIONS;
  if (operations > FILESYS_MAX_OPERATIONS) operations = FILESYS_MAX_OPERATIONS;
  auto* ops = static_cast<FILEOPERATION_def*>(memory);
  auto* files = reinterpret_cast<HANDLE_def*>(ops + operations);
  for (int i = 0; i < operations; ++i) new (&ops[i]) FILEOPERATION_def{};
  for (int i = 0; i < handles; ++i) new (&files[i]) HANDLE_def{};
  s_fs.ops = ops;
  s_fs.opCount = operations;
  s_fs.handles = files;
  s_fs.handleCount = handles;
  s_fs.startLimit = FILESYS_START_LIMIT;
  OSInitMutex(&s_fs.mutex);
  // Set only once the tables and the mutex are ready, since NewOp tests it without the lock.
  s_fs.initialised = true;
  StartReadThread();
  PCinit();
  return 1;
}

int FILESYS_getopts(FILESYS_OPTS* opts) {
  // The caller fills in size beforehand; a smaller structure is refused, not partly written.
  if (!opts || opts->size < int(sizeof(FILESYS_OPTS))) return 0;
  *opts = s_opts;
  opts->size = sizeof(FILESYS_OPTS);
  opts->threadStack = ReadThreadStack();
  opts->threadStackSize = ReadThreadStackSize();
  return 1;
}

namespace {

uint32_t QueueNamed(int kind, const char* name, int mode, int priority, void* context) {
  FILEOPERATION_def* op = NewOp(kind, priority, context);
  if (!op) return 0;
  op->value = mode;
  Lock();
  op->file = NewHandle();
  Unlock();
  if (op->file) {
    const size_t n = name ? std::strlen(name) : 0;
    // An overlong name is stored cut short, and this flag makes the open fail instead of finding
    // some other file under the shortened name.
    op->file->nameTooLong = n >= size_t(FILESYS_NAMESIZE);
    std::memcpy(op->file->name, name ? name : "", n < FILESYS_NAMESIZE ? n + 1 : FILESYS_NAMESIZE - 1);
    op->file->name[FILESYS_NAMESIZE - 1] = 0;
  }
  return Queue(op);
}

}  // namespace

uint32_t FILESYS_open(const char* name, int mode, int priority, void* context) {
  return QueueNamed(FILESYS_OP_OPEN, name, mode, priority, context);
}

uint32_t FILESYS_exists(const char* name, int priority, void* context) {
  return QueueNamed(FILESYS_OP_EXISTS, name, FILESYS_MODE_READ, priority, context);
}

uint32_t FILESYS_close(FILEHANDLE file, int priority, void* context) {
  FILEOPERATION_def* op = NewOp(FILESYS_OP_CLOSE, priority, context);
  if (!op) return 0;
  op->file = file;
  return Queue(op);
}

uint32_t FILESYS_read(FILEHANDLE file, int offset, void* buffer, int length, int priority, void* context) {
  FILEOPERATION_def* op = NewOp(FILESYS_OP_READ, priority, context);
  if (!op) return 0;
  op->file = file;
  op->value = offset;
  op->buffer = buffer;
  Lock();
  if (ValidFile(file)) {
    // Clips to the size known now, in 64 bits so the subtraction cannot overflow. With size 100,
    // offset 90 and length 20, left is 10 and so is the length; offset 120 or a negative one gives
    // 0. An invalid file passes unclipped and fails in DoRead.
    const int64_t left = int64_t(file->size) - offset;
    if (offset < 0 || left < length) length = int(left < 0 || offset < 0 ? 0 : left);
  }
  Unlock();
  op->length = length;
  return Queue(op);
}

uint32_t FILESYS_size(FILEHANDLE file, int priority, void* context) {
  FILEOPERATION_def* op = NewOp(FILESYS_OP_SIZE, priority, context);
  if (!op) return 0;
  op->file = file;
  return Queue(op);
}

int FILESYS_opstatus(uint32_t op) {
  Lock();
  const FILEOPERATION_def* rec = Resolve(op);
  const int status = rec ? rec->status : FILESYS_INVALID;
  Unlock();
  return status;
}

int FILESYS_operror(uint32_t op) {
  Lock();
  const FILEOPERATION_def* rec = Resolve(op);
  const int error = rec ? rec->error : 0;
  Unlock();
  return error;
}

// Waits without collecting, so FILESYS_completeop is still due. An unknown or already collected
// handle returns FILESYS_INVALID at once. The main thread keeps running sync tasks, as work
// waiting on them would otherwise stall.
int FILESYS_waitop(uint32_t op) {
  const bool main = IsMainThread();
  for (;;) {
    const int status = FILESYS_opstatus(op);
    if (status != FILESYS_PENDING) return status;
    if (main) {
      SYNCTASK_run(0);
      OSYieldThread();
    } else {
      THREAD_yield(10);
    }
  }
}

// Collects the result and frees the record, after which the handle is invalid. A pending operation
// is left alone and gives 0. A finished open passes its file handle to the caller, who must close
// it.
intptr_t FILESYS_completeop(uint32_t op) {
  Lock();
  FILEOPERATION_def* rec = Resolve(op);
  if (!rec || rec->status == FILESYS_PENDING) {
    Unlock();
    if (rec) SysPrintMsg("FILESYS_completeop: operation %08x is still pending\n", op);
    return 0;
  }
  intptr_t result = 0;
  const int kind = KindOf(op);
  if (rec->status == FILESYS_DONE) {
    switch (kind) {
      case FILESYS_OP_OPEN:
      case FILESYS_OP_ADDBIG:
        result = reinterpret_cast<intptr_t>(rec->file);
        break;
      case FILESYS_OP_CLOSE:
      case FILESYS_OP_DELBIG:
        result = 1;
        break;
      case FILESYS_OP_READ:
        result = rec->length;
        break;
      default:
        result = rec->value;
        break;
    }
  } else if ((kind == FILESYS_OP_OPEN || kind == FILESYS_OP_EXISTS) && ValidFile(rec->file)) {
    // An open that failed or was cancelled still holds the file handle taken at queueing; nobody
    // else will release it.
    ReleaseHandle(rec->file);
  }
  rec->handle = 0;
  Unlock();
  return result;
}

void FILESYS_callbackop(uint32_t op, FILESYS_CALLBACK callback) {
  Lock();
  FILEOPERATION_def* rec = Resolve(op);
  if (!rec) {
    Unlock();
    return;
  }
  // Storing the callback and reading the status under one lock pairs with Complete, which does the
  // reverse: whichever comes second runs the callback, so it is neither lost nor run twice. For a
  // finished operation it runs here, on the calling thread.
  rec->callback = callback;
  const int status = rec->status;
  void* context = rec->context;
  Unlock();
  if (status != FILESYS_PENDING) RunCallback(callback, op, status, context);
}

void FILESYS_priorityop(uint32_t op, int priority) {
  Lock();
  FILEOPERATION_def* rec = Resolve(op);
  if (rec && rec->priority != priority) {
    // A waiting record must be taken out and inserted again to keep the list sorted; it lands
    // behind others of its new priority. Alone in the list, it can simply change its number.
    const bool move = rec->queued && rec != s_fs.current && rec->status == FILESYS_PENDING && s_fs.queued > 1;
    if (move) Unqueue(rec);
    rec->priority = priority;
    if (move) Insert(rec);
  }
  Unlock();
  // The new priority may now fall within the start limit.
  StartNext();
}

void FILESYS_cancelop(uint32_t op) {
  const int kind = KindOf(op);
  // A close cannot be cancelled, or its file handle would stay in use.
  if (kind == FILESYS_OP_CLOSE || kind == FILESYS_OP_DELBIG) return;
  Lock();
  FILEOPERATION_def* rec = Resolve(op);
  if (!rec) {
    Unlock();
    return;
  }
  if (rec == s_fs.current) {
    // Work under way is not interrupted; Complete sees the flag and reports it as cancelled even
    // if it succeeded.
    rec->cancel = 1;
  } else if (rec->status == FILESYS_DONE) {
    // Already done but not collected: with the status changed, FILESYS_completeop releases an
    // opened file instead of handing it over.
    rec->status = FILESYS_CANCELLED;
  } else if (rec->status == FILESYS_PENDING && rec->queued) {
    Unqueue(rec);
    rec->cancel = 1;
    rec->status = FILESYS_CANCELLED;
    // Called under the lock, before the cancel returns.
    if (rec->callback) rec->callback(op, FILESYS_CANCELLED, rec->context);
  }
  Unlock();
}

// While func runs, only operations with a priority number up to the given one may start. One
// already running is not stopped. The old limit is saved and restored, so calls can nest, and the
// final StartNext picks up what was held back.
intptr_t FILESYS_atomic(FILESYS_ATOMICFUNC func, void* /*arg*/, int priority, void* context) {
  Lock();
  const int limit = s_fs.startLimit;
  s_fs.startLimit = priority;
  Unlock();
  const intptr_t result = func ? func(priority, context) : 0;
  Lock();
  s_fs.startLimit = limit;
  Unlock();
  StartNext();
  return result;
}
