// The host link over a directory file descriptor. Every name is resolved beneath it by the
// kernel (openat2 with RESOLVE_BENEATH), after a lexical check that refuses absolute names
// and ".." outright. File numbers index a table of our own, so a caller can never reach a
// host descriptor it was not given.

#include "platform/hostlink/hostlink.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/hostlink/hostlink_host.h"
#include "platform/os/os.h"

namespace {

constexpr int kMaxFiles = 32;
constexpr size_t kMaxName = 255;

struct LinkState {
  std::mutex lock;
  int dirFd = -1;
  int files[kMaxFiles];
  LinkState() {
    for (int& f : files) f = -1;
  }
};

LinkState& State() {
  // Built once, never destroyed (other threads may still call in at exit), and not from
  // operator new, which the game program routes to its own heap.
  alignas(LinkState) static unsigned char storage[sizeof(LinkState)];
  static LinkState* s = new (storage) LinkState;
  return *s;
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// A name relative to the host directory, slashes fixed.
struct RelName {
  char text[kMaxName + 1];
};

// Cuts a leading "hd:" (with one slash after it), fixes slashes and checks the result: false
// for an empty, over-long or absolute name, or one with a ".." component.
bool RelativeName(const char* name, RelName* out) {
  if (name == nullptr) return false;
  if ((name[0] == 'h' || name[0] == 'H') && (name[1] == 'd' || name[1] == 'D') && name[2] == ':') {
    name += IsSlash(name[3]) ? 4 : 3;
  }
  size_t len = strnlen(name, kMaxName + 1);
  if (len == 0 || len > kMaxName || IsSlash(name[0])) return false;
  for (size_t i = 0; i <= len; ++i) {
    out->text[i] = name[i] == '\\' ? '/' : name[i];
  }
  for (const char* part = out->text; part != nullptr;) {
    const char* slash = std::strchr(part, '/');
    size_t n = slash ? static_cast<size_t>(slash - part) : std::strlen(part);
    if (n == 2 && part[0] == '.' && part[1] == '.') return false;
    part = slash ? slash + 1 : nullptr;
  }
  return true;
}

int OpenBeneath(int dirFd, const char* rel, int flags) {
  open_how how{};
  how.flags = static_cast<__u64>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? 0644 : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, dirFd, rel, &how, sizeof how));
}

// Opens and files the descriptor under a new number. State lock held.
s32 OpenFile(LinkState& st, const char* name, int flags) {
  if (st.dirFd < 0) return -1;
  RelName rel;
  if (!RelativeName(name, &rel)) {
    OSReport("hostlink: refused name \"%s\"\n", name ? name : "(null)");
    return -1;
  }
  int slot = 0;
  while (slot < kMaxFiles && st.files[slot] >= 0) ++slot;
  if (slot == kMaxFiles) {
    OSReport("hostlink: too many open files\n");
    return -1;
  }
  int fd = OpenBeneath(st.dirFd, rel.text, flags);
  if (fd < 0) {
    OSReport("hostlink: cannot open \"%s\": %s\n", rel.text, std::strerror(errno));
    return -1;
  }
  st.files[slot] = fd;
  return slot;
}

// The host descriptor of a file number, or -1. State lock held.
int HostFd(const LinkState& st, s32 fd) { return fd >= 0 && fd < kMaxFiles ? st.files[fd] : -1; }

}  // namespace

bool PCHostSetDirectory(const char* dir) {
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  if (st.dirFd >= 0) {
    close(st.dirFd);
    st.dirFd = -1;
  }
  if (dir == nullptr) return false;
  st.dirFd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (st.dirFd < 0) {
    OSReport("hostlink: cannot use \"%s\" as the host directory: %s\n", dir, std::strerror(errno));
    return false;
  }
  return true;
}

s32 PCinit() {
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  return st.dirFd >= 0 ? 0 : -1;
}

s32 PCopen(const char* name, s32 flags, s32) {
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (flags < PC_O_RDONLY || flags > PC_O_RDWR) return -1;
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  return OpenFile(st, name, kAccess[flags]);
}

s32 PCcreat(const char* name, s32) {
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  return OpenFile(st, name, O_RDWR | O_CREAT | O_TRUNC);
}

s32 PCclose(s32 fd) {
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  int host = HostFd(st, fd);
  if (host < 0) return -1;
  st.files[fd] = -1;
  return close(host) == 0 ? 0 : -1;
}

s32 PClseek(s32 fd, s32 offset, s32 whence) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < PC_SEEK_SET || whence > PC_SEEK_END) return -1;
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  int host = HostFd(st, fd);
  if (host < 0) return -1;
  off_t pos = lseek(host, offset, kWhence[whence]);
  return pos < 0 || pos > 0x7fffffff ? -1 : static_cast<s32>(pos);
}

s32 PCread(s32 fd, void* buf, s32 len) {
  if (len < 0 || (buf == nullptr && len > 0)) return -1;
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  int host = HostFd(st, fd);
  if (host < 0) return -1;
  ssize_t n = read(host, buf, static_cast<size_t>(len));
  return n < 0 ? -1 : static_cast<s32>(n);
}

s32 PCwrite(s32 fd, const void* buf, s32 len) {
  if (len < 0 || (buf == nullptr && len > 0)) return -1;
  LinkState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  int host = HostFd(st, fd);
  if (host < 0) return -1;
  ssize_t n = write(host, buf, static_cast<size_t>(len));
  return n < 0 ? -1 : static_cast<s32>(n);
}
