// Registering and removing BIG archives, and finding their entries for opens.
#include <cstring>

#include "corelib/big.h"
#include "corelib/filesys_local.h"
#include "corelib/sysprint.h"

using namespace filesys_detail;

namespace {

BIGARCHIVE* s_archives = nullptr;  // newest first; guarded by the queue lock

constexpr uint32_t kMemHigh = 0x100;  // the memory classes' "from the high end" flag

// Releases the record and its header buffer but leaves a->file open, so a caller that has opened
// the file closes it separately.
void FreeArchive(BIGARCHIVE* a) {
  if (!a) return;
  FILESYS_free(a->header);
  FILESYS_free(a);
}

// The register or remove operation's last step (it is never the current operation).
void Finish(FILEOPERATION_def* op, int error) {
  if (error) op->error = error;
  Complete(op, error == 0);
}

// Runs once the close queued by FailRegistration has ended; the registration fails with the error
// parked in op->error, however the close itself went.
void FailedClosed(uint32_t close, int /*status*/, void* context) {
  FILESYS_completeop(close);
  auto* op = static_cast<FILEOPERATION_def*>(context);
  const int error = op->error;
  op->error = 0;
  Finish(op, error);
}

// Gives up a registration after its file was opened: closes the file, then fails.
void FailRegistration(FILEOPERATION_def* op, int error) {
  BIGARCHIVE* a = op->archive;
  // Taken out first, since FreeArchive releases the record that holds it. The record is not in
  // s_archives yet, so no lookup can be using it.
  HANDLE_def* file = a->file;
  FreeArchive(a);
  op->archive = nullptr;
  op->file = nullptr;
  SysPrintMsg("FILESYS_addbig: archive refused (error %d)\n", error);
  const uint32_t close = file ? FILESYS_close(file, op->priority, op) : 0;
  if (!close) {
    Finish(op, error);
    return;
  }
  op->error = error;  // kept until the close has finished
  // The callback runs at once if the close has already finished, so op->error has to be set before
  // this call.
  FILESYS_callbackop(close, FailedClosed);
}

void HeaderRead(uint32_t read, int status, void* context);

// Reads header bytes [loaded, want) of the archive.
void ReadHeader(FILEOPERATION_def* op, uint32_t want) {
  BIGARCHIVE* a = op->archive;
  const uint32_t read =
      FILESYS_read(a->file, int(a->loaded), a->header + a->loaded, int(want - a->loaded), op->priority, op);
  if (!read) {
    FailRegistration(op, FILESYS_ERR_ARCHIVEOPEN);
    return;
  }
  FILESYS_callbackop(read, HeaderRead);
}

// Replaces the header buffer by one of the header's size. The copy goes to the other end of
// the heap first so the final buffer can take the old one's place.
bool GrowHeader(BIGARCHIVE* a, uint32_t size) {
  auto* tmp = static_cast<uint8_t*>(FILESYS_alloc("tmp bigfile buf", size, a->memFlags ^ kMemHigh));
  if (!tmp) return false;
  std::memcpy(tmp, a->header, a->loaded);
  FILESYS_free(a->header);
  // The old buffer is already freed here, so a failure leaves a->header null and the registration
  // has to be given up.
  a->header = static_cast<uint8_t*>(FILESYS_alloc("bigfile buf", size, a->memFlags));
  if (a->header) std::memcpy(a->header, tmp, a->loaded);
  FILESYS_free(tmp);
  if (!a->header) return false;
  a->headerSize = size;
  return true;
}

// Runs after each header read and either asks for more or registers the archive. With a directory
// of 5000 bytes, the first read brings 2048, the buffer grows to 5000 and a second read fetches
// 2952 bytes at offset 2048; on the next call size equals headerSize, so the code goes on to the
// list insertion. A directory that fits in the first 2048 bytes needs one read.
void HeaderRead(uint32_t read, int status, void* context) {
  auto* op = static_cast<FILEOPERATION_def*>(context);
  BIGARCHIVE* a = op->archive;
  // Frees the read's operation record before ReadHeader may ask for another; records are few.
  const intptr_t got = FILESYS_completeop(read);
  if (status != FILESYS_DONE || got <= 0) {
    FailRegistration(op, FILESYS_ERR_NOTARCHIVE);
    return;
  }
  a->loaded += uint32_t(got);
  const uint32_t size = BIG_sizeofheader(a->header, a->loaded);
  if (BIG_typeofheader(a->header, a->loaded) == 0 || size == 0) {
    FailRegistration(op, FILESYS_ERR_NOTARCHIVE);
    return;
  }
  if (size > a->headerSize) {
    if (size > a->file->size || !GrowHeader(a, size)) {
      FailRegistration(op, FILESYS_ERR_NOTARCHIVE);
      return;
    }
    ReadHeader(op, size);
    return;
  }
  if (a->loaded < size) {  // the file ends inside its own directory
    FailRegistration(op, FILESYS_ERR_NOTARCHIVE);
    return;
  }
  // The archive joins the list only with its whole directory in memory, so OpenEntry never
  // searches a partly loaded one. Finish comes after Unlock because it runs the user's callback.
  Lock();
  a->pending = nullptr;
  a->next = s_archives;
  s_archives = a;
  op->file = a->file;
  op->archive = nullptr;
  Unlock();
  Finish(op, 0);
}

void ArchiveOpened(uint32_t open, int /*status*/, void* context) {
  auto* op = static_cast<FILEOPERATION_def*>(context);
  BIGARCHIVE* a = op->archive;
  // The status is not needed: a failed or cancelled open completes with 0 and has no handle left
  // to close.
  a->file = reinterpret_cast<HANDLE_def*>(FILESYS_completeop(open));
  if (!a->file) {
    FreeArchive(a);
    op->archive = nullptr;
    Finish(op, FILESYS_ERR_ARCHIVEOPEN);
    return;
  }
  ReadHeader(op, a->headerSize);
}

void ArchiveClosed(uint32_t close, int status, void* context) {
  FILESYS_completeop(close);
  Finish(static_cast<FILEOPERATION_def*>(context), status == FILESYS_DONE ? 0 : FILESYS_ERR_NOTREMOVABLE);
}

// The second name need not end at n, as in "data.big|x" with n = 8. The check of a[n] keeps
// "data.big2" from matching there.
bool SameName(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0 && a[n] == 0; }

}  // namespace

