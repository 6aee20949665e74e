#pragma once
// The persistent block: the 12,288-byte reserve that the boot loader and the game program
// share across the hand-over from one to the other. On the host it is a file mapped shared,
// below 4 GiB, so that a program started after this one sees the bytes it left.

#include "platform/os/types.h"

constexpr u32 OS_PERSISTENT_SIZE = 0x3000;
// The block's file when the host options name none, in the run directory.
constexpr const char* OS_PERSISTENT_DEFAULT_PATH = "persistent.bin";

// The block, or null before OSHostMapPersistent.
extern u8* g_pPersistent;

// Maps the block from `path` (created zero-filled when missing or shorter than the block;
// a longer file keeps its tail untouched). The file's space is reserved first; a symbolic link,
// anything but a regular file, and a file another program holds are refused: the file stays
// locked while mapped. A null path maps a zero-filled block that lives only as long as the
// process. Remaps when already mapped. False with a message on stderr on failure, leaving
// g_pPersistent null.
bool OSHostMapPersistent(const char* path);
// Writes the block to its file now (at the hand-over to the next program and at exit). False,
// with a message on stderr, when the file cannot take it.
bool OSHostSyncPersistent();
// Writes the block out, unmaps it and lets its file go; g_pPersistent becomes null.
void OSHostUnmapPersistent();
