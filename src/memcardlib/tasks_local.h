#pragma once
// Card tasks: one static record per kind, the task manager that keeps the current task and the
// interrupted ones, and the message timer of the requirement messages.

#include <atomic>
#include <cstdint>

#include "memcardlib/vantmc_types.h"

namespace Vantmc {

class TaskManager;

// State (and substate) of a task's machine. Every machine starts in TS_START.
enum TaskState : int32_t {
  TS_START = 0,
  TS_DONE = 1,
  TS_FIND_FIRST = 2,
  TS_FIND_NEXT = 3,
  // mount operation and mount
  TS_MOUNT,
  TS_CHECK_MOUNT_RESULT,
  TS_ERROR_ASK_USER,
  TS_MOUNT_RESULT_WAIT_USER_REPLY,
  TS_MOUNT_RESULT,
  TS_FORMAT_WAIT_FOR_USER_CONFIRMATION,
  TS_FORMAT,
  TS_CHECK_FORMAT_RESULT,
  TS_BAD_CARD_ASK_USER,
  TS_CHECK_REMOUNT,
  TS_FAILED_CARD_REMOVED_INFORM_USER,
  TS_FAILED_CARD_REMOVED_WAIT_FOR_USER_REPLY,
  TS_NO_CARD_ASK_USER,
  TS_NO_CARD_WAIT_FOR_USER_REPLY,
  // space check
  TS_DELETE_TEMPORARY_FILE,
  TS_FINISH_INTERRUPTED_SAVES,
  TS_CHECK_CARD,
  TS_FIND_FILE_RESULT,
  TS_WAIT_FOR_USER_REPLY,
  TS_UPDATE_SPACE_USED,
  TS_CHECK_SPACE,
  TS_INSUFFICIENT_SPACE_ASK_USER,
  // the requirement operations
  TS_CHECK_SPACE_RESULT,
  TS_END,
  TS_GET_CARD_INFO,
  TS_FIND_FILE,
  TS_LOAD_READY,
  TS_WAIT_FOR_RESULT,
  TS_OPEN_FILE,
  TS_READ_WAIT,
  TS_READ_READY,
  TS_USER_CHECK_DATA,
  TS_USER_CHECK_DATA_RESULT,
  TS_LOAD_FAILED_INFORM_USER,
  TS_LOAD_FAILED_WAIT_FOR_USER_REPLY,
  TS_DELETE_FILE_ASK_USER,
  TS_DELETE_WAIT_FOR_USER_REPLY,
  TS_DELETE_FILE,
  TS_DELETE_FAILED_INFORM_USER,
  TS_DELETE_FAILED_WAIT_FOR_USER_REPLY,
  TS_OVERWRITE_ASK_USER,
  TS_OVERWRITE_CHECK_USER_REPLY,
  TS_SAVE_READY,
  TS_WRITE_READY,
  TS_WRITE_WAIT,
  TS_SAVE_FAILED_INFORM_USER,
  TS_SAVE_FAILED_WAIT_FOR_USER_REPLY,
  // a save's replacement of the file of its own name
  TS_VERIFY_NEW_FILE,
  TS_MARK_NEW_FILE_COMPLETE,
  TS_DELETE_OLD_FILE,
  TS_RENAME_NEW_FILE,
};

// Longest card file name, terminator included.
inline constexpr int kCardFileNameSize = 33;

struct Task {
  TaskManager* mpParent = nullptr;
  TaskID mId = TID_NONE;
  TaskState mState = TS_START;
  TaskState mSubstate = TS_START;

  // Resets the kind's own members.
  virtual void Clear() {}
  virtual ~Task() = default;
};

struct GcTask : Task {
  CardID mCardID;
  CardStatus mCardStatus = CS_UNKNOWN;
  bool mNotifyUser = false;

  // Card slot 0, state start, status unknown.
  void Init(bool notifyUser);
};

// The requirement tasks and their subtasks.
struct TaskTrc : GcTask {
  OpenFileDescriptor* mOpenFile = nullptr;
  bool mMounted = false;
  bool mFileOpened = false;

