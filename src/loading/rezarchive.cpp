/*
 * Opens an archive of numbered entries, some named or compressed, and loads them in two ways.
 * ResourceInit checks the stored directory and turns it into group, entry, name and CRC tables,
 * which the lookups by number or name use. ResourceLoadHandle waits for the data and keeps it with
 * a reference count. The async calls fill the caller's buffer through slots, read one at a time:
 * a.reading marks the current one, and FinishSlot starts the next. Decompressors have to be set
 * after ResourceInit, which clears them.
 */
#include "loading/rezarchive_local.h"

#include <algorithm>
#include <cstring>

#include "corelib/bytereader.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace {

constexpr uint32_t kMagic = 0x52475242;  // "BRGR" read as a little-endian word
constexpr uint32_t kHandleHeader = 16;

// Clears the whole record; it reads through `device` from now on.
void ClearRecord(RezArchive& a, RezDevice* device) {
  a.async.Reset(device);
  for (RezSlot& s : a.slots) s = RezSlot{};
  for (RezDecompressor& d : a.decompressors) d = nullptr;
  a.groupCount = a.namedCount = a.namesSize = 0;
  a.reading = nullptr;
  a.groups = nullptr;
  a.entries = nullptr;
  a.names = nullptr;
  a.crcs = nullptr;
  a.open = false;
}

int Fail(RezArchive& a, const char* why) {
  SysPrintMsg("ResourceInit: %s\n", why);
  ResourceDestroy(a);
  return 1;
}

// Reads `length` bytes at `offset` and waits; false when the read failed.
bool ReadWait(RezArchive& a, void* dest, uint32_t length, uint64_t offset) {
  a.async.Read(dest, length, offset, nullptr, nullptr, REZ_CHUNK);
  return a.async.WaitUntilDone() == AsyncState::kErrorNone;
}

// Counts the entries of all groups; false when the groups do not fit in the directory.
bool CountEntries(corelib::ByteReader dir, uint32_t groups, uint32_t& entries, size_t& namesAt) {
  uint64_t total = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    dir.U32LE();
    const uint32_t n = dir.U32LE();
    // Dividing what remains avoids the overflow that multiplying n by the entry size could cause.
    if (!dir.Ok() || n > dir.Remaining() / REZ_ENTRY_SIZE) return false;
    dir.Skip(size_t(n) * REZ_ENTRY_SIZE);
    total += n;
  }
  if (total > UINT32_MAX / sizeof(RezEntry)) return false;
  entries = uint32_t(total);
  namesAt = dir.Offset();
  return true;
}

// Builds the in-memory directory from the file's; false when an entry is malformed.
bool BuildDirectory(RezArchive& a, corelib::ByteReader dir, uint32_t base, size_t namesAt) {
  // CountEntries has checked the group and entry counts on the same bytes and a.entries is sized
  // by its total, so this pass needs no limit of its own.
  uint32_t e = 0;
  for (uint32_t g = 0; g < a.groupCount; ++g) {
    RezGroup& group = a.groups[g];
    group.first = dir.U32LE();
    group.count = dir.U32LE();
    group.entries = a.entries + e;
    for (uint32_t i = 0; i < group.count; ++i, ++e) {
      RezEntry& entry = a.entries[e];
      const uint32_t offset = dir.U32LE();
      entry.size = dir.U32LE();
      const uint32_t flags = dir.U32LE();
      entry.storedSize = dir.U32LE();
      // Offsets in the file count from the archive's base; 0 is kept as the mark of an entry
      // without data, which the loaders refuse.
      entry.offset = offset ? uint64_t(base) + offset : 0;
      entry.method = (flags >> REZ_METHOD_SHIFT) & 3;
      const uint32_t name = flags & REZ_NAME_MASK;
      // A name must lie in the names part, behind the groups: with namesAt at 200, a name at 212
      // is 12 bytes in and gets nameOffset 13.
      if (name != 0 && (name < namesAt || name >= dir.Size())) return false;
      // In-memory name offsets count from one byte before the block (see CopyNames).
      entry.nameOffset = name ? uint32_t(name - namesAt) + 1 : 0;
      if (name) ++a.namedCount;
    }
  }
  return dir.Ok();
}

