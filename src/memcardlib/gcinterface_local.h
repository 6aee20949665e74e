#pragma once
// The console implementation of the card library's interface: its configuration and count,
// its task thread, the message hand-over and the public operations that start tasks.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "memcardlib/blockcalculator_local.h"
#include "memcardlib/gcdriver.h"
#include "memcardlib/tasks_local.h"
#include "memcardlib/vantmc.h"

namespace Vantmc {

// The requirement messages by their string ids; trcmessages.cpp lists their parameters and
// options.
enum TrcMessageId : int {
  kTrcNoCard = 13,  // no card, or the card was pulled
  kTrcNotACard = 14,
  kTrcBrokenCard = 15,  // broken, or another system's card
  kTrcDamagedCard = 16,
  kTrcNoRoom = 17,
  kTrcNoRoomDuplicate = 18,
  kTrcNoRoomSeveralSaves = 19,
  kTrcOverwriteAsk = 20,
  kTrcReadyToSave = 21,
  kTrcSaving = 22,
  kTrcSaveFailed = 23,
  kTrcFileCorrupt = 24,
  kTrcReadyToLoad = 25,
  kTrcLoading = 26,
  kTrcLoadFailed = 27,
  kTrcFormatAsk = 28,
  kTrcFormatting = 29,
  kTrcDeleteAsk = 30,
  kTrcDeleting = 31,
  kTrcDeleteFailed = 32,
};

// The configuration, the reference count and the instance's own lock.
class InterfaceImp : public Interface {
 public:
  explicit InterfaceImp(const ConfigSettings& settings);
  ~InterfaceImp() override;

  int AddRef() override;
  int Release() override;

  // Reads the library's version texts (1 and 2); nothing depends on the numbers.
  void CheckVersion();

 protected:
  ConfigSettings mSettings;
  int32_t mRefCount = 1;
  IMutex* mpMutex = nullptr;  // the instance's own lock
  uint32_t mAllocatedSize = 0;

  friend class Interface;
};

class GCInterface : public InterfaceImp {
 public:
  // One step of a task kind's machine, run by the task thread under the task lock.
  using TaskUpdate = void (*)(GCInterface& lib);

  explicit GCInterface(const ConfigSettings& settings);
  ~GCInterface() override;

  // The lock, the driver and the task thread were all made.
  bool IsReady() const;

  void TrcStartGame(const StartGameInfo& info) override;
  void TrcCardExists(const CardID& card) override;
  void TrcGetCardInfo(const CardID& card) override;
  void TrcLoadFile(const CardID& card, const FileInfo& info) override;
  void TrcSaveFile(const CardID& card, const FileInfo& info) override;
  void TrcDeleteFile(const CardID& card, const FileInfo& info) override;
  void TrcListFiles(const CardID& card, const FileInfo& info) override;
  void CardExists(const CardID& card) override;
  void GetCardInfo(const CardID& card) override;
  void OpenFile(const CardID& card, const FileInfo& info, FileOpenMode mode) override;
  void CloseFile(OpenFileDescriptor* file) override;
  void DeleteFile(const CardID& card, const char* directory, const char* fileName) override;
  void Read(OpenFileDescriptor* file, void* buffer, int size) override;
  void Write(OpenFileDescriptor* file, void* buffer, int size) override;
  void Seek(OpenFileDescriptor* file, int offset, SeekFrom from) override;
  void Flush(OpenFileDescriptor* file) override;
  void SetFileAttribute(const CardID& card, const char* directory, const char* fileName,
                        FileAttribute attribute) override;
  void FindFile(const CardID& card, const char* directory, const char* pattern) override;
  const Message* GetMessage(int elapsedMs) override;
  void SendMessage(UserMessage msg, int value) override;
  bool IsBusy() override;
  const uint16_t* GetCardName(const CardID& card) override;
  int GetBlockSize(const CardID& card) override;
  BlockCalculator* GetBlockCalculator() override;
  void Mount(const CardID& card) override;
  void Unmount(const CardID& card) override;
  void ClearTask() override;