namespace filesys_detail {

bool OpenEntry(HANDLE_def* file, const char* archiveName, size_t archiveNameLength, const char* entry) {
  Lock();
  bool found = false;
  for (BIGARCHIVE* a = s_archives; a && !found; a = a->next) {
    if (archiveName && !SameName(a->name, archiveName, archiveNameLength)) continue;
    uint32_t offset = 0;
    uint32_t size = 0;
    // A miss moves on to the next older archive. The range check below adds in 64 bits, because an
    // offset of 0xFFFFFF00 and a size of 0x200 would wrap to 0x100 in 32 bits.
    if (!BIG_locateentryz(a->header, a->headerSize, entry, 0, &offset, &size)) continue;
    // An entry that claims bytes past the archive's end is not there.
    if (uint64_t(offset) + size > a->file->size) continue;
    file->source = FILESYS_SOURCE_ENTRY;
    file->size = size;
    file->archive = a;
    file->entryOffset = offset;
    found = true;
  }
  Unlock();
  return found;
}

bool IsArchiveFile(const HANDLE_def* file) {
  for (const BIGARCHIVE* a = s_archives; a; a = a->next) {
    if (a->file == file) return true;
  }
  return false;
}

}  // namespace filesys_detail

uint32_t FILESYS_addbig(const char* name, uint32_t memFlags, int priority, void* context) {
  FILEOPERATION_def* op = NewOp(FILESYS_OP_ADDBIG, priority, context);
  if (!op) return 0;
  const uint32_t handle = op->handle;
  const char* safeName = name ? name : "";
  Lock();
  BIGARCHIVE* known = s_archives;
  while (known && std::strncmp(known->name, safeName, FILESYS_NAMESIZE - 1) != 0) known = known->next;
  if (known) op->file = known->file;
  Unlock();
  if (known) {
    Finish(op, 0);
    return handle;
  }
  auto* a = static_cast<BIGARCHIVE*>(FILESYS_alloc("bigfile", sizeof(BIGARCHIVE), memFlags));
  if (a) {
    // HeaderRead adds to a->loaded, so it must start at 0; the zeroed name also stays terminated
    // after the strncpy below, which copies at most 255 characters.
    std::memset(static_cast<void*>(a), 0, sizeof(*a));
    a->header = static_cast<uint8_t*>(FILESYS_alloc("bigfile buf", FILESYS_BIGBUF_SIZE, memFlags));
  }
  if (!a || !a->header) {
    FreeArchive(a);
    Finish(op, FILESYS_ERR_ARCHIVEOPEN);
    return handle;
  }
  a->headerSize = FILESYS_BIGBUF_SIZE;
  a->memFlags = memFlags;
  a->pending = op;
  std::strncpy(a->name, safeName, FILESYS_NAMESIZE - 1);
  op->archive = a;
  const uint32_t open = FILESYS_open(safeName, FILESYS_MODE_READ, priority, op);
  if (!open) {
    FreeArchive(a);
    op->archive = nullptr;
    Finish(op, FILESYS_ERR_ARCHIVEOPEN);
    return handle;
  }
  FILESYS_callbackop(open, ArchiveOpened);
  return handle;
}

uint32_t FILESYS_delbig(FILEHANDLE archive, int priority, void* context) {
  FILEOPERATION_def* op = NewOp(FILESYS_OP_DELBIG, priority, context);
  if (!op) return 0;
  const uint32_t handle = op->handle;
  Lock();
  // Walks the links rather than the records, so one store unlinks the first archive as well as a
  // later one.
  BIGARCHIVE** link = &s_archives;
  while (*link && (*link)->file != archive) link = &(*link)->next;
  BIGARCHIVE* a = *link;
  // The handle is dereferenced only after it has matched a registered archive, so a null or
  // unknown one is just refused.
  bool removable = a && ValidFile(archive) && archive->source != FILESYS_SOURCE_ENTRY;
  // Entries still open keep their archive.
  if (removable && HasOpenEntries(a)) removable = false;
  // Unlinked under the same lock as the check for open entries, so no OpenEntry can find the
  // archive in between. It must also happen before the close is queued, as closing a registered
  // archive's own file is an error.
  if (removable) *link = a->next;
  Unlock();
  if (!removable) {
    Finish(op, FILESYS_ERR_NOTREMOVABLE);
    return handle;
  }
  FreeArchive(a);
  const uint32_t close = FILESYS_close(archive, priority, op);
  if (!close) {
    Finish(op, FILESYS_ERR_NOTREMOVABLE);
    return handle;
  }
  FILESYS_callbackop(close, ArchiveClosed);
  return handle;
}