bool CopyNames(RezArchive& a, const uint8_t* dir, size_t size, size_t namesAt) {
  // One leading byte so that offset 0 stays "no name", one trailing NUL so every name ends.
  a.namesSize = uint32_t(size - namesAt + 2);
  a.names = static_cast<char*>(ZNK_alloc(ZNK_LABEL, a.namesSize, 0x580));
  if (!a.names) return false;
  std::memcpy(a.names + 1, dir + namesAt, size - namesAt);
  a.names[a.namesSize - 1] = '\0';
  return true;
}

const char* EntryName(const RezArchive& a, const RezEntry& e) {
  return e.nameOffset ? a.names + e.nameOffset : nullptr;
}

bool BuildCRCTable(RezArchive& a) {
  a.crcs =
      static_cast<RezNameCRC*>(ZNK_alloc(ZNK_LABEL, std::max<size_t>(1, a.namedCount) * sizeof(RezNameCRC), 0x400));
  if (!a.crcs) return false;
  uint32_t n = 0;
  for (uint32_t g = 0; g < a.groupCount; ++g) {
    const RezGroup& group = a.groups[g];
    for (uint32_t i = 0; i < group.count; ++i) {
      if (const char* name = EntryName(a, group.entries[i]))
        a.crcs[n++] = {Qel::CRC32::CalcIString(name), group.first + i};
    }
  }
  // ResourceFindCRC does a binary search and needs this order; where names share a CRC, which of
  // them comes first is not defined.
  std::sort(a.crcs, a.crcs + n, [](const RezNameCRC& x, const RezNameCRC& y) { return x.crc < y.crc; });
  return true;
}

void FreeHandle(RezEntry& e) {
  ZNK_free(e.handle);
  e.handle = nullptr;
}

RezDecompressor DecompressorFor(const RezArchive& a, const RezEntry& e) {
  // Null means either stored or no decompressor set, so callers also look at the method to tell
  // the two apart.
  return e.method == REZ_STORED ? nullptr : a.decompressors[e.method - 1];
}

void FreeSlot(RezSlot& s) {
  ZNK_free(s.chunk);
  s = RezSlot{};
}

void ResourceNocompress(void* buffer, uint32_t count, void* user);
void ResourceCompress(void* buffer, uint32_t count, void* user);

// Ends the load of the slot being read: frees it, starts the next queued load, reports.
void FinishSlot(RezSlot& s, bool success) {
  // FreeSlot wipes the slot, so what the callback needs is copied out first.
  RezArchive& a = *s.archive;
  const RezLoadCallback callback = s.callback;
  uint8_t* dest = s.dest;
  const uint32_t size = s.size;
  FreeSlot(s);
  a.reading = nullptr;
  ResourceNext(a);
  // Comes last, with the slot already free, so the callback can queue another load.
  if (callback) callback(success ? dest : nullptr, success ? size : 0, success);
}

void ResourceNocompress(void* buffer, uint32_t count, void* user) {
  RezSlot& s = *static_cast<RezSlot*>(user);
  if (buffer) s.size = count;
  FinishSlot(s, buffer != nullptr);
}

void ResourceCompress(void* buffer, uint32_t count, void* user) {
  RezSlot& s = *static_cast<RezSlot*>(user);
  bool ok = buffer != nullptr;
  // The entry's full size goes with the first chunk and 0 with later ones. The destination passed
  // is the start of the buffer each time, so the decompressor must keep its own output position.
  if (ok && s.size != 0) ok = s.decompress(s.dest, s.chunk, s.consumed == 0 ? s.size : 0, count);
  s.offset += count;
  s.consumed += count;
  // The read's callback is this function again, so the chunks chain: stored data of 2.5 chunks
  // takes two full reads and a half one.
  if (ok && s.consumed < s.storedSize) {
    s.archive->async.Read(s.chunk, std::min(s.chunkSize, s.storedSize - s.consumed), s.offset, &ResourceCompress, &s,
                          s.chunkSize);
    return;
  }
  // The all-null call ends the decompression; it stands before the && so that it is made after a
  // failure too.
  if (s.size != 0) ok = s.decompress(nullptr, nullptr, 0, 0) && ok;
  FinishSlot(s, ok);
}

