// The plain card operations: each step does one driver call, maps its answer to a card status
// and ends with the operation's done message. The find walks the directory one file per step.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "memcardlib/gcinterface_local.h"

namespace Vantmc {

namespace {

// One row of a step's result table. The steps keep separate tables because the same driver answer
// can need another status: CR_NOFILE is CS_FILE_NOT_FOUND for a transfer but CS_ENTRY_NOT_FOUND
// for an open.
struct StatusOf {
  ICardResult result;
  CardStatus status;
};

// The status of a result by a table; anything the table does not name is CS_FAILED.
CardStatus MapResult(ICardResult result, const StatusOf* begin, const StatusOf* end) {
  for (const StatusOf* entry = begin; entry != end; ++entry) {
    if (entry->result == result) return entry->status;
  }
  return CS_FAILED;
}

CardStatus MapResult(ICardResult result, std::initializer_list<StatusOf> table) {
  return MapResult(result, table.begin(), table.end());
}

constexpr StatusOf kTransferStatus[] = {
    {CR_SUCCESS, CS_OK},           {CR_WRONGDEVICE, CS_WRONG_DEVICE},
    {CR_NOCARD, CS_NO_CARD},       {CR_NOFILE, CS_FILE_NOT_FOUND},
    {CR_DAMAGED, CS_CARD_DAMAGED}, {CR_CORRUPT, CS_FILE_CORRUPTED},
    {CR_ENTRY_FULL, CS_CARD_FULL}, {CR_INSUFFICIENT_SPACE, CS_INSUFFICIENT_SPACE},
    {CR_NOPERM, CS_ACCESS_DENIED}, {CR_RANGE_ERROR, CS_RANGE_ERROR},
};

// Ends the task with its status and, when it tells the user, leaves its done message; the
// caller fills the message's payload.
GCMessage& Finish(GcTask& task, CardStatus status) {
  // The status is stored even for a silent task, because a task waiting on the stack can read it
  // from the record. EndTask makes that task current, so the status goes in first.
  task.mCardStatus = status;
  GCInterface::GetTaskManager().EndTask(&task);
  GCMessage& msg = GCInterface::GetTaskMessage();
  // A silent task leaves the shared message as it was, which is why callers test mNotifyUser again
  // before they write a payload through the returned reference.
  if (task.mNotifyUser) {
    msg.message = GCInterface::DoneMessage(task.mId);
    msg.status = status;
  }
  return msg;
}

}  // namespace

CardStatus GCInterface::ConvertTransferResult(ICardResult result) {
  return MapResult(result, std::begin(kTransferStatus), std::end(kTransferStatus));
}

void GCInterface::UpdateTaskCardExists() {
  TaskCardExists& task = GetTasks().cardExists;
  const ICardResult r = mpDriver->CardExists(task.mCardID);
  const CardStatus status =
      MapResult(r, {{CR_SUCCESS, CS_OK}, {CR_NOCARD, CS_NO_CARD}, {CR_WRONGDEVICE, CS_WRONG_DEVICE}});
  GCMessage& msg = Finish(task, status);
  if (task.mNotifyUser) msg.detailInfo.cardInfo.cardID = task.mCardID;
}

void GCInterface::UpdateTaskGetCardInfo() {
  TaskGetCardInfo& task = GetTasks().getCardInfo;
  // Both start at zero so that the message carries defined numbers when the driver fails without
  // setting them.
  int blocks = 0, files = 0;
  const ICardResult r = mpDriver->GetFreeCardSpace(task.mCardID, &blocks, &files);
  GCMessage& msg = Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK}}));
  if (task.mNotifyUser) {
    msg.detailInfo.cardInfo.freeSpace = blocks;
    msg.detailInfo.cardInfo.freeFiles = files;
  }
}

void GCInterface::UpdateTaskMount() {
  TaskMount& task = GetTasks().mount;
  const ICardResult r = mpDriver->Mount(task.mCardID);
  // CR_CORRUPT and CR_ENCODINGERROR both become CS_CARD_UNFORMATTED, while CR_OTHERERROR is what
  // marks a damaged card.
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK},
                             {CR_NOCARD, CS_NO_CARD},
                             {CR_CORRUPT, CS_CARD_UNFORMATTED},
                             {CR_ENCODINGERROR, CS_CARD_UNFORMATTED},
                             {CR_OTHERERROR, CS_CARD_DAMAGED},
                             {CR_WRONGDEVICE, CS_WRONG_DEVICE}}));
}

