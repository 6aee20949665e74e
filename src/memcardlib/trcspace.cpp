// The space check of the start-up check and of every save: what was left by interrupted saves
// is finished first (one card operation a step), then the card's free blocks and entries are compared with what the
// files need, and the player is asked when they do not fit.
#include <cstdio>
#include <cstring>

#include "corelib/sysprint.h"
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;
using trc::Wide;

namespace {

// These endings are written to the card, so copies left there by an earlier run are recognised
// only while the endings stay the same. The longer one also sets the limit on the length of save
// names in TS_OPEN_FILE.
constexpr const char* kPartialSuffix = ".partial";
constexpr const char* kCompleteSuffix = ".complete";

const char* Suffix(GCInterface::SaveCopy copy) {
  return copy == GCInterface::SaveCopy::kPartial ? kPartialSuffix : kCompleteSuffix;
}

// The save's name when `name` is one of its copies of that kind, else false.
bool SaveNameOfCopy(const char* name, GCInterface::SaveCopy copy, char (&saveName)[kCardFileNameSize]) {
  const char* suffix = Suffix(copy);
  // SLOT1.partial has 13 characters and its suffix 8, which leaves SLOT1. A file called just
  // .partial has no name in front and is refused, as is a name with no terminator inside the
  // buffer size.
  const size_t length = strnlen(name, kCardFileNameSize);
  const size_t suffixLength = std::strlen(suffix);
  if (length >= kCardFileNameSize || length <= suffixLength) return false;
  if (std::strcmp(name + length - suffixLength, suffix) != 0) return false;
  std::memset(saveName, 0, sizeof saveName);
  std::memcpy(saveName, name, length - suffixLength);
  char check[kCardFileNameSize];
  // The name has to survive the way back, so that names SaveCopyName would refuse to build on,
  // such as ones with wildcards, are not taken for copies.
  return GCInterface::SaveCopyName(saveName, copy, check);
}

}  // namespace

// Refuses a missing or empty name, one with wildcards, and one that does not fit together with its
// suffix and terminator. With a size of 32, 22 characters would still fit before .complete (31 in
// all) and 23 would not. The output is cleared before saveName is read, so the two must not share
// a buffer.
bool GCInterface::SaveCopyName(const char* saveName, SaveCopy copy, char (&name)[kCardFileNameSize]) {
  std::memset(name, 0, sizeof name);
  if (!saveName || !saveName[0] || std::strpbrk(saveName, "*?")) return false;
  const size_t length = strnlen(saveName, kCardFileNameSize);
  const char* suffix = Suffix(copy);
  if (length + std::strlen(suffix) >= size_t(kCardFileNameSize)) return false;
  std::memcpy(name, saveName, length);
  std::memcpy(name + length, suffix, std::strlen(suffix));
  return true;
}

// Returns true when the listing has ended. mSubstate carries the position between calls, and
// mCopyName and mCopySaveName carry the copy found in one call to the rename or delete done in the
// next.
bool GCInterface::FinishInterruptedSavesStep(TaskTrcCheckSpace& task) {
  FileInfo copy;
  copy.fileName = task.mCopyName;
  switch (task.mSubstate) {
    case TS_START:
    case TS_FIND_NEXT: {
      const FindResult* found = Find(task.mCardID, FILENAME_ALL_FILES, task.mSubstate == TS_START);
      task.mSubstate = TS_FIND_NEXT;
      // An error ends the pass just as the end of the list does, and the space check goes on.
      if (found->msg.status != CS_OK) return true;
      const Message::DetailInfo::FileInfo& file = found->msg.detailInfo.fileInfo;
      if (!mpDriver->IsOurFile(file.makerCode, file.gameCode)) return false;
      // The precision stops the read one short of the buffer size, so a card name without a
      // terminator is read no further than that.
      std::snprintf(task.mCopyName, sizeof task.mCopyName, "%.*s", int(sizeof task.mCopyName - 1), found->fileName);
      if (SaveNameOfCopy(task.mCopyName, SaveCopy::kComplete, task.mCopySaveName)) {
        task.mSubstate = TS_RENAME_NEW_FILE;
      } else if (SaveNameOfCopy(task.mCopyName, SaveCopy::kPartial, task.mCopySaveName)) {
        // Never known complete: its data may end anywhere.
        task.mSubstate = TS_DELETE_FILE;
      }
      return false;
    }
    case TS_RENAME_NEW_FILE: {
      // The save's file was deleted but the complete copy never took its name: finish that.
      // When the save's file is still there, the replacement never began and the copy goes.
      const ICardResult r = mpDriver->RenameFile(task.mCardID, &copy, task.mCopySaveName);
      SysPrintMsg("Vantmc: interrupted save of %s finished (%d)\n", task.mCopySaveName, int(r));
      // Errors other than CR_FILE_EXIST leave the copy where it is, to be met again by the next
      // space check.
      task.mSubstate = r == CR_FILE_EXIST ? TS_DELETE_FILE : TS_FIND_NEXT;
      return false;
    }
    case TS_DELETE_FILE:
      mpDriver->DeleteFile(task.mCardID, &copy);
      task.mSubstate = TS_FIND_NEXT;
      return false;
    default:
      return true;
  }
}