// Takes a chunk buffer for an async load, settling for less while memory is short.
uint8_t* TakeChunk(uint32_t storedSize, uint32_t& chunkSize) {
  chunkSize = std::max<uint32_t>(1, std::min(storedSize, REZ_CHUNK));
  for (;;) {
    if (uint8_t* p = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, chunkSize, 0x400))) return p;
    // A size that failed is halved as long as it is at least REZ_MIN_CHUNK, so the last try can
    // fall below that mark.
    if (chunkSize < REZ_MIN_CHUNK) return nullptr;
    chunkSize /= 2;
  }
}

bool StartSlot(RezArchive& a, RezSlot& s) {
  if (!s.decompress) {
    a.reading = &s;
    a.async.Read(s.dest, s.size, s.offset, &ResourceNocompress, &s, s.size);
    return true;
  }
  s.chunk = TakeChunk(s.storedSize, s.chunkSize);
  // The slot stays in use, so a later ResourceNext can try it again.
  if (!s.chunk) return false;
  a.reading = &s;
  a.async.Read(s.chunk, std::min(s.chunkSize, s.storedSize), s.offset, &ResourceCompress, &s, s.chunkSize);
  return true;
}

bool LoadStored(RezArchive& a, const RezEntry& e, RezHandle* h) { return ReadWait(a, h->data, e.size, e.offset); }

bool LoadCompressed(RezArchive& a, const RezEntry& e, RezDecompressor fn, RezHandle* h) {
  if (e.size == 0) return true;
  const uint32_t chunkSize = std::max<uint32_t>(1, std::min(e.storedSize, REZ_CHUNK));
  uint8_t* chunk = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, chunkSize, 0x400));
  if (!chunk) return false;
  bool ok = true;
  for (uint32_t done = 0; ok && done < e.storedSize;) {
    const uint32_t n = std::min(chunkSize, e.storedSize - done);
    ok = ReadWait(a, chunk, n, e.offset + done) && fn(h->data, chunk, done == 0 ? e.size : 0, n);
    done += n;
  }
  if (e.storedSize == 0) ok = fn(h->data, chunk, e.size, 0);
  ok = fn(nullptr, nullptr, 0, 0) && ok;
  ZNK_free(chunk);
  return ok;
}

}  // namespace

// One block holds the header and, 16 bytes in, the data. The handle's address is the block's own,
// so freeing the handle frees both. The data is left unset.
RezHandle* AllocAHandle(uint32_t size) {
  void* block = ZNK_alloc(ZNK_LABEL, size_t(size) + kHandleHeader, 0x400);
  if (!block) return nullptr;
  RezHandle* h = static_cast<RezHandle*>(block);
  h->data = static_cast<uint8_t*>(block) + kHandleHeader;
  h->size = size;
  return h;
}

// An archive already open must go through ResourceDestroy first, as its pointers are cleared here
// without being freed. base is where the archive starts in the file. Gives 0, or 1 on failure.
int ResourceInit(RezArchive& a, RezDevice& device, const char* path, uint32_t base) {
  ClearRecord(a, &device);
  if (!path) return 1;
  a.async.Open(path);
  if (a.async.WaitUntilDone() != AsyncState::kErrorNone) {
    SysPrintMsg("ResourceInit: can't open %s\n", path);
    return 1;
  }
  uint8_t header[REZ_HEADER_SIZE];
  if (!ReadWait(a, header, sizeof header, base)) return Fail(a, "can't read the header");
  corelib::ByteReader h(header, sizeof header);
  const uint32_t magic = h.U32LE(), groups = h.U32LE(), dirSize = h.U32LE();
  if (magic != kMagic) return Fail(a, "not an archive");
  // Each group takes at least 8 bytes, its first number and its count, so this bounds the group
  // table before anything is allocated by that number.
  if (groups > dirSize / 8) return Fail(a, "more groups than the directory holds");
  uint8_t* dir = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, std::max<uint32_t>(1, dirSize), 0x480));
  if (!dir) return Fail(a, "no memory for the directory");
  if (!ReadWait(a, dir, dirSize, uint64_t(base) + REZ_HEADER_SIZE)) {
    ZNK_free(dir);
    return Fail(a, "can't read the directory");
  }
  uint32_t entryCount = 0;
  size_t namesAt = 0;
  // Each pass gets its own reader from the start of the directory: the first checks and counts,
  // the second fills the tables sized by that count.
  bool ok = CountEntries(corelib::ByteReader(dir, dirSize), groups, entryCount, namesAt);
  if (ok) {
    a.groupCount = groups;
    a.groups = static_cast<RezGroup*>(ZNK_alloc(ZNK_LABEL, std::max<size_t>(1, groups) * sizeof(RezGroup), 0x580));
    a.entries = static_cast<RezEntry*>(ZNK_alloc(ZNK_LABEL, std::max<size_t>(1, entryCount) * sizeof(RezEntry), 0x580));
    ok = a.groups && a.entries && CopyNames(a, dir, dirSize, namesAt) &&
         BuildDirectory(a, corelib::ByteReader(dir, dirSize), base, namesAt);
  }
  ZNK_free(dir);
  if (!ok || !BuildCRCTable(a)) return Fail(a, "malformed directory");
  a.open = true;
  return 0;
}

