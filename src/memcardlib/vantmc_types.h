#pragma once
// The memory-card library's vocabulary: enumerations with their fixed values and the records
// that the game and the library exchange (requests, file descriptions, messages).

#include <cstdint>

namespace Vantmc {

enum LibMessage : int32_t {
  LMSG_NONE = 0,
  LMSG_TRC_STARTGAME_DONE = 1,
  LMSG_TRC_CARDEXISTS_DONE = 2,
  LMSG_TRC_GETCARDINFO_DONE = 3,
  LMSG_TRC_LOADFILE_DONE = 4,
  LMSG_TRC_SAVEFILE_DONE = 5,
  LMSG_TRC_DELETEFILE_DONE = 6,
  LMSG_TRC_LISTFILES_DONE = 7,
  LMSG_CARD_EXISTS_DONE = 8,
  LMSG_CARD_INFO_DONE = 9,
  LMSG_CREATE_DIRECTORY_DONE = 10,
  LMSG_DELETE_DIRECTORY_DONE = 11,
  LMSG_FIND_FILE_DONE = 12,
  LMSG_OPEN_FILE_DONE = 13,
  LMSG_CLOSE_FILE_DONE = 14,
  LMSG_DELETE_FILE_DONE = 15,
  LMSG_SET_ATTRIBUTE_DONE = 16,
  LMSG_SEEK_DONE = 17,
  LMSG_READ_DONE = 18,
  LMSG_WRITE_DONE = 19,
  LMSG_FLUSH_DONE = 20,
  LMSG_MOUNT_DONE = 21,
  LMSG_UNMOUNT_DONE = 22,
  LMSG_IS_IT_YOUR_FILE = 23,
  LMSG_TRC = 24,
  LMSG_FILE_INFO = 25,
  LMSG_READ_READY = 26,
  LMSG_WRITE_READY = 27,
  LMSG_CHECK_DATA_INTEGRITY = 28,
  LMSG_FORMAT_DONE = 29,
  LMSG_TASK_UNKNOWN = 30,
};

enum CardStatus : int32_t {
  CS_UNKNOWN = -1,
  CS_OK = 0,
  CS_FAILED = 1,
  CS_NO_CARD = 2,
  CS_CARD_CHANGED = 3,
  CS_CARD_UNFORMATTED = 4,
  CS_CARD_DAMAGED = 5,
  CS_WRONG_DEVICE = 6,
  CS_CARD_FULL = 7,
  CS_ACCESS_DENIED = 8,
  CS_INSUFFICIENT_SPACE = 9,
  CS_FILE_NOT_FOUND = 10,
  CS_ENTRY_NOT_FOUND = 11,
  CS_ENTRY_ALREADY_EXISTS = 12,
  CS_FILE_NOT_OPENED = 13,
  CS_FILE_CORRUPTED = 14,
  CS_READ_FAILED = 15,
  CS_WRITE_FAILED = 16,
  CS_DIRECTORY_NOT_FOUND = 17,
  CS_DIRECTORY_NOT_EMPTY = 18,
  CS_TOO_MANY_OPENED_FILES = 19,
  CS_CANCELLED = 20,
  CS_FILE_DELETED = 21,
  CS_MOUNT_FAILED = 22,
  CS_RANGE_ERROR = 23,
  CS_RETRY = 24,
  CS_CARD_REMOVED = 25,
  CS_EXIT_TO_CARD_MANAGER = 26,
};

enum UserMessage : int32_t {
  UMSG_NONE = 0,
  UMSG_WRITE_COMPLETE = 1,
  UMSG_READ_COMPLETE = 2,
  UMSG_YES = 3,
  UMSG_NO = 4,
  UMSG_OK = 5,
  UMSG_DATA_OK = 6,
  UMSG_DATA_CORRUPT = 7,
  UMSG_EXPIRE_DELAY = 8,
  UMSG_SHOW_CARD_CHECKING_MSG = 9,
  UMSG_OPTION1 = 10,
  UMSG_OPTION2 = 11,
  UMSG_OPTION3 = 12,
  UMSG_OPTION4 = 13,
  UMSG_TOTAL = 14,
};

// A set of bits: the choices a requirement message offers, and the one the player took.
enum InputOptions : int32_t {
  IO_NONE = 0,
  IO_RETRY = 1,
  IO_FORMAT = 2,
  IO_CONTINUE = 4,
  IO_OVERWRITE = 8,
  IO_MANAGE = 16,
  IO_DELETE = 32,
  IO_FORMAT_CONFIRM = 64,
  IO_YES = 128,
  IO_NO = 256,
  IO_A_BUTTON = 512,
};

enum TaskID : int32_t {
  TID_NONE = 0,
  TID_TRC_STARTGAME = 1,
  TID_TRC_CARDEXISTS = 2,
  TID_TRC_GETCARDINFO = 3,
  TID_TRC_LOADFILE = 4,
  TID_TRC_SAVEFILE = 5,
  TID_TRC_DELETEFILE = 6,
  TID_TRC_LISTFILES = 7,
  TID_TRC_MOUNT = 8,
  TID_TRC_MOUNT_OPERATION = 9,
  TID_CARD_EXISTS = 10,
  TID_GET_CARD_INFO = 11,
  TID_MOUNT = 12,
  TID_UNMOUNT = 13,
  TID_CREATE_DIRECTORY = 14,
  TID_DELETE_DIRECTORY = 15,
  TID_OPEN = 16,
  TID_CLOSE = 17,
  TID_DELETE = 18,
  TID_SEEK = 19,
  TID_READ = 20,
  TID_WRITE = 21,
  TID_FLUSH = 22,
  TID_SET_ATTRIBUTES = 23,
  TID_FIND = 24,
  TID_CHECK_SPACE = 25,
  TID_TOTAL = 26,
};

enum FileOpenMode : int32_t {
  FOM_UNKNOWN = 0,
  FOM_READ = 1,
  FOM_WRITE = 2,
  FOM_READ_WRITE = 3,
  FOM_CREATE = 512,
};

enum SeekFrom : int32_t { SF_SET = 0, SF_CUR = 1, SF_END = 2 };

enum FileAttribute : int32_t {
  FA_NONE = 0,
  FA_PUBLIC = 4,
  FA_COPY_PROTECTED = 8,
  FA_NO_MOVE = 16,
  FA_COMPANY = 64,
};

enum McResult : int32_t { MCR_UNKNOWN = 0, MCR_SUCCESS = 1, MCR_FAILED = 2, MCR_BUSY = 3 };

enum GCImageFormat : int32_t { GCIF_RGB5A3 = 0, GCIF_CI8 = 1 };

// Pause of one icon frame.
enum GCAnimationPause : int32_t { GCIS_NONE = 0, GCIS_12FRAMES = 1, GCIS_8FRAMES = 2, GCIS_4FRAMES = 3 };

enum GCAnimationImageLoop : int32_t { GCIL_NONE = 0, GCIL_REPEAT = 1, GCIL_BACK_AND_FORTH = 2 };

// The card driver's answer to every card action.
enum ICardResult : int32_t {
  CR_SUCCESS = 0,
  CR_BUSY = 1,
  CR_WRONGDEVICE = 2,
  CR_NOCARD = 3,
  CR_NOFILE = 4,
  CR_DAMAGED = 5,
  CR_CORRUPT = 6,
  CR_FILE_EXIST = 7,
  CR_ENTRY_FULL = 8,
  CR_INSUFFICIENT_SPACE = 9,
  CR_NOPERM = 10,
  CR_RANGE_ERROR = 11,
  CR_NAMETOOLONG = 12,
  CR_ENCODINGERROR = 13,
  CR_CANCELLED = 14,
  CR_ERROR = 15,
  CR_OTHERERROR = 16,
};

// System data: files with the library's header, or raw user files.
enum : uint16_t { NGCSD_LIBRARY = 0, NGCSD_USER = 1 };

struct CardID {
  uint16_t slot = 0;  // 0 slot A, 1 slot B
  uint16_t systemData = NGCSD_LIBRARY;
};

struct GCIconDataInfo {
  int32_t numFrames = 0;
  char* imageData = nullptr;
  GCAnimationPause pause[8] = {};
  GCImageFormat imageFormat = GCIF_RGB5A3;
  GCAnimationImageLoop loop = GCIL_NONE;
};

struct GCBannerDataInfo {
  GCImageFormat imageFormat = GCIF_RGB5A3;
  char* imageData = nullptr;
};

// A file's description. Its pointers stay the caller's: they must outlive the operation.
struct FileInfo {
  const char* fileName = nullptr;
  uint32_t fileByteSize = 0;
  const uint16_t* gameTitle = nullptr;
  const char* comment1 = nullptr;
  int32_t sizeofcomment1 = 0;
  const char* comment2 = nullptr;
  int32_t sizeofcomment2 = 0;
  GCIconDataInfo* iconDataInfo = nullptr;
  GCBannerDataInfo* bannerDataInfo = nullptr;
  const uint16_t* fileTypeName = nullptr;
  const uint16_t* fileContentName = nullptr;
  bool usingMultipleSaves = false;
};

// The start-up check's request.
struct StartGameInfo {
  FileInfo fileInfo;
  uint32_t totalBlocksNeeded = 0;
  CardID checkCardID;
  bool checkAllSlots = false;
  const char* tempFileName = nullptr;
  uint32_t totalFilesNeeded = 0;
  uint32_t maxTempFileSize = 0;
  bool duplicateMode = false;
};

// The file handle given to callers; the driver's descriptors derive from it.
struct OpenFileDescriptor {
  int32_t fileNumber = 0;  // the card directory entry of the open file
};

struct Message {
  LibMessage message = LMSG_NONE;
  CardStatus status = CS_OK;
  struct DetailInfo {
    // A requirement message: its text and up to four options, as string ids and texts.
    struct TrcInfo {
      int32_t stringID = 0;
      const uint16_t* pString = nullptr;
      int32_t numOptions = 0;
      int32_t option1StringID = 0;
      int32_t option2StringID = 0;
      int32_t option3StringID = 0;
      int32_t option4StringID = 0;
      const uint16_t* pOption1String = nullptr;
      const uint16_t* pOption2String = nullptr;
      const uint16_t* pOption3String = nullptr;
      const uint16_t* pOption4String = nullptr;
    } trcInfo;
    struct CardInfo {
      CardID cardID;
      int32_t freeSpace = 0;  // blocks
      int32_t freeFiles = 0;
    } cardInfo;
    struct FileInfo {
      const char* fileName = nullptr;
      int32_t fileSize = 0;
      uint32_t fileTime = 0;  // time stamp of the card entry
      char makerCode[2] = {};
      char gameCode[4] = {};
    } fileInfo;
    struct OpenResult {
      OpenFileDescriptor* fileHandle = nullptr;
      const char* fileName = nullptr;
    } openResult;
    struct ReadResult {
      int32_t bytesRead = 0;
    } readResult;
    struct WriteResult {
      int32_t bytesWritten = 0;
    } writeResult;
    struct SeekResult {
      int32_t filePosition = 0;
    } seekResult;
    struct DirectoryInfo {
      const char* name = nullptr;
    } directoryInfo;
  } detailInfo;
};

// A message with the values that replace %1 to %7 in its text: a wide-string parameter is a
// pointer to a UTF-16 text, an integer parameter the number.
struct GCMessage : Message {
  int32_t mNumLcParams = 0;
  intptr_t mLcParam1 = 0;
  intptr_t mLcParam2 = 0;
  intptr_t mLcParam3 = 0;
  intptr_t mLcParam4 = 0;
  intptr_t mLcParam5 = 0;
  intptr_t mLcParam6 = 0;
  intptr_t mLcParam7 = 0;

