#pragma once
// Synchronous layers over the queued file system: wrappers that issue one operation and wait
// for it, and whole-file functions that chain several waits inside FILESYS_atomic so that no
// operation of a larger priority value runs in between.

#include <cstdint>

#include "corelib/filesys.h"

// The priority of the whole-file functions' first operation; the following ones use one less.
extern int g_FILESYS_syncpriority;

// 1 when opened (handle given), else 0 and handle null.
int FILESYS_opensync(const char* name, int mode, int priority, FILEHANDLE* file);
// Reads in pieces of at most 32,768 bytes; stops at a short or failed piece. Bytes read.
int FILESYS_readsync(FILEHANDLE file, int offset, void* buffer, int length, int priority);
// 1 when closed.
int FILESYS_closesync(FILEHANDLE file, int priority);
int FILESYS_sizesync(FILEHANDLE file, int priority);
// 1 when registered (handle given), else 0 and handle null.
int FILESYS_addbigsync(const char* name, uint32_t memFlags, int priority, FILEHANDLE* archive);
// 1 when removed.
int FILESYS_delbigsync(FILEHANDLE archive, int priority);
// 1 when the file or archive entry exists.
int FILESYS_existssync(const char* name, int priority);

int FILE_exists(const char* name);
// The file's size, 0 when it cannot be opened.
int FILE_size(const char* name);
// The whole file in a buffer from the file-system allocator (label = the name; with flag 0x40
// the buffer is rounded up to 2,048 bytes and the open uses mode 0x41). Null with size 0 when
// the file cannot be opened or the buffer cannot be allocated; the caller frees the buffer.
void* FILE_loadsizez(const char* name, uint32_t memFlags, int* size);
// A BIG archive's whole directory in a buffer (null when the file is no archive, or on failure).
void* FILE_loadbigheader(const char* name, uint32_t memFlags);