  // Text 33 with the slot letter, cut to `bytes` bytes and always terminated; the buffer.
  const uint16_t* GetCardName(const CardID& card, uint16_t* buffer, int bytes);
  // The bit that the player's answer picks from the options offered: the set bits from the
  // lowest upward are options 1 to 4. The manage bit counts only for the start-up check.
  static InputOptions ConvertUmsgToOption(UserMessage umsg, int options, TaskID task);
  // CS_OK while the driver still sees the mounted card, else CS_CARD_CHANGED.
  CardStatus CheckCard(const CardID& card);

  // Starts a task under the task manager. When the manager refuses it (its stack is full) the
  // task ends at once: status CS_FAILED and, for tasks that tell the user, their done message.
  bool StartTask(GcTask& task);
  // True when the task stack is full: the operation is refused before its record is touched,
  // since that record may belong to a task waiting on the stack.
  bool RefuseWhenStackFull(const GcTask& task);
  // Replaces the step of one task kind (tests run steps of their own this way).
  void SetTaskUpdate(TaskID id, TaskUpdate update);

  static TaskManager& GetTaskManager();
  static TaskRecords& GetTasks();
  // The message the current step leaves for the game.
  static GCMessage& GetTaskMessage() { return mTaskMsg; }
  static UserMessage GetUserMessage() { return mUserMsg.load(); }
  static void SetUserMessage(UserMessage msg) { mUserMsg = msg; }
  static bool GetNoCheckingCardWarning() { return mNoCheckingCardWarning.load(); }
  MessageTimer& GetMessageTimer() { return mMessageTimer; }
  GCDriver* GetDriver() { return mpDriver; }

  // The done message of a task kind; LMSG_NONE for subtasks.
  static LibMessage DoneMessage(TaskID id);
  // The step the library gives a task kind (null for kinds without a machine).
  static TaskUpdate DefaultTaskUpdate(TaskID id);

  // The plain operations: one driver call, one done message (the find: one message per file
  // found, then its done message).
  void UpdateTaskCardExists();
  void UpdateTaskGetCardInfo();
  void UpdateTaskMount();
  void UpdateTaskUnmount();
  void UpdateTaskOpen();
  void UpdateTaskClose();
  void UpdateTaskRead();
  void UpdateTaskWrite();
  void UpdateTaskSeek();
  void UpdateTaskFlush();
  void UpdateTaskDelete();
  void UpdateTaskSetAttribute();
  void UpdateTaskFindFile();

  // The next file of the card whose name matches the pattern (files of every game). Always the
  // interface's find result: status CS_OK with the file's message, or CS_ENTRY_NOT_FOUND.
  FindResult* Find(const CardID& card, const char* pattern, bool findFirst);
  // 0 when the name matches the pattern ('*' any run of characters, '?' one character, all
  // others equal bytes), non-zero otherwise.
  static int WildCardCompare(const char* pattern, const char* name);
  // The status of a read or write result.
  static CardStatus ConvertTransferResult(ICardResult result);

  // The requirement machines and their subtasks: one step each.
  void UpdateTaskTrcMountCardOperation();
  void UpdateTaskTrcMountCard();
  void UpdateTaskTrcCheckSpace();
  void UpdateTaskTrcStartGame();
  void UpdateTaskTrcCardExists();
  void UpdateTaskTrcGetCardInfo();
  void UpdateTaskTrcListFiles();
  void UpdateTaskTrcLoadFile();
  void UpdateTaskTrcSaveFile();
  void UpdateTaskTrcDeleteFile();