  // Message none, status 0, no text parameters.
  void Clear();
  // Fills the option string ids and texts from an option set, in the fixed order retry, format,
  // continue, overwrite, manage (only for the start-up check), delete, format confirm, no, yes,
  // button A, at most four; and the message text with its mNumLcParams parameters, one type
  // character each in parameterTypes (0, 1, 2, 3, 4 or 7 of them; for another count, or types
  // that do not match the count, the text stays unset).
  void LC_SetOptions(int options, int taskID, const char* parameterTypes);
  // "B" for slot 1, "A" for any other slot (a static wide string).
  static const uint16_t* LcGetSlotString(int slot);
};

// State of a directory walk.
struct FindInfoStruct {
  CardID cardID;
  const char* fileName = nullptr;  // valid until the next step of the walk
  int32_t fileSize = 0;
  int32_t time = 0;
  int32_t fileID = 0;  // next directory entry to examine
  uint8_t gameName[4] = {};
  uint8_t company[2] = {};
};

// The last file a search found.
struct FindResult {
  GCMessage msg;
  char fileName[36] = {};
};

// The library's default card (slot A) and names.
inline constexpr CardID gDefaultCardID{0, NGCSD_LIBRARY};
inline constexpr const char* ROOT_DIRECTORY_NAME = nullptr;
inline constexpr const char* FILENAME_ALL_FILES = "*";

}  // namespace Vantmc
