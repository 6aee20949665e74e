// The requirement delete: mount, ask, delete with the progress text, ask again on a failure.
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;
using trc::SlotLetter;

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
        task.mMounted = true;
        SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
      } else {
        task.mCardStatus = mounted;
        task.mMounted = false;
        SetState(task, TS_END);
      }
      return;
    }
    case TS_DELETE_FILE_ASK_USER: {
      if (CardPulled(task.mCardID)) {
        SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
        return;
      }
      if (task.mSubstate == TS_START) {
        PostTrcMessage(id, 30);
        task.mSubstate = TS_DELETE_WAIT_FOR_USER_REPLY;
        return;
      }
      const InputOptions answer = TakeAnswer(TrcOptions(30), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (answer == IO_CONTINUE) {
        task.mCardStatus = CS_CANCELLED;
        SetState(task, TS_DONE);
      } else if (answer == IO_RETRY) {
        SetState(task, TS_MOUNT);
      } else if (answer == IO_DELETE) {
        SetState(task, TS_DELETE_FILE);
      }
      return;
    }
    case TS_DELETE_FILE: {
      PostTrcMessage(id, 31, {SlotLetter(task.mCardID)});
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
      SetState(task, s == CS_OK || s == CS_CANCELLED || s == CS_RETRY ? TS_END : TS_DELETE_FAILED_INFORM_USER);
      return;
    }
    case TS_DELETE_FAILED_INFORM_USER: {
      if (CardPulled(task.mCardID)) {
        SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
        return;
      }
      if (task.mSubstate == TS_START) {
        PostTrcMessage(id, task.mCardStatus == CS_CARD_DAMAGED ? 16 : 32, {SlotLetter(task.mCardID)});
        task.mSubstate = TS_DELETE_FAILED_WAIT_FOR_USER_REPLY;
        return;
      }
      const InputOptions answer = TakeAnswer(TrcOptions(32), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (answer == IO_CONTINUE) {
        task.mCardStatus = CS_CANCELLED;
        SetState(task, TS_END);
      } else if (answer == IO_RETRY) {
        SetState(task, TS_MOUNT);
      }
      return;
    }
    case TS_FAILED_CARD_REMOVED_INFORM_USER:
      PostTrcMessage(id, 13, {SlotLetter(task.mCardID)});
      SetState(task, TS_NO_CARD_WAIT_FOR_USER_REPLY);
      return;
    case TS_NO_CARD_WAIT_FOR_USER_REPLY: {
      const InputOptions answer = TakeAnswer(TrcOptions(13), id);
      if (answer == IO_NONE) return;
      task.mCardStatus = answer == IO_RETRY ? CS_RETRY : CS_CANCELLED;
      SetState(task, TS_DONE);
      return;
    }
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
