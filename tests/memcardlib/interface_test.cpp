/*
 * Drives a live library instance and its task thread through small replacement steps, then checks
 * the task stack, the shared task message and the records that operations fill. The fixture
 * creates the instance on counting adapters and takes the library's own steps away, so a task
 * rests until a test gives its kind a step. A step runs on the task thread and leaves a message;
 * the test thread takes it with GetMessage, and the next step waits for that. Step counters and
 * the kept answer are atomics because both threads use them. TearDown releases the instance and
 * checks that memory and references came back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters.h"
#include "memcardlib/gcinterface_local.h"
#include "memcardlib/vantmc_locale_local.h"

namespace {

using namespace Vantmc;
using namespace std::chrono_literals;
using memcardtest::CountingAllocator;
using memcardtest::MutexAdapter;
using memcardtest::ThreadAdapter;

std::map<int, std::u16string> s_cardTexts;

// An id without an entry gives null. Otherwise the pointer leads into the string held by the map,
// so it stays valid until that entry is changed or erased.
const uint16_t* CardText(int id) {
  auto it = s_cardTexts.find(id);
  return it == s_cardTexts.end() ? nullptr : reinterpret_cast<const uint16_t*>(it->second.c_str());
}

std::u16string CardWide(const uint16_t* s) {
  std::u16string r;
  if (s)
    for (; *s; ++s) r += char16_t(*s);
  return r;
}

template <class F>
bool WaitFor(F&& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::atomic<int> s_steps[TID_TOTAL];

Task* Current() { return GCInterface::GetTaskManager().GetCurrentTask(); }

void PostStep(int stringId) {
  GCMessage& msg = GCInterface::GetTaskMessage();
  msg.message = LMSG_TRC;
  msg.detailInfo.trcInfo.stringID = stringId;
}

// The task's id is read again after EndTask, so the task record has to outlive its place on the
// stack. The done message follows from that id, which lets one step function serve several kinds
// of task.
void EndWithDoneMessage(Task* task, CardStatus status) {
  task->mpParent->EndTask(task);
  GCMessage& msg = GCInterface::GetTaskMessage();
  msg.message = GCInterface::DoneMessage(task->mId);
  msg.status = status;
}

// Posts one message per step (string id = task id x 100 + step), then ends with its done
// message after three steps.
void ThreeSteps(GCInterface&) {
  Task* task = Current();
  // The counter is raised after it is read: the first three calls see 0, 1 and 2 and post, and the
  // fourth sees 3 and ends the task. Task id 4 gives 400, 401, 402 and then its done message.
  const int step = s_steps[task->mId]++;
  if (step < 3)
    PostStep(task->mId * 100 + step);
  else
    EndWithDoneMessage(task, CS_OK);
}

// Counts its steps and posts a message on every one.
void CountSteps(GCInterface&) {
  Task* task = Current();
  PostStep(s_steps[task->mId]++);
}

std::atomic<int> s_answer{-1};

// Asks a yes/no question, then waits for the answer and keeps it converted.
void AskYesNo(GCInterface&) {
  Task* task = Current();
  // The first call asks and clears the user message, so that an answer left over from an earlier
  // question is not taken for this one. State 1 then sends later calls on to the part below.
  if (task->mState == TS_START) {
    PostStep(20);
    GCInterface::SetUserMessage(UMSG_NONE);
    task->mState = TaskState(1);
    return;
  }
  const UserMessage answer = GCInterface::GetUserMessage();
  if (answer == UMSG_NONE) return;
  s_answer = GCInterface::ConvertUmsgToOption(answer, IO_YES | IO_NO, task->mId);
  EndWithDoneMessage(task, CS_OK);
}

// The settings hold the addresses of the fixture's own adapters, so the instance has to be
// released in TearDown, before those members are destroyed. A null lib there means that creation
// failed or the test released it itself.
class CardLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    THREAD_init();
    for (auto& s : s_steps) s = 0;
    s_cardTexts.clear();
    threads.isFactory = true;
    mutexes.isFactory = true;
    GCDriver::mIsCardPresent = false;
    settings = {&allocator, &threads, &mutexes, &CardText};
    lib = static_cast<GCInterface*>(Interface::CreateInstance(settings));
    ASSERT_NE(lib, nullptr);
    // These tests drive the task machinery with steps of their own: no kind steps unless a
    // test gives it one.
    for (int id = TID_NONE + 1; id < TID_TOTAL; ++id) lib->SetTaskUpdate(TaskID(id), nullptr);
  }
  void TearDown() override {
    if (lib) {
      EXPECT_EQ(lib->Release(), 0);
    }
    EXPECT_EQ(allocator.live, 0);
    EXPECT_EQ(allocator.refs, 1);
    EXPECT_EQ(gInterface, nullptr);
  }

  // The next message, waiting for the task thread to post it.
  std::optional<Message> NextMessage() {
    std::optional<Message> result;
    // The message is copied out at once, so the result does not depend on later calls. The 1
    // passed to GetMessage counts as elapsed time for the message timer. A wait that runs out
    // gives an empty result.
    WaitFor([&] {
      if (const Message* m = lib->GetMessage(1)) result = *m;
      return result.has_value();
    });
    return result;
  }
  // Packs three outcomes into one int so that a sequence can be compared as a plain vector: a step
  // gives its string id, another message gives -1000 minus its value, and a timeout gives -1.
  int NextStringId() {
    auto m = NextMessage();
    if (!m) return -1;
    if (m->message != LMSG_TRC) return -1000 - m->message;
    return m->detailInfo.trcInfo.stringID;
  }

  CountingAllocator allocator;
  ThreadAdapter threads;
  MutexAdapter mutexes;
  ConfigSettings settings;
  GCInterface* lib = nullptr;
};

TEST_F(CardLibrary, OneCountedInstance) {
  EXPECT_EQ(allocator.refs, 2);
  EXPECT_EQ(threads.Refs(), 2);
  EXPECT_EQ(mutexes.Refs(), 2);
  ThreadAdapter* thread = ThreadAdapter::s_last;
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->stackSize, 0x4000);
  EXPECT_EQ(thread->priority, -2);
  // The instance, then its driver: no name, alignment 0; then the driver's work area and
  // sector buffer, named and aligned to 32 bytes.
  ASSERT_EQ(allocator.requests.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(allocator.requests[i].alignment, 0);
    EXPECT_TRUE(allocator.requests[i].nameHint);
    EXPECT_EQ(allocator.requests[i].name, nullptr);
  }
  EXPECT_EQ(allocator.requests[2].size, 40960u);
  EXPECT_STREQ(allocator.requests[2].name, "Memcard Work Area");
  EXPECT_EQ(allocator.requests[2].alignment, 32);
  EXPECT_EQ(allocator.requests[3].size, 8192u);
  EXPECT_STREQ(allocator.requests[3].name, "Memcard I/O Buffer");
  EXPECT_EQ(allocator.requests[3].alignment, 32);
  const int blocks = allocator.live;

  // A second creation hands back the same instance and raises its count, so two releases are
  // needed: the first answers 1 and leaves the memory and gInterface in place, the second answers
  // 0 and gives everything back.
  Interface* second = Interface::CreateInstance(settings);
  EXPECT_EQ(second, lib);
  EXPECT_EQ(allocator.live, blocks);
  EXPECT_EQ(lib->Release(), 1);
  EXPECT_EQ(gInterface, lib);
  EXPECT_EQ(allocator.live, blocks);
  EXPECT_EQ(lib->Release(), 0);
  lib = nullptr;
  EXPECT_EQ(allocator.live, 0);
  EXPECT_EQ(threads.Refs(), 1);
  EXPECT_EQ(mutexes.Refs(), 1);
  EXPECT_EQ(MutexAdapter::s_created.load(), MutexAdapter::s_destroyed.load());
}

TEST(CardLibraryStart, WithoutServicesGivesNoInstance) {
  CountingAllocator allocator;
  ConfigSettings settings{&allocator, nullptr, nullptr, nullptr};
  EXPECT_EQ(Interface::CreateInstance(settings), nullptr);
  EXPECT_EQ(allocator.live, 0);
  EXPECT_EQ(allocator.refs, 1);
  EXPECT_EQ(gInterface, nullptr);
}

TEST_F(CardLibrary, AnInterruptingTaskCompletesFirst) {
  lib->SetTaskUpdate(TID_TRC_LOADFILE, ThreeSteps);
  lib->SetTaskUpdate(TID_CARD_EXISTS, ThreeSteps);
  FileInfo info;
  lib->TrcLoadFile(CardID{1, 0}, info);
  // The load must have posted 400 before the second task goes on top of it; otherwise the order
  // checked below would not be fixed.
  ASSERT_TRUE(WaitFor([] { return s_steps[TID_TRC_LOADFILE] == 1; }));
  lib->CardExists(CardID{0, 0});
  EXPECT_EQ(GCInterface::GetTaskManager().GetNumStackedTasks(), 1);
  EXPECT_EQ(GCInterface::GetTaskManager().GetNumPublicTrcTasks(), 1);

  std::vector<int> order;
  for (int i = 0; i < 8; ++i) order.push_back(NextStringId());
  // The task ids are 4 and 10. Message 400 was waiting before the interruption, so it comes out
  // first. The card check then runs through its three steps and its done message, and the load
  // goes on at step 1, not from the start.
  const std::vector<int> expected = {
      400, 1000, 1001, 1002, -1000 - LMSG_CARD_EXISTS_DONE, 401, 402, -1000 - LMSG_TRC_LOADFILE_DONE};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(lib->IsBusy());
  EXPECT_EQ(GCInterface::GetTaskManager().GetNumPublicTrcTasks(), 0);
}

TEST_F(CardLibrary, AStepWaitsUntilItsMessageIsTaken) {
  lib->SetTaskUpdate(TID_MOUNT, CountSteps);
  lib->Mount(CardID{0, 0});
  ASSERT_TRUE(WaitFor([] { return s_steps[TID_MOUNT] == 1; }));
  // Forty turns of the task thread, none of which may step the task.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(s_steps[TID_MOUNT], 1);
  EXPECT_EQ(NextStringId(), 0);
  ASSERT_TRUE(WaitFor([] { return s_steps[TID_MOUNT] == 2; }));
  EXPECT_EQ(NextStringId(), 1);
  EXPECT_EQ(lib->GetMessage(0), nullptr) << "one message, taken once";
}

TEST_F(CardLibrary, AnswersAreTakenInTheOrderOfTheOptionBits) {
  lib->SetTaskUpdate(TID_TRC_SAVEFILE, AskYesNo);
  FileInfo info;
  const struct {
    UserMessage answer;
    InputOptions expected;
  } cases[] = {{UMSG_OPTION1, IO_YES}, {UMSG_OPTION2, IO_NO}, {UMSG_OPTION3, IO_NONE}};
  for (const auto& c : cases) {
    s_answer = -1;
    lib->TrcSaveFile(CardID{0, 0}, info);
    // The question has to be taken before the answer is sent: the step that asks also clears the
    // user message, and an answer sent earlier would be lost.
    EXPECT_EQ(NextStringId(), 20);
    lib->SendMessage(c.answer, 0);
    auto done = NextMessage();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->message, LMSG_TRC_SAVEFILE_DONE);
    EXPECT_EQ(s_answer, c.expected) << c.answer;
  }
}

TEST(ConvertUmsgToOption, PicksSetBitsFromTheLowest) {
  // For a load the manage bit is passed over: options 1, 2 and 3 are retry, continue and delete,
  // and option 4 finds nothing. For a game start it counts, so option 3 is manage and option 4 is
  // delete. UMSG_YES names no option position and gives IO_NONE.
  const int offered = IO_RETRY | IO_CONTINUE | IO_MANAGE | IO_DELETE;
  const struct {
    UserMessage umsg;
    TaskID task;
    InputOptions expected;
  } cases[] = {
      {UMSG_OPTION1, TID_TRC_LOADFILE, IO_RETRY},   {UMSG_OPTION2, TID_TRC_LOADFILE, IO_CONTINUE},
      {UMSG_OPTION3, TID_TRC_LOADFILE, IO_DELETE},  {UMSG_OPTION4, TID_TRC_LOADFILE, IO_NONE},
      {UMSG_OPTION3, TID_TRC_STARTGAME, IO_MANAGE}, {UMSG_OPTION4, TID_TRC_STARTGAME, IO_DELETE},
      {UMSG_YES, TID_TRC_LOADFILE, IO_NONE},        {UMSG_NONE, TID_TRC_STARTGAME, IO_NONE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GCInterface::ConvertUmsgToOption(c.umsg, offered, c.task), c.expected) << c.umsg << " " << c.task;
}

TEST_F(CardLibrary, ClearTaskEndsEveryTask) {
  FileInfo info;
  lib->TrcListFiles(CardID{0, 0}, info);
  lib->GetCardInfo(CardID{0, 0});
  lib->Seek(nullptr, 4, SF_CUR);
  EXPECT_TRUE(lib->IsBusy());
  EXPECT_EQ(GCInterface::GetTaskManager().GetNumStackedTasks(), 2);
  lib->ClearTask();
  EXPECT_FALSE(lib->IsBusy());
  EXPECT_EQ(GCInterface::GetTaskManager().GetNumStackedTasks(), 0);
  EXPECT_EQ(GCInterface::GetTaskManager().GetNumPublicTrcTasks(), 0);
  EXPECT_EQ(GCInterface::GetTaskMessage().message, LMSG_NONE);
}

TEST_F(CardLibrary, TheSeventeenthStackedTaskIsRefused) {
  // Eighteen operations of different kinds; their tasks have no steps, so none ends.
  const CardID card{0, 0};
  FileInfo info;
  StartGameInfo start;
  // Of the next seventeen operations, sixteen end up on the stack and Seek, the last, is current.
  // The first seven are the ones in the public Trc count.
  lib->TrcStartGame(start);
  lib->TrcCardExists(card);
  lib->TrcGetCardInfo(card);
  lib->TrcLoadFile(card, info);
  lib->TrcSaveFile(card, info);
  lib->TrcDeleteFile(card, info);
  lib->TrcListFiles(card, info);
  lib->CardExists(card);
  lib->GetCardInfo(card);
  lib->Mount(card);
  lib->Unmount(card);
  lib->OpenFile(card, info, FOM_READ);
  lib->CloseFile(nullptr);
  lib->DeleteFile(card, nullptr, "A");
  lib->Read(nullptr, nullptr, 0);
  lib->Write(nullptr, nullptr, 0);
  lib->Seek(nullptr, 0, SF_SET);
  TaskManager& manager = GCInterface::GetTaskManager();
  EXPECT_EQ(manager.GetNumStackedTasks(), 16);
  Task* const current = manager.GetCurrentTask();
  EXPECT_EQ(current->mId, TID_SEEK);

  // The eighteenth operation would need a seventeenth place on the stack. It is refused: the stack
  // and the current task stay as they are, and the caller learns of it from a done message with
  // CS_FAILED.
  lib->Flush(nullptr);
  EXPECT_EQ(manager.GetNumStackedTasks(), 16);
  EXPECT_EQ(manager.GetCurrentTask(), current);
  EXPECT_EQ(manager.GetNumPublicTrcTasks(), 7);
  auto done = NextMessage();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->message, LMSG_FLUSH_DONE);
  EXPECT_EQ(done->status, CS_FAILED);

  // A refused operation of a kind already waiting on the stack leaves that task's record alone.
  lib->TrcSaveFile(CardID{1, 0}, info);
  EXPECT_EQ(manager.GetNumStackedTasks(), 16);
  // Slot 0 comes from the first save; slot 1 would mean that the refused call had overwritten the
  // record.
  EXPECT_EQ(GCInterface::GetTasks().trcSaveFile.mCardID.slot, 0);
  EXPECT_NE(GCInterface::GetTasks().trcSaveFile.mCardStatus, CS_FAILED);
  auto refusedSave = NextMessage();
  ASSERT_TRUE(refusedSave);
  EXPECT_EQ(refusedSave->status, CS_FAILED);
}

TEST_F(CardLibrary, OperationsFillTheirRecords) {
  // The name has 40 characters and the record keeps the first 35; the directory does not become
  // part of it.
  lib->DeleteFile(CardID{1, 0}, "dir", "0123456789012345678901234567890123456789");
  const TaskDelete& del = GCInterface::GetTasks().deleteFile;
  EXPECT_EQ(del.mCardID.slot, 1);
  EXPECT_EQ(std::string(del.mFileName), "01234567890123456789012345678901234");
  EXPECT_EQ(del.mCardStatus, CS_UNKNOWN);
  EXPECT_TRUE(del.mNotifyUser);

  char buffer[8];
  OpenFileDescriptor file;
  lib->Read(&file, buffer, 8);
  const TaskRead& read = GCInterface::GetTasks().read;
  EXPECT_EQ(read.mFileHandle, &file);
  EXPECT_EQ(read.mBuffer, buffer);
  EXPECT_EQ(read.mBufferSize, 8);
  EXPECT_EQ(read.mCardID.slot, 0);

  FileInfo info;
  info.fileName = "PROFILE";
  lib->TrcSaveFile(CardID{1, 0}, info);
  const TaskTrcSaveFile& save = GCInterface::GetTasks().trcSaveFile;
  EXPECT_EQ(save.mFileName, info.fileName);
  EXPECT_EQ(save.mOpenResult, CR_ERROR);
  EXPECT_EQ(save.mFileInfo.fileName, info.fileName);

  StartGameInfo start;
  start.checkCardID = CardID{1, 0};
  start.totalBlocksNeeded = 4;
  lib->TrcStartGame(start);
  const TaskTrcStartGame& startTask = GCInterface::GetTasks().trcStartGame;
  EXPECT_EQ(startTask.mCardID.slot, 1);
  EXPECT_EQ(startTask.mInfo.totalBlocksNeeded, 4u);
  EXPECT_EQ(startTask.mState, TS_START);
}

TEST_F(CardLibrary, UserMessagesAndTheMessageTimer) {
  MessageTimer& timer = lib->GetMessageTimer();
  timer.Start();
  EXPECT_EQ(timer.mExpireMs, 3000);
  EXPECT_EQ(lib->GetMessage(40), nullptr);
  EXPECT_EQ(lib->GetMessage(60), nullptr);
  EXPECT_EQ(timer.mElapsedMs, 100);
  // The two calls above added 40 and 60 to the elapsed time. This message stops the timer and is
  // also kept as the user message, so the 50 passed afterwards is not added.
  lib->SendMessage(UMSG_EXPIRE_DELAY, 0);
  EXPECT_FALSE(timer.mActive);
  EXPECT_EQ(GCInterface::GetUserMessage(), UMSG_EXPIRE_DELAY);
  lib->GetMessage(50);
  EXPECT_EQ(timer.mElapsedMs, 100);

  // Parameter and flag run opposite ways: 0 sets the no-warning flag and 1 clears it.
  lib->SendMessage(UMSG_SHOW_CARD_CHECKING_MSG, 0);
  EXPECT_TRUE(GCInterface::GetNoCheckingCardWarning());
  lib->SendMessage(UMSG_SHOW_CARD_CHECKING_MSG, 1);
  EXPECT_FALSE(GCInterface::GetNoCheckingCardWarning());
}

TEST_F(CardLibrary, CheckCardFollowsTheDriversPresence) {
  GCDriver::mIsCardPresent = true;
  EXPECT_EQ(lib->CheckCard(CardID{0, 0}), CS_OK);
  GCDriver::mIsCardPresent = false;
  EXPECT_EQ(lib->CheckCard(CardID{0, 0}), CS_CARD_CHANGED);
  EXPECT_EQ(lib->GetBlockSize(CardID{0, 0}), 8192);
}

TEST_F(CardLibrary, CardNameCarriesTheSlotLetter) {
  s_cardTexts[33] = u"Memory Card in Slot %1";
  EXPECT_EQ(CardWide(lib->GetCardName(CardID{1, 0})), u"Memory Card in Slot B");
  EXPECT_EQ(CardWide(lib->GetCardName(CardID{0, 0})), u"Memory Card in Slot A");
  // A name longer than the buffer is cut so that it stays terminated.
  s_cardTexts[33] = std::u16string(60, u'x') + u"%1";
  uint16_t buffer[10];
  std::fill(std::begin(buffer), std::end(buffer), uint16_t(0xFFFF));
  // The size is in bytes: 8 bytes are four 16-bit units, so three characters and the terminator
  // fit. Elements from index 4 on must keep the 0xFFFF filled in above.
  lib->GetCardName(CardID{0, 0}, buffer, 8);
  EXPECT_EQ(CardWide(buffer), u"xxx");
  EXPECT_EQ(buffer[4], 0xFFFF) << "nothing past the bytes given";
  s_cardTexts.erase(33);
  EXPECT_EQ(CardWide(lib->GetCardName(CardID{0, 0})), u"");
}

}  // namespace
