// The driver's files: open and close, the library header, the sector buffer of header-mode
// files, and raw mode.
#include <algorithm>
#include <cstring>

#include "corelib/byteorder.h"
#include "memcardlib/gcdriver.h"

namespace Vantmc {

namespace {

constexpr int kSector = int(GCDriver::MEMCARD_SECTOR_SIZE);
constexpr int kBannerBytesRGB5A3 = 96 * 32 * 2;
constexpr int kBannerBytesCI8 = 96 * 32 + 512;
constexpr int kIconBytesRGB5A3 = 32 * 32 * 2;
constexpr int kIconBytesCI8 = 32 * 32 + 512;
constexpr int kChecksumBytes = 4;

// Icon speeds of the card directory by the frame's pause: none shows as 8 frames.
constexpr uint16_t kIconSpeeds[4] = {2, 3, 2, 1};

bool Creating(const GcFileDescriptor& d) { return (d.mMode & FOM_CREATE) != 0; }

}  // namespace

// ---- descriptors ----

GcFileDescriptor* GCDriver::FindFreeFileDescriptor() {
  // A descriptor counts as taken only once OpenFile sets mOpen, so an open that fails before that
  // leaves it free. Null means that all kNumDescriptors are in use.
  for (GcFileDescriptor& d : mFileDescriptors) {
    if (!d.mOpen) return &d;
  }
  return nullptr;
}

GcFileDescriptor* GCDriver::ConvertFileHandleToDescriptor(OpenFileDescriptor* handle) {
  // The handle is compared by address and not dereferenced before it matches, so null, foreign and
  // closed handles all end as null.
  for (GcFileDescriptor& d : mFileDescriptors) {
    if (handle == &d && d.mOpen) return &d;
  }
  return nullptr;
}

int GCDriver::GetOpenFileSize(OpenFileDescriptor* handle) {
  const GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
  return d ? int(d->mFileInfo.fileByteSize) : -1;
}

// ---- sizes ----

int GCDriver::GetBannerSize(const FileInfo* info) {
  if (!info || !info->bannerDataInfo) return 0;
  return info->bannerDataInfo->imageFormat == GCIF_RGB5A3 ? kBannerBytesRGB5A3 : kBannerBytesCI8;
}

int GCDriver::GetIconSize(const FileInfo* info) {
  if (!info || !info->iconDataInfo) return 0;
  const int frames = std::max(0, int(info->iconDataInfo->numFrames));
  return frames * (info->iconDataInfo->imageFormat == GCIF_RGB5A3 ? kIconBytesRGB5A3 : kIconBytesCI8);
}

uint32_t GCDriver::GetFileBlocks(const CardID&, const FileInfo* info, uint32_t* headerSize) {
  // The header's size rule needs the icon description: without one no file is counted.
  if (!info || !info->iconDataInfo) {
    if (headerSize) *headerSize = 0;
    return 0;
  }
  // Summed in 64 bits so that a data size near 4 GB cannot wrap. With one CI8 frame and no banner
  // the header is 1,536 + 68 + 0 + 4 = 1,608 bytes: 6,584 data bytes then fill exactly one block,
  // and one byte more makes it two.
  const uint64_t header = uint64_t(GetIconSize(info)) + kIconAddress + GetBannerSize(info) + kChecksumBytes;
  if (headerSize) *headerSize = uint32_t(header);
  return uint32_t((header + info->fileByteSize + MEMCARD_SECTOR_SIZE - 1) / MEMCARD_SECTOR_SIZE);
}

// ---- open and close ----

ICardResult GCDriver::OpenFile(const CardID& card, const FileInfo* info, FileOpenMode mode,
                               OpenFileDescriptor** handle) {
  if (handle) *handle = nullptr;
  GcFileDescriptor* d = FindFreeFileDescriptor();
  if (!d || !info || !info->fileName || !IsReady()) return CR_ERROR;
  // Only the description is copied. WriteHeaderData later follows its comment and image pointers,
  // so what they point to must stay valid until this call returns.
  d->Init(card, *info, mode);
  const bool raw = card.systemData == NGCSD_USER;
  uint32_t blocks = 0;
  if (!raw) {
    blocks = GetFileBlocks(card, &d->mFileInfo, &d->mHeaderSize);
    if (blocks == 0) return CR_ERROR;
  }

  ICardResult r;
  if (mode & FOM_CREATE) {
    if (raw) {
      r = Repeat([&] { return CARDCreate(card.slot, info->fileName, info->fileByteSize, &d->mGcFileInfo); });
      d->mErrorCode = -int32_t(r);
    } else {
      // A file of the same name has to go first, or CARDCreate would refuse the name. Answers
      // other than CR_DAMAGED are passed over: the create that follows decides.
      r = DeleteFile(card, info);
      if (r == CR_DAMAGED) return CR_DAMAGED;
      // The length is whole blocks, so the last, partly filled sector still fits inside the file.
      r = Repeat([&] { return CARDCreate(card.slot, info->fileName, blocks * MEMCARD_SECTOR_SIZE, &d->mGcFileInfo); });
      // The sector buffer still holds another file's bytes; a new file's padding is zeros.
      std::memset(mpIOBuffer, 0, MEMCARD_SECTOR_SIZE);
    }
  } else if (raw) {
    int entry = -1;
    r = FindFileNumber(card, info->fileName, &entry);
    if (r != CR_SUCCESS) return r;
    r = Repeat([&] { return CARDFastOpen(card.slot, entry, &d->mGcFileInfo); });
  } else {
    r = Repeat([&] { return CARDOpen(card.slot, info->fileName, &d->mGcFileInfo); });
  }
  if (r != CR_SUCCESS) return r;

  // Must be set before the header work below: WriteFile and ReadFile look the descriptor up by
  // handle and would answer CR_ERROR while it is not open.
  d->mOpen = true;
  d->fileNumber = d->mGcFileInfo.fileNo;
  // VerifyHeaderChecksum depends on this, because ReadFile refuses a position at or beyond the
  // length fetched here.
  CARDGetStatus(card.slot, d->fileNumber, &d->mGcCardStat);
  SleepOneMs();
  if (raw) {
    d->mWriteSystemData = false;
    if (handle) *handle = d;
    return CR_SUCCESS;
  }
  d->mWriteSystemData = true;
  if (mode & FOM_CREATE) {
    r = WriteHeaderData(*d);
    if (r == CR_SUCCESS && SetHeaderInfo(*d) != 0) r = CR_ERROR;
  } else {
    r = VerifyHeaderChecksum(*d);
  }
  if (r != CR_SUCCESS) {
    CARDClose(&d->mGcFileInfo);
    SleepOneMs();
    d->mOpen = false;
    return r;
  }
  if (handle) *handle = d;
  return CR_SUCCESS;
}

ICardResult GCDriver::CloseFile(OpenFileDescriptor* handle) {
  GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
  if (!d) return CR_ERROR;
  if (!d->mWriteSystemData) {
    const ICardResult r = Repeat([&] { return CARDClose(&d->mGcFileInfo); });
    // A raw file whose close failed stays open, so the caller can close it again. A header-mode
    // file gives up its descriptor in either case.
    if (r == CR_SUCCESS) d->mOpen = false;
    return r;
  }
  // The last sector of a new file reaches the card here: its failure is the close's answer.
  const ICardResult flushed = Creating(*d) ? FlushWriteBuffer(d) : CR_SUCCESS;
  const ICardResult closed = Repeat([&] { return CARDClose(&d->mGcFileInfo); });
  d->mOpen = false;
  return flushed != CR_SUCCESS ? flushed : closed;
}

// ---- the library header ----

ICardResult GCDriver::WriteHeaderData(GcFileDescriptor& d) {
  // Sends the header through WriteFile like ordinary data, so the file's data continues right
  // behind it in the buffer. The order of the put calls is the file layout, and their sizes must
  // add up to the mHeaderSize that Seek and VerifyHeaderChecksum count with.
  int32_t sum = 0;
  ICardResult r = CR_SUCCESS;
  // Writes n bytes (zeros for a null source) and adds them to the checksum.
  auto put = [&](const void* bytes, int n) {
    static const char kZeros[512] = {};
    // Once a write fails, r ends this loop and keeps later put calls from writing, so one test of
    // r after all of them is enough.
    for (int done = 0; done < n && r == CR_SUCCESS;) {
      const int part = bytes ? n - done : std::min(n - done, int(sizeof kZeros));
      const auto* from = bytes ? static_cast<const char*>(bytes) + done : kZeros;
      // Each byte counts as signed: 0xFF adds -1, so the bytes 0x01 and 0xFF sum to 0.
      // VerifyHeaderChecksum has to add the same way.
      for (int i = 0; i < part; ++i) sum += static_cast<int8_t>(from[i]);
      r = WriteFile(&d, from, part, nullptr);
      done += part;
    }
  };
  auto putComment = [&](const char* text, int32_t size) {
    char area[kCommentSize] = {};
    if (text) std::memcpy(area, text, size_t(std::clamp(size, 0, kCommentSize)));
    put(area, kCommentSize);
  };

  const FileInfo& info = d.mFileInfo;
  uint8_t word[4];
  corelib::StoreBE<uint32_t>(word, info.fileByteSize);
  put(word, 4);
  putComment(info.comment1, info.sizeofcomment1);
  putComment(info.comment2, info.sizeofcomment2);
  // The size word and the two comments end at 4 + 32 + 32 = 68, the kIconAddress that
  // SetHeaderInfo gives the card.
  if (info.bannerDataInfo) put(info.bannerDataInfo->imageData, GetBannerSize(&info));
  if (info.iconDataInfo) put(info.iconDataInfo->imageData, GetIconSize(&info));
  if (r != CR_SUCCESS) return r;
  corelib::StoreBE<int32_t>(word, sum);
  return WriteFile(&d, word, 4, nullptr);
}

int GCDriver::SetHeaderInfo(GcFileDescriptor& d) {
  CARDStat& stat = d.mGcCardStat;
  // Drops what CARDGetStatus returned. The loop below ORs icon bits in, so formats and speeds must
  // start from zero.
  stat = CARDStat{};
  stat.commentAddr = kCommentAddress;
  stat.iconAddr = kIconAddress;
  const FileInfo& info = d.mFileInfo;
  if (info.bannerDataInfo) {
    stat.bannerFormat = info.bannerDataInfo->imageFormat == GCIF_RGB5A3 ? CARD_STAT_BANNER_RGB5A3 : CARD_STAT_BANNER_C8;
  }
  if (const GCIconDataInfo* icon = info.iconDataInfo) {
    if (icon->loop == GCIL_BACK_AND_FORTH) stat.bannerFormat |= CARD_STAT_ANIM_BOUNCE;
    if (icon->loop == GCIL_REPEAT) stat.bannerFormat &= u8(~CARD_STAT_ANIM_BOUNCE);
    const uint16_t format = icon->imageFormat == GCIF_RGB5A3 ? CARD_STAT_ICON_RGB5A3 : CARD_STAT_ICON_C8;
    const int frames = std::clamp(int(icon->numFrames), 0, int(CARD_ICON_MAX));
    for (int i = 0; i < frames; ++i) {
      const int pause = icon->pause[i];
      const uint16_t speed = pause >= 0 && pause < 4 ? kIconSpeeds[pause] : kIconSpeeds[GCIS_NONE];
      stat.iconFormat = uint16_t(stat.iconFormat | format << (2 * i));
      // Two bits for each frame, the first frame lowest: pauses 0 and 1 on the first two frames
      // give speeds 2 and 3, stored as 2 | 3 << 2 = 14.
      stat.iconSpeed = uint16_t(stat.iconSpeed | speed << (2 * i));
    }
  }
  const ICardResult r = Repeat([&] { return CARDSetStatus(d.mCardID.slot, d.fileNumber, &stat); });
  return r == CR_SUCCESS ? 0 : -1;
}

// Recomputes the sum over the bytes before the stored checksum and leaves the position on the
// first data byte. The header size comes from the caller's description, so the images described
// must take the same space as those in the file. A 14,408-byte header is read as 8,192 and 6,212
// bytes, then the 4 stored ones.
ICardResult GCDriver::VerifyHeaderChecksum(GcFileDescriptor& d) {
  int remaining = int(d.mHeaderSize) - kChecksumBytes;
  if (remaining <= 0) return CR_ERROR;
  int32_t sum = 0;
  while (remaining > 0) {
    // Each chunk starts at a sector boundary, so it is the buffer's first n bytes.
    const int n = std::min(remaining, kSector);
    // With a null target ReadFile still loads the sector, and finishing a sector only marks the
    // next load, so the bytes can be summed in mpIOBuffer afterwards.
    const ICardResult r = ReadFile(&d, nullptr, n, nullptr);
    if (r != CR_SUCCESS) return r;
    for (int i = 0; i < n; ++i) sum += static_cast<int8_t>(mpIOBuffer[i]);
    remaining -= n;
  }
  uint8_t stored[4];
  const ICardResult r = ReadFile(&d, stored, 4, nullptr);
  if (r != CR_SUCCESS) return r;
  return corelib::LoadBE<int32_t>(stored) == sum ? CR_SUCCESS : CR_CORRUPT;
}

// ---- the sector buffer ----

int64_t GCDriver::Position(const GcFileDescriptor& d) {
  // Once a sector is loaded the sector offset has moved past it.
  const int64_t sector = d.readNextSector ? d.mFileSectorOffset : int64_t(d.mFileSectorOffset) - kSector;
  // With the second sector loaded, mFileSectorOffset is already 16,384; a buffer offset of 100
  // then gives 8,192 + 100 = 8,292.
  return sector + d.mBufferOffset;
}

// Writes the whole buffer at the current sector. A full sector moves the file on and clears the
// buffer, so the tail of a later partial one is zeros. A partial one keeps its bytes and place:
// flushing after 100 bytes and again after 50 more writes the same sector twice. On failure
// nothing changes.
ICardResult GCDriver::WriteSector(GcFileDescriptor& d) {
  const ICardResult r = Repeat([&] { return CARDWrite(&d.mGcFileInfo, mpIOBuffer, kSector, d.mFileSectorOffset); });
  if (r != CR_SUCCESS || d.mBufferOffset < kSector) return r;
  d.mNeedFlush = 0;
  d.mBufferOffset = 0;
  d.mFileSectorOffset += kSector;
  std::memset(mpIOBuffer, 0, MEMCARD_SECTOR_SIZE);
  return r;
}

ICardResult GCDriver::WriteFile(OpenFileDescriptor* handle, const void* buffer, int bytes, int* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
  if (!d) return CR_ERROR;
  if (!d->mWriteSystemData) return RawWrite(*d, buffer, bytes, bytesWritten);
  // Writing over a file that was opened for reading would put the loaded sector in the wrong place.
  if (!Creating(*d)) return CR_NOPERM;
  if (bytes > 0 && !buffer) return CR_ERROR;
  const auto* from = static_cast<const char*>(buffer);
  int consumed = 0;
  int waiting = 0;  // bytes of this call in the buffer, not yet on the card
  // The full test stands before the exit test, so a sector filled by the last bytes is written in
  // this same call, and one left full by a failed write is tried again before more is copied.
  for (;;) {
    if (d->mBufferOffset >= kSector) {
      const ICardResult r = WriteSector(*d);
      if (r != CR_SUCCESS) {
        // If the second sector of 20,000 bytes fails on an initially empty buffer, 16,384 are
        // consumed and 8,192 wait, so 8,192 are reported.
        if (bytesWritten) *bytesWritten = consumed - waiting;
        return r;
      }
      waiting = 0;
    }
    if (consumed >= bytes) break;
    const int n = std::min(bytes - consumed, kSector - d->mBufferOffset);
    std::memcpy(mpIOBuffer + d->mBufferOffset, from + consumed, size_t(n));
    d->mBufferOffset += n;
    d->mNeedFlush = 1;
    consumed += n;
    waiting += n;
  }
  if (bytesWritten) *bytesWritten = consumed;
  return CR_SUCCESS;
}

ICardResult GCDriver::FlushWriteBuffer(OpenFileDescriptor* handle) {
  GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
  if (!d) return CR_ERROR;
  // Only bytes not yet written go out: a loaded sector is never written back.
  if (!d->mWriteSystemData || !d->mNeedFlush || d->mBufferOffset <= 0) return CR_SUCCESS;
  const ICardResult r = WriteSector(*d);
  if (r == CR_SUCCESS) d->mNeedFlush = 0;
  return r;
}

ICardResult GCDriver::ReadFile(OpenFileDescriptor* handle, void* buffer, int bytes, int* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
  if (!d) return CR_ERROR;
  if (!d->mWriteSystemData) return RawRead(*d, buffer, bytes, bytesRead);
  if (d->mNeedFlush) {
    const ICardResult r = FlushWriteBuffer(d);
    if (r != CR_SUCCESS) return r;
  }
  auto* to = static_cast<char*>(buffer);
  const int wanted = std::max(bytes, 0);
  int remaining = wanted;
  ICardResult result = CR_SUCCESS;
  while (remaining > 0) {
    const int64_t position = Position(*d);
    // The limit is the file's length on the card and not the data size, so a read may run on into
    // the padding of the last block.
    if (position < 0 || position >= int64_t(d->mGcCardStat.length)) {
      result = CR_RANGE_ERROR;
      break;
    }
    if (d->readNextSector) {
      result = Repeat([&] { return CARDRead(&d->mGcFileInfo, mpIOBuffer, kSector, d->mFileSectorOffset); });
      if (result != CR_SUCCESS) break;
      d->readNextSector = false;
      d->mFileSectorOffset += kSector;
    }
    const int n = std::min(remaining, kSector - d->mBufferOffset);
    if (to) {
      std::memcpy(to, mpIOBuffer + d->mBufferOffset, size_t(n));
      to += n;
    }
    d->mBufferOffset += n;
    remaining -= n;
    if (d->mBufferOffset >= kSector) {
      d->readNextSector = true;
      d->mBufferOffset = 0;
    }
  }
  if (bytesRead) *bytesRead = wanted - remaining;
  return result;
}

// SF_SET counts from the first data byte, the header being added here. SF_END goes backwards: with
// 10,000 data bytes behind a 1,608-byte header, offset 100 gives 11,508, which is sector 8,192 and
// buffer offset 3,316. A successful seek makes the next read load the sector, even when the buffer
// already holds it.
ICardResult GCDriver::Seek(OpenFileDescriptor* handle, int offset, SeekFrom from) {
  GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
  if (!d) return CR_ERROR;
  if (!d->mWriteSystemData) return RawSeek(*d, offset, from);
  if (d->mNeedFlush) {
    const ICardResult r = FlushWriteBuffer(d);
    if (r != CR_SUCCESS) return r;
  }
  int64_t p = offset;
  switch (from) {
    case SF_SET:
      p = int64_t(offset) + d->mHeaderSize;
      break;
    case SF_CUR:
      p = int64_t(offset) + Position(*d);
      break;
    case SF_END:
      p = int64_t(d->mFileInfo.fileByteSize) + d->mHeaderSize - offset;
      break;
  }
  if (p < 0 || p >= int64_t(d->mGcCardStat.length)) return CR_RANGE_ERROR;
  d->mFileSectorOffset = int32_t(p - p % kSector);
  d->mBufferOffset = int32_t(p % kSector);
  d->readNextSector = true;
  return CR_SUCCESS;
}

// ---- raw mode: buffer, length and position go to the card unchanged ----

ICardResult GCDriver::RawRead(GcFileDescriptor& d, void* buffer, int bytes, int* bytesRead) {
  // Taken before the call, so busy repeats use the same offset; the position moves on only after a
  // success.
  const s32 at = d.mGcFileInfo.offset;
  const ICardResult r = Repeat([&] { return CARDRead(&d.mGcFileInfo, buffer, bytes, at); });
  if (r == CR_RANGE_ERROR) return CR_SUCCESS;  // the end of the file: nothing read
  if (r != CR_SUCCESS) return CR_ERROR;
  if (bytesRead) *bytesRead = bytes;
  d.mGcFileInfo.offset = at + bytes;
  return CR_SUCCESS;
}

ICardResult GCDriver::RawWrite(GcFileDescriptor& d, const void* buffer, int bytes, int* bytesWritten) {
  const s32 at = d.mGcFileInfo.offset;
  const ICardResult r = Repeat([&] { return CARDWrite(&d.mGcFileInfo, buffer, bytes, at); });
  if (r != CR_SUCCESS) return r;
  if (bytesWritten) *bytesWritten = bytes;
  d.mGcFileInfo.offset = at + bytes;
  return CR_SUCCESS;
}

ICardResult GCDriver::RawSeek(GcFileDescriptor& d, int offset, SeekFrom from) {
  int64_t p = d.mGcFileInfo.offset;
  if (from == SF_SET) p = offset;
  if (from == SF_CUR) p += offset;
  if (p < 0 || p >= int64_t(d.mGcCardStat.length)) return CR_RANGE_ERROR;
  d.mGcFileInfo.offset = s32(p);
  return CR_SUCCESS;
}

}  // namespace Vantmc