void ResourceDestroy(RezArchive& a) {
  // Reads are ended before any memory is freed, since one may still be filling a slot's chunk.
  a.async.Cancel();
  a.async.Close();
  a.async.WaitUntilDone();
  for (RezSlot& s : a.slots) ZNK_free(s.chunk);
  // Loaded handles are freed whatever their reference count, so pointers got from
  // ResourceLoadHandle end here.
  if (a.groups && a.entries) {
    for (uint32_t g = 0; g < a.groupCount; ++g)
      for (uint32_t i = 0; i < a.groups[g].count; ++i) FreeHandle(a.groups[g].entries[i]);
  }
  ZNK_free(a.groups);
  ZNK_free(a.entries);
  ZNK_free(a.names);
  ZNK_free(a.crcs);
  ClearRecord(a, a.async.Device());
}

void ResourceLogDecompressor(RezArchive& a, uint32_t method, RezDecompressor fn) {
  if (method >= 1 && method <= 3) a.decompressors[method - 1] = fn;
}

RezEntry* ResourceScan(RezArchive& a, uint32_t number) {
  for (uint32_t g = 0; g < a.groupCount; ++g) {
    const RezGroup& group = a.groups[g];
    // The sum is 64-bit so that a group near the top of the range can't wrap: first 0xFFFFFFF0
    // with count 32 would end at 0x10 in 32 bits.
    if (number >= group.first && uint64_t(number) < uint64_t(group.first) + group.count)
      return &group.entries[number - group.first];
  }
  return nullptr;
}

bool ResourceFindCRC(RezArchive& a, uint32_t crc, RezNameCRC*& out) {
  // Without a table the range is empty and nothing is found. After a failed search out may be the
  // table's end, so it must not be read.
  RezNameCRC* end = a.crcs + (a.crcs ? a.namedCount : 0);
  out = std::lower_bound(a.crcs, end, crc, [](const RezNameCRC& p, uint32_t c) { return p.crc < c; });
  return out != end && out->crc == crc;
}

int32_t ResourceGetRezNum(RezArchive& a, uint32_t crc) {
  RezNameCRC* p = nullptr;
  return ResourceFindCRC(a, crc, p) ? int32_t(p->number) : -1;
}

int ResourceGetName(RezArchive& a, uint32_t number, char* dest, uint32_t size) {
  if (!dest || size == 0) return 1;
  dest[0] = '\0';
  const RezEntry* e = ResourceScan(a, number);
  const char* name = e ? EntryName(a, *e) : nullptr;
  if (!name) return 1;
  // A long name is cut to fit and still counts as success: "motion" with size 5 gives "moti".
  const size_t n = std::min<size_t>(std::strlen(name), size - 1);
  std::memcpy(dest, name, n);
  dest[n] = '\0';
  return 0;
}

