// Movie loads: the background read of each movie's archive, unpacking, the movie records that
// keep a resident movie's archive, rendering units and sample bank, and the delayed release of
// freed archives.
#include <cstdio>
#include <cstring>

#include "corelib/asyncfile.h"
#include "corelib/big.h"
#include "corelib/bytereader.h"
#include "corelib/filesys.h"
#include "corelib/sysprint.h"
#include "corelib/tolvex.h"
#include "gfxlib/rendercontext.h"
#include "platform/os/os.h"
#include "system/alloc.h"
#include "userinterface/vyx/vyxaux_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"
#include "userinterface/vyx/vyxmanager_local.h"

// Carries a movie from request to release. LoadAnimation starts a read in a free record of
// pAsyncLoads; VyxAuxQelGLVANT_FinishAsyncLoads, called repeatedly, polls the reads, and a
// finished one is unpacked, given a record in gLevelInfo and passed to the runtime with that
// record as its handle. FreeAnimation takes the handle back and parks the archive in the delayed
// list, which FreeDelayedReleasePointers empties. The tables start null and must be allocated
// before a load can run.
VyxAuxLayerInfo* gLevelInfo = nullptr;
VyxAuxAsyncLoadTable* pAsyncLoads = nullptr;
void** gpDelayedReleasePointers = nullptr;
int gnNumDelayedReleasePointers = 0;

