#pragma once
// Inside the card layer: the file system of a mounted card (card_fs.cpp) and the host file
// that keeps a card (card_hostfile.cpp).

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/card/card.h"
#include "platform/card/card_host.h"
#include "platform/os/hostheap.h"

namespace cardi {

// A card's bytes are host input: the largest card the format allows is larger than all of the
// game's main memory.
using Image = std::vector<u8, HostHeapAllocator<u8>>;

struct Entry {
  u8 gameName[4];
  u8 company[2];
  u8 bannerFormat;
  u8 attributes;
  char fileName[CARD_FILENAME_MAX];
  u32 time;
  u32 iconAddr;
  u16 iconFormat;
  u16 iconSpeed;
  u32 commentAddr;
  u32 length;
  u16 firstBlock;
  u16 blockCount;

  bool IsFree() const;
};

// The directory and block map of a mounted card, checked when read.
struct FileSystem {
  u32 blocks = 0;
  Entry entries[CARD_MAX_FILE] = {};
  std::vector<u16> next;  // per block: the map's next-block table
  u16 freeBlocks = 0;
  u16 lastAllocated = 0;
  u32 counter = 0;        // update counter of the copies in use
  int directoryCopy = 0;  // copies in use (0 or 1)
  int mapCopy = 0;
};

// Reads a card image: READY (fs filled), BROKEN (an image that makes no sense, never read
// outside `image`), or ENCODING (the card uses another encoding; fs filled).
// `why`, when given, is set to the check that refused a broken image.
s32 ReadCard(const Image& image, FileSystem& fs, const char** why = nullptr);
// Stores fs's directory and map into the older copies of the image with the next update
// counter; those copies are then the ones in use.
void StoreFileSystem(FileSystem& fs, Image& image);
// A formatted card of `blocks` blocks.
Image FormattedImage(u32 blocks);
// The size a card is formatted to: its header's size when that matches the file, else the
// file's own size when it is a whole card, else the default size.
u32 FormatBlocks(const Image& image);

// Takes `count` free data blocks as one chain; false (fs unchanged) when too few are free.
bool AllocateChain(FileSystem& fs, u16 count, u16* first);
void FreeChain(FileSystem& fs, const Entry& file);
// The card block holding sector `index` of a file (chains were checked when read).
u16 BlockOfSector(const FileSystem& fs, const Entry& file, u32 index);
// Seconds since 2000-01-01 UTC.
u32 CardTimeNow();

// Replaces the host file at `path` with `bytes`: the new image goes to a temporary file in the
// same folder, is flushed, and renamed over the old one; then the folder is flushed. True once
// all of that is done. On false, *inPlace tells whether the new file already replaced the old
// one (only the folder flush failed) or the old file is untouched. `failAt` (a
// CARDHostWriteStage, or -1) fails that step on purpose.
bool WriteHostFile(const std::string& path, const Image& bytes, int failAt, bool* inPlace);
// Set by the first write of a card's host file that fails, for the run's status.
extern std::atomic<bool> g_hostWriteFailed;

// What the host has injected into a slot.
struct Faults {
  u32 busyCalls = 0;
  u32 pullAtCall = 0;    // counts down; the call that reaches 0 finds the card pulled
  u32 pullAtSector = 0;  // the same over sectors written
  s32 ioErrorBlock = -1;
  bool conditions[CARD_HOST_CONDITION_COUNT] = {};
  int hostWriteFault = -1;  // a CARDHostWriteStage for the next host-file write
};

struct Slot {
  bool present = false;
  std::string path;  // host file; empty for a card held only in memory
  Image image;
  bool mounted = false;
  s32 verdict = CARD_RESULT_READY;  // what the mount found: READY, BROKEN or ENCODING
  FileSystem fs;                    // read by the mount unless the card is broken
  CARDCallback detach = nullptr;
  Faults faults;
};

// Guards both slots.
std::mutex& SlotLock();
Slot& SlotAt(s32 chan);
// The slot becomes empty; answers the detach callback to run once the lock is let go (null
// when the card was not mounted).
CARDCallback EmptySlot(Slot& slot);
// Runs a detach callback on a host thread holding the interrupt lock; waits for it unless the
// calling thread holds that lock itself.
void RunDetachCallback(CARDCallback callback, s32 chan);

}  // namespace cardi
