// The driver's card-wide operations: construction, probing and mounting, space, formatting,
// deleting and renaming, attributes and the directory walk. Files are in gcdriver_file.cpp.
#include "memcardlib/gcdriver.h"

#include <cstring>

#include "corelib/sysprint.h"
#include "platform/dvd/dvd.h"

namespace Vantmc {

namespace {

// The directory walk's status record; the walk's file name points at a terminated copy of its
// name, because a name of 32 characters fills the record's field without a terminator.
CARDStat s_findStat;
char s_findName[CARD_FILENAME_MAX + 1];

// Returns null without an allocator or when the allocation fails. The tags form a chain on the
// stack, alignment first and then name, so both must live until Alloc returns.
void* AllocTagged(Qel::Allocator::IAllocator* allocator, uint32_t size, const char* name) {
  if (!allocator) return nullptr;
  Qel::TagValuePair nameTag;
  nameTag.mTag = Qel::ATT_NAME;
  nameTag.mValue.mPointer = name;
  Qel::TagValuePair alignTag;
  alignTag.mTag = Qel::ATT_ALIGNMENT;
  // The card library requires its work area and transfer buffers on 32-byte boundaries.
  alignTag.mValue.mInt = 32;
  alignTag.mNext = &nameTag;
  void* block = allocator->Alloc(size, alignTag);
  if (!block) SysPrintMsg("Vantmc: no memory for the %s\n", name);
  return block;
}

// Whether a 32-byte card name field holds exactly this name.
bool SameName(const char (&field)[CARD_FILENAME_MAX], const char* name) {
  // The length test accepts a name of 32 characters, which fills the field without a terminator.
  // It refuses one of 33 or more, since strncmp stops after 32 and would take a longer name with
  // the same beginning for a match.
  return name && strnlen(name, CARD_FILENAME_MAX + 1) <= CARD_FILENAME_MAX &&
         std::strncmp(field, name, CARD_FILENAME_MAX) == 0;
}

}  // namespace

// ---- descriptors ----

void CmnFileDescriptor::Clear() {
  // mCardID is left as it was; Init sets it straight after this call.
  mFileInfo = FileInfo{};
  mOpen = false;
  mMode = FOM_READ;
}

void CmnFileDescriptor::Init(const CardID& card, const FileInfo& info, FileOpenMode mode) {
  Clear();
  mCardID = card;
  mFileInfo = info;
  mOpen = false;
  mMode = mode;
}

void GcFileDescriptor::Clear() {
  CmnFileDescriptor::Clear();
  fileNumber = 0;
  mGcFileInfo = CARDFileInfo{};
  mGcCardStat = CARDStat{};
  readNextSector = true;
  mErrorCode = 0;
  mBufferOffset = 0;
  mFileSectorOffset = 0;
  mNeedFlush = 0;
  mHeaderSize = 0;
  mWriteSystemData = false;
}

void GcFileDescriptor::Init(const CardID& card, const FileInfo& info, FileOpenMode mode) {
  CmnFileDescriptor::Init(card, info, mode);
}

// ---- construction ----

GCDriver::GCDriver(const ConfigSettings* settings) {
  for (GcFileDescriptor& d : mFileDescriptors) {
    // Gives 0x564D4306, the three letters from the top byte down. Neither Clear writes the
    // signature, so it outlasts every reuse of the descriptor.
    d.mSignature = uint32_t('V') << 24 | uint32_t('M') << 16 | uint32_t('C') << 8 | 6u;
    d.CmnFileDescriptor::Clear();
    d.Clear();
  }
  mMountedCardID = CardID{0, 0};
  if (settings) {
    mAllocator = settings->allocator;
    mpThread = settings->threadFactory;
  }
  mSectorSize = MEMCARD_SECTOR_SIZE;
  mMounted = mIsCardPresent = false;
  mpWorkArea = AllocTagged(mAllocator, kWorkAreaSize, "Memcard Work Area");
  mpIOBuffer = static_cast<char*>(AllocTagged(mAllocator, MEMCARD_SECTOR_SIZE, "Memcard I/O Buffer"));
  CARDInit();
  // The codes are copied as bare bytes without a terminator, for IsOurFile to compare with those
  // of files on a card.
  if (const DVDDiskID* id = DVDGetCurrentDiskID()) {
    std::memcpy(mDiskIDGameName, id->gameName, sizeof mDiskIDGameName);
    std::memcpy(mDiskIDCompany, id->company, sizeof mDiskIDCompany);
  }
}

// The blocks return to the allocator they came from, which therefore has to outlive the driver.
GCDriver::~GCDriver() {
  if (mAllocator) {
    if (mpWorkArea) mAllocator->Free(mpWorkArea, 0);
    if (mpIOBuffer) mAllocator->Free(mpIOBuffer, 0);
  }
}

// ---- results and the busy rule ----

ICardResult GCDriver::ConvertCardResult(int result) {
  if (result == CARD_RESULT_READY) return CR_SUCCESS;
  // The card library's codes are negative, with canceled the lowest and busy the highest of this
  // range. Negating one gives the ICardResult, so -3 for no card becomes 3; the two enumerations
  // must keep matching numbers.
  if (result >= CARD_RESULT_CANCELED && result <= CARD_RESULT_BUSY) return ICardResult(-result);
  if (result == CARD_RESULT_FATAL_ERROR) return CR_ERROR;
  return CR_OTHERERROR;
}

// Without a thread factory this returns at once, and a loop relying on it polls without a pause.
void GCDriver::SleepOneMs() {
  if (mpThread) mpThread->Sleep(1);
}

// Clears only the presence flag. mMounted stays set, so a later Unmount still reaches CARDUnmount
// for the removed card.
void GCDriver::CardRemovalCallback(s32, s32) { mIsCardPresent = false; }

// ---- probing and mounting ----

ICardResult GCDriver::CardExists(const CardID& card) {
  s32 memSize = 0, sectorSize = 0;
  const ICardResult r = Repeat([&] { return CARDProbeEx(card.slot, &memSize, &sectorSize); });
  // Transfers and block counts are built on the fixed sector size, so a card with another one is
  // turned away as a wrong device.
  if (r == CR_SUCCESS && sectorSize != s32(MEMCARD_SECTOR_SIZE)) return CR_WRONGDEVICE;
  return r;
}

ICardResult GCDriver::Mount(const CardID& card) {
  mMounted = false;
  s32 memSize = 0, sectorSize = 0;
  ICardResult r = Repeat([&] { return CARDProbeEx(card.slot, &memSize, &sectorSize); });
  if (r != CR_SUCCESS) return r;
  r = Repeat([&] { return CARDMount(card.slot, mpWorkArea, CardRemovalCallback); });
  // A corrupt card or one in another encoding goes on to the check and can end up mounted, which
  // CARDFormat needs in order to work on it. The caller must look at the result too, as mMounted
  // alone does not mean a usable file system.
  if (r != CR_SUCCESS && r != CR_CORRUPT && r != CR_ENCODINGERROR) return r;
  // The check's result replaces the mount's: a card that mounts as corrupt but passes the check is
  // reported as a success.
  r = Repeat([&] { return CARDCheck(card.slot); });
  if (r == CR_SUCCESS || r == CR_CORRUPT || r == CR_ENCODINGERROR) mMounted = true;
  // Any answer but "no card" shows that a card is there, so after an I/O error in the check it
  // counts as present but not mounted.
  if (r != CR_NOCARD) mIsCardPresent = true;
  if (mMounted) mMountedCardID = card;
  return r;
}

// The guard looks at the flag, not the slot, so the caller has to pass the card that is mounted.
// The flags drop before the call and stay down even if CARDUnmount fails.
ICardResult GCDriver::Unmount(const CardID& card) {
  if (!mMounted) return CR_SUCCESS;
  mIsCardPresent = mMounted = false;
  return Repeat([&] { return CARDUnmount(card.slot); });
}

// The driver keeps one work area and one mounted card, so asking about another slot swaps mounts.
// With slot 0 mounted and slot 1 asked for, it unmounts 0, mounts 1, reads the size, unmounts 1
// and mounts 0 again.
uint32_t GCDriver::GetSectorSize(const CardID& card) {
  const bool wasMounted = mMounted;
  // A copy is needed because Mount overwrites mMountedCardID.
  const CardID earlier = mMountedCardID;
  const bool sameSlot = wasMounted && earlier.slot == card.slot;
  if (!sameSlot) {
    if (wasMounted) Unmount(earlier);
    Mount(card);
  }
  u32 size = 0;
  const ICardResult r = Repeat([&] { return CARDGetSectorSize(card.slot, &size); });
  if (!sameSlot) {
    Unmount(card);
    if (wasMounted) Mount(earlier);
  }
  if (r == CR_SUCCESS) return size;
  // An empty slot answers with the standard sector size; 0 stands for any other failure, so test
  // for it before dividing.
  return r == CR_NOCARD ? MEMCARD_SECTOR_SIZE : 0;
}

ICardResult GCDriver::FormatCard(const CardID& card) {
  return Repeat([&] { return CARDFormat(card.slot); });
}

// Asks once, without Repeat: any result but ready, busy included, becomes CR_ERROR with both
// counts 0. Bytes become whole sectors, so 483,328 free bytes give 59 blocks.
ICardResult GCDriver::GetFreeCardSpace(const CardID& card, int* freeBlocks, int* freeFiles) {
  s32 bytes = 0, files = 0;
  const s32 result = CARDFreeBlocks(card.slot, &bytes, &files);
  SleepOneMs();
  if (result != CARD_RESULT_READY) bytes = files = 0;
  if (freeBlocks) *freeBlocks = int(bytes / s32(MEMCARD_SECTOR_SIZE));
  if (freeFiles) *freeFiles = int(files);
  return result == CARD_RESULT_READY ? CR_SUCCESS : CR_ERROR;
}

// ---- files by name ----

ICardResult GCDriver::DeleteFile(const CardID& card, const FileInfo* info) {
  if (!info || !info->fileName) return CR_ERROR;
  ICardResult r;
  // A busy result repeats the lookup as well as the deletion, so the entry number is never one
  // kept from an earlier try.
  do {
    if (card.systemData == NGCSD_USER) {
      int entry = -1;
      r = FindFileNumber(card, info->fileName, &entry);
      if (r == CR_SUCCESS) r = Repeat([&] { return CARDFastDelete(card.slot, entry); });
    } else {
      r = Repeat([&] { return CARDDelete(card.slot, info->fileName); });
    }
  } while (r == CR_BUSY);
  return r;
}

ICardResult GCDriver::RenameFile(const CardID& card, const FileInfo* info, const char* newName) {
  if (!info || !info->fileName || !newName) return CR_ERROR;
  return Repeat([&] { return CARDRename(card.slot, info->fileName, newName); });
}

ICardResult GCDriver::SetAttributes(CardID card, const char* fileName, FileAttribute attribute) {
  int entry = -1;
  const ICardResult r = FindFileNumber(card, fileName, &entry);
  if (r != CR_SUCCESS) return r;
  return Repeat([&] { return CARDSetAttributes(card.slot, entry, u8(attribute)); });
}

// Compares names only, not game or company codes, so of two files with the same name the one in
// the lower directory entry is found. A null fileNumber is allowed when only the existence
// matters.
ICardResult GCDriver::FindFileNumber(const CardID& card, const char* fileName, int* fileNumber) {
  int unused = -1;
  if (!fileNumber) fileNumber = &unused;
  *fileNumber = -1;
  for (int entry = 0; entry < int(CARD_MAX_FILE); ++entry) {
    CARDStat stat;
    const ICardResult r = Repeat([&] { return CARDGetStatus(card.slot, entry, &stat); });
    if (r == CR_SUCCESS) {
      if (!SameName(stat.fileName, fileName)) continue;
      *fileNumber = entry;
      return CR_SUCCESS;
    }
    // Empty entries and entries that may not be read are passed over, as the file may come later.
    // Any other failure, such as a missing card, ends the search with its own result.
    if (r != CR_NOFILE && r != CR_NOPERM) return r;
  }
  return CR_NOFILE;
}

// ---- the directory walk ----

ICardResult GCDriver::FindFirst(const CardID& card, FindInfoStruct* info) {
  if (!info) return CR_ERROR;
  // The driver keeps the caller's pointer, not a copy, so the structure must stay alive and in
  // place for as long as FindNext is called.
  mpFindInfo = info;
  *info = FindInfoStruct{};
  info->cardID = card;
  return FindNext();
}

ICardResult GCDriver::FindNext() {
  FindInfoStruct* walk = mpFindInfo;
  if (!walk) return CR_NOFILE;
  while (walk->fileID >= 0 && walk->fileID < int32_t(CARD_MAX_FILE)) {
    // The position moves on before the entry is read, so the next call starts behind this one
    // whether or not the read succeeds.
    const int entry = walk->fileID++;
    const ICardResult r = Repeat([&] { return CARDGetStatus(walk->cardID.slot, entry, &s_findStat); });
    // Every failure skips the entry, so a card pulled out during the walk looks like the end of
    // the directory: CR_NOFILE.
    if (r != CR_SUCCESS) continue;
    std::memcpy(s_findName, s_findStat.fileName, CARD_FILENAME_MAX);
    s_findName[CARD_FILENAME_MAX] = '\0';
    // The name lies in a buffer shared by all walks and is overwritten by the next file found;
    // copy it to keep it.
    walk->fileName = s_findName;
    walk->fileSize = int32_t(s_findStat.length);
    walk->time = int32_t(s_findStat.time);
    std::memcpy(walk->gameName, s_findStat.gameName, sizeof walk->gameName);
    std::memcpy(walk->company, s_findStat.company, sizeof walk->company);
    return CR_SUCCESS;
  }
  return CR_NOFILE;
}

// Both codes must match those the constructor took from the disc; a null argument never matches.
bool GCDriver::IsOurFile(const char* company, const char* gameName) const {
  // strncmp: the codes may be 4- and 2-byte fields without terminator, or shorter texts.
  return company && gameName && std::strncmp(gameName, mDiskIDGameName, sizeof mDiskIDGameName) == 0 &&
         std::strncmp(company, mDiskIDCompany, sizeof mDiskIDCompany) == 0;
}

}  // namespace Vantmc
