// The two slots and what the host does to them: inserting and pulling cards, and faults.

#include "platform/card/card_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/card/card_format.h"
#include "platform/card/card_local.h"
#include "platform/os/os.h"

namespace cardi {

namespace {

Slot s_slots[CARD_NUM_SLOTS];

bool ValidSlot(s32 chan) { return chan >= 0 && chan < s32(CARD_NUM_SLOTS); }

// Reads the whole file, or one byte more than the largest card (which then mounts as broken).
// False when the file cannot be read; errno tells why.
bool ReadImageFile(const char* path, std::vector<u8>& image) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t limit = size_t(card_format::kMaxBlocks) * card_format::kBlockSize + 1;
  image.clear();
  u8 chunk[64 * 1024];
  while (image.size() < limit) {
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit - image.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    image.insert(image.end(), chunk, chunk + n);
  }
  close(fd);
  return true;
}

void Insert(s32 chan, std::string path, std::vector<u8> image) {
  CARDHostEject(chan);
  std::lock_guard<std::mutex> lock(SlotLock());
  Slot& slot = s_slots[chan];
  slot.present = true;
  slot.path = std::move(path);
  slot.image = std::move(image);
  slot.mounted = false;
  slot.verdict = CARD_RESULT_READY;
  slot.detach = nullptr;
}

}  // namespace

std::mutex& SlotLock() {
  static std::mutex s_lock;
  return s_lock;
}

Slot& SlotAt(s32 chan) { return s_slots[chan]; }

CARDCallback EmptySlot(Slot& slot) {
  CARDCallback callback = slot.present && slot.mounted ? slot.detach : nullptr;
  slot.present = false;
  slot.mounted = false;
  slot.detach = nullptr;
  slot.path.clear();
  slot.image.clear();
  slot.fs = FileSystem();
  return callback;
}

void RunDetachCallback(CARDCallback callback, s32 chan) {
  const BOOL level = OSDisableInterrupts();
  const bool callerHoldsLock = !level;
  OSRestoreInterrupts(level);
  std::thread thread([callback, chan] {
    const BOOL held = OSDisableInterrupts();
    callback(chan, CARD_RESULT_NOCARD);
    OSRestoreInterrupts(held);
  });
  // Waiting while holding the lock the callback needs would never end.
  if (callerHoldsLock) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace cardi

using cardi::SlotLock;
using cardi::ValidSlot;

bool CARDHostInsertFile(s32 chan, const char* path) {
  if (!ValidSlot(chan) || !path) return false;
  std::vector<u8> image;
  if (!cardi::ReadImageFile(path, image)) {
    if (errno != ENOENT) {
      std::fprintf(stderr, "card: cannot read %s: %s\n", path, std::strerror(errno));
      return false;
    }
    image = cardi::FormattedImage(CARD_HOST_DEFAULT_BLOCKS);
    bool inPlace = false;
    if (!cardi::WriteHostFile(path, image, -1, &inPlace) && !inPlace) return false;
  }
  cardi::Insert(chan, path, std::move(image));
  return true;
}

void CARDHostInsertImage(s32 chan, const void* bytes, size_t size) {
  if (!ValidSlot(chan)) return;
  const u8* begin = static_cast<const u8*>(bytes);
  cardi::Insert(chan, std::string(), std::vector<u8>(begin, begin + (bytes ? size : 0)));
}

void CARDHostEject(s32 chan) {
  if (!ValidSlot(chan)) return;
  CARDCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(SlotLock());
    callback = cardi::EmptySlot(cardi::SlotAt(chan));
  }
  if (callback) cardi::RunDetachCallback(callback, chan);
}

std::vector<u8> CARDHostImage(s32 chan) {
  if (!ValidSlot(chan)) return {};
  std::lock_guard<std::mutex> lock(SlotLock());
  return cardi::SlotAt(chan).image;
}

void CARDHostReset() {
  for (s32 chan = 0; chan < s32(CARD_NUM_SLOTS); ++chan) {
    CARDHostEject(chan);
    CARDHostClearFaults(chan);
  }
  CARDSetFastMode(FALSE);
}

void CARDHostSetCondition(s32 chan, CARDHostCondition condition, bool on) {
  if (!ValidSlot(chan) || condition >= CARD_HOST_CONDITION_COUNT) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults.conditions[condition] = on;
}

void CARDHostInjectBusy(s32 chan, u32 calls) {
  if (!ValidSlot(chan)) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults.busyCalls = calls;
}

void CARDHostPullAtCall(s32 chan, u32 call) {
  if (!ValidSlot(chan)) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults.pullAtCall = call;
}

void CARDHostPullAtSectorWritten(s32 chan, u32 sector) {
  if (!ValidSlot(chan)) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults.pullAtSector = sector;
}

void CARDHostIOErrorAtBlock(s32 chan, s32 block) {
  if (!ValidSlot(chan)) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults.ioErrorBlock = block;
}

void CARDHostFailNextHostWrite(s32 chan, CARDHostWriteStage stage) {
  if (!ValidSlot(chan)) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults.hostWriteFault = int(stage);
}

void CARDHostClearFaults(s32 chan) {
  if (!ValidSlot(chan)) return;
  std::lock_guard<std::mutex> lock(SlotLock());
  cardi::SlotAt(chan).faults = cardi::Faults();
}