void GCInterface::UpdateTaskUnmount() {
  TaskUnmount& task = GetTasks().unmount;
  const ICardResult r = mpDriver->Unmount(task.mCardID);
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK}, {CR_NOCARD, CS_NO_CARD}}));
}

void GCInterface::UpdateTaskOpen() {
  TaskOpen& task = GetTasks().open;
  OpenFileDescriptor* handle = nullptr;
  const ICardResult r = mpDriver->OpenFile(task.mCardID, task.mFileInfo, task.mMode, &handle);
  GCMessage& msg = Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK},
                                              {CR_NOFILE, CS_ENTRY_NOT_FOUND},
                                              {CR_DAMAGED, CS_CARD_DAMAGED},
                                              {CR_CORRUPT, CS_FILE_CORRUPTED}}));
  if (task.mNotifyUser) {
    // The handle goes out only with CR_SUCCESS, so a value left behind by a failed open never
    // reaches the game.
    msg.detailInfo.openResult.fileHandle = r == CR_SUCCESS ? handle : nullptr;
    msg.detailInfo.openResult.fileName = task.mFileInfo ? task.mFileInfo->fileName : nullptr;
  }
}

void GCInterface::UpdateTaskClose() {
  TaskClose& task = GetTasks().close;
  const ICardResult r = mpDriver->CloseFile(task.mFileHandle);
  // A close fails only when the sectors still waiting in the buffer do not reach the card: the
  // save did not complete, whatever the writes answered before.
  if (r != CR_SUCCESS) mWriteFailed = true;
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK}}));
}

void GCInterface::UpdateTaskRead() {
  TaskRead& task = GetTasks().read;
  int bytes = 0;
  const ICardResult r = mpDriver->ReadFile(task.mFileHandle, task.mBuffer, task.mBufferSize, &bytes);
  task.mBytesRead = bytes;
  const CardStatus status = ConvertTransferResult(r);
  // The flag is raised here but not lowered, so a good read after a bad one does not hide the
  // failure.
  if (status != CS_OK) mReadFailed = true;
  GCMessage& msg = Finish(task, status);
  if (task.mNotifyUser) msg.detailInfo.readResult.bytesRead = bytes;
}

void GCInterface::UpdateTaskWrite() {
  TaskWrite& task = GetTasks().write;
  int bytes = 0;
  const ICardResult r = mpDriver->WriteFile(task.mFileHandle, task.mBuffer, task.mBufferSize, &bytes);
  task.mBytesWritten = bytes;
  const CardStatus status = ConvertTransferResult(r);
  // Close and flush raise the same flag, so a failure in any of the three stays marked after a
  // later write succeeds.
  if (status != CS_OK) mWriteFailed = true;
  GCMessage& msg = Finish(task, status);
  if (task.mNotifyUser) msg.detailInfo.writeResult.bytesWritten = bytes;
}

void GCInterface::UpdateTaskSeek() {
  TaskSeek& task = GetTasks().seek;
  const ICardResult r = mpDriver->Seek(task.mFileHandle, task.mOffset, task.mSeekFrom);
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK}, {CR_RANGE_ERROR, CS_RANGE_ERROR}}));
}

void GCInterface::UpdateTaskFlush() {
  TaskFlush& task = GetTasks().flush;
  const ICardResult r = mpDriver->FlushWriteBuffer(task.mFileHandle);
  if (r != CR_SUCCESS) mWriteFailed = true;
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK}}));
}

void GCInterface::UpdateTaskDelete() {
  TaskDelete& task = GetTasks().deleteFile;
  FileInfo info;
  info.fileName = task.mFileName;
  const ICardResult r = mpDriver->DeleteFile(task.mCardID, &info);
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK},
                             {CR_NOCARD, CS_NO_CARD},
                             {CR_DAMAGED, CS_CARD_DAMAGED},
                             {CR_NOPERM, CS_ACCESS_DENIED},
                             {CR_NOFILE, CS_ENTRY_NOT_FOUND}}));
}

void GCInterface::UpdateTaskSetAttribute() {
  TaskSetAttribute& task = GetTasks().setAttribute;
  const ICardResult r = mpDriver->SetAttributes(task.mCardID, task.mFileName, task.mAttribute);
  Finish(task, MapResult(r, {{CR_SUCCESS, CS_OK},
                             {CR_NOCARD, CS_NO_CARD},
                             {CR_NOFILE, CS_ENTRY_NOT_FOUND},
                             {CR_NOPERM, CS_ACCESS_DENIED}}));
}

