#pragma once
// Virtual memory over ARAM: a range of processor addresses backed by ARAM pages. Hosted, the
// range is plain memory mapped at its fixed address (below 4 GiB), so pages never fault;
// storing the pages copies the range into its ARAM area.

#include "platform/os/types.h"

// Uses ARAM [aramStart, aramStart + aramSize) as the backing store. FALSE (debug print) when
// the area leaves ARAM or the page size is not a power of two. Once only until VMQuit.
BOOL VMInit(u32 pageSize, u32 aramStart, u32 aramSize);
// Maps [virtualAddr, virtualAddr + size) zero-filled. The size may not exceed the ARAM area.
// FALSE (debug print) when not initialised, too large, or the addresses are taken.
BOOL VMAlloc(u32 virtualAddr, u32 size);
// Kept for the caller's choice of policy; the hosted pages are never replaced.
void VMSetPageReplacementPolicy(u32 policy);
// Writes every page of the mapped range back to ARAM.
void VMStoreAllPages();
// Unmaps the range and forgets the set-up.
void VMQuit();
