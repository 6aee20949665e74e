#pragma once
// .rez archives: a little-endian "BRGR" header, a directory of grouped 16-byte entries with a
// name block, and entry data stored as it is, LZSS or run-length. The functions below work on
// one archive record: synchronous loads into handles with a reference count, and queued
// asynchronous loads into caller buffers, one at a time, through the record's AsyncState.

#include <cstddef>
#include <cstdint>

#include "loading/asyncstate_local.h"
#include "loading/rezdecompress.h"

inline constexpr uint32_t REZ_HEADER_SIZE = 24;
inline constexpr uint32_t REZ_ENTRY_SIZE = 16;
inline constexpr uint32_t REZ_SLOTS = 32;
inline constexpr uint32_t REZ_CHUNK = 65536;        // reads of the directory and of compressed data
inline constexpr uint32_t REZ_MIN_CHUNK = 1024;     // smallest chunk buffer an async load settles for
inline constexpr uint32_t REZ_NAME_MASK = 0x7FFFF;  // flags bits 0-18: name offset
inline constexpr uint32_t REZ_METHOD_SHIFT = 19;    // flags bits 19-20: storage method
inline constexpr int REZ_REFUSED = 66;

enum RezMethod : uint32_t { REZ_STORED = 0, REZ_LZSS = 1, REZ_RLE = 2, REZ_UNUSED = 3 };

// A loaded entry: this record at the start of one block, the data 16 bytes in.
struct RezHandle {
  uint8_t* data;
  uint32_t size;
};
static_assert(sizeof(RezHandle) <= 16);

struct RezEntry {
  RezHandle* handle;    // null when not loaded
  uint64_t offset;      // absolute data offset; 0 when the entry has no data
  uint32_t size;        // after decompression
  uint32_t nameOffset;  // into the record's name block; 0 for no name
  uint32_t method;
  uint32_t refs;  // synchronous loads minus releases
  uint32_t storedSize;
};

struct RezGroup {
  uint32_t first;  // entry number of the group's first entry
  uint32_t count;
  RezEntry* entries;
};

struct RezNameCRC {
  uint32_t crc;
  uint32_t number;
};

struct RezArchive;

// Completion of an asynchronous load: (buffer, size, true), or (null, 0, false).
using RezLoadCallback = void (*)(void* buffer, uint32_t size, bool success);

struct RezSlot {
  uint32_t number;
  uint8_t* dest;
  uint32_t size;
  uint64_t offset;             // of the next read
  RezDecompressor decompress;  // null for stored entries
  RezLoadCallback callback;
  RezArchive* archive;
  uint32_t storedSize;
  bool inUse;
  uint8_t* chunk;
  uint32_t chunkSize;
  uint32_t consumed;  // stored bytes read so far
};

struct RezArchive {
  AsyncState async;
  RezSlot slots[REZ_SLOTS];
  RezDecompressor decompressors[3];  // methods 1-3
  uint32_t groupCount;
  uint32_t namedCount;
  RezSlot* reading;
  RezGroup* groups;
  RezEntry* entries;
  char* names;  // the name block, NUL-terminated at its end
  uint32_t namesSize;
  RezNameCRC* crcs;
  bool open;
};

// Opens the archive at `base` in the device's file `path`: 0 on success, 1 on failure (not an
// archive, unreadable or malformed directory; the file is closed again).
int ResourceInit(RezArchive& archive, RezDevice& device, const char* path, uint32_t base);
void ResourceDestroy(RezArchive& archive);
void ResourceLogDecompressor(RezArchive& archive, uint32_t method, RezDecompressor fn);
RezEntry* ResourceScan(RezArchive& archive, uint32_t number);
// True and the pair when found; false and the place where it would be (may be the end).
bool ResourceFindCRC(RezArchive& archive, uint32_t crc, RezNameCRC*& out);
int32_t ResourceGetRezNum(RezArchive& archive, uint32_t crc);
// 0, or 1 (and an empty text) for no name or a bad argument.
int ResourceGetName(RezArchive& archive, uint32_t number, char* dest, uint32_t size);
// Synchronous load; null when the entry is missing, has no data or can't be read.
RezHandle* ResourceLoadHandle(RezArchive& archive, uint32_t number, bool* loaded);
RezHandle* ResourceLoadHandleByName(RezArchive& archive, uint32_t crc, bool* loaded);
void* ResourceLoadByName(RezArchive& archive, uint32_t crc, bool* loaded);
void ResourceReleaseByName(RezArchive& archive, uint32_t crc);
// 0 when queued, REZ_REFUSED when not; the buffer must hold the entry's size.
int ResourceLoadASyncInBuffer(RezArchive& archive, uint32_t number, void* buffer, RezLoadCallback callback);
// As above; 1 when the name is not in the archive.
int ResourceLoadASyncInBufferByName(RezArchive& archive, uint32_t crc, void* buffer, RezLoadCallback callback);
void ResourceAbortLoad(RezArchive& archive, uint32_t number);
void ResourceAbortLoadByName(RezArchive& archive, uint32_t crc);
void ResourceNext(RezArchive& archive);
RezHandle* AllocAHandle(uint32_t size);
