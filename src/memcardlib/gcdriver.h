#pragma once
// The card library's device driver over the card slots. Every card access of the task machines
// goes through it: probing, mounting, space, the directory walk, formatting, deleting,
// renaming, and files that carry the library header (data size, two comments, banner, icons,
// byte-sum checksum) moved through one sector buffer. Raw mode (system data NGCSD_USER) moves a
// file's bytes directly, without header or buffer.
//
// The library's card file (numbers big-endian):
//   0            u32 data size
//   4            comment 1, 32 bytes (zero-padded, no terminator when all 32 are used)
//   36           comment 2, 32 bytes
//   68           banner (6,144 bytes RGB5A3 or 3,584 bytes CI8), when described
//   68 + B       icon frames (2,048 bytes RGB5A3 or 1,536 bytes CI8 each)
//   68 + B + I   i32 checksum: the sum of the bytes before it, each a signed 8-bit value
//   H            the data (H = 72 + B + I), then zeros up to the end of the last block
//
// One driver exists; it runs on the library's task thread, except GetSectorSize.

#include <cstdint>

#include "memcardlib/vantmc.h"
#include "platform/card/card.h"

namespace Vantmc {

class DeviceDriver {
 public:
  virtual ~DeviceDriver() = default;
};

struct CmnFileDescriptor : OpenFileDescriptor {
  uint32_t mSignature = 0;
  CardID mCardID;
  FileInfo mFileInfo;  // a copy: its pointers are still the caller's
  FileOpenMode mMode = FOM_READ;
  bool mOpen = false;

  virtual void Clear();
  virtual void Init(const CardID& card, const FileInfo& info, FileOpenMode mode);
  virtual ~CmnFileDescriptor() = default;
};

struct GcFileDescriptor : CmnFileDescriptor {
  CARDFileInfo mGcFileInfo{};  // its offset is the position of a raw-mode file
  CARDStat mGcCardStat{};
  int32_t mBufferOffset = 0;      // position inside the sector buffer
  int32_t mFileSectorOffset = 0;  // file offset of the sector being filled, or of the next to load
  uint32_t mHeaderSize = 0;
  int mNeedFlush = 0;  // the sector buffer holds bytes not yet written
  int32_t mErrorCode = 0;
  bool readNextSector = true;
  bool mWriteSystemData = false;  // a file with the library header

  void Clear() override;
  void Init(const CardID& card, const FileInfo& info, FileOpenMode mode) override;
};

class GCDriver : public DeviceDriver {
 public:
  static constexpr uint32_t MEMCARD_SECTOR_SIZE = 8192;
  static constexpr int kNumDescriptors = 3;
  static constexpr int kCommentSize = 32;
  static constexpr uint32_t kCommentAddress = 4;
  static constexpr uint32_t kIconAddress = 68;
  static constexpr uint32_t kWorkAreaSize = 40960;

  explicit GCDriver(const ConfigSettings* settings);
  ~GCDriver() override;
  GCDriver(const GCDriver&) = delete;
  GCDriver& operator=(const GCDriver&) = delete;

  // The work area and the sector buffer were allocated.
  bool IsReady() const { return mpWorkArea && mpIOBuffer; }

  ICardResult CardExists(const CardID& card);
  // A broken card (CR_CORRUPT) or one in a foreign encoding (CR_ENCODINGERROR) stays mounted, so
  // that it can be formatted.
  ICardResult Mount(const CardID& card);
  ICardResult Unmount(const CardID& card);
  // Mounts the card for the query when it is not the mounted one, and puts the earlier mount
  // back. 8,192 when the slot is empty, 0 on another failure.
  uint32_t GetSectorSize(const CardID& card);
  // The mounted card has not been pulled since it was mounted.
  static bool IsCardPresent() { return mIsCardPresent; }
  ICardResult FormatCard(const CardID& card);
  // Both counts are written, 0 when the query failed; CR_ERROR then.
  ICardResult GetFreeCardSpace(const CardID& card, int* freeBlocks, int* freeFiles);