  // The progress texts, which stay on screen for the message delay.
  static bool IsProgressText(int stringId) {
    return stringId == kTrcSaving || stringId == kTrcLoading || stringId == kTrcFormatting || stringId == kTrcDeleting;
  }
  // The options requirement message `stringId` (kTrcNoCard to kTrcDeleteFailed) offers; 0 for
  // other ids.
  static int TrcOptions(int stringId);
  // Leaves requirement message `stringId` for the game, with its parameters (as many as its
  // type string names) and its options. A question also clears the last user message, so
  // that only a later answer counts; a progress text starts the message delay.
  void PostTrcMessage(TaskID task, int stringId, std::initializer_list<intptr_t> params = {});
  // The option the player chose among `options`; IO_NONE while no answer came. An answer that
  // names none of them is dropped, and the question keeps waiting.
  static InputOptions TakeAnswer(int options, TaskID task);
  static bool HasAnswer() { return GetUserMessage() != UMSG_NONE; }
  // A progress text's delay is still running; the first call after it ran out switches it off.
  bool MessageDelayPending();
  bool CardPulled(const CardID& card) { return CheckCard(card) == CS_CARD_CHANGED; }
  void UnmountWhenMounted(TaskTrc& task);
  // Starts the mount for a requirement operation (or the mount operation for the mount).
  void StartTrcMount(const TaskTrc& parent);
  void StartTrcMountOperation(const TaskTrcMount& mount);
  // The mount state of the load and save operations: the first step lets any earlier mount go
  // and starts the mount; the next one goes on to `mounted`, or takes the mount's status to
  // `failed`.
  void StepTrcMount(TaskTrc& task, TaskState mounted, TaskState failed);
  // A question in two steps: the first posts `stringId` and moves to `waitSubstate`, later ones
  // take the player's answer among `options`. IO_NONE until there is an answer.
  InputOptions AskUser(TaskTrc& task, TaskState waitSubstate, int stringId, int options,
                       std::initializer_list<intptr_t> params = {});
  // A pulled card sends the load, save and delete machines to TS_FAILED_CARD_REMOVED_INFORM_USER;
  // true when it did.
  bool LeaveWhenCardPulled(TaskTrc& task);
  // Their card-removed steps: tell the player, then end in TS_DONE with CS_RETRY on retry and
  // CS_CANCELLED on any other answer.
  void StepCardRemovedInform(TaskTrc& task);
  void StepCardRemovedReply(TaskTrc& task);
  // The common answers to a failure: retry mounts again; continue cancels and goes to `cancelled`.
  // False for any other answer.
  static bool RetryOrCancel(TaskTrc& task, InputOptions answer, TaskState cancelled);
  void StartTrcCheckSpace(const TaskTrc& parent, const FileInfo& info, bool notify);
  // The mount left its card mounted and usable.
  static bool MountSucceeded(CardStatus status) { return status == CS_OK || status == CS_CARD_CHANGED; }

  // The names a save's new data has on the card while it is written and once it is known
  // complete: the save's name with a suffix, longer than 8 characters so that no profile scan
  // lists it. False when the save's name is empty, holds a wildcard character or leaves no room
  // for the suffix.
  enum class SaveCopy { kPartial, kComplete };
  static bool SaveCopyName(const char* saveName, SaveCopy copy, char (&name)[kCardFileNameSize]);
  // One step of finishing what interrupted saves left on the card (the space check's
  // TS_FINISH_INTERRUPTED_SAVES), one card operation a step as in the other states: a find of
  // the next file; a complete copy renamed to its save's missing file (deleted in a further step
  // when that file exists); a partial copy deleted. True once the directory's end was found.
  bool FinishInterruptedSavesStep(TaskTrcCheckSpace& task);

  static inline bool mReadFailed = false;
  static inline bool mWriteFailed = false;

 private:
  static int TaskThreadBody(void* thread);
  // One turn of the task thread, under the task lock.
  void RunTaskThreadTurn();
  bool PostRefusedTask();
  void Publish();

  uint16_t mCardName[48] = {};
  MessageTimer mMessageTimer;
  GCDriver* mpDriver = nullptr;
  bool mThreadStarted = false;
  uint32_t mBlockSize = 0;  // of card slot 0, for the block calculator
  TaskUpdate mTaskUpdates[TID_TOTAL] = {};
  // Bits by task id of refused tasks whose done message is still to be posted.
  std::atomic<uint32_t> mRefusedTasks{0};
  FindResult mFindResult;
  BlockCalculatorImp mBlockCalculator;
  static inline FindInfoStruct mFindInfo;  // the walk of Find, kept across calls

  static inline std::atomic<GCMessage*> mpNewTaskMsg{nullptr};
  static inline GCMessage mTaskMsg;
  static inline std::atomic<UserMessage> mUserMsg{UMSG_NONE};
  static inline std::atomic<bool> mExitThread{false};
  static inline std::atomic<bool> mNoCheckingCardWarning{false};
};

// The library's instance, task thread and task lock.
extern GCInterface* gInterface;
extern IThread* gInterfaceThread;
extern IMutex* gInterfaceMutex;

}  // namespace Vantmc
