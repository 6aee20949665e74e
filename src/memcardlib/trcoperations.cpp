// The requirement operations that only look at a card: the start-up check, card exists, card
// information and the file list. Each mounts the card through the mount, does its work and
// ends with its done message.
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;

namespace {

// Ends a requirement operation with its done message and status; the caller adds the payload.
GCMessage& PostDone(TaskTrc& task, CardStatus status) {
  // task.mId is read after EndTask, so the task's storage has to outlive the end of the task.
  // Clear empties the message, which is why callers add their payload after this returns and not
  // before.
  GCInterface::GetTaskManager().EndTask(&task);
  GCMessage& msg = GCInterface::GetTaskMessage();
  msg.Clear();
  msg.message = GCInterface::DoneMessage(task.mId);
  msg.status = status;
  return msg;
}

}  // namespace

// One state a call, except that TS_START runs on into TS_MOUNT. The mount and the space check are
// tasks of their own: one call starts them and notes it in mSubstate, and the next reads the
// result with no check that they have ended, so this update must not run again before then.
void GCInterface::UpdateTaskTrcStartGame() {
  TaskTrcStartGame& task = GetTasks().trcStartGame;
  if (MessageDelayPending()) return;
  switch (task.mState) {
    case TS_START:
      CARDSetFastMode(TRUE);
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      [[fallthrough]];
    case TS_MOUNT:
      if (task.mSubstate == TS_START) {
        // A retry comes back here from TS_CHECK_SPACE with the card still mounted, so the old
        // mount is released before a new one starts.
        UnmountWhenMounted(task);
        StartTrcMount(task);
        task.mSubstate = TS_CHECK_MOUNT_RESULT;
        return;
      }
      {
        const TaskTrcMount& mount = GetTasks().trcMount;
        task.mStatus = mount.mCardStatus;
        if (MountSucceeded(mount.mCardStatus)) {
          task.mMounted = true;
          task.mCardID = mount.mCardID;  // the card may have been found in the other slot
          SetState(task, TS_CHECK_SPACE);
        } else {
          SetState(task, TS_DONE);
        }
      }
      return;
    case TS_CHECK_SPACE: {
      if (task.mSubstate == TS_START) {
        StartTrcCheckSpace(task, task.mInfo.fileInfo, true);
        task.mSubstate = TS_CHECK_SPACE_RESULT;
        return;
      }
      const TaskTrcCheckSpace& check = GetTasks().trcCheckSpace;
      task.mStatus = check.mCardStatus;
      // The space check reports a pulled card as CS_CARD_CHANGED with IO_NONE, and a free space
      // read that failed as IO_RETRY; both go back to the mount. An IO_CONTINUE for lack of room
      // arrives as CS_INSUFFICIENT_SPACE, so it ends the task with that status.
      const bool cardChanged =
          check.mCardStatus == CS_CARD_CHANGED &&
          (check.mUserResult == IO_NONE || check.mUserResult == IO_CONTINUE || check.mUserResult == IO_MANAGE);
      SetState(task, check.mUserResult == IO_RETRY || cardChanged ? TS_MOUNT : TS_DONE);
      return;
    }
    case TS_DONE:
    default:
      UnmountWhenMounted(task);
      PostDone(task, task.mStatus);
      return;
  }
}

void GCInterface::UpdateTaskTrcCardExists() {
  TaskTrcCardExists& task = GetTasks().trcCardExists;
  switch (task.mState) {
    case TS_START:
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      return;
    case TS_MOUNT:
      StartTrcMount(task);
      SetState(task, TS_CHECK_MOUNT_RESULT);
      return;
    case TS_CHECK_MOUNT_RESULT: {
      const TaskTrcMount& mount = GetTasks().trcMount;
      // Kept for TS_END, which has to release the card when the mount worked and still reports the
      // mount's own status when it did not.
      task.mMounted = MountSucceeded(mount.mCardStatus);
      task.mCardStatus = mount.mCardStatus;
      SetState(task, TS_END);
      return;
    }
    case TS_END:
    default: {
      UnmountWhenMounted(task);
      GCMessage& msg = PostDone(task, task.mCardStatus);
      // Filled in after PostDone, whose Clear would otherwise wipe it.
      msg.detailInfo.cardInfo.cardID = task.mCardID;
      return;
    }
  }
}

void GCInterface::UpdateTaskTrcGetCardInfo() {
  TaskTrcGetCardInfo& task = GetTasks().trcGetCardInfo;
  switch (task.mState) {
    case TS_START:
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      return;
    case TS_MOUNT:
      StartTrcMount(task);
      SetState(task, TS_CHECK_MOUNT_RESULT);
      return;
    case TS_CHECK_MOUNT_RESULT: {
      const TaskTrcMount& mount = GetTasks().trcMount;
      task.mCardStatus = mount.mCardStatus;
      if (!MountSucceeded(mount.mCardStatus)) {
        SetState(task, TS_END);
        return;
      }
      task.mMounted = true;
      // Both counts start at zero, so a query that fails without writing them reports no free
      // blocks and no free entries.
      int blocks = 0, files = 0;
      if (mpDriver->GetFreeCardSpace(mount.mCardID, &blocks, &files) == CR_SUCCESS) task.mCardStatus = CS_OK;
      task.mCardInfo.freeSpace = blocks;
      task.mCardInfo.freeFiles = files;
      SetState(task, TS_END);
      return;
    }
    case TS_END:
    default: {
      UnmountWhenMounted(task);
      GCMessage& msg = PostDone(task, task.mCardStatus);
      msg.detailInfo.cardInfo = task.mCardInfo;
      return;
    }
  }
}

void GCInterface::UpdateTaskTrcListFiles() {
  TaskTrcListFiles& task = GetTasks().trcListFiles;
  if (MessageDelayPending()) return;
  switch (task.mState) {
    case TS_START:
      task.mCardStatus = CS_UNKNOWN;
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      return;
    case TS_MOUNT:
      if (task.mSubstate == TS_START) {
        StartTrcMount(task);
        task.mSubstate = TS_CHECK_MOUNT_RESULT;
        return;
      }
      if (GetTasks().trcMount.mCardStatus == CS_OK) {
        task.mMounted = true;
        task.mCardStatus = CS_OK;
        SetState(task, TS_FIND_FILE);
      } else {
        task.mCardStatus = GetTasks().trcMount.mCardStatus;
        SetState(task, TS_DONE);
      }
      return;
    case TS_FIND_FILE: {
      // The substate TS_START asks Find to begin the listing; later calls continue it. With two
      // files of this game, the first two calls post one each; the third finds nothing, and as
      // first is false by then the status stays at the CS_OK set after the mount.
      const bool first = task.mSubstate == TS_START;
      const FindResult* found = Find(task.mCardID, task.mFileInfo.fileName, first);
      if (found->msg.status != CS_OK) {
        if (first) task.mCardStatus = CS_ENTRY_NOT_FOUND;
        SetState(task, TS_DONE);
        return;
      }
      // Other games' files are passed over without a word.
      const Message::DetailInfo::FileInfo& file = found->msg.detailInfo.fileInfo;
      if (mpDriver->IsOurFile(file.makerCode, file.gameCode)) mTaskMsg = found->msg;
      task.mSubstate = TS_FIND_NEXT;
      return;
    }
    case TS_DONE:
    default:
      UnmountWhenMounted(task);
      PostDone(task, task.mCardStatus);
      return;
  }
}

}  // namespace Vantmc
