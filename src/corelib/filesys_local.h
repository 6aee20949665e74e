#pragma once
// Records of the core file system, shared by its queue (filesys.cpp), its archive registration
// (filesys_big.cpp) and its disc read thread (filesys_read.cpp). No other module includes this.

#include <cstdint>

#include "corelib/filesys.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"

constexpr int FILESYS_DEFAULT_HANDLES = 24;
constexpr int FILESYS_DEFAULT_OPERATIONS = 10;
constexpr int FILESYS_MAX_OPERATIONS = 256;  // the slot is 8 bits of a handle
constexpr int FILESYS_START_LIMIT = 255;
constexpr uint32_t FILESYS_BIGBUF_SIZE = 2048;

struct BIGARCHIVE;

struct HANDLE_def {
  int source;  // FILESYS_SOURCE_*
  uint8_t inUse;
  bool nameTooLong;  // such a name is never looked up (a cut name could find another file)
  bool deviceOpen;   // the disc or host file is open
  char name[FILESYS_NAMESIZE];
  uint32_t size;
  DVDFileInfo disc;
  int32_t hostFd;
  BIGARCHIVE* archive;  // entry of a registered archive: the archive and the entry's offset
  uint32_t entryOffset;
};

// A registered BIG archive. Registered archives form a list, newest first.
struct BIGARCHIVE {
  uint8_t* header;
  uint32_t headerSize;  // bytes held in `header`
  uint32_t memFlags;
  HANDLE_def* file;
  struct FILEOPERATION_def* pending;  // the register operation while it runs
  BIGARCHIVE* next;
  uint32_t loaded;  // header bytes read so far while registering
  char name[FILESYS_NAMESIZE];
};

struct FILEOPERATION_def {
  uint32_t handle;  // serial half 0 when free
  int cancel;
  int status;
  int error;
  int priority;
  void* context;
  int32_t value;  // open mode; read offset; size or exists result
  int32_t length;
  void* buffer;
  HANDLE_def* file;
  FILESYS_CALLBACK callback;
  FILEOPERATION_def* next;
  BIGARCHIVE* archive;  // register and remove
  bool queued;
};

namespace filesys_detail {

// The queue lock (recursive for its owner).
void Lock();
void Unlock();
// A free operation record of this kind, or null (debug print) when all are taken.
FILEOPERATION_def* NewOp(int kind, int priority, void* context);
// Ends an operation: status from the cancel flag, `success` and the error code; runs the
// callback and then lets the next queued operation start.
void Complete(FILEOPERATION_def* op, bool success);
bool ValidFile(const HANDLE_def* file);
// True when an open handle is an entry of the archive. Under the lock.
bool HasOpenEntries(const BIGARCHIVE* archive);
// Searches the registered archives for an entry (archive name null: every archive, newest
// first). Fills the handle as an entry; false when not found. Takes the lock.
bool OpenEntry(HANDLE_def* file, const char* archiveName, size_t archiveNameLength, const char* entry);
// True when the file is a registered archive's own file. Called under the lock.
bool IsArchiveFile(const HANDLE_def* file);

// Disc read thread.
void StartReadThread();
void* ReadThreadStack();
int ReadThreadStackSize();
void QueueRead(FILEOPERATION_def* op);

}  // namespace filesys_detail
