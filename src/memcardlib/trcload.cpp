// The requirement load: mount, open with the header check, hand the read to the game, let the
// game check the data; a corrupt file may be deleted on the player's word.
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;
using trc::SlotLetter;
using trc::Wide;

namespace {

// The status is read from the task's static record, which outlives EndTask, so the message can be
// filled in after the task has ended.
void PostLoadDone(TaskTrcLoadFile& task) {
  GCInterface::GetTaskManager().EndTask(&task);
  GCMessage& msg = GCInterface::GetTaskMessage();
  msg.Clear();
  msg.message = LMSG_TRC_LOADFILE_DONE;
  msg.status = task.mCardStatus;
}

}  // namespace

// Steps the load by one state per call. After the mount and the player's button press the file is
// opened here, but the game does the reading and checking: this machine posts a request in
// mTaskMsg and polls the user message for the reply. Failures after the mount meet in
// TS_LOAD_FAILED_INFORM_USER, from which the player can retry, give up or, for a corrupt file,
// delete it. Endings pass through TS_DONE, which closes, unmounts and posts the status.
void GCInterface::UpdateTaskTrcLoadFile() {
  TaskTrcLoadFile& task = GetTasks().trcLoadFile;
  const TaskID id = task.mId;
  if (MessageDelayPending()) return;
  switch (task.mState) {
    case TS_START:
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      return;
    case TS_MOUNT:
      // A failed mount goes directly to TS_DONE, so its status becomes the result of the load
      // without a further question.
      StepTrcMount(task, TS_LOAD_READY, TS_DONE);
      return;
    case TS_LOAD_READY:
      if (LeaveWhenCardPulled(task)) return;
      if (task.mSubstate == TS_START) {
        PostTrcMessage(id, kTrcReadyToLoad, {SlotLetter(task.mCardID)});
        task.mSubstate = TS_WAIT_FOR_RESULT;
      } else if (HasAnswer()) {
        SetState(task, TS_OPEN_FILE);
      }
      return;
    case TS_OPEN_FILE: {
      // A retry passes through here again, so the handle and flag of the previous attempt are
      // reset before the open.
      task.mOpenFile = nullptr;
      task.mFileOpened = false;
      const ICardResult r = mpDriver->OpenFile(task.mCardID, &task.mFileInfo, FOM_READ, &task.mOpenFile);
      if (r == CR_SUCCESS) {
        mTaskMsg.message = LMSG_OPEN_FILE_DONE;
        mTaskMsg.detailInfo.openResult.fileHandle = task.mOpenFile;
        mTaskMsg.detailInfo.openResult.fileName = task.mFileInfo.fileName;
        // Set before the size is checked, so that a file whose size comes back as -1 is still
        // closed by the failure step.
        task.mFileOpened = true;
        if (mpDriver->GetOpenFileSize(task.mOpenFile) == -1) {
          task.mCardStatus = CS_FILE_CORRUPTED;
          SetState(task, TS_LOAD_FAILED_INFORM_USER);
        } else {
          SetState(task, TS_READ_WAIT);
        }
      } else {
        task.mCardStatus = r == CR_CORRUPT ? CS_FILE_CORRUPTED : CS_FAILED;
        SetState(task, TS_LOAD_FAILED_INFORM_USER);
      }
      return;
    }
    case TS_READ_WAIT:
      // Three substates follow each other: show the loading text, tell the game it may read, then
      // wait for it. If the loading text started the message delay, the game gets LMSG_READ_READY
      // only after that delay has run out.
      if (task.mSubstate == TS_START) {
        PostTrcMessage(id, kTrcLoading, {SlotLetter(task.mCardID)});
        task.mSubstate = TS_READ_READY;
      } else if (task.mSubstate == TS_READ_READY) {
        mTaskMsg.message = LMSG_READ_READY;
        // The old user message and failure flag are cleared as the request goes out; a leftover
        // UMSG_READ_COMPLETE would otherwise end the wait at once.
        SetUserMessage(UMSG_NONE);
        mReadFailed = false;
        task.mSubstate = TS_READ_WAIT;
      } else if (mReadFailed) {
        task.mCardStatus = CS_READ_FAILED;
        SetState(task, TS_LOAD_FAILED_INFORM_USER);
      } else if (GetUserMessage() == UMSG_READ_COMPLETE) {
        SetState(task, TS_USER_CHECK_DATA);
      }
      return;
    case TS_USER_CHECK_DATA:
      // The wait goes on until the game answers UMSG_DATA_OK or UMSG_DATA_CORRUPT; other messages
      // leave the state as it is.
      if (task.mSubstate == TS_START) {
        mTaskMsg.message = LMSG_CHECK_DATA_INTEGRITY;
        SetUserMessage(UMSG_NONE);
        task.mSubstate = TS_USER_CHECK_DATA_RESULT;
      } else if (GetUserMessage() == UMSG_DATA_OK) {
        task.mCardStatus = CS_OK;
        SetState(task, TS_DONE);
      } else if (GetUserMessage() == UMSG_DATA_CORRUPT) {
        task.mCardStatus = CS_FILE_CORRUPTED;
        SetState(task, TS_LOAD_FAILED_INFORM_USER);
      }
      return;
    case TS_LOAD_FAILED_INFORM_USER: {
      if (LeaveWhenCardPulled(task)) return;
      // Closed once, on the first step of this state, so that a later retry or delete does not
      // meet the file still open. Clearing the flag keeps TS_DONE from closing it a second time.
      if (task.mSubstate == TS_START && task.mFileOpened) {
        mpDriver->CloseFile(task.mOpenFile);
        task.mFileOpened = false;
      }
      const InputOptions answer =
          task.mCardStatus == CS_FILE_CORRUPTED
              ? AskUser(
                    task, TS_LOAD_FAILED_WAIT_FOR_USER_REPLY, kTrcFileCorrupt, TrcOptions(kTrcFileCorrupt),
                    {Wide(task.mFileInfo.gameTitle), Wide(task.mFileInfo.fileContentName), SlotLetter(task.mCardID)})
              : AskUser(task, TS_LOAD_FAILED_WAIT_FOR_USER_REPLY, kTrcLoadFailed, TrcOptions(kTrcLoadFailed),
                        {SlotLetter(task.mCardID)});
      // Without an answer neither branch applies and the question stays up. Only the corrupt-file
      // text lists the delete option.
      if (!RetryOrCancel(task, answer, TS_DONE) && answer == IO_DELETE) SetState(task, TS_DELETE_FILE_ASK_USER);
      return;
    }
    case TS_DELETE_FILE_ASK_USER: {
      if (LeaveWhenCardPulled(task)) return;
      const InputOptions answer =
          AskUser(task, TS_DELETE_WAIT_FOR_USER_REPLY, kTrcDeleteAsk, TrcOptions(kTrcDeleteAsk));
      if (!RetryOrCancel(task, answer, TS_DONE) && answer == IO_DELETE) SetState(task, TS_DELETE_FILE);
      return;
    }
    case TS_DELETE_FILE: {
      PostTrcMessage(id, kTrcDeleting, {SlotLetter(task.mCardID)});
      const ICardResult r = mpDriver->DeleteFile(task.mCardID, &task.mFileInfo);
      task.mDeleteResult = r;
      if (r == CR_SUCCESS) {
        // The load has no data to offer, so a successful delete is reported as CS_FILE_DELETED,
        // not CS_OK.
        task.mCardStatus = CS_FILE_DELETED;
        SetState(task, TS_DONE);
      } else {
        task.mCardStatus = r == CR_DAMAGED ? CS_CARD_DAMAGED : CS_FAILED;
        SetState(task, TS_DELETE_FAILED_INFORM_USER);
      }
      return;
    }
    case TS_DELETE_FAILED_INFORM_USER: {
      // The question is put before the card is looked at.
      if (task.mSubstate != TS_START && LeaveWhenCardPulled(task)) return;
      const int failed = task.mCardStatus == CS_CARD_DAMAGED ? kTrcDamagedCard : kTrcDeleteFailed;
      const InputOptions answer = AskUser(task, TS_DELETE_FAILED_WAIT_FOR_USER_REPLY, failed,
                                          TrcOptions(kTrcDeleteFailed), {SlotLetter(task.mCardID)});
      // A file that could not be deleted leaves the load failed, not cancelled.
      if (answer == IO_CONTINUE) {
        task.mCardStatus = CS_FAILED;
        SetState(task, TS_DONE);
      } else if (answer == IO_RETRY) {
        SetState(task, TS_MOUNT);
      }
      return;
    }
    case TS_FAILED_CARD_REMOVED_INFORM_USER:
      // The reply to this message leads to TS_DONE with CS_RETRY or CS_CANCELLED; the load itself
      // does not mount again.
      StepCardRemovedInform(task);
      return;
    case TS_NO_CARD_WAIT_FOR_USER_REPLY:
      StepCardRemovedReply(task);
      return;
    case TS_DONE:
    default:
      // A file can still be open here after a good load, or when the card was pulled before the
      // failure step could close it. It is closed before the card is unmounted.
      if (task.mFileOpened) {
        mpDriver->CloseFile(task.mOpenFile);
        task.mFileOpened = false;
      }
      UnmountWhenMounted(task);
      PostLoadDone(task);
      return;
  }
}

}  // namespace Vantmc
