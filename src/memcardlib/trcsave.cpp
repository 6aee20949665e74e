// The requirement save. The new data never goes over the file of the save's name: it is written
// under a partial name, checked, renamed to a complete name, and only then does it replace the
// old file (delete, then rename). Whatever fails, the card keeps either the old file or a
// complete new copy, which the next space check puts in place (FinishInterruptedSaves).
#include "corelib/sysprint.h"
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;
using trc::SlotLetter;
using trc::Wide;

namespace {

// The status is whatever the last state left in mCardStatus, so each way into TS_END has to set it
// first.
void PostSaveDone(TaskTrcSaveFile& task) {
  GCInterface::GetTaskManager().EndTask(&task);
  GCMessage& msg = GCInterface::GetTaskMessage();
  msg.Clear();
  msg.message = LMSG_TRC_SAVEFILE_DONE;
  msg.status = task.mCardStatus;
}

FileInfo NamedOnly(const char* name) {
  FileInfo info;
  info.fileName = name;
  return info;
}

}  // namespace

// A save that works goes through mount, space check, questions, create, write, TS_DONE, verify,
// two renames with the delete between them, and TS_END. TS_DONE is not the end: it closes the file
// and then either goes on to the verify or cleans up. The done message is posted from TS_END.
void GCInterface::UpdateTaskTrcSaveFile() {
  TaskTrcSaveFile& task = GetTasks().trcSaveFile;
  const TaskID id = task.mId;
  if (MessageDelayPending()) return;

  // Before the new file is known complete it is only a partial copy: a failure removes it (a
  // pulled card leaves it to the next space check).
  auto dropPartialCopy = [&] {
    if (!task.mPartialCreated) return;
    const FileInfo partial = NamedOnly(task.mPartialName);
    const ICardResult r = mpDriver->DeleteFile(task.mCardID, &partial);
    // CR_NOFILE counts as removed, since nothing is left to delete; other errors keep the flag
    // set.
    if (r == CR_SUCCESS || r == CR_NOFILE) task.mPartialCreated = false;
  };
  // Sets the status and state and nothing more, so callers return right after it. While the file
  // still has its partial name they drop it first; once it has the complete name it must stay.
  auto fail = [&] {
    task.mCardStatus = CS_FAILED;
    SetState(task, TS_SAVE_FAILED_INFORM_USER);
  };

  switch (task.mState) {
    case TS_START:
      task.mMounted = false;
      SetState(task, TS_MOUNT);
      return;
    case TS_MOUNT:
      StepTrcMount(task, TS_CHECK_SPACE, TS_END);
      return;
    case TS_CHECK_SPACE: {
      if (task.mSubstate == TS_START) {
        // On a retry mFileInfo still carries the partial name from TS_OPEN_FILE, so the save's own
        // name is put back for the check; otherwise an existing save would go unnoticed and the
        // overwrite question would be skipped.
        FileInfo own = task.mFileInfo;
        own.fileName = task.mFileName;
        StartTrcCheckSpace(task, own, false);
        task.mSubstate = TS_CHECK_SPACE_RESULT;
        return;
      }
      const TaskTrcCheckSpace& check = GetTasks().trcCheckSpace;
      task.mCardStatus = check.mCardStatus;
      switch (check.mUserResult) {
        case IO_RETRY:
          task.mCardStatus = CS_RETRY;
          SetState(task, TS_END);
          return;
        // No answer was taken: either everything fits or the card was pulled, and the status tells
        // which.
        case IO_NONE:
          if (check.mCardStatus == CS_CARD_CHANGED) {
            SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
          } else {
            task.mFileExists = check.mFileExists;
            SetState(task, check.mFileExists ? TS_OVERWRITE_ASK_USER : TS_SAVE_READY);
          }
          return;
        case IO_CONTINUE:
          task.mCardStatus = CS_CANCELLED;
          SetState(task, TS_END);
          return;
        default:
          task.mCardStatus = CS_FAILED;
          SetState(task, TS_END);
          return;
      }
    }
    case TS_OVERWRITE_ASK_USER: {
      if (LeaveWhenCardPulled(task)) return;
      // Option 1 lists string 11 and is taken as the yes bit; option 2 (string 10) saves.
      const InputOptions answer =
          AskUser(task, TS_OVERWRITE_CHECK_USER_REPLY, kTrcOverwriteAsk, TrcOptions(kTrcOverwriteAsk),
                  {Wide(task.mFileInfo.gameTitle), Wide(task.mFileInfo.fileTypeName),
                   Wide(task.mFileInfo.fileContentName), SlotLetter(task.mCardID)});
      if (answer == IO_YES) {
        task.mCardStatus = CS_CANCELLED;
        // No file is open at this point, so TS_DONE has nothing to close and passes the cancel on
        // to TS_END without a failure message.
        SetState(task, TS_DONE);
      } else if (answer == IO_NO) {
        SetState(task, TS_SAVE_READY);
      }
      return;
    }
    case TS_SAVE_READY:
      if (LeaveWhenCardPulled(task)) return;
      if (task.mSubstate == TS_START) {
        PostTrcMessage(id, kTrcReadyToSave, {SlotLetter(task.mCardID)});
        task.mSubstate = TS_WAIT_FOR_RESULT;
      } else if (HasAnswer()) {
        SetState(task, TS_OPEN_FILE);
      }
      return;
    case TS_OPEN_FILE: {
      if (task.mSubstate == TS_START) {
        PostTrcMessage(id, kTrcSaving, {SlotLetter(task.mCardID)});
        task.mSubstate = TS_OPEN_FILE;
        return;
      }
      // Both names are made before anything is written, so a name that fits one suffix but not the
      // other is refused while the old save is untouched.
      if (!SaveCopyName(task.mFileName, SaveCopy::kPartial, task.mPartialName) ||
          !SaveCopyName(task.mFileName, SaveCopy::kComplete, task.mCompleteName)) {
        SysPrintMsg("Vantmc: no save can be made under the name %s\n", task.mFileName ? task.mFileName : "(none)");
        task.mOpenResult = CR_NAMETOOLONG;
        task.mCardStatus = CS_FAILED;
        SetState(task, TS_DONE);
        return;
      }
      FileInfo partial = task.mFileInfo;
      partial.fileName = task.mPartialName;
      // From here mFileInfo names the partial copy, for the create and for the verify; mFileName
      // keeps the name the save ends up with.
      task.mFileInfo = partial;
      // The create removes a partial copy an earlier save left under this name.
      task.mPartialCreated = true;
      const ICardResult r = mpDriver->OpenFile(task.mCardID, &task.mFileInfo, FOM_CREATE, &task.mFileHandle);
      task.mOpenResult = r;
      if (r == CR_SUCCESS) {
        task.mOpenFile = task.mFileHandle;
        mTaskMsg.message = LMSG_OPEN_FILE_DONE;
        mTaskMsg.detailInfo.openResult.fileHandle = task.mFileHandle;
        mTaskMsg.detailInfo.openResult.fileName = task.mPartialName;
        task.mFileOpened = true;
        task.mCardStatus = CS_OK;
        SetState(task, TS_WRITE_READY);
      } else {
        task.mCardStatus = r == CR_DAMAGED ? CS_CARD_DAMAGED : CS_FAILED;
        SetState(task, TS_DONE);
      }
      return;
    }
    case TS_WRITE_READY:
      if (task.mSubstate == TS_START) {
        mTaskMsg.message = LMSG_WRITE_READY;
        // Cleared before waiting, or a UMSG_WRITE_COMPLETE or a write failure left by an earlier
        // save would end this one at once. The data is written through the handle posted in
        // TS_OPEN_FILE; this task just waits.
        SetUserMessage(UMSG_NONE);
        mWriteFailed = false;
        task.mSubstate = TS_WRITE_WAIT;
      } else if (mWriteFailed) {
        // Tested before the user message, so a failed write wins even when completion is reported
        // too.
        task.mCardStatus = CS_FAILED;
        SetState(task, TS_DONE);
      } else if (GetUserMessage() == UMSG_WRITE_COMPLETE) {
        task.mCardStatus = CS_OK;
        SetState(task, TS_DONE);
      }
      return;
    case TS_DONE:
      if (task.mFileOpened) {
        // The close writes the last sector: a save whose close failed is not complete.
        const ICardResult closed = mpDriver->CloseFile(task.mFileHandle);
        task.mFileOpened = false;
        task.mOpenFile = task.mFileHandle = nullptr;
        if (closed != CR_SUCCESS && task.mCardStatus == CS_OK) task.mCardStatus = CS_FAILED;
      }
      if (task.mCardStatus == CS_OK) {
        SetState(task, TS_VERIFY_NEW_FILE);
        return;
      }
      dropPartialCopy();
      if (task.mCardStatus == CS_CANCELLED || task.mCardStatus == CS_RETRY) {
        SetState(task, TS_END);
      } else {
        SetState(task, TS_SAVE_FAILED_INFORM_USER);
      }
      return;
    case TS_VERIFY_NEW_FILE: {
      OpenFileDescriptor* handle = nullptr;
      const ICardResult r = mpDriver->OpenFile(task.mCardID, &task.mFileInfo, FOM_READ, &handle);
      // Closed at once, so that the copy is not open during the rename that follows.
      if (r == CR_SUCCESS) mpDriver->CloseFile(handle);
      if (r != CR_SUCCESS) {
        dropPartialCopy();
        fail();
        return;
      }
      SetState(task, TS_MARK_NEW_FILE_COMPLETE);
      return;
    }
    case TS_MARK_NEW_FILE_COMPLETE: {
      const FileInfo partial = NamedOnly(task.mPartialName);
      // The point where the copy starts to count. Before this rename an interrupted save is
      // deleted by the next space check; after it, the copy takes the save's name if the old file
      // is already gone.
      if (mpDriver->RenameFile(task.mCardID, &partial, task.mCompleteName) != CR_SUCCESS) {
        dropPartialCopy();
        fail();
        return;
      }
      task.mPartialCreated = false;
      SetState(task, TS_DELETE_OLD_FILE);
      return;
    }
    case TS_DELETE_OLD_FILE: {
      // From here on the complete copy may be the only save on the card: a failure keeps it.
      const FileInfo old = NamedOnly(task.mFileName);
      const ICardResult r = mpDriver->DeleteFile(task.mCardID, &old);
      // A first save has no old file, so CR_NOFILE goes on to the rename.
      if (r != CR_SUCCESS && r != CR_NOFILE) {
        fail();
        return;
      }
      SetState(task, TS_RENAME_NEW_FILE);
      return;
    }
    case TS_RENAME_NEW_FILE: {
      const FileInfo complete = NamedOnly(task.mCompleteName);
      // The delete has to come first, because a rename to a name in use fails with CR_FILE_EXIST.
      if (mpDriver->RenameFile(task.mCardID, &complete, task.mFileName) != CR_SUCCESS) {
        fail();
        return;
      }
      task.mCardStatus = CS_OK;
      SetState(task, TS_END);
      return;
    }
    case TS_SAVE_FAILED_INFORM_USER: {
      if (LeaveWhenCardPulled(task)) return;
      const bool damaged = task.mOpenResult == CR_DAMAGED;
      if (task.mSubstate == TS_START && damaged) task.mCardStatus = CS_CARD_DAMAGED;
      // Polled on each call until the player answers; IO_NONE means not yet.
      const InputOptions answer =
          AskUser(task, TS_SAVE_FAILED_WAIT_FOR_USER_REPLY, damaged ? kTrcDamagedCard : kTrcSaveFailed,
                  TrcOptions(kTrcSaveFailed), {SlotLetter(task.mCardID)});
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (answer == IO_RETRY) {
        // The retry runs the whole save again. If the last rename was what failed, the space check
        // first tries to give SLOT1.complete the name SLOT1; when that works, the player is then
        // asked about overwriting SLOT1.
        SetState(task, TS_MOUNT);
      } else {
        task.mCardStatus = CS_CANCELLED;
        SetState(task, TS_END);
      }
      return;
    }
    case TS_FAILED_CARD_REMOVED_INFORM_USER:
      StepCardRemovedInform(task);
      return;
    case TS_NO_CARD_WAIT_FOR_USER_REPLY:
      StepCardRemovedReply(task);
      return;
    case TS_END:
    default:
      UnmountWhenMounted(task);
      PostSaveDone(task);
      return;
  }
}

}  // namespace Vantmc
