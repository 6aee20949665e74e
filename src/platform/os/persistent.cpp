// The persistent block as a shared mapping of a host file, placed below 4 GiB so that 32-bit
// pointer slots can hold its address like any other console address.

#include "platform/os/persistent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// Failures are told whatever the verbose setting: the program cannot start without its block.
void Refuse(const char* path, const char* what, int error = 0) {
  std::fprintf(stderr, "persistent block: \"%s\" %s%s%s\n", path, what, error ? ": " : "",
               error ? std::strerror(error) : "");
}

// The block file's descriptor, kept open for its lock while the block is mapped.
int s_fd = -1;

// Opens the block file: never through a symbolic link (one planted at the path would have
// the block grow and overwrite another file), only a regular file, and only by one program at
// a time. Its space is reserved, so a full file system refuses it here rather than killing
// the program at its first write to the mapping.
int OpenBlockFile(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    Refuse(path, errno == ELOOP ? "is a symbolic link" : "cannot be opened", errno == ELOOP ? 0 : errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Refuse(path, "is not a regular file");
    close(fd);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Refuse(path, errno == EWOULDBLOCK ? "is in use by another program" : "cannot be locked",
           errno == EWOULDBLOCK ? 0 : errno);
    close(fd);
    return -1;
  }
  if (const int error = posix_fallocate(fd, 0, OS_PERSISTENT_SIZE)) {
    Refuse(path, "cannot be given its space", error);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool OSHostMapPersistent(const char* path) {
  OSHostUnmapPersistent();
  void* p = nullptr;
  int fd = -1;
  if (path == nullptr) {
    p = MapLow(MAP_SHARED | MAP_ANONYMOUS, -1);
  } else {
    fd = OpenBlockFile(path);
    if (fd < 0) {
      return false;
    }
    p = MapLow(MAP_SHARED, fd);
  }
  if (p == nullptr) {
    std::fprintf(stderr, "persistent block: no room below 4 GiB\n");
    if (fd >= 0) close(fd);
    return false;
  }
  g_pPersistent = static_cast<u8*>(p);
  s_fd = fd;
  return true;
}

bool OSHostSyncPersistent() {
  if (g_pPersistent == nullptr || s_fd < 0) return true;
  if (msync(g_pPersistent, OS_PERSISTENT_SIZE, MS_SYNC) == 0 && fdatasync(s_fd) == 0) return true;
  std::fprintf(stderr, "persistent block: its file cannot be written: %s\n", std::strerror(errno));
  return false;
}

void OSHostUnmapPersistent() {
  if (g_pPersistent != nullptr) {
    OSHostSyncPersistent();
    munmap(g_pPersistent, OS_PERSISTENT_SIZE);
    g_pPersistent = nullptr;
  }
  if (s_fd >= 0) {
    close(s_fd);  // lets the lock go
    s_fd = -1;
  }
}
