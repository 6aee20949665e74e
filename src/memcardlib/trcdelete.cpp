// The requirement delete: mount, ask, delete with the progress text, ask again on a failure.
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;
using trc::SlotLetter;

// Runs one state per call, so the delete advances over many calls and waits for the mount subtask
// or the player by returning. The usual path is mount, question, delete, then TS_DONE, which sorts
// out failures before TS_END unmounts and posts the result. While a message delay runs, no state
// is entered, which keeps the deleting text up before the next message replaces it. A retry after
// a failed delete goes back to TS_MOUNT with the card still flagged as mounted, and the mount step
// unmounts it first.
void GCInterface::UpdateTaskTrcDeleteFile() {
  TaskTrcDeleteFile& task = GetTasks().trcDeleteFile;
  const TaskID id = task.mId;
  if (MessageDelayPending()) return;
  switch (task.mState) {
    case TS_START:
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      return;
    case TS_MOUNT: {
      if (task.mSubstate == TS_START) {
        task.mCardStatus = CS_UNKNOWN;
        UnmountWhenMounted(task);
        StartTrcMount(task);
        task.mSubstate = TS_CHECK_MOUNT_RESULT;
        return;
      }
      const CardStatus mounted = GetTasks().trcMount.mCardStatus;
      if (mounted == CS_OK) {
        task.mMounted = true;
        SetState(task, TS_DELETE_FILE_ASK_USER);
      } else if (mounted == CS_CARD_CHANGED) {
        // The flag is set although the card changed, because TS_END unmounts only when it is set.
        task.mMounted = true;
        SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
      } else {
        // A mount that failed or was cancelled goes straight to TS_END with its own status, so the
        // delete-failed question is not put for it.
        task.mCardStatus = mounted;
        task.mMounted = false;
        SetState(task, TS_END);
      }
      return;
    }
    case TS_DELETE_FILE_ASK_USER: {
      if (LeaveWhenCardPulled(task)) return;
      const InputOptions answer =
          AskUser(task, TS_DELETE_WAIT_FOR_USER_REPLY, kTrcDeleteAsk, TrcOptions(kTrcDeleteAsk));
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (!RetryOrCancel(task, answer, TS_DONE) && answer == IO_DELETE) SetState(task, TS_DELETE_FILE);
      return;
    }
    case TS_DELETE_FILE: {
      // The text is posted before the driver call, since DeleteFile runs within this same step.
      PostTrcMessage(id, kTrcDeleting, {SlotLetter(task.mCardID)});
      const ICardResult r = mpDriver->DeleteFile(task.mCardID, &task.mFileInfo);
      task.mResult = r;
      switch (r) {
        case CR_SUCCESS:
          task.mCardStatus = CS_OK;
          break;
        case CR_DAMAGED:
          task.mCardStatus = CS_CARD_DAMAGED;
          break;
        case CR_NOCARD:
        // A missing card and a missing file both report CS_FILE_NOT_FOUND.
        case CR_NOFILE:
          task.mCardStatus = CS_FILE_NOT_FOUND;
          break;
        default:
          task.mCardStatus = CS_FAILED;
          break;
      }
      SetState(task, TS_DONE);
      return;
    }
    case TS_DONE: {
      const CardStatus s = task.mCardStatus;
      // CS_RETRY gets here from the card-removed reply, so it ends the task and is reported
      // instead of starting a new mount.
      SetState(task, s == CS_OK || s == CS_CANCELLED || s == CS_RETRY ? TS_END : TS_DELETE_FAILED_INFORM_USER);
      return;
    }
    case TS_DELETE_FAILED_INFORM_USER: {
      if (LeaveWhenCardPulled(task)) return;
      const int failed = task.mCardStatus == CS_CARD_DAMAGED ? kTrcDamagedCard : kTrcDeleteFailed;
      // Both texts offer the same two options, so one option list serves either. Continue replaces
      // the failure status with CS_CANCELLED and goes to TS_END.
      const InputOptions answer = AskUser(task, TS_DELETE_FAILED_WAIT_FOR_USER_REPLY, failed,
                                          TrcOptions(kTrcDeleteFailed), {SlotLetter(task.mCardID)});
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      RetryOrCancel(task, answer, TS_END);
      return;
    }
    case TS_FAILED_CARD_REMOVED_INFORM_USER:
      StepCardRemovedInform(task);
      return;
    case TS_NO_CARD_WAIT_FOR_USER_REPLY:
      StepCardRemovedReply(task);
      return;
    case TS_END:
    default: {
      UnmountWhenMounted(task);
      GetTaskManager().EndTask(&task);
      GCMessage& msg = GetTaskMessage();
      msg.Clear();
      msg.message = LMSG_TRC_DELETEFILE_DONE;
      msg.status = task.mCardStatus;
      return;
    }
  }
}

}  // namespace Vantmc