void GCInterface::UpdateTaskFindFile() {
  TaskFind& task = GetTasks().find;
  // Each step reports at most one file, since there is one task message to leave it in. With two
  // matching files the task takes four steps: one for each file, one that finds no more and moves
  // to TS_DONE, and one that ends the task. With no match it takes two steps and still ends with
  // CS_OK.
  if (task.mState == TS_START) task.mState = TS_FIND_FIRST;
  if (task.mState == TS_DONE) {
    Finish(task, CS_OK);
    return;
  }
  const FindResult* found = Find(task.mCardID, task.mFileName, task.mState == TS_FIND_FIRST);
  if (found->msg.status != CS_OK) {
    task.mState = TS_DONE;
    return;
  }
  ++task.mNumFilesFound;
  // The message is copied because the next Find clears mFindResult.msg before it searches.
  if (task.mNotifyUser) mTaskMsg = found->msg;
  task.mState = TS_FIND_NEXT;
}

// ---- the file search ----

FindResult* GCInterface::Find(const CardID& card, const char* pattern, bool findFirst) {
  GCMessage& msg = mFindResult.msg;
  msg.Clear();
  msg.message = LMSG_FILE_INFO;
  // Not found is the starting answer and only a match changes it, so a driver failure and the end
  // of the directory look the same to the caller.
  msg.status = CS_ENTRY_NOT_FOUND;
  std::memset(mFindResult.fileName, 0, sizeof mFindResult.fileName);
  ICardResult r;
  if (findFirst) {
    // FindNext takes no argument but refills this same struct, so it has to outlive the call.
    // There is one walk at a time: a new first find restarts it.
    mFindInfo = FindInfoStruct{};
    r = mpDriver->FindFirst(card, &mFindInfo);
  } else {
    r = mpDriver->FindNext();
  }
  for (; r == CR_SUCCESS; r = mpDriver->FindNext()) {
    // The continue still runs the loop's FindNext, whereas the break below leaves the walk on the
    // match, so the next call goes on with the file after it.
    if (WildCardCompare(pattern, mFindInfo.fileName) != 0) continue;
    msg.status = CS_OK;
    Message::DetailInfo::FileInfo& file = msg.detailInfo.fileInfo;
    file.fileName = mFindInfo.fileName;
    file.fileSize = mFindInfo.fileSize;
    file.fileTime = uint32_t(mFindInfo.time);
    std::memcpy(file.makerCode, mFindInfo.company, sizeof file.makerCode);
    std::memcpy(file.gameCode, mFindInfo.gameName, sizeof file.gameCode);
    // The buffer was zeroed above and its last byte is left out of the copy, so a name that fills
    // it is still terminated.
    std::strncpy(mFindResult.fileName, mFindInfo.fileName, sizeof mFindResult.fileName - 1);
    break;
  }
  return &mFindResult;
}

int GCInterface::WildCardCompare(const char* pattern, const char* name) {
  if (!pattern || !name) return 1;
  // Up to the first star every character must match.
  while (*name && *pattern != '*') {
    // A pattern that runs out first fails here too, as its terminator differs from the name's
    // character: "ab" does not match "abc".
    if (*pattern != *name && *pattern != '?') return 1;
    ++pattern;
    ++name;
  }
  // Then the last star seen absorbs one more character each time the rest fails to match.
  const char* afterStar = pattern;
  const char* retryName = name;
  while (*name) {
    if (*pattern == '*') {
      if (!*++pattern) return 0;
      afterStar = pattern;
      retryName = name + 1;
    } else if (*pattern == *name || *pattern == '?') {
      ++pattern;
      ++name;
    } else {
      // For "*ab" and "aab" the first 'a' matches, then 'b' meets the second 'a'. The pattern goes
      // back to "ab" and the name to its second character, where both letters match.
      pattern = afterStar;
      name = retryName++;
    }
  }
  while (*pattern == '*') ++pattern;
  // A leftover letter or '?' still needs a character, so "ab" against "a" returns 98, the code of
  // 'b'. "a*" returns 0 because a star may stand for nothing.
  return static_cast<unsigned char>(*pattern);
}

}  // namespace Vantmc
