#pragma once
// Chunk streams: a sequence of sources (files, or blocks already in memory) read into one
// circular buffer in caller memory, cut into chunks by their 8-byte little-endian headers
// {tag, size with the header}, and handed to consumers (taps) chosen by filters on the tag.
// A source ends at its end-of-data chunk: one whose size has a non-zero top byte, or one whose tag
// is the end tag the source was queued with (0 names none).
// Consumers take complete chunks in order (STREAM_get) and release them (STREAM_release);
// released space is refilled by further reads. Reads run one at a time, chained by their
// completions, at a normal priority, or at a greedy one while the buffer runs low.
//
// Every function takes a tap handle (STREAM_create returns tap 1) and answers an invalid one
// with its neutral value.

#include <cstdint>

inline constexpr uint32_t STREAM_TAG_WRAP = 0xFFFFFFFF;  // the next chunk lies at the buffer start
inline constexpr uint32_t STREAM_TAG_FREE = 0xFFFFFFFE;  // released or discarded
inline constexpr uint32_t STREAM_MINBUFFER = 6144;

struct TAPSTRUCTtag;
using STREAMTAP = TAPSTRUCTtag;

// The file operations a stream reads through. Each starting call returns false when refused;
// otherwise its completion comes later (or at once), perhaps on another thread, as
// done(arg, status, value): status 1 done (value: the handle of an open, the bytes of a read),
// any other status failed. A read stores its operation number in *op before its completion
// can run.
using STREAM_DONE = void (*)(void* arg, int status, intptr_t value);
struct STREAM_FILEOPS {
  bool (*open)(const char* name, int priority, STREAM_DONE done, void* arg);
  bool (*read)(intptr_t handle, void* dest, uint32_t length, uint32_t offset, int priority, STREAM_DONE done, void* arg,
               uint32_t* op);
  void (*setpriority)(uint32_t op, int priority);
  // With a done function the close completes like the others; without one it is synchronous.
  bool (*close)(intptr_t handle, int priority, STREAM_DONE done, void* arg);
};
// The process's file operations; by default the queued file system (FILESYS_open mode 1,
// FILESYS_read, FILESYS_priorityop, FILESYS_close). Null: a queued file fails to open.
void STREAM_setfileops(const STREAM_FILEOPS* ops);
const STREAM_FILEOPS* STREAM_filesysops();

// Bytes the records take: requests x 292 + filters x 12 + taps x 16 + 428.
uint32_t STREAM_overhead(int requests, int filters, int taps);
// Null unless size - overhead >= 6,144, 2 <= requests <= 256, 1 <= filters <= 16 and
// 1 <= taps <= filters; otherwise tap 1 of a new stream in `memory`.
STREAMTAP* STREAM_create(int requests, int filters, int taps, void* memory, uint32_t size);
STREAMTAP* STREAM_taphandle(STREAMTAP* tap, int n);
// Filter n routes chunks with (tag & mask) == value to the tap number (-1, -2: discard).
// Ignored unless n and the tap number are in range, the stream is idle, and the last filter
// stays mask 0, value 0. 1 only for an invalid handle.
int STREAM_setfilter(STREAMTAP* tap, int n, uint32_t mask, uint32_t value, int tapNumber);
int STREAM_setpriority(STREAMTAP* tap, int normal, int greedy);
void STREAM_setgreedylevel(STREAMTAP* tap, uint32_t level);
void STREAM_setgreedystate(STREAMTAP* tap, int greedy);
// The request id, 0 when no request record is free.
uint32_t STREAM_queuefile(STREAMTAP* tap, const char* name, uint32_t offset, uint32_t endTag);
// count 0: walk the block's chunks up to and including its end-of-data chunk. `size` is what the
// block holds: nothing past it is read, and a count above it, or a walk that meets no end-of-data
// chunk inside it, is refused (0).
uint32_t STREAM_queuemem(STREAMTAP* tap, const void* block, uint32_t count, uint32_t endTag, uint32_t size);
// The tap's next complete chunk, or null.
void* STREAM_get(STREAMTAP* tap);
// Ignored for a chunk outside the buffer or already free.
void STREAM_release(STREAMTAP* tap, void* chunk);
void STREAM_cancelrequest(STREAMTAP* tap, uint32_t id);
void STREAM_kill(STREAMTAP* tap);
void STREAM_destroy(STREAMTAP* tap);
uint32_t STREAM_gettable(STREAMTAP* tap);
// 0 idle, 1 reading, 2 waiting for buffer space.
int STREAM_state(STREAMTAP* tap);
int STREAM_isendofstream(STREAMTAP* tap);
uint32_t STREAM_buffersize(STREAMTAP* tap);
