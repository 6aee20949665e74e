// The host file of a card is never written in place: a crash or a kill at any moment leaves
// either the old image or the new one under the card's name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/card/card_local.h"

namespace cardi {

namespace {

bool WriteAll(int fd, const u8* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name in the card's folder that no other writer (thread or process) uses at the same time.
std::string TemporaryName(const std::string& path) {
  static std::atomic<u32> s_serial{0};
  return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(s_serial++);
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace

std::atomic<bool> g_hostWriteFailed{false};

bool WriteHostFile(const std::string& path, const Image& bytes, int failAt, bool* inPlace) {
  *inPlace = false;
  const std::string temporary = TemporaryName(path);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "card: cannot create %s: %s\n", temporary.c_str(), std::strerror(errno));
    g_hostWriteFailed = true;
    return false;
  }
  bool done = failAt != CARD_HOST_WRITE_TEMPORARY && WriteAll(fd, bytes.data(), bytes.size());
  done = done && failAt != CARD_HOST_WRITE_SYNC && fsync(fd) == 0;
  done = close(fd) == 0 && done;
  done = done && failAt != CARD_HOST_WRITE_RENAME && rename(temporary.c_str(), path.c_str()) == 0;
  if (!done) {
    std::fprintf(stderr, "card: cannot write %s\n", path.c_str());
    unlink(temporary.c_str());
    g_hostWriteFailed = true;
    return false;
  }
  *inPlace = true;
  if (!SyncFolder(FolderOf(path))) {
    std::fprintf(stderr, "card: cannot flush the folder of %s\n", path.c_str());
    g_hostWriteFailed = true;
    return false;
  }
  return true;
}

}  // namespace cardi

bool CARDHostWritesFailed() { return cardi::g_hostWriteFailed; }
