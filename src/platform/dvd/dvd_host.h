#pragma once
// Host-side controls of the dvd layer: what the host program's options and the tests set. The
// game code never calls these.

#include <vector>

#include "platform/dvd/dvd.h"

// Makes `dir` the disc: builds the disc directory (entry numbers) from the tree under it.
// Also swaps discs while running: later look-ups see the new tree, files already open keep
// reading the old one. False (the disc is then empty) when the folder is missing or unreadable.
bool DVDHostSetDiscRoot(const char* dir);

// The id the disc in the drive reports (by default game "JQXE", maker "K4", disc 0, version 0).
void DVDHostSetDiskID(const DVDDiskID* id);

// Puts the drive in a state a poller or a waiting command sees: DVD_STATE_COVER_OPEN,
// NO_DISK, WRONG_DISK, RETRY (the disc cannot be read), BUSY or MOTOR_STOPPED (spinning up),
// or FATAL_ERROR. Commands wait while the state lasts (a fatal error ends them with
// DVD_RESULT_FATAL_ERROR). DVD_STATE_END clears it and the waiting commands go on.
void DVDHostSetDriveState(s32 state);

// Holds the worker before its next command (commands queue up) or lets it go on.
void DVDHostPauseWorker(bool paused);

// One read the drive was asked for (and accepted): the file's entry, the disc range, and where
// the bytes go.
struct DVDHostRead {
  s32 entrynum;
  u32 offset;
  u32 length;
  const void* addr;
};

// Starts a fresh record of the reads the drive is asked for, or stops recording (the record is
// kept until the next start).
void DVDHostRecordReads(bool on);
// The reads recorded, in the order they were asked for.
std::vector<DVDHostRead> DVDHostRecordedReads();
