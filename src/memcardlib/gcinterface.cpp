/*
 * Runs the game's card operations on one background thread and hands their results back as
 * messages. A public call fills the static record of its kind, starts it on the task manager's
 * stack and returns; the thread wakes every few milliseconds and, under gInterfaceMutex, runs one
 * step of the current task through a table indexed by task kind. What the step leaves in mTaskMsg
 * is published through a single slot, and no further step runs until GetMessage has emptied it, so
 * the game has to keep calling GetMessage. Requests that find the stack full come back as failed
 * messages the same way.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "corelib/sysprint.h"
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/vantmc_alloc_local.h"
#include "memcardlib/vantmc_locale_local.h"

namespace Vantmc {

GCInterface* gInterface = nullptr;
IThread* gInterfaceThread = nullptr;
// Guards the task stack, the records and mTaskMsg between the game and the task thread. The
// instance creates and releases it; Locker passes over it while it is null.
IMutex* gInterfaceMutex = nullptr;

namespace {

constexpr int kTaskThreadStackSize = 0x4000;
constexpr int kTaskThreadPriority = -2;  // core scale; console priority 25
constexpr int kTaskThreadSleepMs = 5;
constexpr int kWaitForever = -1;
constexpr int kCardNameTextId = 33;

TaskManager gTaskManager;
TaskRecords gTaskRecords(&gTaskManager);

// The instance whose task thread runs; set before the thread starts, cleared after it ended.
std::atomic<GCInterface*> s_threadInterface{nullptr};

// Holds a lock for a scope; a missing lock is skipped.
class Locker {
 public:
  explicit Locker(IMutex* mutex) : m_mutex(mutex) {
    if (m_mutex) m_mutex->Lock();
  }
  ~Locker() {
    if (m_mutex) m_mutex->Unlock();
  }
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

 private:
  IMutex* m_mutex;
};

// Copies a name into a task record, cut so that it stays terminated.
void CopyTaskFileName(char (&dst)[kTaskFileNameSize], const char* src) {
  std::memset(dst, 0, sizeof dst);
  if (src) std::strncpy(dst, src, sizeof dst - 1);
}

// Indexed by TaskID, so the order has to follow the enum, as in kTaskUpdates below. LMSG_NONE also
// means that a refusal of that kind is not reported.
constexpr LibMessage kDoneMessages[TID_TOTAL] = {
    LMSG_NONE,  // none
    LMSG_TRC_STARTGAME_DONE,
    LMSG_TRC_CARDEXISTS_DONE,
    LMSG_TRC_GETCARDINFO_DONE,
    LMSG_TRC_LOADFILE_DONE,
    LMSG_TRC_SAVEFILE_DONE,
    LMSG_TRC_DELETEFILE_DONE,
    LMSG_TRC_LISTFILES_DONE,
    LMSG_NONE,  // mount (a subtask)
    LMSG_NONE,  // mount operation (a subtask)
    LMSG_CARD_EXISTS_DONE,
    LMSG_CARD_INFO_DONE,
    LMSG_MOUNT_DONE,
    LMSG_UNMOUNT_DONE,
    LMSG_CREATE_DIRECTORY_DONE,
    LMSG_DELETE_DIRECTORY_DONE,
    LMSG_OPEN_FILE_DONE,
    LMSG_CLOSE_FILE_DONE,
    LMSG_DELETE_FILE_DONE,
    LMSG_SEEK_DONE,
    LMSG_READ_DONE,
    LMSG_WRITE_DONE,
    LMSG_FLUSH_DONE,
    LMSG_SET_ATTRIBUTE_DONE,
    LMSG_FIND_FILE_DONE,
    LMSG_NONE,  // space check (a subtask)
};

// The step of every task kind; kinds without a machine have none.
constexpr GCInterface::TaskUpdate kTaskUpdates[TID_TOTAL] = {
    nullptr,  // none
    [](GCInterface& lib) { lib.UpdateTaskTrcStartGame(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcCardExists(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcGetCardInfo(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcLoadFile(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcSaveFile(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcDeleteFile(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcListFiles(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcMountCard(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcMountCardOperation(); },
    [](GCInterface& lib) { lib.UpdateTaskCardExists(); },
    [](GCInterface& lib) { lib.UpdateTaskGetCardInfo(); },
    [](GCInterface& lib) { lib.UpdateTaskMount(); },
    [](GCInterface& lib) { lib.UpdateTaskUnmount(); },
    nullptr,  // create directory
    nullptr,  // delete directory
    [](GCInterface& lib) { lib.UpdateTaskOpen(); },
    [](GCInterface& lib) { lib.UpdateTaskClose(); },
    [](GCInterface& lib) { lib.UpdateTaskDelete(); },
    [](GCInterface& lib) { lib.UpdateTaskSeek(); },
    [](GCInterface& lib) { lib.UpdateTaskRead(); },
    [](GCInterface& lib) { lib.UpdateTaskWrite(); },
    [](GCInterface& lib) { lib.UpdateTaskFlush(); },
    [](GCInterface& lib) { lib.UpdateTaskSetAttribute(); },
    [](GCInterface& lib) { lib.UpdateTaskFindFile(); },
    [](GCInterface& lib) { lib.UpdateTaskTrcCheckSpace(); },
};

// Skips blanks and dots, then reads decimal digits.
int GetVersionNumber(const uint16_t*& text) {
  while (*text == ' ' || *text == '.') ++text;
  // The pointer is the caller's own and stops behind the digits, so repeated calls on 1.20.3 give
  // 1, 20 and 3. Without digits the result is 0.
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

}  // namespace

// ---- InterfaceImp ----

InterfaceImp::InterfaceImp(const ConfigSettings& settings) : mSettings(settings) {
  if (mSettings.allocator) mSettings.allocator->AddRef();
  if (mSettings.mutexFactory) mSettings.mutexFactory->AddRef();
  if (mSettings.threadFactory) mSettings.threadFactory->AddRef();
  Locale::SetLocaleGetStrCallback(mSettings.getString);
  if (mSettings.mutexFactory) mpMutex = mSettings.mutexFactory->CreateInstance();
}

InterfaceImp::~InterfaceImp() {
  if (mpMutex) mpMutex->Release();
  if (mSettings.threadFactory) mSettings.threadFactory->Release();
  if (mSettings.mutexFactory) mSettings.mutexFactory->Release();
  if (mSettings.allocator) mSettings.allocator->Release();
}

int InterfaceImp::AddRef() { return ++mRefCount; }

int InterfaceImp::Release() {
  // Runs on each release and not just the last one, so tasks still on the stack are ended even
  // when other references remain.
  ClearTask();
  const int count = --mRefCount;
  if (count == 0) {
    if (gInterface == this) gInterface = nullptr;
    const uint32_t size = mAllocatedSize;
    void* block = this;
    this->~InterfaceImp();
    FreeMemSize(block, int(size));
  }
  return count;
}

void InterfaceImp::CheckVersion() {
  if (!mSettings.getString) return;
  for (int id = 1; id <= 2; ++id) {
    const uint16_t* text = mSettings.getString(id);
    if (!text) continue;
    for (int i = 0; i < 3; ++i) GetVersionNumber(text);
  }
}

// Hands out one shared instance: a second call adds a reference and, apart from the allocator,
// leaves its settings unused. A new instance becomes gInterface only after IsReady has confirmed
// mutex, driver buffers and thread; otherwise it is destroyed by hand and null is returned.
Interface* Interface::CreateInstance(const ConfigSettings& settings) {
  SetMemAllocator(settings.allocator);
  if (gInterface) {
    gInterface->AddRef();
    return gInterface;
  }
  void* block = AllocateMemSize(nullptr, int(sizeof(GCInterface)), 0, 0, 0);
  if (!block) return nullptr;
  auto* lib = new (block) GCInterface(settings);
  lib->mAllocatedSize = sizeof(GCInterface);
  if (!lib->IsReady()) {
    SysPrintMsg("Vantmc: the card library could not be started\n");
    lib->~GCInterface();
    FreeMemSize(block, int(sizeof(GCInterface)));
    return nullptr;
  }
  gInterface = lib;
  return lib;
}

// ---- GCInterface: construction ----

GCInterface::GCInterface(const ConfigSettings& settings) : InterfaceImp(settings) {
  mMessageTimer.mDefaultDelaySeconds = 3;
  mUserMsg = UMSG_NONE;
  // This flag is static and still true from the destructor of an earlier instance; the new thread
  // would end at once if it were not reset before Begin.
  mExitThread = false;
  mReadFailed = mWriteFailed = false;
  mpNewTaskMsg = nullptr;
  mTaskMsg.Clear();
  mFindResult = FindResult{};
  // A writable copy: SetTaskUpdate replaces steps here, while kTaskUpdates keeps the defaults for
  // DefaultTaskUpdate.
  std::copy(std::begin(kTaskUpdates), std::end(kTaskUpdates), mTaskUpdates);

  if (void* block = AllocateMemSize(nullptr, int(sizeof(GCDriver)), 0, 0, 0))
    mpDriver = new (block) GCDriver(&mSettings);
  if (mpMutex) gInterfaceMutex = mpMutex->CreateInstance();
  if (mSettings.threadFactory) gInterfaceThread = mSettings.threadFactory->CreateInstance();
  if (gInterfaceThread && gInterfaceMutex && mpDriver) {
    gInterfaceThread->SetStackSize(kTaskThreadStackSize);
    s_threadInterface = this;
    mThreadStarted = gInterfaceThread->Begin(TaskThreadBody);
    if (mThreadStarted) gInterfaceThread->SetPriority(kTaskThreadPriority);
  }
  if (mpDriver) mBlockSize = mpDriver->GetSectorSize(gDefaultCardID);
  mBlockCalculator.Init(mpDriver, mBlockSize);
}

// Ends the thread first, because its steps use the mutex and the driver; only then are the mutex
// and at last the driver released.
GCInterface::~GCInterface() {
  {
    // The lock is given up before the wait below. The thread may need this mutex to finish its
    // turn, and waiting for it while holding the mutex would never end.
    Locker lock(gInterfaceMutex);
    mExitThread = true;
  }
  if (gInterfaceThread) {
    if (mThreadStarted) gInterfaceThread->WaitForEnd(kWaitForever);
    gInterfaceThread->Release();
    gInterfaceThread = nullptr;
  }
  s_threadInterface = nullptr;
  if (gInterfaceMutex) {
    gInterfaceMutex->Release();
    gInterfaceMutex = nullptr;
  }
  if (mpDriver) {
    mpDriver->~GCDriver();
    FreeMemSize(mpDriver, int(sizeof(GCDriver)));
    mpDriver = nullptr;
  }
}

bool GCInterface::IsReady() const { return mpMutex && mpDriver && mpDriver->IsReady() && mThreadStarted; }

// ---- the task thread ----

int GCInterface::TaskThreadBody(void* thread) {
  auto* self = static_cast<IThread*>(thread);
  while (!mExitThread) {
    GCInterface* lib = s_threadInterface;
    // A look without the lock, so an idle thread does not take the mutex on each wake-up.
    // RunTaskThreadTurn tests again under the lock, since the game may have changed things
    // meanwhile.
    if (lib && !mpNewTaskMsg.load() && (gTaskManager.GetCurrentTask() || lib->mRefusedTasks.load())) {
      Locker lock(gInterfaceMutex);
      if (!mExitThread) lib->RunTaskThreadTurn();
    }
    self->Sleep(kTaskThreadSleepMs);
  }
  return 0;
}

// One turn does one thing: post a refusal or run one step. The caller holds gInterfaceMutex for
// the whole turn, so game calls that need the lock wait as long as the step's card work lasts.
void GCInterface::RunTaskThreadTurn() {
  // The game has not taken the last message yet: no task moves on before it has.
  if (mpNewTaskMsg.load()) return;
  if (PostRefusedTask()) return;
  Task* task = gTaskManager.GetCurrentTask();
  if (!task) return;
  mTaskMsg.Clear();
  const TaskID id = task->mId;
  if (id > TID_NONE && id < TID_TOTAL && mTaskUpdates[id]) mTaskUpdates[id](*this);
  if (mTaskMsg.message != LMSG_NONE) Publish();
}

// Each bit of mRefusedTasks stands for a TaskID, sent lowest first: with 0x14, kind 2 is reported
// now and kind 4 on a later turn. Repeated refusals of one kind before that give a single message.
// The zero test is needed because __builtin_ctz is undefined for 0.
bool GCInterface::PostRefusedTask() {
  const uint32_t refused = mRefusedTasks.load();
  if (refused == 0) return false;
  const int id = __builtin_ctz(refused);
  mRefusedTasks &= ~(1u << id);
  mTaskMsg.Clear();
  mTaskMsg.message = DoneMessage(TaskID(id));
  mTaskMsg.status = CS_FAILED;
  Publish();
  return true;
}

void GCInterface::Publish() { mpNewTaskMsg = &mTaskMsg; }

LibMessage GCInterface::DoneMessage(TaskID id) {
  return id > TID_NONE && id < TID_TOTAL ? kDoneMessages[id] : LMSG_NONE;
}

GCInterface::TaskUpdate GCInterface::DefaultTaskUpdate(TaskID id) {
  return id > TID_NONE && id < TID_TOTAL ? kTaskUpdates[id] : nullptr;
}

bool GCInterface::StartTask(GcTask& task) {
  if (gTaskManager.StartTask(&task)) return true;
  task.mCardStatus = CS_FAILED;
  if (task.mNotifyUser && DoneMessage(task.mId) != LMSG_NONE) mRefusedTasks |= 1u << task.mId;
  return false;
}

// Public calls ask this before Init, because the record of that kind may belong to a task still on
// the stack and must stay as it is. For the same reason mNotifyUser is not consulted: the record
// is not yet set up for this request.
bool GCInterface::RefuseWhenStackFull(const GcTask& task) {
  if (!gTaskManager.IsFull()) return false;
  gTaskManager.ReportRefused(&task);
  if (DoneMessage(task.mId) != LMSG_NONE) mRefusedTasks |= 1u << task.mId;
  return true;
}

void GCInterface::SetTaskUpdate(TaskID id, TaskUpdate update) {
  if (id <= TID_NONE || id >= TID_TOTAL) return;
  // Keeps a step from being swapped while the thread is inside a turn. A null update makes turns
  // pass that kind by.
  Locker lock(gInterfaceMutex);
  mTaskUpdates[id] = update;
}

TaskManager& GCInterface::GetTaskManager() { return gTaskManager; }

TaskRecords& GCInterface::GetTasks() { return gTaskRecords; }

// ---- messages ----

const Message* GCInterface::GetMessage(int elapsedMs) {
  // One copy for all callers: the returned pointer holds its message until the next call, which
  // clears it.
  static GCMessage s_message;
  mMessageTimer.Advance(elapsedMs);
  s_message.Clear();
  // Tested before locking, so that a game frame with nothing to fetch does not wait for a step
  // that holds the mutex during card work.
  if (!mpNewTaskMsg.load()) return nullptr;
  Locker lock(gInterfaceMutex);
  GCMessage* waiting = mpNewTaskMsg.load();
  if (!waiting) return nullptr;
  s_message = *waiting;
  mpNewTaskMsg = nullptr;
  // A progress text is posted before the card work of its step, which may take long: its
  // delay counts from when the game takes it, so that it stays on screen for the whole delay.
  if (s_message.message == LMSG_TRC && mMessageTimer.mActive && IsProgressText(s_message.detailInfo.trcInfo.stringID))
    mMessageTimer.mElapsedMs = 0;
  return &s_message;
}

// Keeps just the latest user message; a second one sent before a step has looked replaces the
// first. For UMSG_SHOW_CARD_CHECKING_MSG the flag is the inverse of value: 0 sets
// mNoCheckingCardWarning.
void GCInterface::SendMessage(UserMessage msg, int value) {
  Locker lock(gInterfaceMutex);
  mUserMsg = msg;
  if (msg == UMSG_EXPIRE_DELAY) mMessageTimer.Stop();
  if (msg == UMSG_SHOW_CARD_CHECKING_MSG) mNoCheckingCardWarning = (value == 0);
}

// Tells of tasks on the stack only; a message not yet taken or a refusal not yet posted does not
// count.
bool GCInterface::IsBusy() { return gTaskManager.GetCurrentTask() != nullptr; }

// Ends the current task again and again until the stack is empty, and forgets refusals not yet
// posted. The lock lets a running step finish first.
void GCInterface::ClearTask() {
  Locker lock(gInterfaceMutex);
  while (Task* task = gTaskManager.GetCurrentTask()) gTaskManager.EndTask(task);
  mRefusedTasks = 0;
  mTaskMsg.Clear();
}

// Maps the n-th button to the n-th option bit that is set, counted from the lowest. With bits 1, 3
// and 4 left, UMSG_OPTION2 passes bit 1 and returns bit 3, value 8. Removing IO_MANAGE first
// shifts the buttons behind it. A button beyond the last set bit gives IO_NONE.
InputOptions GCInterface::ConvertUmsgToOption(UserMessage umsg, int options, TaskID task) {
  if (task != TID_TRC_STARTGAME) options &= ~IO_MANAGE;
  if (umsg < UMSG_OPTION1 || umsg > UMSG_OPTION4) return IO_NONE;
  int wanted = umsg - UMSG_OPTION1;
  for (int bit = 0; bit < 31; ++bit) {
    if (!(options & (1 << bit))) continue;
    if (wanted-- == 0) return InputOptions(1 << bit);
  }
  return IO_NONE;
}

// Speaks of the mounted card whatever card is passed: one pulled since the mount reads as changed.
CardStatus GCInterface::CheckCard(const CardID&) { return GCDriver::IsCardPresent() ? CS_OK : CS_CARD_CHANGED; }

// ---- card names and sizes ----

const uint16_t* GCInterface::GetCardName(const CardID& card) {
  return GetCardName(card, mCardName, int(sizeof mCardName));
}

const uint16_t* GCInterface::GetCardName(const CardID& card, uint16_t* buffer, int bytes) {
  if (!buffer || bytes < int(sizeof(uint16_t))) return buffer;
  Locker lock(mpMutex);
  std::memset(buffer, 0, size_t(bytes));
  const uint16_t letter[2] = {uint16_t('A' + card.slot), 0};
  const uint16_t* text = Locale::GetString(kCardNameTextId, "s", letter);
  if (text) {
    // One character less than fits, so the name stays terminated.
    const int maxChars = bytes / int(sizeof(uint16_t)) - 1;
    // A buffer of 32 bytes takes 15 characters and keeps the zero left by the memset.
    for (int i = 0; i < maxChars && text[i]; ++i) buffer[i] = text[i];
  }
  return buffer;
}

int GCInterface::GetBlockSize(const CardID& card) { return mpDriver ? int(mpDriver->GetSectorSize(card)) : 0; }

BlockCalculator* GCInterface::GetBlockCalculator() { return &mBlockCalculator; }

// ---- public operations ----

// Each fills its kind's record and starts it, under the instance's own lock; the task lock is
// taken as well, so a record never changes under a step of the task thread.
namespace {
// Members are built in declaration order, so the instance lock is taken before the task lock and
// given up after it. Keep this order wherever both are held, since two threads taking them in
// opposite orders could block each other for good.
class OperationLock {
 public:
  explicit OperationLock(IMutex* own) : m_own(own), m_tasks(gInterfaceMutex) {}

 private:
  Locker m_own;
  Locker m_tasks;
};
}  // namespace

void GCInterface::TrcStartGame(const StartGameInfo& info) {
  OperationLock lock(mpMutex);
  CheckVersion();
  TaskTrcStartGame& task = gTaskRecords.trcStartGame;
  // The operations below share this order: refuse first, then Init, then the fields, and StartTask
  // last, with the lock keeping the thread out until the record is complete.
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = info.checkCardID;
  task.mInfo = info;
  StartTask(task);
}

void GCInterface::TrcCardExists(const CardID& card) {
  OperationLock lock(mpMutex);
  TaskTrcCardExists& task = gTaskRecords.trcCardExists;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  StartTask(task);
}

void GCInterface::TrcGetCardInfo(const CardID& card) {
  OperationLock lock(mpMutex);
  TaskTrcGetCardInfo& task = gTaskRecords.trcGetCardInfo;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  task.mCardInfo = Message::DetailInfo::CardInfo{};
  StartTask(task);
}

void GCInterface::TrcLoadFile(const CardID& card, const FileInfo& info) {
  OperationLock lock(mpMutex);
  TaskTrcLoadFile& task = gTaskRecords.trcLoadFile;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  // The name, comments and images the description points to stay the caller's and have to outlast
  // the task, which runs after this call has returned.
  task.mFileInfo = info;
  StartTask(task);
}

void GCInterface::TrcSaveFile(const CardID& card, const FileInfo& info) {
  OperationLock lock(mpMutex);
  TaskTrcSaveFile& task = gTaskRecords.trcSaveFile;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  task.mFileInfo = info;
  task.mFileName = info.fileName;
  StartTask(task);
}

void GCInterface::TrcDeleteFile(const CardID& card, const FileInfo& info) {
  OperationLock lock(mpMutex);
  TaskTrcDeleteFile& task = gTaskRecords.trcDeleteFile;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  task.mFileInfo = info;
  StartTask(task);
}

void GCInterface::TrcListFiles(const CardID& card, const FileInfo& info) {
  OperationLock lock(mpMutex);
  TaskTrcListFiles& task = gTaskRecords.trcListFiles;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  task.mFileInfo = info;
  mFindResult = FindResult{};
  StartTask(task);
}

void GCInterface::CardExists(const CardID& card) {
  OperationLock lock(mpMutex);
  TaskCardExists& task = gTaskRecords.cardExists;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  task.mCardFound = false;
  StartTask(task);
}

void GCInterface::GetCardInfo(const CardID& card) {
  OperationLock lock(mpMutex);
  TaskGetCardInfo& task = gTaskRecords.getCardInfo;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  StartTask(task);
}

void GCInterface::Mount(const CardID& card) {
  OperationLock lock(mpMutex);
  TaskMount& task = gTaskRecords.mount;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  StartTask(task);
}

void GCInterface::Unmount(const CardID& card) {
  OperationLock lock(mpMutex);
  TaskUnmount& task = gTaskRecords.unmount;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  StartTask(task);
}

void GCInterface::OpenFile(const CardID& card, const FileInfo& info, FileOpenMode mode) {
  OperationLock lock(mpMutex);
  TaskOpen& task = gTaskRecords.open;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  // Only the address is kept: info itself, and not just what it points to, has to live until the
  // open is done.
  task.mFileInfo = &info;
  task.mMode = mode;
  StartTask(task);
}

void GCInterface::CloseFile(OpenFileDescriptor* file) {
  OperationLock lock(mpMutex);
  TaskClose& task = gTaskRecords.close;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mFileHandle = file;
  StartTask(task);
}

void GCInterface::Flush(OpenFileDescriptor* file) {
  OperationLock lock(mpMutex);
  TaskFlush& task = gTaskRecords.flush;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mFileHandle = file;
  StartTask(task);
}

void GCInterface::Read(OpenFileDescriptor* file, void* buffer, int size) {
  OperationLock lock(mpMutex);
  TaskRead& task = gTaskRecords.read;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mFileHandle = file;
  // The thread uses the buffer later, so it must stay valid until the read is reported done.
  task.mBuffer = buffer;
  task.mBufferSize = size;
  task.mBytesRead = 0;
  StartTask(task);
}

void GCInterface::Write(OpenFileDescriptor* file, void* buffer, int size) {
  OperationLock lock(mpMutex);
  TaskWrite& task = gTaskRecords.write;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mFileHandle = file;
  // The bytes are taken later on the thread, so the buffer must stay valid and unchanged until the
  // write is reported done.
  task.mBuffer = buffer;
  task.mBufferSize = size;
  task.mBytesWritten = 0;
  StartTask(task);
}

void GCInterface::Seek(OpenFileDescriptor* file, int offset, SeekFrom from) {
  OperationLock lock(mpMutex);
  TaskSeek& task = gTaskRecords.seek;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mFileHandle = file;
  task.mOffset = offset;
  task.mSeekFrom = from;
  StartTask(task);
}

void GCInterface::DeleteFile(const CardID& card, const char*, const char* fileName) {
  OperationLock lock(mpMutex);
  TaskDelete& task = gTaskRecords.deleteFile;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  // Unlike the description in OpenFile, the name is copied, so the caller's string may go after
  // the call. The unnamed second parameter is ignored.
  CopyTaskFileName(task.mFileName, fileName);
  StartTask(task);
}

void GCInterface::SetFileAttribute(const CardID& card, const char*, const char* fileName, FileAttribute attribute) {
  OperationLock lock(mpMutex);
  TaskSetAttribute& task = gTaskRecords.setAttribute;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  CopyTaskFileName(task.mFileName, fileName);
  task.mAttribute = attribute;
  StartTask(task);
}

void GCInterface::FindFile(const CardID& card, const char*, const char* pattern) {
  OperationLock lock(mpMutex);
  TaskFind& task = gTaskRecords.find;
  if (RefuseWhenStackFull(task)) return;
  task.Init(true);
  task.mCardID = card;
  CopyTaskFileName(task.mFileName, pattern);
  task.mNumFilesFound = 0;
  StartTask(task);
}

}  // namespace Vantmc
