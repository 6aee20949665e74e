// What the requirement machines share: the message vocabulary with its parameters and option
// lists, the answers, the message delay, and the start of the mount and space-check subtasks.
#include <cstring>
#include <iterator>

#include "corelib/sysprint.h"
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/trc_local.h"
#include "memcardlib/vantmc_locale_local.h"

namespace Vantmc {

namespace {

// Option bits in the order their strings are listed, with their string ids.
struct OptionString {
  // Tested as a bit against the option mask of a message.
  InputOptions option;
  int stringId;
};
// The order here decides which option becomes the first, second and so on. The mask retry, format,
// continue gives string ids 3, 7, 4. The two format options share one string.
constexpr OptionString kOptionOrder[] = {
    {IO_RETRY, 3},  {IO_FORMAT, 7},         {IO_CONTINUE, 4}, {IO_OVERWRITE, 9}, {IO_MANAGE, 6},
    {IO_DELETE, 8}, {IO_FORMAT_CONFIRM, 7}, {IO_NO, 11},      {IO_YES, 10},      {IO_A_BUTTON, 12},
};

constexpr int kRetryContinue = IO_RETRY | IO_CONTINUE;
// The manage bit is dropped in LC_SetOptions unless the task is the start-game one, so other tasks
// show two options for this mask.
constexpr int kNoRoom = IO_RETRY | IO_CONTINUE | IO_MANAGE;

// The requirement messages: parameter types (s a wide string, d a number) and options.
struct Vocabulary {
  int stringId;
  // One character per parameter; its length is also the parameter count of the message.
  const char* types;
  int options;
};
// Looked up by string id, so the order of rows does not matter. A type string must have 0 to 4 or
// 7 characters, the counts LC_SetOptions can pass on; with 5 or 6 the message would have no text.
constexpr Vocabulary kVocabulary[] = {
    {kTrcNoCard, "s", kRetryContinue},
    {kTrcNotACard, "s", kRetryContinue},
    {kTrcBrokenCard, "s", IO_RETRY | IO_FORMAT | IO_CONTINUE},
    {kTrcDamagedCard, "s", kRetryContinue},
    {kTrcNoRoom, "ssdd", kNoRoom},
    {kTrcNoRoomDuplicate, "ssddsdd", kNoRoom},
    {kTrcNoRoomSeveralSaves, "ss", kNoRoom},
    {kTrcOverwriteAsk, "ssss", IO_NO | IO_YES},
    {kTrcReadyToSave, "s", IO_A_BUTTON},
    {kTrcSaving, "s", IO_NONE},
    {kTrcSaveFailed, "s", kRetryContinue},
    {kTrcFileCorrupt, "sss", IO_RETRY | IO_CONTINUE | IO_DELETE},
    {kTrcReadyToLoad, "s", IO_A_BUTTON},
    {kTrcLoading, "s", IO_NONE},
    {kTrcLoadFailed, "s", kRetryContinue},
    {kTrcFormatAsk, "", IO_RETRY | IO_CONTINUE | IO_FORMAT_CONFIRM},
    {kTrcFormatting, "s", IO_NONE},
    {kTrcDeleteAsk, "", IO_RETRY | IO_CONTINUE | IO_DELETE},
    {kTrcDeleting, "s", IO_NONE},
    {kTrcDeleteFailed, "s", kRetryContinue},
};

// Returns null for an id outside the table; PostTrcMessage then posts nothing and TrcOptions
// reports no options.
const Vocabulary* FindVocabulary(int stringId) {
  for (const Vocabulary& v : kVocabulary) {
    if (v.stringId == stringId) return &v;
  }
  return nullptr;
}

// Calls the text lookup with the first N parameters, each passed as its type character says:
// a number as an int, anything else as a pointer.
template <int N, class... Args>
const uint16_t* GetTextWith(int id, const char* types, const intptr_t* params, Args... args) {
  // N counts the parameters still to convert, and args holds those already converted. For types
  // "sd" and N = 2, the first round adds a pointer, the second an int, and N = 0 makes the call
  // with both.
  if constexpr (N == 0) {
    return Locale::GetString(id, types, args...);
  } else {
    // The number of converted arguments is also the index of the next one, so parameters keep
    // their order.
    constexpr int i = int(sizeof...(Args));
    if (types[i] == 'd' || types[i] == 'c') return GetTextWith<N - 1>(id, types, params, args..., int(params[i]));
    return GetTextWith<N - 1>(id, types, params, args..., reinterpret_cast<const void*>(params[i]));
  }
}

}  // namespace

// ---- GCMessage ----

void GCMessage::LC_SetOptions(int options, int taskID, const char* parameterTypes) {
  // Fills in the texts and options of a message whose string id, parameters and parameter count
  // are already set; PostTrcMessage sets them first.
  Message::DetailInfo::TrcInfo& trc = detailInfo.trcInfo;
  int ids[4] = {};
  int count = 0;
  for (const OptionString& o : kOptionOrder) {
    if (!(options & o.option)) continue;
    if (o.option == IO_MANAGE && taskID != TID_TRC_STARTGAME) continue;
    // At most four ids are stored, while count goes on. The masks in the vocabulary hold three
    // options at most.
    if (count < 4) ids[count] = o.stringId;
    ++count;
  }
  trc.numOptions = count;
  trc.option1StringID = ids[0];
  trc.option2StringID = ids[1];
  trc.option3StringID = ids[2];
  trc.option4StringID = ids[3];

  const intptr_t params[7] = {mLcParam1, mLcParam2, mLcParam3, mLcParam4, mLcParam5, mLcParam6, mLcParam7};
  const char* types = parameterTypes ? parameterTypes : "";
  // When the type string and the stored count disagree the text stays null, so no parameter is
  // read under a missing type.
  const bool typesMatch = int(std::strlen(types)) == mNumLcParams;
  trc.pString = nullptr;
  if (typesMatch) {
    switch (mNumLcParams) {
      case 0:
        trc.pString = Locale::GetString(trc.stringID, nullptr);
        break;
      case 1:
        trc.pString = GetTextWith<1>(trc.stringID, types, params);
        break;
      case 2:
        trc.pString = GetTextWith<2>(trc.stringID, types, params);
        break;
      case 3:
        trc.pString = GetTextWith<3>(trc.stringID, types, params);
        break;
      case 4:
        trc.pString = GetTextWith<4>(trc.stringID, types, params);
        break;
      case 7:
        trc.pString = GetTextWith<7>(trc.stringID, types, params);
        break;
      default:
        break;
    }
  }
  const uint16_t** texts[4] = {&trc.pOption1String, &trc.pOption2String, &trc.pOption3String, &trc.pOption4String};
  // Places beyond the option count get null, so no option text of an earlier message remains.
  for (int i = 0; i < 4; ++i) *texts[i] = i < count ? Locale::GetString(ids[i], nullptr) : nullptr;
}

// Slot 1 gives B and any other number A. The arrays are static because the message keeps only
// their address.
const uint16_t* GCMessage::LcGetSlotString(int slot) {
  static const uint16_t kSlotA[2] = {'A', 0};
  static const uint16_t kSlotB[2] = {'B', 0};
  return slot == 1 ? kSlotB : kSlotA;
}

// ---- posting and answers ----

int GCInterface::TrcOptions(int stringId) {
  const Vocabulary* v = FindVocabulary(stringId);
  return v ? v->options : IO_NONE;
}

void GCInterface::PostTrcMessage(TaskID task, int stringId, std::initializer_list<intptr_t> params) {
  const Vocabulary* v = FindVocabulary(stringId);
  // An unknown id leaves the current message, the user message and the timer untouched.
  if (!v) return;
  GCMessage& msg = mTaskMsg;
  msg.Clear();
  msg.message = LMSG_TRC;
  msg.status = CS_OK;
  msg.detailInfo.trcInfo.stringID = stringId;
  intptr_t* slots[7] = {&msg.mLcParam1, &msg.mLcParam2, &msg.mLcParam3, &msg.mLcParam4,
                        &msg.mLcParam5, &msg.mLcParam6, &msg.mLcParam7};
  int n = 0;
  for (intptr_t p : params) {
    if (n < 7) *slots[n++] = p;
  }
  // The count is taken from the type string, not from the list passed in, so a caller must give
  // one parameter per type character, in the same order.
  msg.mNumLcParams = int32_t(std::strlen(v->types));
  msg.LC_SetOptions(v->options, task, v->types);
  // An answer to an earlier question must not answer this one. Texts without options leave the
  // user message alone.
  if (v->options != IO_NONE) SetUserMessage(UMSG_NONE);
  if (IsProgressText(stringId)) mMessageTimer.Start();
}

InputOptions GCInterface::TakeAnswer(int options, TaskID task) {
  const UserMessage answer = GetUserMessage();
  if (answer == UMSG_NONE) return IO_NONE;
  // A valid answer is not cleared here; it stays until the next question is posted or another step
  // resets the user message. A message that matches no option is reset below, and the caller sees
  // IO_NONE as if nothing had come.
  const InputOptions chosen = ConvertUmsgToOption(answer, options, task);
  if (chosen == IO_NONE) {
    // The game offers only the options listed; anything else is not taken as a choice.
    SysPrintMsg("Vantmc: answer %d names none of the options offered\n", int(answer));
    SetUserMessage(UMSG_NONE);
  }
  return chosen;
}

bool GCInterface::MessageDelayPending() {
  if (!mMessageTimer.mActive) return false;
  // The limit itself still counts as waiting: with the default of 3 seconds, 3000 ms elapsed is
  // pending and 3001 ms stops the timer.
  if (mMessageTimer.mElapsedMs <= mMessageTimer.mExpireMs) return true;
  mMessageTimer.Stop();
  return false;
}

// ---- subtasks ----

void GCInterface::UnmountWhenMounted(TaskTrc& task) {
  // The flag makes a second call do nothing, so steps and endings can both call this.
  if (!task.mMounted) return;
  mpDriver->Unmount(task.mCardID);
  task.mMounted = false;
}

void GCInterface::StepTrcMount(TaskTrc& task, TaskState mounted, TaskState failed) {
  // Takes two visits. The first starts the mount subtask, which stacks the caller; the second
  // comes after the subtask ends and reads the result from its static record. On success the
  // caller's own status stays CS_UNKNOWN until a later step sets it.
  if (task.mSubstate == TS_START) {
    task.mCardStatus = CS_UNKNOWN;
    UnmountWhenMounted(task);
    StartTrcMount(task);
    task.mSubstate = TS_CHECK_MOUNT_RESULT;
    return;
  }
  if (MountSucceeded(GetTasks().trcMount.mCardStatus)) {
    task.mMounted = true;
    trc::SetState(task, mounted);
  } else {
    task.mCardStatus = GetTasks().trcMount.mCardStatus;
    trc::SetState(task, failed);
  }
}

InputOptions GCInterface::AskUser(TaskTrc& task, TaskState waitSubstate, int stringId, int options,
                                  std::initializer_list<intptr_t> params) {
  // Start substate means the question has not been put yet. IO_NONE covers both the step that puts
  // it and the steps without an answer, so the caller must keep its state on IO_NONE.
  if (task.mSubstate == TS_START) {
    PostTrcMessage(task.mId, stringId, params);
    task.mSubstate = waitSubstate;
    return IO_NONE;
  }
  return TakeAnswer(options, task.mId);
}

bool GCInterface::LeaveWhenCardPulled(TaskTrc& task) {
  // True means the state has already changed, so the caller has to return without touching it
  // further.
  if (!CardPulled(task.mCardID)) return false;
  trc::SetState(task, TS_FAILED_CARD_REMOVED_INFORM_USER);
  return true;
}

void GCInterface::StepCardRemovedInform(TaskTrc& task) {
  PostTrcMessage(task.mId, kTrcNoCard, {trc::SlotLetter(task.mCardID)});
  trc::SetState(task, TS_NO_CARD_WAIT_FOR_USER_REPLY);
}

void GCInterface::StepCardRemovedReply(TaskTrc& task) {
  const InputOptions answer = TakeAnswer(TrcOptions(kTrcNoCard), task.mId);
  if (answer == IO_NONE) return;
  // Retry is only recorded as a status here; what follows depends on the caller's TS_DONE.
  task.mCardStatus = answer == IO_RETRY ? CS_RETRY : CS_CANCELLED;
  trc::SetState(task, TS_DONE);
}

// Handles the two answers common to the questions. False means neither was given and the task is
// unchanged, which includes IO_NONE, so the caller can test for its own options next.
bool GCInterface::RetryOrCancel(TaskTrc& task, InputOptions answer, TaskState cancelled) {
  if (answer == IO_RETRY) {
    trc::SetState(task, TS_MOUNT);
  } else if (answer == IO_CONTINUE) {
    task.mCardStatus = CS_CANCELLED;
    trc::SetState(task, cancelled);
  } else {
    return false;
  }
  return true;
}

void GCInterface::StartTrcMount(const TaskTrc& parent) {
  TaskTrcMount& mount = GetTasks().trcMount;
  // The one mount record is reused for each mount. TaskTrcMount has no Clear of its own, so its
  // members are reset by hand below.
  mount.Init(false);
  mount.mCardID = parent.mCardID;
  // The mount posts its questions under the parent's id, which also decides whether the manage
  // option is listed.
  mount.mTrcTaskID = parent.mId;
  mount.mFormatResult = CR_ERROR;
  mount.mIsChanged = mount.mIsFormatted = false;
  mount.mUserResult = IO_NONE;
  // Started last, because the task thread may see the record as soon as it becomes current.
  StartTask(mount);
}

void GCInterface::StartTrcMountOperation(const TaskTrcMount& mount) {
  TaskTrcMountOperation& op = GetTasks().trcMountOperation;
  op.Init(false);
  op.mCardID = mount.mCardID;
  op.mTrcTaskID = mount.mTrcTaskID;
  // Starts as a failure, so the record does not hold a success before a search or mount has set a
  // result.
  op.mMountResult = CR_OTHERERROR;
  op.mCardExists = op.mIsWrongDevice = op.mIsFormatted = op.mIsCardDamaged = false;
  op.mUserResult = IO_NONE;
  StartTask(op);
}

void GCInterface::StartTrcCheckSpace(const TaskTrc& parent, const FileInfo& info, bool notify) {
  TaskTrcCheckSpace& check = GetTasks().trcCheckSpace;
  check.Init(notify);
  check.mCardID = parent.mCardID;
  // The description is assigned to the record's own member; the reference passed in is not kept.
  check.mFileInfo = info;
  check.mTaskID = parent.mId;
  check.mUserResult = IO_NONE;
  check.mFindResult = nullptr;
  check.mBlocksFree = check.mBlocksUsed = check.mBlocksNeeded = 0;
  check.mFilesFree = check.mFilesUsed = check.mFilesNeeded = 0;
  check.mSaveBlocksNeeded = check.mSaveFilesNeeded = 0;
  check.mDupBlocksNeeded = check.mDupFilesNeeded = 0;
  check.mFileExists = false;
  StartTask(check);
}

}  // namespace Vantmc
