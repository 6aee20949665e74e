/*
 * Passes the game's file requests on to the core file system, in waiting and queued forms. Opens
 * send their mode flags through ConvertModeFlagsToVANT first. File_Load joins the waiting calls
 * into one step: open, size, allocate, read and close. No state is kept here, so the caller must
 * hold on to handles and operation numbers and give them back.
 */
#include "system/dornalfilesystem.h"

#include "corelib/filesys_sync.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace {

constexpr int kAccessBits = 0x07;
constexpr int kPassedFlag = 0x20;
constexpr uint32_t kLoadFlags = ZNK_ALLOC_KEEPLOW | ZNK_ALLOC_STD;  // 0x480
constexpr int kLoadOpenPriority = 100;
constexpr int kLoadReadPriority = 0;

}  // namespace

// For example, 0x29 becomes 0x21: 0x01 and 0x20 stay, 0x08 is dropped.
int DornalFileSystem::ConvertModeFlagsToVANT(int modeFlags) { return modeFlags & (kAccessBits | kPassedFlag); }

bool DornalFileSystem::File_Exists(const char* name) { return name && name[0] && FILE_exists(name) != 0; }

FILEHANDLE DornalFileSystem::File_Open(const char* name, int modeFlags, int priority) {
  FILEHANDLE file = nullptr;
  ::FILESYS_opensync(name, ConvertModeFlagsToVANT(modeFlags), priority, &file);
  return file;
}

int DornalFileSystem::File_Close(FILEHANDLE file, int priority) { return FILESYS_closesync(file, priority); }

int DornalFileSystem::File_Read(FILEHANDLE file, int offset, void* dest, int length, int priority) {
  return FILESYS_readsync(file, offset, dest, length, priority);
}

int DornalFileSystem::File_Size(FILEHANDLE file, int priority) { return FILESYS_sizesync(file, priority); }

void* DornalFileSystem::File_Load(const char* name, int* size, uint32_t allocFlags) {
  // Cleared first, so a failed open, an empty file or a failed allocation leaves 0.
  if (size) *size = 0;
  FILEHANDLE file = File_Open(name, FILESYS_MODE_READ, kLoadOpenPriority);
  if (!file) return nullptr;
  const int bytes = File_Size(file, kLoadOpenPriority);
  void* buffer = nullptr;
  if (bytes > 0) {
    // The caller's flags are added to, not replaced: 0x100 becomes 0x580.
    buffer = ZNK_alloc(ZNK_LABEL, size_t(bytes), allocFlags | kLoadFlags);
    if (!buffer) SysPrintMsg("File_Load: no memory for %s (%d bytes)\n", name, bytes);
  }
  if (buffer) {
    const int got = File_Read(file, 0, buffer, bytes, kLoadReadPriority);
    // This is the read's own result, and the block is returned whatever it is, so callers should
    // check the size as well as the pointer.
    if (size) *size = got;
  }
  // Reached with or without a buffer, so an opened file is closed either way.
  File_Close(file, kLoadOpenPriority);
  return buffer;
}

void DornalFileSystem::File_Unload(void* buffer) {
  if (buffer) ZNK_free(buffer);
}

uint32_t DornalFileSystem::FileAsync_Open(const char* name, int modeFlags, int priority, void* userData) {
  return FILESYS_open(name, ConvertModeFlagsToVANT(modeFlags), priority, userData);
}

uint32_t DornalFileSystem::FileAsync_Close(FILEHANDLE file, int priority, void* userData) {
  return FILESYS_close(file, priority, userData);
}

intptr_t DornalFileSystem::FileAsyncCompleteOperation(uint32_t op) { return FILESYS_completeop(op); }

int DornalFileSystem::FILESYS_addbigsync(const char* name, uint32_t memFlags, int priority, FILEHANDLE* archive) {
  // The leading :: picks the core function; without it this member would call itself.
  return ::FILESYS_addbigsync(name, memFlags, priority, archive);
}

int DornalFileSystem::FILESYS_delbigsync(FILEHANDLE archive, int priority) {
  return ::FILESYS_delbigsync(archive, priority);
}
