#pragma once
// The game's file functions over the core file system, with the game's mode flags translated
// to the core's (only the access bits and 0x20 pass). Priorities are the core file system's.

#include <cstdint>

#include "corelib/filesys.h"

class DornalFileSystem {
 public:
  // False for null or an empty name without asking the file system.
  static bool File_Exists(const char* name);
  // Waits for the open; the handle, or null.
  static FILEHANDLE File_Open(const char* name, int modeFlags, int priority);
  static int File_Close(FILEHANDLE file, int priority);
  // Bytes read.
  static int File_Read(FILEHANDLE file, int offset, void* dest, int length, int priority);
  static int File_Size(FILEHANDLE file, int priority);
  // The whole file in a block of the allocation API (flags plus 0x480; not NUL-terminated), or
  // null with size 0 for a missing or empty file or a failed allocation. Free it with File_Unload.
  static void* File_Load(const char* name, int* size, uint32_t allocFlags);
  static void File_Unload(void* buffer);
  // Queued open and close; the operation handle (0 when none could be queued).
  static uint32_t FileAsync_Open(const char* name, int modeFlags, int priority, void* userData);
  static uint32_t FileAsync_Close(FILEHANDLE file, int priority, void* userData);
  // The operation's result (for an open, the file handle), freeing the operation.
  static intptr_t FileAsyncCompleteOperation(uint32_t op);
  static int FILESYS_addbigsync(const char* name, uint32_t memFlags, int priority, FILEHANDLE* archive);
  static int FILESYS_delbigsync(FILEHANDLE archive, int priority);

  static int ConvertModeFlagsToVANT(int modeFlags);
};