  void Clear() override;
  // Clear(), then as GcTask::Init.
  void Init(bool notifyUser);
};

struct TaskTrcStartGame : TaskTrc {
  StartGameInfo mInfo;
  CardStatus mStatus = CS_OK;  // the status it reports, beside the task's own
  void Clear() override;
};

struct TaskTrcCardExists : TaskTrc {};

struct TaskTrcGetCardInfo : TaskTrc {
  Message::DetailInfo::CardInfo mCardInfo;
  void Clear() override;
};

struct TaskTrcLoadFile : TaskTrc {
  FileInfo mFileInfo;
  bool mFileNotFound = false;
  ICardResult mDeleteResult = CR_ERROR;
  void Clear() override;
};

struct TaskTrcSaveFile : TaskTrc {
  FileInfo mFileInfo;
  int32_t mSpaceNeeded = 0;
  int32_t mFreeSpace = 0;
  OpenFileDescriptor* mFileHandle = nullptr;  // the open save file
  bool mFileExists = false;
  const char* mFileName = nullptr;
  ICardResult mOpenResult = CR_ERROR;
  InputOptions mUserResult = IO_NONE;
  bool mIsCardDamaged = false;
  bool mIsCardFull = false;
  // The new data is written under the first name and renamed to the second once it is known
  // complete; only then does it replace the file of the save's own name.
  char mPartialName[kCardFileNameSize] = {};
  char mCompleteName[kCardFileNameSize] = {};
  bool mPartialCreated = false;
  void Clear() override;
};

struct TaskTrcDeleteFile : TaskTrc {
  FileInfo mFileInfo;
  bool mFileFound = false;
  ICardResult mResult = CR_ERROR;
  InputOptions mUserResult = IO_NONE;
  void Clear() override;
};

struct TaskTrcListFiles : TaskTrc {
  FileInfo mFileInfo;  // its name is the search pattern
  FindInfoStruct mFis;
  ICardResult mFindResult = CR_SUCCESS;
  void Clear() override;
};

struct TaskTrcMountOperation : TaskTrc {
  InputOptions mUserResult = IO_NONE;
  TaskID mTrcTaskID = TID_NONE;
  ICardResult mMountResult = CR_OTHERERROR;
  bool mCardExists = false;
  bool mIsWrongDevice = false;
  bool mIsFormatted = false;
  bool mIsCardDamaged = false;
};

struct TaskTrcMount : TaskTrc {
  InputOptions mUserResult = IO_NONE;
  ICardResult mFormatResult = CR_ERROR;
  TaskID mTrcTaskID = TID_NONE;
  bool mIsFormatted = false;
  bool mIsChanged = false;
};

struct TaskTrcCheckSpace : TaskTrc {
  FileInfo mFileInfo;
  TaskID mTaskID = TID_NONE;
  InputOptions mUserResult = IO_NONE;
  FindResult* mFindResult = nullptr;
  uint32_t mBlocksFree = 0;
  uint32_t mBlocksUsed = 0;
  uint32_t mBlocksNeeded = 0;
  uint32_t mFilesFree = 0;
  uint32_t mFilesUsed = 0;
  uint32_t mFilesNeeded = 0;
  uint32_t mSaveBlocksNeeded = 0;
  uint32_t mSaveFilesNeeded = 0;
  uint32_t mDupBlocksNeeded = 0;
  uint32_t mDupFilesNeeded = 0;
  bool mFileExists = false;
  // The copy of an interrupted save being finished, and the save's own name.
  char mCopyName[kCardFileNameSize] = {};
  char mCopySaveName[kCardFileNameSize] = {};
};

// Longest file name or pattern a plain task keeps, terminator included.
inline constexpr int kTaskFileNameSize = 36;

struct TaskCardExists : GcTask {
  bool mCardFound = false;
};
struct TaskGetCardInfo : GcTask {};
struct TaskMount : GcTask {};
struct TaskUnmount : GcTask {};
struct TaskOpen : GcTask {
  const FileInfo* mFileInfo = nullptr;  // the caller's description, read during the open
  FileOpenMode mMode = FOM_UNKNOWN;
};
struct TaskClose : GcTask {
  OpenFileDescriptor* mFileHandle = nullptr;
};
struct TaskDelete : GcTask {
  char mFileName[kTaskFileNameSize] = {};
};
struct TaskSeek : GcTask {
  OpenFileDescriptor* mFileHandle = nullptr;
  int32_t mOffset = 0;
  SeekFrom mSeekFrom = SF_SET;
};
struct TaskRead : GcTask {
  OpenFileDescriptor* mFileHandle = nullptr;
  void* mBuffer = nullptr;
  int32_t mBufferSize = 0;
  int32_t mBytesRead = 0;
};
struct TaskWrite : GcTask {
  OpenFileDescriptor* mFileHandle = nullptr;
  void* mBuffer = nullptr;
  int32_t mBufferSize = 0;
  int32_t mBytesWritten = 0;
};
struct TaskFlush : GcTask {
  OpenFileDescriptor* mFileHandle = nullptr;
};
struct TaskSetAttribute : GcTask {
  char mFileName[kTaskFileNameSize] = {};
  FileAttribute mAttribute = FA_NONE;
};
struct TaskFind : GcTask {
  char mFileName[kTaskFileNameSize] = {};  // the name pattern
  int32_t mNumFilesFound = 0;
};

// The static record of every task kind.
struct TaskRecords {
  TaskTrcStartGame trcStartGame;
  TaskTrcCardExists trcCardExists;
  TaskTrcGetCardInfo trcGetCardInfo;
  TaskTrcLoadFile trcLoadFile;
  TaskTrcSaveFile trcSaveFile;
  TaskTrcDeleteFile trcDeleteFile;
  TaskTrcListFiles trcListFiles;
  TaskTrcMount trcMount;
  TaskTrcMountOperation trcMountOperation;
  TaskCardExists cardExists;
  TaskGetCardInfo getCardInfo;
  TaskMount mount;
  TaskUnmount unmount;
  TaskOpen open;
  TaskClose close;
  TaskDelete deleteFile;
  TaskSeek seek;
  TaskRead read;
  TaskWrite write;
  TaskFlush flush;
  TaskSetAttribute setAttribute;
  TaskFind find;
  TaskTrcCheckSpace trcCheckSpace;

