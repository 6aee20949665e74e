/*
 * Resets the task records and runs the stack that lets one task interrupt another. TaskRecords
 * ties one record per task kind to the manager, so a record must not be started again while it is
 * current or stacked. StartTask puts the running task on the stack and makes the new one current;
 * EndTask brings the last stacked one back. The current task is stored last, with release order,
 * so that a thread loading it with acquire order also sees the state and counts set before.
 */
#include <cstring>

#include "corelib/sysprint.h"
#include "memcardlib/tasks_local.h"

namespace Vantmc {

// The detail payload is not reset, so it counts only for a message whose sender filled it.
void GCMessage::Clear() {
  message = LMSG_NONE;
  status = CS_OK;
  mNumLcParams = 0;
  mLcParam1 = mLcParam2 = mLcParam3 = mLcParam4 = mLcParam5 = mLcParam6 = mLcParam7 = 0;
}

void GcTask::Init(bool notifyUser) {
  // Slot 0 is just a starting value: the card has to be set after Init, or it is overwritten here.
  mCardID.slot = 0;
  mState = TS_START;
  mCardStatus = CS_UNKNOWN;
  mNotifyUser = notifyUser;
}

// This only forgets the file and the mount; it closes and unmounts nothing, so both must be let go
// first.
void TaskTrc::Clear() {
  mOpenFile = nullptr;
  mMounted = false;
  mFileOpened = false;
}

void TaskTrc::Init(bool notifyUser) {
  Clear();
  GcTask::Init(notifyUser);
}

void TaskTrcStartGame::Clear() {
  TaskTrc::Clear();
  mInfo = StartGameInfo{};
  mStatus = CS_OK;
}

void TaskTrcGetCardInfo::Clear() {
  TaskTrc::Clear();
  mCardInfo = Message::DetailInfo::CardInfo{};
}

void TaskTrcLoadFile::Clear() {
  TaskTrc::Clear();
  mFileInfo = FileInfo{};
  // Starting from an error keeps a delete that has not run from reading as a success.
  mDeleteResult = CR_ERROR;
}

void TaskTrcSaveFile::Clear() {
  TaskTrc::Clear();
  mFileInfo = FileInfo{};
  mSpaceNeeded = 0;
  mFreeSpace = 0;
  mFileHandle = nullptr;
  mOpenResult = CR_ERROR;
  std::memset(mPartialName, 0, sizeof mPartialName);
  std::memset(mCompleteName, 0, sizeof mCompleteName);
  mPartialCreated = false;
}

void TaskTrcDeleteFile::Clear() {
  TaskTrc::Clear();
  mFileInfo = FileInfo{};
  mResult = CR_ERROR;
}

void TaskTrcListFiles::Clear() {
  TaskTrc::Clear();
  mFileInfo = FileInfo{};
}

namespace {

template <class Record>
void SetUp(Record& record, TaskManager* manager, TaskID id) {
  record.mpParent = manager;
  record.mId = id;
  record.Init(false);
  record.Clear();
}

}  // namespace

TaskRecords::TaskRecords(TaskManager* manager) {
  SetUp(trcStartGame, manager, TID_TRC_STARTGAME);
  SetUp(trcCardExists, manager, TID_TRC_CARDEXISTS);
  SetUp(trcGetCardInfo, manager, TID_TRC_GETCARDINFO);
  SetUp(trcLoadFile, manager, TID_TRC_LOADFILE);
  SetUp(trcSaveFile, manager, TID_TRC_SAVEFILE);
  SetUp(trcDeleteFile, manager, TID_TRC_DELETEFILE);
  SetUp(trcListFiles, manager, TID_TRC_LISTFILES);
  SetUp(trcMount, manager, TID_TRC_MOUNT);
  SetUp(trcMountOperation, manager, TID_TRC_MOUNT_OPERATION);
  SetUp(cardExists, manager, TID_CARD_EXISTS);
  SetUp(getCardInfo, manager, TID_GET_CARD_INFO);
  SetUp(mount, manager, TID_MOUNT);
  SetUp(unmount, manager, TID_UNMOUNT);
  SetUp(open, manager, TID_OPEN);
  SetUp(close, manager, TID_CLOSE);
  SetUp(deleteFile, manager, TID_DELETE);
  SetUp(seek, manager, TID_SEEK);
  SetUp(read, manager, TID_READ);
  SetUp(write, manager, TID_WRITE);
  SetUp(flush, manager, TID_FLUSH);
  SetUp(setAttribute, manager, TID_SET_ATTRIBUTES);
  SetUp(find, manager, TID_FIND);
  SetUp(trcCheckSpace, manager, TID_CHECK_SPACE);
}

bool TaskManager::StartTask(Task* task) {
  // A full stack would lose the interrupted task for good; the new one is refused instead.
  if (IsFull()) {
    ReportRefused(task);
    return false;
  }
  // With task A running, starting B puts A at index 0 and makes the count 1; ending B takes the
  // count back to 0 and resumes A from that index.
  if (Task* current = GetCurrentTask()) mStackedTasks[mNumStackedTasks++] = current;
  task->mState = TS_START;
  task->mSubstate = TS_START;
  if (IsPublicTrcTask(task)) ++mNumPublicTrcTasks;
  mpCurrentTask.store(task, std::memory_order_release);
  return true;
}

void TaskManager::ReportRefused(const Task* task) const {
  SysPrintMsg("Vantmc: %d tasks are waiting already, task %d refused\n", mNumStackedTasks, int(task->mId));
}

void TaskManager::EndTask(Task* task) {
  // The resumed task keeps its state and substate, so it goes on where it was interrupted. An
  // empty stack leaves no current task.
  Task* resumed = mNumStackedTasks > 0 ? mStackedTasks[--mNumStackedTasks] : nullptr;
  if (IsPublicTrcTask(task) && mNumPublicTrcTasks > 0) --mNumPublicTrcTasks;
  mpCurrentTask.store(resumed, std::memory_order_release);
}

bool TaskManager::IsPublicTrcTask(const Task* task) {
  // The range test relies on the public ids standing together in the enum, from TID_TRC_STARTGAME
  // to TID_TRC_LISTFILES.
  return task && task->mId >= TID_TRC_STARTGAME && task->mId <= TID_TRC_LISTFILES;
}

}  // namespace Vantmc
