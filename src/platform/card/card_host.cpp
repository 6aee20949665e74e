// The two slots and what the host does to them: inserting and pulling cards, and faults.

#include "platform/card/card_host.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Holds the state of both slots and lets the host insert, pull and copy out cards and set faults.
// Inserting by path reads the file, or makes a formatted card if there is none, and then ejects
// the old card before the new one takes its slot. Slot fields are changed under SlotLock, and
// SlotAt does not take it, so its callers must hold it. A detach callback runs after that lock is
// released, on a thread of its own that holds the interrupt lock. The fault functions only record
// settings.
Slot s_slots[CARD_NUM_SLOTS];

bool ValidSlot(s32 chan) { return chan >= 0 && chan < s32(CARD_NUM_SLOTS); }

// 4088 blocks of 8,192 bytes, which is 33,488,896 bytes.
constexpr size_t kLargestImage = size_t(card_format::kMaxBlocks) * card_format::kBlockSize;

// Missing is kept apart from Refused because only a missing file may be replaced by a fresh card.
enum class ImageFile { Read, Missing, Refused };

// Reads a card's host file whole. A file that is not regular (a device, a pipe, a folder) is
// never read, and one larger than the largest card is refused unread; both are said on stderr.
ImageFile ReadImageFile(const char* path, Image& image) {
  // Not blocking: opening a pipe would otherwise wait for a writer before it could be refused.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Any other failure to open, such as a denied permission, goes on to be refused, so a file that
  // exists is not taken for a missing one.
  if (fd < 0 && errno == ENOENT) return ImageFile::Missing;
  struct stat st {};
  const char* refusal = nullptr;
  if (fd < 0 || fstat(fd, &st) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = "not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kLargestImage) {
    refusal = "larger than the largest card";
  }
  if (refusal) {
    std::fprintf(stderr, "card: cannot use %s as a card: %s (a card image is a file of %u to %u blocks of %u bytes)\n",
                 path, refusal, unsigned(card_format::kMinBlocks), unsigned(card_format::kMaxBlocks),
                 unsigned(card_format::kBlockSize));
    if (fd >= 0) close(fd);
    return ImageFile::Refused;
  }
  // The size is capped by now, which bounds this allocation. An empty file skips the loop and
  // comes back as Read with no bytes; ReadCard then calls it broken.
  image.resize(size_t(st.st_size));
  size_t done = 0;
  while (done < image.size()) {
    const ssize_t n = read(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size fstat gave. Bytes added after fstat are not read.
    if (n <= 0) {
      std::fprintf(stderr, "card: cannot read %s: %s\n", path, n < 0 ? std::strerror(errno) : "it got shorter");
      close(fd);
      return ImageFile::Refused;
    }
    done += size_t(n);
  }
  close(fd);
  return ImageFile::Read;
}

void Insert(s32 chan, std::string path, Image image) {
  // Must run before the lock is taken: CARDHostEject locks the same mutex, which is not recursive.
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
  // A local static is built on first use, so the lock also works for code that runs during static
  // initialisation.
  static std::mutex s_lock;
  return s_lock;
}

Slot& SlotAt(s32 chan) { return s_slots[chan]; }

// The caller must hold SlotLock and run the returned callback after releasing it. The result is
// null unless a mounted card was present. Faults are kept, so they carry over to the next card
// until they are cleared.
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
  // OSDisableInterrupts returns the previous state, so FALSE means interrupts were already off and
  // the caller holds the lock.
  const bool callerHoldsLock = !level;
  OSRestoreInterrupts(level);
  // Captures by value, because a detached thread can outlive this call.
  std::thread thread([callback, chan] {
    const BOOL held = OSDisableInterrupts();
    callback(chan, CARD_RESULT_NOCARD);
    OSRestoreInterrupts(held);
  });
  // Waiting while holding the lock the callback needs would never end.
  if (callerHoldsLock) {
    // The callback then waits until the caller restores interrupts, so it may run after this
    // function has returned.
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace cardi

using cardi::SlotLock;
using cardi::ValidSlot;

// Each false answer comes before Insert, so the card already in the slot stays there.
bool CARDHostInsertFile(s32 chan, const char* path) {
  if (!ValidSlot(chan) || !path) return false;
  cardi::Image image;
  const cardi::ImageFile read = cardi::ReadImageFile(path, image);
  if (read == cardi::ImageFile::Refused) return false;
  if (read == cardi::ImageFile::Missing) {
    image = cardi::FormattedImage(CARD_HOST_DEFAULT_BLOCKS);
    bool inPlace = false;
    if (!cardi::WriteHostFile(path, image, -1, &inPlace) && !inPlace) return false;
  }
  // A user who passed the wrong file learns it now, not from the game's card screens alone.
  cardi::FileSystem fs;
  const char* why = nullptr;
  // Only BROKEN is reported, and the card is inserted all the same. The parsed fs is thrown away.
  if (cardi::ReadCard(image, fs, &why) == CARD_RESULT_BROKEN) {
    std::fprintf(stderr, "card: %s is no usable card image: %s; the card in slot %c reads as broken\n", path, why,
                 'A' + chan);
  }
  cardi::Insert(chan, path, std::move(image));
  return true;
}

void CARDHostInsertImage(s32 chan, const void* bytes, size_t size) {
  if (!ValidSlot(chan)) return;
  const u8* begin = static_cast<const u8*>(bytes);
  // Null bytes give an empty image whatever the size says.
  cardi::Insert(chan, std::string(), cardi::Image(begin, begin + (bytes ? size : 0)));
}

void CARDHostEject(s32 chan) {
  if (!ValidSlot(chan)) return;
  CARDCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(SlotLock());
    callback = cardi::EmptySlot(cardi::SlotAt(chan));
  }
  // SlotLock is free again here. Otherwise a callback that called a function taking it would
  // block, and the join would never end.
  if (callback) cardi::RunDetachCallback(callback, chan);
}

// Returns a copy made under the lock, so later changes to the card do not show in it. An empty
// slot gives an empty vector.
std::vector<u8> CARDHostImage(s32 chan) {
  if (!ValidSlot(chan)) return {};
  std::lock_guard<std::mutex> lock(SlotLock());
  const cardi::Image& image = cardi::SlotAt(chan).image;
  return std::vector<u8>(image.begin(), image.end());
}

void CARDHostReset() {
  for (s32 chan = 0; chan < s32(CARD_NUM_SLOTS); ++chan) {
    CARDHostEject(chan);
    CARDHostClearFaults(chan);
  }
  CARDSetFastMode(FALSE);
}

void CARDHostSetCondition(s32 chan, CARDHostCondition condition, bool on) {
  // The condition is used as an array index below, so COUNT and anything above it are turned away.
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
  // Assigning a new Faults resets all the settings together, so a field added to it needs no line
  // here.
  cardi::SlotAt(chan).faults = cardi::Faults();
}