  // Each record gets the manager as parent and its own id, then Init(false) and its Clear().
  explicit TaskRecords(TaskManager* manager);
};

class TaskManager {
 public:
  static constexpr int kMaxStackedTasks = 16;

  // The task becomes current in state and substate start; a running one is stacked and resumes
  // when this one ends. False (nothing changes, debug print) when 16 tasks are stacked already.
  bool StartTask(Task* task);
  // The last stacked task, if any, becomes current again.
  void EndTask(Task* task);
  void UpdateCurrentTask() {}
  static bool IsPublicTrcTask(const Task* task);

  Task* GetCurrentTask() const { return mpCurrentTask.load(std::memory_order_acquire); }
  // A task running with every stack place taken: a new task would be refused.
  bool IsFull() const { return GetCurrentTask() && mNumStackedTasks >= kMaxStackedTasks; }
  void ReportRefused(const Task* task) const;
  int GetNumStackedTasks() const { return mNumStackedTasks; }
  int GetNumPublicTrcTasks() const { return mNumPublicTrcTasks; }

 private:
  // Read by the task thread before it takes the task lock: a task is complete when it is seen here.
  std::atomic<Task*> mpCurrentTask{nullptr};
  Task* mStackedTasks[kMaxStackedTasks] = {};
  int mNumStackedTasks = 0;
  int mNumPublicTrcTasks = 0;
};

// Delay of the requirement messages that stay on screen for a while. The game advances it from
// its thread while a task step may look at it.
struct MessageTimer {
  std::atomic<bool> mActive{false};
  std::atomic<int32_t> mElapsedMs{0};
  int32_t mExpireMs = 0;
  int32_t mDefaultDelaySeconds = 3;

  void Start() {
    mExpireMs = mDefaultDelaySeconds * 1000;
    mElapsedMs = 0;
    mActive = true;
  }
  void Stop() { mActive = false; }
  void Advance(int elapsedMs) {
    if (mActive) mElapsedMs += elapsedMs;
  }
};

}  // namespace Vantmc