  // Blocks of the file (0 without icon description); its header size goes to headerSize when
  // given.
  uint32_t GetFileBlocks(const CardID& card, const FileInfo* info, uint32_t* headerSize);
  int GetBannerSize(const FileInfo* info);
  int GetIconSize(const FileInfo* info);

  // *handle is null unless the answer is CR_SUCCESS.
  ICardResult OpenFile(const CardID& card, const FileInfo* info, FileOpenMode mode, OpenFileDescriptor** handle);
  ICardResult CloseFile(OpenFileDescriptor* handle);
  // A null buffer skips the bytes. *bytesRead: the bytes moved before a failure.
  ICardResult ReadFile(OpenFileDescriptor* handle, void* buffer, int bytes, int* bytesRead);
  // *bytesWritten counts the bytes that are on the card or wait in the sector buffer behind
  // sector writes that all succeeded.
  ICardResult WriteFile(OpenFileDescriptor* handle, const void* buffer, int bytes, int* bytesWritten);
  ICardResult Seek(OpenFileDescriptor* handle, int offset, SeekFrom from);
  ICardResult FlushWriteBuffer(OpenFileDescriptor* handle);
  // The data size of the open file; -1 for a handle that is not an open file.
  int GetOpenFileSize(OpenFileDescriptor* handle);

  ICardResult DeleteFile(const CardID& card, const FileInfo* info);
  ICardResult RenameFile(const CardID& card, const FileInfo* info, const char* newName);
  ICardResult SetAttributes(CardID card, const char* fileName, FileAttribute attribute);

  // The walk state stays the caller's; its file name is valid until the next step.
  ICardResult FindFirst(const CardID& card, FindInfoStruct* info);
  ICardResult FindNext();
  // The directory entry of the file of that exact name on the card; -1 and CR_NOFILE when none.
  ICardResult FindFileNumber(const CardID& card, const char* fileName, int* fileNumber);
  bool IsOurFile(const char* company, const char* gameName) const;

  static ICardResult ConvertCardResult(int result);
  static void CardRemovalCallback(s32 channel, s32 result);

  static inline bool mMounted = false;
  static inline bool mIsCardPresent = false;

 private:
  GcFileDescriptor* FindFreeFileDescriptor();
  // The descriptor behind a handle, or null when the handle is not one of ours or not open.
  GcFileDescriptor* ConvertFileHandleToDescriptor(OpenFileDescriptor* handle);

  // Repeats a card call while it answers busy, sleeping 1 ms after every attempt.
  template <class Call>
  ICardResult Repeat(Call&& call) {
    s32 result;
    do {
      result = call();
      SleepOneMs();
    } while (result == CARD_RESULT_BUSY);
    return ConvertCardResult(result);
  }
  void SleepOneMs();

  ICardResult OpenHeaderFile(GcFileDescriptor& d, const FileInfo& info, FileOpenMode mode, uint32_t blocks);
  ICardResult WriteHeaderData(GcFileDescriptor& d);
  int SetHeaderInfo(GcFileDescriptor& d);
  ICardResult VerifyHeaderChecksum(GcFileDescriptor& d);
  ICardResult WriteSector(GcFileDescriptor& d);
  // The descriptor's position in the file, header included.
  static int64_t Position(const GcFileDescriptor& d);

  ICardResult RawRead(GcFileDescriptor& d, void* buffer, int bytes, int* bytesRead);
  ICardResult RawWrite(GcFileDescriptor& d, const void* buffer, int bytes, int* bytesWritten);
  ICardResult RawSeek(GcFileDescriptor& d, int offset, SeekFrom from);

  FindInfoStruct* mpFindInfo = nullptr;
  GcFileDescriptor mFileDescriptors[kNumDescriptors];
  int32_t mSectorSize = MEMCARD_SECTOR_SIZE;
  Qel::Allocator::IAllocator* mAllocator = nullptr;
  IThread* mpThread = nullptr;  // sleeps of the busy rule
  void* mpWorkArea = nullptr;
  char* mpIOBuffer = nullptr;
  CardID mMountedCardID;
  char mDiskIDGameName[4] = {};
  char mDiskIDCompany[2] = {};
};

}  // namespace Vantmc
