#pragma once
// The asynchronous whole-file loader: loads a whole file into a new buffer, or up to a given
// length into the caller's buffer, by a chain of queued file operations (open at priority
// 100, then size, reads of 32,768 bytes and close at 99). Requests are named by ids (a serial
// above the record slot) that the caller polls, waits for or cancels. Steps run in completion
// callbacks, reads' on the disc read thread.

#include <cstdint>

// Called with the id when a load ends uncancelled.
using ASYNCFILE_FINISH = void (*)(int id);

constexpr int ASYNCFILE_MAXRECORDS = 256;

// Allocates count records (at most 256) from the file-system allocator. Does nothing when
// already initialised or when count is out of range. 1 when the layer is ready.
int ASYNCFILE_init(int count, uint32_t memFlags);
// Starts a whole-file load into a new buffer; the request id, or 0 when no record is free.
int ASYNCFILE_load(const char* name, uint32_t memFlags);
// Starts a load of up to length bytes from the start of the file into dest; id or 0.
int ASYNCFILE_loadat(const char* name, void* dest, int length);
// 1 finished (nothing pending), 0 busy, -1 unknown id.
int ASYNCFILE_getstatus(int id);
// Waits until the request has finished, then frees it: 1 with the bytes loaded and (for a
// whole-file load) the buffer, which the caller now owns. -1 with size 0 and buffer null for
// a cancelled request, a load whose file could not be opened or whose buffer could not be
// allocated, or an unknown id.
int ASYNCFILE_release(int id, int* size, void** buffer);
// Cancels the request; a finished request that nobody is releasing is freed at once. 1, or -1
// for an unknown id, one already cancelled or one being released.
int ASYNCFILE_cancel(int id);