namespace {

// Flags of the archive read: the UI heap, kept low, the standard options.
constexpr uint32_t kReadFlags = 0x80 | 0x400;
// Flags of the unpacked archive.
constexpr int kUnpackFlags = 0x500;

// Cuts after the last slash of either kind: "ui/hud/menu" gives "menu". The result points into the
// caller's text.
const char* BaseName(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// "<name>.big" with every slash a backslash; false when it does not fit.
bool ArchivePath(const char* name, char (&path)[256]) {
  // "ui/menu" becomes "ui\menu.big". A returned length of 256 or more means the path was cut.
  const int n = std::snprintf(path, sizeof path, "%s.big", name);
  if (n < 0 || size_t(n) >= sizeof path) return false;
  for (char* p = path; *p; ++p)
    if (*p == '/') *p = '\\';
  return true;
}

// The runtime hears that the load ended without data, so the movie's targets stay empty.
void CompleteWithoutData(const VyxSharedPtr<VyxFile>& file) {
  VyxCompleteAnimationAsyncLoad(file, nullptr, 0, nullptr, 0, nullptr);
}

// Drops the reference that kept the runtime's file alive during the read, then makes the record
// free for LoadAnimation.
void FreeLoadRecord(VyxAuxAsyncLoad& load) {
  load.file.reset();
  load.inUse = 0;
  load.handle = -1;
}

// The archive as the movie keeps it: unpacked into a new block when packed. Null (the read
// freed) when it cannot be unpacked.
uint8_t* UnpackedArchive(uint8_t* data, uint32_t& size, const char* name) {
  // Zero means the data is not packed, and the read buffer itself becomes the archive. The caller
  // gives up data on every path: it is either returned or freed here, and size changes just when a
  // new block replaces it.
  const uint32_t unpacked = unpacksizez(data, size);
  if (unpacked == 0) return data;
  auto* block = static_cast<uint8_t*>(QRVVYX_MEM_alloc("GUI::movie", unpacked, kUnpackFlags));
  if (!block || unpack(block, unpacked, data, size) != unpacked) {
    SysPrintMsg("VyxAux: the packed archive of movie \"%s\" does not unpack\n", name);
    QRVVYX_MEM_free(block);
    FILESYS_free(data);
    return nullptr;
  }
  // The processor wrote the block through its cache; the flush brings the bytes to memory, where
  // the graphics processor reads them.
  DCFlushRange(block, unpacked);
  FILESYS_free(data);
  size = unpacked;
  return block;
}

// A finished read: the archive resolved and handed to the runtime, or the load completed
// without data.
void FinishRead(VyxAuxAsyncLoad& load) {
  int size = 0;
  void* buffer = nullptr;
  // The release ends the read and hands over its buffer, so from here on this function must free
  // or pass on that memory.
  if (ASYNCFILE_release(load.handle, &size, &buffer) != 1 || size <= 0) {
    SysPrintMsg("VyxAux: the archive of movie \"%s\" could not be read%s\n", load.name, buffer ? " (it is empty)" : "");
    FILESYS_free(buffer);
    CompleteWithoutData(load.file);
    return;
  }
  uint32_t bytes = uint32_t(size);
  uint8_t* image = UnpackedArchive(static_cast<uint8_t*>(buffer), bytes, load.name);
  if (!image) {
    CompleteWithoutData(load.file);
    return;
  }
  void* movie = nullptr;
  void* constants = nullptr;
  uint32_t movieSize = 0, constantsSize = 0;
  VyxAuxLayerInfo* record =
      VyxAuxQelGLVANT_ResolveData(image, bytes, load.name, &movie, &movieSize, &constants, &constantsSize);
  if (!record) {
    // The two blocks come from different allocators. An unpacked block was allocated while the
    // read buffer still existed, so equal addresses mean nothing was unpacked.
    if (image == buffer) {
      FILESYS_free(image);
    } else {
      QRVVYX_MEM_free(image);
    }
    CompleteWithoutData(load.file);
    return;
  }
  // Set before the runtime receives the record, because FreeAnimation gives the archive back just
  // when this is set. VyxAuxQelGLVANT_ResolveData leaves it 0, so on failure the image stays with
  // the caller.
  record->ownsImage = 1;
  VyxCompleteAnimationAsyncLoad(load.file, movie, movieSize, constants, constantsSize, record);
}

}  // namespace

void* QRVVYX_MEM_alloc(const char* label, unsigned size, int flags) {
  return ZNK_alloc(label, size, uint32_t(flags) | 0x80u | uint32_t(CVyxManager::ms_iVyxMemClass));
}

void QRVVYX_MEM_free(void* block) { ZNK_free(block); }

// Every early exit completes the file without data, so the runtime is not left waiting for a load
// that never started.
void LoadAnimation(const char* name, VyxSharedPtr<VyxFile> file) {
  if (!name || !pAsyncLoads) {
    CompleteWithoutData(file);
    return;
  }
  char path[256];
  if (!ArchivePath(name, path)) {
    SysPrintMsg("VyxAux: the movie name \"%s\" is too long\n", name);
    CompleteWithoutData(file);
    return;
  }
  VyxAuxAsyncLoad* load = nullptr;
  for (VyxAuxAsyncLoad& candidate : pAsyncLoads->records) {
    if (!candidate.inUse) {
      load = &candidate;
      break;
    }
  }
  if (!load) {
    SysPrintMsg("VyxAux: movie \"%s\" not loaded: %d loads run already\n", name, kVyxAuxAsyncLoads);
    CompleteWithoutData(file);
    return;
  }
  load->file = file;
  // Keeps the base name without its folders, since the archive's members are looked up as this
  // name plus a suffix.
  std::snprintf(load->name, sizeof load->name, "%s", BaseName(name));
  load->handle = ASYNCFILE_load(path, uint32_t(CVyxManager::ms_iVyxMemClass) | kReadFlags);
  // Handle 0 means no read was started. The record's reference is dropped, while the parameter
  // still holds the file for the completion.
  if (load->handle == 0) {
    SysPrintMsg("VyxAux: movie \"%s\" not loaded: no read is free\n", name);
    FreeLoadRecord(*load);
    CompleteWithoutData(file);
    return;
  }
  // Set last, so the polling loop sees this record just when its handle belongs to a started read.
  load->inUse = 1;
}

void VyxAuxQelGLVANT_FinishAsyncLoads() {
  if (!pAsyncLoads) return;
  for (VyxAuxAsyncLoad& load : pAsyncLoads->records) {
    if (!load.inUse) continue;
    const int status = ASYNCFILE_getstatus(load.handle);
    // Status 0 is a read still running; it is looked at again on the next call.
    if (status == 0) continue;
    if (status == 1) {
      FinishRead(load);
    } else {
      SysPrintMsg("VyxAux: the read of movie \"%s\" failed\n", load.name);
      CompleteWithoutData(load.file);
    }
    // The record stays in use until the completion has returned, so a LoadAnimation made from
    // inside it takes another record instead of overwriting this one.
    FreeLoadRecord(load);
  }
}

const uint8_t* VyxAuxQelGLVANT_FindMember(const VyxAuxLayerInfo* record, const char* suffix, uint32_t* size) {
  if (size) *size = 0;
  if (!record || !record->image) return nullptr;
  char name[160];
  // With the name "menu" and the suffix ".const" this looks for "menu.const".
  const int n = std::snprintf(name, sizeof name, "%s%s", record->name, suffix);
  if (n < 0 || size_t(n) >= sizeof name) return nullptr;
  uint32_t offset = 0, bytes = 0;
  if (!BIG_locateentryz(record->image, record->imageSize, name, 0, &offset, &bytes)) return nullptr;
  // Offset and size come from the archive's directory, so they are tested before a pointer is made
  // from them.
  if (!corelib::RangeInside(record->imageSize, offset, bytes)) {
    SysPrintMsg("VyxAux: member \"%s\" lies outside its archive\n", name);
    return nullptr;
  }
  if (size) *size = bytes;
  // Points into the archive without copying, so the result lasts as long as the image does.
  return record->image + offset;
}

VyxAuxLayerInfo* VyxAuxQelGLVANT_ResolveData(void* image, uint32_t size, const char* name, void** movie,
                                             uint32_t* movieSize, void** constants, uint32_t* constantsSize) {
  *movie = *constants = nullptr;
  *movieSize = *constantsSize = 0;
  if (!gLevelInfo || !pCurrentVyxAuxParams) return nullptr;
  VyxAuxLayerInfo* record = nullptr;
  for (int i = 0; i < pCurrentVyxAuxParams->movieRecords; ++i) {
    if (!gLevelInfo[i].inUse) {
      record = &gLevelInfo[i];
      break;
    }
  }
  if (!record) {
    SysPrintMsg("VyxAux: movie \"%s\" refused: %d movies are resident\n", name,
                int(pCurrentVyxAuxParams->movieRecords));
    return nullptr;
  }
  *record = VyxAuxLayerInfo{};
  // Image, size and name must be set before the first VyxAuxQelGLVANT_FindMember, which reads all
  // three.
  record->inUse = 1;
  record->image = static_cast<uint8_t*>(image);
  record->imageSize = size;
  std::snprintf(record->name, sizeof record->name, "%s", name);
  const uint8_t* found = VyxAuxQelGLVANT_FindMember(record, ".vyx", movieSize);
  if (!found) {
    SysPrintMsg("VyxAux: the archive of movie \"%s\" holds no movie image\n", name);
    *record = VyxAuxLayerInfo{};
    return nullptr;
  }
  *movie = const_cast<uint8_t*>(found);
  *constants = const_cast<uint8_t*>(VyxAuxQelGLVANT_FindMember(record, ".const", constantsSize));
  // A missing constant table is accepted, unlike a missing movie image. Geometry and sounds come
  // after both look-ups, so the refusal above has nothing of theirs to undo.
  VyxAuxLoadGeometry(record);
  if (gVyxFuncs.loadSound == loadSound) VyxAuxLoadSoundBank(record);
  return record;
}

// Leaves image and ownsImage in place, because FreeAnimation still reads them after this call; the
// next VyxAuxQelGLVANT_ResolveData clears the whole record.
void VyxAuxQelGLVANT_ReleaseLayerInfo(VyxAuxLayerInfo* record) {
  VyxAuxReleaseGeometry(record);
  if (gVyxFuncs.loadSound == loadSound && record->soundBank) VyxAuxReleaseSoundBank(record);
  record->inUse = 0;
  record->highestUnitId = 0;
}

void FreeAnimation(void* handle) {
  auto* record = static_cast<VyxAuxLayerInfo*>(handle);
  if (!record) return;
  // Draws already queued may still read this movie's geometry and bitmaps, so nothing is released
  // before they end.
  QelGL::RenderContextExtension::WaitForDrawsToComplete();
  VyxAuxQelGLVANT_ReleaseLayerInfo(record);
  if (record->ownsImage) {
    // The runtime may use the movie's data until the next update, so the archive waits in the
    // list. Clearing the fields below keeps the record from handing it over twice.
    AddDelayedReleasePointer(record->image);
    record->image = nullptr;
    record->imageSize = 0;
    record->ownsImage = 0;
  }
}

bool AddDelayedReleasePointer(void* block) {
  // Without parameters the capacity is 0, and the block is freed at once.
  const int capacity = pCurrentVyxAuxParams ? pCurrentVyxAuxParams->delayedReleaseEntries : 0;
  if (!gpDelayedReleasePointers || gnNumDelayedReleasePointers >= capacity) {
    // Drawing has finished (the caller waited for it), so only the runtime's own use until the
    // next update is given up.
    SysPrintMsg("VyxAux: %d delayed frees are waiting; %p is freed at once\n", gnNumDelayedReleasePointers, block);
    if (gVyxFuncs.memFree) gVyxFuncs.memFree(block);
    return false;
  }
  gpDelayedReleasePointers[gnNumDelayedReleasePointers++] = block;
  return true;
}

// Call it at a point where the runtime has finished with the movies freed earlier; the parked
// archives are gone afterwards and the list is empty again.
void FreeDelayedReleasePointers() {
  for (int i = 0; i < gnNumDelayedReleasePointers; ++i) {
    if (gVyxFuncs.memFree) gVyxFuncs.memFree(gpDelayedReleasePointers[i]);
    gpDelayedReleasePointers[i] = nullptr;
  }
  gnNumDelayedReleasePointers = 0;
}
