// The mount of every requirement operation: the mount operation finds a card (asking about an
// empty slot or a device that is not a card) and mounts it (asking about a damaged, broken or
// foreign card); the mount around it handles the format and reports the outcome as a status.
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"

namespace Vantmc {

using trc::SetState;
using trc::SlotLetter;

namespace {

// Rounds over the slots before the search gives up: at most 5 driver calls for one slot, or 10 for
// both.
constexpr int kSearchPasses = 5;

}  // namespace

// ---- the mount operation ----

void GCInterface::UpdateTaskTrcMountCardOperation() {
  // Searches for a card and mounts it, leaving the findings in this record for the mount that
  // started it. It ends with mUserResult at IO_NONE for a mounted card, or with the player's
  // choice. A card that disappears on the way sends it back to TS_START for another search.
  TaskTrcMountOperation& task = GetTasks().trcMountOperation;
  const TaskID id = task.mId;
  switch (task.mState) {
    case TS_START: {
      // A retry searches afresh: what the last search saw is gone.
      task.mCardExists = task.mIsWrongDevice = false;
      // Only the start-game task can ask for both slots; the others search the slot they were
      // given.
      const bool allSlots = task.mTrcTaskID == TID_TRC_STARTGAME && GetTasks().trcStartGame.mInfo.checkAllSlots;
      const uint16_t ownSlot = task.mCardID.slot;
      // With one slot, only the first entry is used.
      const uint16_t slots[2] = {allSlots ? uint16_t(0) : ownSlot, 1};
      const int numSlots = allSlots ? 2 : 1;
      for (int pass = 0; pass < kSearchPasses && !task.mCardExists && !task.mIsWrongDevice; ++pass) {
        for (int i = 0; i < numSlots; ++i) {
          const ICardResult r = mpDriver->CardExists(CardID{slots[i], 0});
          if (r == CR_SUCCESS) task.mCardExists = true;
          if (r == CR_WRONGDEVICE) task.mIsWrongDevice = true;
          if (r == CR_SUCCESS || r == CR_WRONGDEVICE) {
            // The first slot that holds anything wins and ends the search. With slot 0 empty and a
            // card in slot 1 the task moves to slot 1; a device in slot 0 that is not a card stops
            // the search before slot 1 is looked at.
            task.mCardID.slot = slots[i];
            break;
          }
        }
      }
      if (task.mIsWrongDevice) {
        task.mMountResult = CR_WRONGDEVICE;
        PostTrcMessage(id, kTrcNotACard, {SlotLetter(task.mCardID)});
        SetState(task, TS_ERROR_ASK_USER);
      } else if (task.mCardExists) {
        SetState(task, TS_MOUNT);
      } else {
        // The slot is unchanged when nothing was found, so the message names the one the task came
        // with.
        task.mMountResult = CR_NOCARD;
        PostTrcMessage(id, kTrcNoCard, {SlotLetter(task.mCardID)});
        SetState(task, TS_ERROR_ASK_USER);
      }
      return;
    }
    case TS_ERROR_ASK_USER: {
      if (!HasAnswer()) {
        // The device that is not a card was taken out: look again without waiting.
        if (task.mIsWrongDevice && mpDriver->CardExists(task.mCardID) == CR_NOCARD) {
          // Reported as if the player had chosen retry. The operation ends, and the mount passes
          // CS_RETRY to its parent, which decides about a new attempt.
          task.mUserResult = IO_RETRY;
          SetState(task, TS_DONE);
        }
        return;
      }
      // The no-card and not-a-card messages offer the same options, so one list covers both.
      const InputOptions answer = TakeAnswer(TrcOptions(kTrcNoCard), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      SetState(task, TS_DONE);
      return;
    }
    case TS_MOUNT: {
      const ICardResult r = mpDriver->Mount(task.mCardID);
      // Drops an answer left from before the mount, so it cannot be read as a reply to what
      // follows.
      SetUserMessage(UMSG_NONE);
      task.mMountResult = r;
      switch (r) {
        case CR_DAMAGED:
        // An unspecified error is shown and handled as a damaged card.
        case CR_OTHERERROR:
          task.mIsCardDamaged = true;
          PostTrcMessage(id, kTrcDamagedCard, {SlotLetter(task.mCardID)});
          SetState(task, TS_MOUNT_RESULT_WAIT_USER_REPLY);
          return;
        case CR_WRONGDEVICE:
          task.mIsWrongDevice = true;
          PostTrcMessage(id, kTrcNotACard, {SlotLetter(task.mCardID)});
          SetState(task, TS_MOUNT_RESULT_WAIT_USER_REPLY);
          return;
        case CR_CORRUPT:
        case CR_ENCODINGERROR:
          // Broken or foreign: mounted, so that it can be formatted.
          task.mMounted = true;
          PostTrcMessage(id, kTrcBrokenCard, {SlotLetter(task.mCardID)});
          SetState(task, TS_MOUNT_RESULT_WAIT_USER_REPLY);
          return;
        case CR_NOCARD:
          // The card vanished between the search and the mount, so the search runs again without a
          // question.
          task.mCardExists = false;
          SetState(task, TS_START);
          return;
        // Results not listed above count as a usable, formatted card.
        default:
          task.mIsFormatted = true;
          task.mMounted = true;
          // Clears the choice of an earlier round; the mount reads IO_NONE as success.
          task.mUserResult = IO_NONE;
          SetState(task, TS_DONE);
          return;
      }
    }
    case TS_MOUNT_RESULT_WAIT_USER_REPLY: {
      if (!HasAnswer()) {
        // The card was pulled while the question was shown: search again.
        if (mpDriver->CardExists(task.mCardID) == CR_NOCARD) {
          UnmountWhenMounted(task);
          SetState(task, TS_START);
        }
        return;
      }
      const bool broken = task.mMountResult == CR_CORRUPT || task.mMountResult == CR_ENCODINGERROR;
      // Only the broken-card text offers format. The damaged and not-a-card texts share the retry
      // and continue list.
      const InputOptions answer = TakeAnswer(TrcOptions(broken ? kTrcBrokenCard : kTrcDamagedCard), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      // Retry searches again within this operation, unlike a retry in TS_ERROR_ASK_USER, which
      // ends it. With format or continue the card stays as it is, so a broken one is still mounted
      // for formatting.
      if (answer == IO_RETRY) {
        UnmountWhenMounted(task);
        SetState(task, TS_START);
      } else {
        SetState(task, TS_DONE);
      }
      return;
    }
    case TS_DONE:
      GetTaskManager().EndTask(&task);
      return;
    default:
      SetState(task, TS_DONE);
      return;
  }
}

// ---- the mount ----

namespace {

// Turns the last answer into the status the parent sees. No answer left means success, or
// CS_CARD_CHANGED when the card was pulled in between. Answers other than continue and retry fall
// back to what the operation found.
CardStatus MountOutcome(const TaskTrcMount& mount, const TaskTrcMountOperation& op) {
  switch (mount.mUserResult) {
    case IO_NONE:
      return mount.mIsChanged ? CS_CARD_CHANGED : CS_OK;
    case IO_CONTINUE:
      return CS_CANCELLED;
    case IO_RETRY:
      return CS_RETRY;
    default:
      if (!op.mCardExists) return op.mIsWrongDevice ? CS_WRONG_DEVICE : CS_NO_CARD;
      if (op.mIsCardDamaged) return CS_CARD_DAMAGED;
      return mount.mIsFormatted ? CS_FAILED : CS_CARD_UNFORMATTED;
  }
}

}  // namespace

// Wraps the mount operation: starts it, reads its record once it has ended, and leads through the
// format of a broken card. Every ending goes through TS_DONE, which works out the status from
// mUserResult, so each path must leave the right answer there. Messages carry the parent's id.
void GCInterface::UpdateTaskTrcMountCard() {
  TaskTrcMount& task = GetTasks().trcMount;
  const TaskTrcMountOperation& op = GetTasks().trcMountOperation;
  const TaskID id = task.mTrcTaskID;
  switch (task.mState) {
    case TS_START:
      SetState(task, TS_MOUNT);
      [[fallthrough]];
    case TS_MOUNT:
      // A new round may come back with a card still mounted from the last one, so it is released
      // first.
      UnmountWhenMounted(task);
      StartTrcMountOperation(task);
      // The operation runs before this task is stepped again, so the next step here finds its
      // results complete.
      SetState(task, TS_MOUNT_RESULT);
      return;
    case TS_MOUNT_RESULT:
      // The operation ends without unmounting, so taking over the flag makes this task responsible
      // for the card.
      task.mMounted = op.mMounted;
      task.mIsFormatted = op.mIsFormatted;
      task.mUserResult = op.mUserResult;
      // The search may have moved to the other slot.
      task.mCardID = op.mCardID;
      if (CardPulled(task.mCardID)) task.mIsChanged = true;
      switch (task.mUserResult) {
        case IO_FORMAT:
          PostTrcMessage(id, kTrcFormatAsk);
          SetState(task, TS_FORMAT_WAIT_FOR_USER_CONFIRMATION);
          return;
        case IO_RETRY:
          task.mCardStatus = CS_RETRY;
          SetState(task, TS_DONE);
          return;
        case IO_CONTINUE:
          SetState(task, TS_DONE);
          return;
        default:
          SetState(task, TS_CHECK_REMOUNT);
          return;
      }
    case TS_FORMAT_WAIT_FOR_USER_CONFIRMATION: {
      if (!HasAnswer()) {
        if (CardPulled(task.mCardID)) {
          // This status does not reach the parent as such: TS_DONE replaces it with one derived
          // from the answer to the no-card question.
          task.mCardStatus = CS_CARD_CHANGED;
          SetState(task, TS_NO_CARD_ASK_USER);
        }
        return;
      }
      const InputOptions answer = TakeAnswer(TrcOptions(kTrcFormatAsk), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (answer == IO_FORMAT_CONFIRM) {
        // Posted one step ahead of the format, so the text can be shown before the driver call
        // begins.
        PostTrcMessage(id, kTrcFormatting, {SlotLetter(task.mCardID)});
        SetState(task, TS_FORMAT);
      } else if (answer == IO_RETRY) {
        SetState(task, TS_MOUNT);
      } else {
        SetState(task, TS_DONE);
      }
      return;
    }
    case TS_FORMAT:
      task.mFormatResult = mpDriver->FormatCard(task.mCardID);
      SetState(task, TS_CHECK_FORMAT_RESULT);
      return;
    case TS_CHECK_FORMAT_RESULT:
      // The delay is waited out after the format, not before it, so the time the format takes can
      // count towards it.
      if (MessageDelayPending()) return;
      mMessageTimer.Stop();
      if (task.mFormatResult == CR_SUCCESS) {
        task.mIsFormatted = true;
        // Removes the format confirmation, so that the outcome is read as success. The formatted
        // flag set above keeps the card mounted for the parent.
        task.mUserResult = IO_NONE;
        SetState(task, TS_DONE);
      } else if (task.mFormatResult == CR_NOCARD) {
        SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
      } else {
        PostTrcMessage(id, kTrcDamagedCard, {SlotLetter(task.mCardID)});
        SetState(task, TS_BAD_CARD_ASK_USER);
      }
      return;
    case TS_BAD_CARD_ASK_USER: {
      if (!HasAnswer()) {
        // Pulling the card counts as a fresh start: the mount begins again without waiting for an
        // answer.
        if (CardPulled(task.mCardID)) SetState(task, TS_MOUNT);
        return;
      }
      const InputOptions answer = TakeAnswer(TrcOptions(kTrcDamagedCard), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      SetState(task, TS_CHECK_REMOUNT);
      return;
    }
    case TS_CHECK_REMOUNT:
      // Comes either from the operation with no answer, which ends here, or from the bad-card
      // question, where retry mounts again and continue ends.
      SetState(task, task.mUserResult == IO_RETRY ? TS_MOUNT : TS_DONE);
      return;
    case TS_FAILED_CARD_REMOVED_INFORM_USER:
      task.mCardStatus = CS_FAILED;
      PostTrcMessage(id, kTrcNoCard, {SlotLetter(task.mCardID)});
      SetState(task, TS_FAILED_CARD_REMOVED_WAIT_FOR_USER_REPLY);
      return;
    case TS_FAILED_CARD_REMOVED_WAIT_FOR_USER_REPLY: {
      const InputOptions answer = TakeAnswer(TrcOptions(kTrcNoCard), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (answer == IO_RETRY) {
        task.mCardStatus = CS_RETRY;
        // Here retry mounts again at once, while in TS_NO_CARD_WAIT_FOR_USER_REPLY it ends the
        // task and leaves the retry to the parent.
        SetState(task, TS_MOUNT);
      } else {
        SetState(task, TS_DONE);
      }
      return;
    }
    case TS_NO_CARD_ASK_USER:
      PostTrcMessage(id, kTrcNoCard, {SlotLetter(task.mCardID)});
      SetState(task, TS_NO_CARD_WAIT_FOR_USER_REPLY);
      return;
    case TS_NO_CARD_WAIT_FOR_USER_REPLY: {
      const InputOptions answer = TakeAnswer(TrcOptions(kTrcNoCard), id);
      if (answer == IO_NONE) return;
      task.mUserResult = answer;
      if (answer == IO_RETRY) task.mCardStatus = CS_RETRY;
      SetState(task, TS_DONE);
      return;
    }
    case TS_DONE:
      // A broken card that was not formatted is of no use to the parent.
      if (task.mMounted && !task.mIsFormatted) UnmountWhenMounted(task);
      // Replaces whatever status earlier steps set. It must be stored before EndTask, because the
      // parent resumes and reads it from this record. A formatted card stays mounted, and the
      // parent then sets its own mounted flag.
      task.mCardStatus = MountOutcome(task, op);
      GetTaskManager().EndTask(&task);
      return;
    default:
      SetState(task, TS_DONE);
      return;
  }
}

}  // namespace Vantmc