// loaded turns true only when this call read the data; an entry already in memory just gains a
// reference, which ResourceReleaseByName takes back.
RezHandle* ResourceLoadHandle(RezArchive& a, uint32_t number, bool* loaded) {
  if (loaded) *loaded = false;
  RezEntry* e = ResourceScan(a, number);
  if (!e) return nullptr;
  ++e->refs;
  if (e->handle) return e->handle;
  RezHandle* h = nullptr;
  bool ok = false;
  const RezDecompressor fn = DecompressorFor(a, *e);
  if (e->offset != 0 && (e->method == REZ_STORED || fn)) {
    h = AllocAHandle(e->size);
    ok = h && (fn ? LoadCompressed(a, *e, fn, h) : LoadStored(a, *e, h));
  }
  if (!ok) {
    SysPrintMsg("ResourceLoadHandle: can't load entry %u\n", number);
    ZNK_free(h);
    e->refs = 0;
    return nullptr;
  }
  e->handle = h;
  if (loaded) *loaded = true;
  return h;
}

RezHandle* ResourceLoadHandleByName(RezArchive& a, uint32_t crc, bool* loaded) {
  const int32_t n = ResourceGetRezNum(a, crc);
  if (n < 0) {
    if (loaded) *loaded = false;
    return nullptr;
  }
  return ResourceLoadHandle(a, uint32_t(n), loaded);
}

void* ResourceLoadByName(RezArchive& a, uint32_t crc, bool* loaded) {
  RezHandle* h = ResourceLoadHandleByName(a, crc, loaded);
  return h ? h->data : nullptr;
}

void ResourceReleaseByName(RezArchive& a, uint32_t crc) {
  const int32_t n = ResourceGetRezNum(a, crc);
  RezEntry* e = n < 0 ? nullptr : ResourceScan(a, uint32_t(n));
  // An extra release is ignored, as the unsigned count would wrap. The last one frees the block,
  // and pointers to its data end with it.
  if (!e || e->refs == 0) return;
  if (--e->refs == 0) FreeHandle(*e);
}

// The buffer must hold the entry's full size and stay in place until the load has ended. A refused
// request, for instance when every slot is in use, gets no callback.
int ResourceLoadASyncInBuffer(RezArchive& a, uint32_t number, void* buffer, RezLoadCallback callback) {
  const RezEntry* e = ResourceScan(a, number);
  if (!e || e->offset == 0 || !buffer) return REZ_REFUSED;
  RezSlot* s = std::find_if(std::begin(a.slots), std::end(a.slots), [](const RezSlot& x) { return !x.inUse; });
  if (s == std::end(a.slots)) return REZ_REFUSED;
  const RezDecompressor fn = DecompressorFor(a, *e);
  if (e->method != REZ_STORED && !fn) return REZ_REFUSED;
  *s = RezSlot{
      number, static_cast<uint8_t*>(buffer), e->size, e->offset, fn, callback, &a, e->storedSize, true, nullptr, 0, 0};
  ResourceNext(a);
  return 0;
}

int ResourceLoadASyncInBufferByName(RezArchive& a, uint32_t crc, void* buffer, RezLoadCallback callback) {
  const int32_t n = ResourceGetRezNum(a, crc);
  if (n < 0) return 1;
  return ResourceLoadASyncInBuffer(a, uint32_t(n), buffer, callback);
}

void ResourceNext(RezArchive& a) {
  if (a.reading) return;
  // Slots are tried in array order, not in order of request, and one that can't get a chunk is
  // passed over for the next.
  for (RezSlot& s : a.slots) {
    if (s.inUse && StartSlot(a, s)) return;
  }
}

void ResourceAbortLoad(RezArchive& a, uint32_t number) {
  // When the same number is queued more than once, the load being read is chosen first, and one
  // call ends one load.
  RezSlot* s = std::find_if(std::begin(a.slots), std::end(a.slots),
                            [&](const RezSlot& x) { return x.inUse && x.number == number; });
  const bool running = a.reading && a.reading->number == number;
  if (running) {
    s = a.reading;
    a.async.Cancel();
  }
  if (s == std::end(a.slots)) return;
  // The slot is freed before the next load starts, so an aborted load is never restarted.
  const RezLoadCallback callback = s->callback;
  FreeSlot(*s);
  if (running) {
    a.reading = nullptr;
    ResourceNext(a);
  }
  if (callback) callback(nullptr, 0, false);
}

void ResourceAbortLoadByName(RezArchive& a, uint32_t crc) {
  const int32_t n = ResourceGetRezNum(a, crc);
  if (n >= 0) ResourceAbortLoad(a, uint32_t(n));
}