// Serves the start-up check and the saves alike, and leaves its answer in mUserResult, mCardStatus
// and mFileExists for the task that started it. IO_NONE with CS_OK means that everything fits.
void GCInterface::UpdateTaskTrcCheckSpace() {
  TaskTrcCheckSpace& task = GetTasks().trcCheckSpace;
  // Taken from the start-up request even for a save, so the duplicate mode and temporary file set
  // there apply to saves too.
  const StartGameInfo& request = GetTasks().trcStartGame.mInfo;
  const TaskID id = task.mTaskID;
  switch (task.mState) {
    case TS_START:
      task.mUserResult = IO_NONE;
      if (id == TID_TRC_STARTGAME) {
        task.mSaveFilesNeeded = request.totalFilesNeeded;
        task.mSaveBlocksNeeded = request.totalBlocksNeeded;
      } else {
        task.mSaveBlocksNeeded = mpDriver->GetFileBlocks(task.mCardID, &task.mFileInfo, nullptr);
        task.mSaveFilesNeeded = 1;
      }
      // The working figures shrink by the files already on the card that are counted as used; the
      // mSave figures keep the full need for the messages.
      task.mBlocksNeeded = task.mSaveBlocksNeeded;
      task.mFilesNeeded = task.mSaveFilesNeeded;
      if (request.duplicateMode) {
        task.mDupBlocksNeeded = request.maxTempFileSize;
        task.mDupFilesNeeded = 1;
        SetState(task, TS_DELETE_TEMPORARY_FILE);
      } else {
        SetState(task, TS_FINISH_INTERRUPTED_SAVES);
      }
      return;
    case TS_DELETE_TEMPORARY_FILE:
      // Deleted before the free space is read, so that its blocks count as free. Interrupted saves
      // are finished before the read for the same reason.
      if (request.tempFileName) {
        FileInfo temporary;
        temporary.fileName = request.tempFileName;
        mpDriver->DeleteFile(task.mCardID, &temporary);
      }
      SetState(task, TS_FINISH_INTERRUPTED_SAVES);
      return;
    case TS_FINISH_INTERRUPTED_SAVES:
      if (FinishInterruptedSavesStep(task)) SetState(task, TS_CHECK_CARD);
      return;
    case TS_CHECK_CARD: {
      int blocks = 0, files = 0;
      if (mpDriver->GetFreeCardSpace(task.mCardID, &blocks, &files) != CR_SUCCESS) {
        task.mUserResult = IO_RETRY;
        SetState(task, TS_DONE);
        return;
      }
      task.mBlocksFree = uint32_t(blocks);
      task.mFilesFree = uint32_t(files);
      // Needed before the fallthrough: the Find below starts a new listing only when the state is
      // TS_FIND_FIRST.
      SetState(task, TS_FIND_FIRST);
      [[fallthrough]];
    }
    case TS_FIND_FIRST:
    case TS_FIND_NEXT: {
      // The pointer is used again in later calls, so the result has to stay intact until the file
      // has been counted.
      task.mFindResult = Find(task.mCardID, task.mFileInfo.fileName, task.mState == TS_FIND_FIRST);
      const Message& found = task.mFindResult->msg;
      if (found.status != CS_OK) {
        SetState(task, TS_CHECK_SPACE);
      } else if (mpDriver->IsOurFile(found.detailInfo.fileInfo.makerCode, found.detailInfo.fileInfo.gameCode)) {
        SetState(task, TS_FIND_FILE_RESULT);
      } else {
        SetState(task, TS_FIND_NEXT);
      }
      return;
    }
    case TS_FIND_FILE_RESULT: {
      const bool sameName =
          task.mFileInfo.fileName && std::strcmp(task.mFindResult->fileName, task.mFileInfo.fileName) == 0;
      if (sameName) task.mFileExists = true;
      if (task.mNotifyUser) {
        mTaskMsg = task.mFindResult->msg;
        mTaskMsg.message = LMSG_IS_IT_YOUR_FILE;
        SetUserMessage(UMSG_NONE);
        SetState(task, TS_WAIT_FOR_USER_REPLY);
        return;
      }
      // A save's new file is written beside the file of its name, which stays until the new one
      // is complete: its blocks are not free for the save. Files that only match the name as a
      // pattern are not the save's either.
      SetState(task, TS_FIND_NEXT);
      return;
    }
    case TS_WAIT_FOR_USER_REPLY: {
      const InputOptions answer = TakeAnswer(IO_YES | IO_NO, id);
      if (answer == IO_NONE) return;
      SetState(task, answer == IO_YES ? TS_UPDATE_SPACE_USED : TS_FIND_NEXT);
      return;
    }
    case TS_UPDATE_SPACE_USED: {
      uint32_t sectorSize = mpDriver->GetSectorSize(task.mCardID);
      // A zero size would make the division below fail.
      if (sectorSize == 0) sectorSize = GCDriver::MEMCARD_SECTOR_SIZE;
      const uint32_t fileSize = uint32_t(task.mFindResult->msg.detailInfo.fileInfo.fileSize);
      // Rounded up to whole blocks: with 8192-byte sectors, 20000 bytes count as 3.
      task.mBlocksUsed += (fileSize + sectorSize - 1) / sectorSize;
      task.mFilesUsed += 1;
      SetState(task, TS_FIND_NEXT);
      return;
    }
    case TS_CHECK_SPACE: {
      task.mUserResult = IO_NONE;
      // Clamped at zero: 10 needed and 4 used leaves 6, while 12 used leaves 0. Each branch below
      // leaves this state, so the subtraction is done once.
      task.mBlocksNeeded = task.mBlocksUsed < task.mBlocksNeeded ? task.mBlocksNeeded - task.mBlocksUsed : 0;
      task.mFilesNeeded = task.mFilesUsed < task.mFilesNeeded ? task.mFilesNeeded - task.mFilesUsed : 0;
      if (CardPulled(task.mCardID)) {
        task.mCardStatus = CS_CARD_CHANGED;
        SetState(task, TS_DONE);
        return;
      }
      bool shortOfRoom = task.mBlocksFree < task.mBlocksNeeded || task.mFilesFree < task.mFilesNeeded;
      if (!shortOfRoom && request.duplicateMode) {
        // Neither subtraction can wrap, as the first test found enough of both. With 20 blocks
        // free, 12 needed and 10 for the temporary file, the 8 left are too few.
        const uint32_t blocksLeft = task.mBlocksFree - task.mBlocksNeeded;
        const uint32_t filesLeft = task.mFilesFree - task.mFilesNeeded;
        shortOfRoom = blocksLeft < task.mDupBlocksNeeded || filesLeft < task.mDupFilesNeeded;
      }
      if (!shortOfRoom) {
        task.mCardStatus = CS_OK;
        SetState(task, TS_DONE);
        return;
      }
      const intptr_t slot = Wide(GCMessage::LcGetSlotString(task.mCardID.slot));
      const intptr_t title = Wide(task.mFileInfo.gameTitle);
      if (task.mFileInfo.usingMultipleSaves) {
        PostTrcMessage(id, kTrcNoRoomSeveralSaves, {slot, title});
      } else if (request.duplicateMode) {
        PostTrcMessage(
            id, kTrcNoRoomDuplicate,
            {slot, title, intptr_t(task.mSaveFilesNeeded), intptr_t(task.mSaveBlocksNeeded),
             Wide(task.mFileInfo.fileTypeName), intptr_t(task.mDupFilesNeeded), intptr_t(task.mDupBlocksNeeded)});
      } else {
        PostTrcMessage(id, kTrcNoRoom,
                       {slot, title, intptr_t(task.mSaveFilesNeeded), intptr_t(task.mSaveBlocksNeeded)});
      }
      SetState(task, TS_INSUFFICIENT_SPACE_ASK_USER);
      return;
    }
    case TS_INSUFFICIENT_SPACE_ASK_USER: {
      // The card is watched only while no answer is there; an answer already given is taken as it
      // is.
      if (!HasAnswer()) {
        if (CardPulled(task.mCardID)) {
          task.mCardStatus = CS_CARD_CHANGED;
          SetState(task, TS_DONE);
        }
        return;
      }
      const InputOptions answer = TakeAnswer(TrcOptions(kTrcNoRoom), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      SetState(task, TS_DONE);
      [[fallthrough]];
    }
    case TS_DONE:
      // IO_NONE matches none of these tests and keeps the status set earlier, CS_OK or
      // CS_CARD_CHANGED. An IO_RETRY becomes CS_FAILED, so the starting task has to look at
      // mUserResult to tell a retry from a failure.
      if (task.mUserResult == IO_CONTINUE) {
        task.mCardStatus = CS_INSUFFICIENT_SPACE;
      } else if (task.mUserResult == IO_MANAGE) {
        task.mCardStatus = CS_EXIT_TO_CARD_MANAGER;
      } else if (task.mUserResult != IO_NONE) {
        task.mCardStatus = CS_FAILED;
      }
      GetTaskManager().EndTask(&task);
      return;
    default:
      SetState(task, TS_DONE);
      return;
  }
}

}  // namespace Vantmc
