// The core-system binding over the core library's timer, file system and periodic tasks.
#include "music/pathtovant_local.h"

#include <cstdarg>
#include <cstdio>

#include "corelib/chunkstream.h"
#include "corelib/filesys_sync.h"
#include "corelib/synctask.h"
#include "corelib/timer.h"
#include "corelib/vant_exit.h"
#include "music/path.h"
#include "music/pathstate.h"

namespace Path {

namespace {

void StandardPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// Reads `size` bytes from the start of the file; false when it cannot be opened or is shorter.
bool ReadWhole(const char* path, uint8_t* buffer, int size) {
  FILEHANDLE file = nullptr;
  if (!FILESYS_opensync(path, FILESYS_MODE_READ, g_FILESYS_syncpriority, &file)) return false;
  const int read = FILESYS_readsync(file, 0, buffer, size, g_FILESYS_syncpriority - 1);
  FILESYS_closesync(file, g_FILESYS_syncpriority - 1);
  return read == size;
}

}  // namespace

PathToVant5::PathToVant5() {
  pathabortmsg = VANT_abortmessage;
  pathprintf = StandardPrint;
  pathlogf = nullptr;
  SYNCTASK_add(TaskService, 5, 100);
}

PathToVant5::~PathToVant5() { SYNCTASK_del(TaskService); }

int PathToVant5::TaskService(int, int) {
  PATHI_service(PATH_SERVICE_TASK);
  return 0;
}

uint32_t PathToVant5::GetMilliseconds() {
  const int hz = TIMER_getfrequency();
  if (hz <= 0) return 0;
  return uint32_t(float(TIMER_gettick()) / float(hz) * 1000.0f);
}

int PathToVant5::GetMinStreamBufferSize(int requests) { return int(STREAM_overhead(requests, 0, 0)) + 6144; }

uint8_t* PathToVant5::LoadFile(const char* path, int&, int size) {
  if (size == 0) size = FILE_size(path);
  if (size <= 0) return nullptr;
  auto* buffer = static_cast<uint8_t*>(PATHI_alloc(uint32_t(size)));
  if (!buffer) return nullptr;
  if (!ReadWhole(path, buffer, size)) {
    PATHI_debug(0x100, "LoadFile %s: cannot read %d bytes\n", path, size);
    PATHI_free(buffer);
    return nullptr;
  }
  return buffer;
}

int PathToVant5::LoadFileDone(int, uint8_t*&) { return 1; }
int PathToVant5::FileExists(const char* name) { return FILE_exists(name); }
int PathToVant5::FileSize(const char* name) { return FILE_size(name); }

}  // namespace Path

void PATH_vectortovant5() {
  using namespace Path;
  PATH_vectortovant(nullptr);
  // The binding's memory comes from the library's hook; without it there is no binding, and time
  // reads 0 and no file loads.
  auto* binding = new PathToVant5;
  if (!binding) PATHI_debug(0x100, "PATH_vectortovant5: no memory for the core binding\n");
  PATH_vectortovant(binding);
}
