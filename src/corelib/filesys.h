#pragma once
// The core file system: every request (open, close, read, size, exists, register or remove a
// BIG archive) becomes an operation that waits in one queue ordered by priority (smaller
// first, first come first served among equals); one operation runs at a time. Reads are
// carried out by the disc read thread, which also runs their completion callbacks; the other
// kinds finish on the thread that started them. Files come from the disc, from registered BIG
// archives ("archive|entry", "|entry", or a plain name that is not a disc file), or from the
// development host ("hd:" names).
//
// Operation handles: serial (16 bits, never 0) | kind (8 bits) | record slot (8 bits). A handle
// is valid until FILESYS_completeop, which every caller calls once for each handle it got.
// The queueing calls return 0 (an invalid handle; debug print) when no operation record is free.

#include <cstddef>
#include <cstdint>

struct HANDLE_def;
using FILEHANDLE = HANDLE_def*;

// Names are kept up to 255 characters; a longer one is never found.
constexpr int FILESYS_NAMESIZE = 256;

using FILESYS_ALLOC = void* (*)(const char* label, size_t size, uint32_t flags);
using FILESYS_FREE = void (*)(void* block);
// Called with the operation handle, its status and the user context.
using FILESYS_CALLBACK = void (*)(uint32_t op, int status, void* context);
// FILESYS_atomic's function: (priority, user context).
using FILESYS_ATOMICFUNC = intptr_t (*)(int priority, void* context);

// Operation status.
enum : int {
  FILESYS_PENDING = 0,
  FILESYS_DONE = 1,
  FILESYS_CANCELLED = -1,
  FILESYS_FAILED = -2,
  FILESYS_INVALID = -3,
};

// Operation kinds (bits 8-15 of a handle).
enum : int {
  FILESYS_OP_OPEN = 2,
  FILESYS_OP_CLOSE = 3,
  FILESYS_OP_READ = 4,
  FILESYS_OP_SIZE = 6,
  FILESYS_OP_EXISTS = 8,
  FILESYS_OP_ADDBIG = 9,
  FILESYS_OP_DELBIG = 10,
};

// Error codes kept in an operation; any of them ends it with FILESYS_FAILED.
enum : int {
  FILESYS_ERR_NOTREMOVABLE = 1,  // entry handle given, entries still open, or not registered
  FILESYS_ERR_NOHANDLE = 2,      // no free file handle
  FILESYS_ERR_CLOSEARCHIVE = 3,  // close of a registered archive's own file
  FILESYS_ERR_ARCHIVEOPEN = 4,   // the archive file could not be opened
  FILESYS_ERR_NOTARCHIVE = 5,    // the archive file holds no BIG directory
  FILESYS_ERR_NOFILE = 6,        // read or size without a file handle
};

// Open modes: bit 0 read; with bit 0 set and bit 7 clear, a plain name that is no file is also
// looked up in the registered archives. Host files use the low three bits: 1 read, 0 read and
// write, 2 read and write (created when missing), 6 create.
enum : int {
  FILESYS_MODE_READ = 0x01,
  FILESYS_MODE_NOARCHIVE = 0x80,
};

// File sources of a handle.
enum : int {
  FILESYS_SOURCE_ENTRY = 1,
  FILESYS_SOURCE_DISC = 2,
  FILESYS_SOURCE_HOST = 3,
};

struct FILESYS_OPTS {
  int size;  // sizeof(FILESYS_OPTS), set by the caller
  FILESYS_ALLOC alloc;
  FILESYS_FREE release;
  void* threadStack;
  int threadStackSize;
};

// The allocator of the file system and of the whole-file layers. Until set, allocations abort.
void FILESYS_setmemcallbacks(FILESYS_ALLOC alloc, FILESYS_FREE release);
// The allocator as set (for the layers built on the file system).
void* FILESYS_alloc(const char* label, size_t size, uint32_t flags);
void FILESYS_free(void* block);

// 0 when already initialised; else allocates the records ("File Sys") and starts the system.
// Counts of 0 take the defaults (24 handles, 10 operations; at most 256 operations).
int FILESYS_init(int handles, int hint, int operations);
// As FILESYS_init over the caller's memory of FILESYS_overhead bytes; 1, or 0 when already
// initialised.
int FILESYS_initadr(int handles, int hint, int operations, void* memory);
size_t FILESYS_overhead(int handles, int hint, int operations);
// Fills a record whose size field is set; 1.
int FILESYS_getopts(FILESYS_OPTS* opts);

uint32_t FILESYS_open(const char* name, int mode, int priority, void* context);
// Result 1 or 0 (the operation fails when the name is not found).
uint32_t FILESYS_exists(const char* name, int priority, void* context);
uint32_t FILESYS_close(FILEHANDLE file, int priority, void* context);
// The length is clipped to file size - offset.
uint32_t FILESYS_read(FILEHANDLE file, int offset, void* buffer, int length, int priority, void* context);
uint32_t FILESYS_size(FILEHANDLE file, int priority, void* context);
// Registers a BIG archive (its directory is kept in memory from buffers of these flags); the
// result is the archive's file handle. A name already registered gives its handle again.
uint32_t FILESYS_addbig(const char* name, uint32_t memFlags, int priority, void* context);
uint32_t FILESYS_delbig(FILEHANDLE archive, int priority, void* context);

int FILESYS_opstatus(uint32_t op);
// Waits while the operation is pending (the main thread runs the periodic tasks meanwhile,
// other threads sleep 10 ms per check); its status, FILESYS_INVALID at once for a bad handle.
int FILESYS_waitop(uint32_t op);
// The result of a finished operation, and frees its record: open and register the file handle,
// close and remove 1, read the length, size the size, exists 1 or 0; 0 when cancelled or
// failed (a failed open releases its handle). 0, and nothing freed, for a pending or bad handle.
intptr_t FILESYS_completeop(uint32_t op);
// Sets the completion callback; called at once when the operation has already finished.
void FILESYS_callbackop(uint32_t op, FILESYS_CALLBACK callback);
void FILESYS_priorityop(uint32_t op, int priority);
// Close and remove-archive operations cannot be cancelled. A queued operation's callback
// gets FILESYS_CANCELLED before this returns.
void FILESYS_cancelop(uint32_t op);
// Runs func(priority, context) while no queued operation of a larger priority value may start.
intptr_t FILESYS_atomic(FILESYS_ATOMICFUNC func, void* arg, int priority, void* context);

// The error code kept in an operation (0 for a bad handle).
int FILESYS_operror(uint32_t op);
