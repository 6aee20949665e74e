// The persistent block as a shared mapping of a host file, placed below 4 GiB so that 32-bit
// pointer slots can hold its address like any other console address.

#include "platform/os/persistent.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os/os.h"

u8* g_pPersistent = nullptr;

namespace {

constexpr std::uintptr_t k4GiB = std::uintptr_t{1} << 32;

bool BelowFourGiB(void* p) { return reinterpret_cast<std::uintptr_t>(p) + OS_PERSISTENT_SIZE <= k4GiB; }

// Maps the block low: MAP_32BIT first, then fixed hints that never replace a mapping.
void* MapLow(int flags, int fd) {
  void* p = mmap(nullptr, OS_PERSISTENT_SIZE, PROT_READ | PROT_WRITE, flags | MAP_32BIT, fd, 0);
  if (p != MAP_FAILED && BelowFourGiB(p)) {
    return p;
  }
  if (p != MAP_FAILED) {
    munmap(p, OS_PERSISTENT_SIZE);
  }
  for (std::uintptr_t hint = 0x40000000; hint + OS_PERSISTENT_SIZE <= k4GiB; hint += 0x1000000) {
    p = mmap(reinterpret_cast<void*>(hint), OS_PERSISTENT_SIZE, PROT_READ | PROT_WRITE, flags | MAP_FIXED_NOREPLACE, fd,
             0);
    if (p != MAP_FAILED) {
      if (p == reinterpret_cast<void*>(hint)) {
        return p;
      }
      munmap(p, OS_PERSISTENT_SIZE);  // an old kernel took the hint as a hint only
    }
  }
  return nullptr;
}

int OpenBlockFile(const char* path) {
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    OSReport("persistent block: cannot open \"%s\": %s\n", path, std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    OSReport("persistent block: \"%s\" is not a regular file\n", path);
    close(fd);
    return -1;
  }
  if (st.st_size < static_cast<off_t>(OS_PERSISTENT_SIZE) && ftruncate(fd, OS_PERSISTENT_SIZE) != 0) {
    OSReport("persistent block: cannot size \"%s\": %s\n", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool OSHostMapPersistent(const char* path) {
  OSHostUnmapPersistent();
  void* p = nullptr;
  if (path == nullptr) {
    p = MapLow(MAP_SHARED | MAP_ANONYMOUS, -1);
  } else {
    int fd = OpenBlockFile(path);
    if (fd < 0) {
      return false;
    }
    p = MapLow(MAP_SHARED, fd);
    close(fd);  // the mapping keeps the file
  }
  if (p == nullptr) {
    OSReport("persistent block: no room below 4 GiB\n");
    return false;
  }
  g_pPersistent = static_cast<u8*>(p);
  return true;
}

void OSHostUnmapPersistent() {
  if (g_pPersistent != nullptr) {
    munmap(g_pPersistent, OS_PERSISTENT_SIZE);
    g_pPersistent = nullptr;
  }
}
