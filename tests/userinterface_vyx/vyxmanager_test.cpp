// The bridge between the movies and the game: commands and variable requests reach the game's
// handlers by the CRC-32 of their names, extern variables, and the UI heap.
#include "userinterface/vyx/vyxmanager_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/mem.h"
#include "fixture.h"
#include "system/alloc.h"
#include "writers/bigarchive.h"

namespace {

using vyxaux_test::MovieArchive;
using vyxaux_test::PlatformTest;
using vyxaux_test::WriteFile;

// Exercises CVyxManager from both sides: small movies are assembled from action text and run, and
// what they send arrives at handlers registered under this checksum of a name. The handlers append
// to the lists behind Calls() and Sets(), which the tests then read. Handler maps and lists are
// static and outlive a test, so the bridge fixture clears the lists before and unregisters
// afterwards. The later tests start and stop the manager itself and check the slot table, the UI
// heap and what remains after shutdown.
int Crc(const char* name) { return int(Qel::CRC32::CalcString(name)); }

// One handler call. The items are copied, as the decoder is only lent to the handler.
struct Received {
  std::string command;
  std::vector<std::string> items;
};
// Handlers are plain functions and cannot capture a test's object, so their calls gather in a
// static list that SetUp empties.
std::vector<Received>& Calls() {
  static std::vector<Received> calls;
  return calls;
}

void Record(const char* command, URLDecoder& arguments) {
  Received r{command, {}};
  for (int i = 0; i < arguments.m_iNumItems; ++i) {
    const char* item = nullptr;
    // The result is not checked: the index stays below the item count.
    arguments.GetItem(&item, i);
    r.items.emplace_back(item);
  }
  Calls().push_back(r);
}
// A handler gets only the arguments and not its command's name, so each one supplies its own name
// to the record.
void StartLevel(URLDecoder& arguments) { Record("startLevel", arguments); }
void Show(URLDecoder& arguments) { Record("show", arguments); }
void Other(URLDecoder& arguments) { Record("other", arguments); }

// Replies "lives=3&name=Baker", two variables for the requesting clip. The reply is returned by
// value, and its buffer goes with it.
URLEncoder Profile(URLDecoder& request) {
  Record("profile", request);
  URLEncoder reply(128);
  reply.SetCommand("lives");
  reply.AppendValue(3);
  reply.AppendNameValue("name", "Baker");
  return reply;
}

// Answers with the variable's own name, so the movie's next command shows which name reached the
// handler.
URLEncoder ExternValue(const char* name) {
  URLEncoder reply(64);
  reply.AppendItem(name);
  return reply;
}
std::vector<std::string>& Sets() {
  static std::vector<std::string> sets;
  return sets;
}
void SetExtern(const char* name, const char* value) { Sets().push_back(std::string(name) + "=" + value); }

class BridgeTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Calls().clear();
    Sets().clear();
    // The base set-up has run by now, so these four hook-ups are the ones the runtime will call.
    gVyxFuncs.fsCommand = CVyxManager::FSCommandHookup;
    gVyxFuncs.loadVariables = CVyxManager::LoadVariablesHookup;
    gVyxFuncs.setExternVariable = CVyxManager::SetExternalVariableHookup;
    gVyxFuncs.getExternVariable = CVyxManager::GetExternalVariableHookup;
    // Registration is static and keeps the first handler of a name, so TearDown has to remove each
    // of these.
    CVyxManager::RegisterFSCommandHandler(Crc("startLevel"), StartLevel);
    CVyxManager::RegisterFSCommandHandler(Crc("show"), Show);
    CVyxManager::RegisterLoadVariablesHandler(Crc("profile"), Profile);
  }
  void TearDown() override {
    CVyxManager::UnregisterFSCommandHandler(Crc("startLevel"));
    CVyxManager::UnregisterFSCommandHandler(Crc("show"));
    CVyxManager::UnregisterLoadVariablesHandler(Crc("profile"));
    // The extern handlers are single slots without a key; null means none.
    CVyxManager::RegisterGetExternVariableHandler(nullptr);
    CVyxManager::RegisterSetExternVariableHandler(nullptr);
    PlatformTest::TearDown();
  }

  // A movie whose second frame runs `actions` once; returns its archive's bytes as written.
  std::vector<uint8_t> ShowMovie(const std::string& actions) {
    tools::VyxMovieImage built;
    std::string error;
    // The first frame is empty, so the movie is shown before its actions run. Stop holds it on the
    // second frame, so they run once. `actions` must end with a line break, because Stop follows
    // directly.
    const std::string text = "movie\nframe\nframe\nactions {\n" + actions + "Stop\n}\n";
    EXPECT_TRUE(tools::BuildVyxMovieText(text, built, &error)) << error;
    std::vector<uint8_t> archive = MovieArchive("bridge", built);
    // The archive has to be on the disc before Mount and the load that reads it.
    WriteFile(m_disc.Root() / "bridge.big", archive);
    Mount();
    StartRuntime();
    LoadMovie("bridge", "_level0");
    EXPECT_TRUE(Shown(0));
    return archive;
  }
  static void RunSecondFrame() {
    // More updates than the step to the second frame needs; Stop keeps the extra ones from running
    // the actions again.
    for (int i = 0; i < 3; ++i) VyxUpdate(40);
  }
  // The text as it lies in the resident movie's archive, or "" when it is not there.
  static std::string ResidentText(const std::string& text) {
    const VyxAuxLayerInfo& record = gLevelInfo[0];
    // Searches the raw image for the text together with its zero. Had a separator been overwritten
    // in place, the whole text would no longer be found.
    const uint8_t* begin = record.image;
    const uint8_t* end = begin + record.imageSize;
    const uint8_t* at = std::search(begin, end, text.begin(), text.end() + 1);  // with its zero
    return at == end ? "" : std::string(reinterpret_cast<const char*>(at));
  }
};

TEST_F(BridgeTest, ACommandReachesItsHandlerWithItsItemsAndLeavesTheMovieAsItWas) {
  ShowMovie("GetUrl \"FSCommand:startLevel\", \"level2,,3,\"\n");
  // Checked before the actions run, so the same check afterwards proves that the text survived and
  // was there to begin with.
  ASSERT_EQ(ResidentText("level2,,3,"), "level2,,3,");
  RunSecondFrame();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].command, "startLevel");
  // The doubled comma and the one at the end give no empty items.
  EXPECT_EQ(Calls()[0].items, (std::vector<std::string>{"level2", "3"}));
  EXPECT_EQ(ResidentText("level2,,3,"), "level2,,3,") << "the argument text in the image is whole";
}

TEST_F(BridgeTest, AnUnknownCommandIsReportedAndIgnored) {
  ShowMovie("GetUrl \"FSCommand:nobody\", \"x,y\"\n");
  RunSecondFrame();
  EXPECT_TRUE(Calls().empty());
  // The message carries the arguments as the movie wrote them, not split.
  EXPECT_TRUE(Printed("Warning: Vyx- Unrecognized movie FScommand: nobody (x,y)\n"));
}

TEST_F(BridgeTest, ARequestsReplySetsVariablesOnTheRequestingClip) {
  // The request is split at its colons; the first item picks the handler and stays among the
  // items. The reply then sets lives and name on _root, and two "show" commands send their values
  // back.
  ShowMovie(
      "Push \"profile:get:slot1\", \"_root\"\nGetUrl2\n"
      "Push \"FSCommand:show\"\nPushStringGetVar \"lives\"\nGetUrl2\n"
      "Push \"FSCommand:show\"\nPushStringGetVar \"name\"\nGetUrl2\n"
      "Push \"nobody:x\", \"_root\"\nGetUrl2\n");
  RunSecondFrame();
  // One request and two "show" commands; the request nobody handles adds no call.
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].items, (std::vector<std::string>{"profile", "get", "slot1"}));
  EXPECT_EQ(Calls()[1].items, (std::vector<std::string>{"3"}));
  EXPECT_EQ(Calls()[2].items, (std::vector<std::string>{"Baker"}));
  EXPECT_TRUE(Printed("Warning: Vyx- Unrecognized movie LoadVariables command: nobody \n"));
}

// Reads three extern variables into "show" commands and sets one.
const char kExternActions[] =
    "Push \"FSCommand:show\"\nPushStringGetVar \"extern\"\nPushStringGetMember \"gPlatform\"\nGetUrl2\n"
    "Push \"FSCommand:show\"\nPushStringGetVar \"extern\"\nPushStringGetMember \"in_vyx\"\nGetUrl2\n"
    "Push \"FSCommand:show\"\nPushStringGetVar \"extern\"\nPushStringGetMember \"volume\"\nGetUrl2\n"
    "PushStringGetVar \"extern\"\nPush \"volume\", \"7\"\nSetMember\n";

TEST_F(BridgeTest, ThePlatformIsAnsweredWithoutAnExternHandler) {
  ShowMovie(kExternActions);
  RunSecondFrame();
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].items, (std::vector<std::string>{"NGC"}));
  EXPECT_EQ(Calls()[1].items, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(Calls()[2].items.empty()) << "no get handler: the empty text";
  // Setting a variable without a handler is dropped.
  EXPECT_TRUE(Sets().empty());
}

TEST_F(BridgeTest, ExternVariablesGoToTheirHandlers) {
  // This handler would answer "gPlatform" with that same word, so "NGC" can only come from the
  // bridge.
  CVyxManager::RegisterGetExternVariableHandler(ExternValue);
  CVyxManager::RegisterSetExternVariableHandler(SetExtern);
  ShowMovie(kExternActions);
  RunSecondFrame();
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].items, (std::vector<std::string>{"NGC"})) << "the bridge answers first";
  EXPECT_EQ(Calls()[2].items, (std::vector<std::string>{"volume"}));
  EXPECT_EQ(Sets(), (std::vector<std::string>{"volume=7"}));
}

TEST_F(BridgeTest, TheFirstRegistrationOfANameIsKept) {
  CVyxManager::RegisterFSCommandHandler(Crc("show"), Other);
  URLDecoder none(nullptr);
  // Calls the map's entry directly, without a movie; the decoder over null has no items.
  CVyxManager::ms_VyxFSCommandsMap.at(Crc("show"))(none);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].command, "show");
  // Removing a name that was never registered does nothing, and the other handlers stay.
  CVyxManager::UnregisterFSCommandHandler(Crc("absent"));
  EXPECT_EQ(CVyxManager::ms_VyxFSCommandsMap.count(Crc("show")), 1u);
}

TEST_F(BridgeTest, AFullUiHeapFallsBackToTheGeneralHeap) {
  // Two blocks of 40 KB need 80 KB and cannot both lie in 64 KB, so the second must come from
  // elsewhere.
  constexpr int kHeap = 64 * 1024;
  auto* block = static_cast<uint8_t*>(ZNK_allocalign("ui heap test", kHeap, 128, ZNK_ALLOC_STD));
  ASSERT_NE(block, nullptr);
  CVyxManager::SetupSpecificVyxHeap(block, kHeap);
  ASSERT_NE(CVyxManager::ms_iVyxMemClass, 0);
  auto inside = [&](void* p) { return p >= block && p < block + kHeap; };
  void* first = CVyxManager::VyxMemAlloc(40 * 1024);
  void* second = CVyxManager::VyxMemAlloc(40 * 1024);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(inside(first));
  EXPECT_FALSE(inside(second)) << "no room left in the UI heap";
  // The fallback keeps the 128-byte alignment too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 128, 0u);
  CVyxManager::VyxMemFree(first);
  // One free function takes both blocks, though they come from different heaps.
  CVyxManager::VyxMemFree(second);
  // The class goes before its memory does: freeing the block first would leave a heap class over
  // freed memory.
  MEMCLASS_remove(uint32_t(CVyxManager::ms_iVyxMemClass));
  CVyxManager::SetupSpecificVyxHeap(nullptr, 0);
  EXPECT_EQ(CVyxManager::ms_iVyxMemClass, 0);
  ZNK_free(block);
}

}  // namespace

namespace {

// The whole bring-up and take-down over a disc of the test's own.
class LifeCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_disc.Make("vyxmanager_test"));
    DVDHostSetDriveState(DVD_STATE_END);
    DVDHostPauseWorker(false);
    vyxaux_test::StartFileSystem();
    // Starts with an empty slot table, so the functions found after Initialize were put there by
    // it.
    gVyxFuncs = VyxUserFunctions();
  }
  void TearDown() override {
    gVyxFuncs = VyxUserFunctions();
    m_disc.Remove();
  }
  tools::TempDisc m_disc;
};

// Only its registration matters; it is never called.
void Nothing(URLDecoder&) {}

TEST_F(LifeCycleTest, BringUpFillsTheTableOverTheUiHeapAndTakeDownLeavesOnlyTheHandlers) {
  // Four bytes are enough, since the test needs the archive to open and not to hold a movie.
  WriteFile(m_disc.Root() / "data/shared/ui/fe/qrvfe.viv", tools::WriteBigArchive({{"menu.big", {1, 2, 3, 4}}}));
  ASSERT_TRUE(m_disc.Mount());
  constexpr int kHeap = 1 << 20;
  void* heap = ZNK_allocalign("ui heap test", kHeap, 128, ZNK_ALLOC_STD);
  ASSERT_NE(heap, nullptr);
  // Set up before Initialize, so the runtime's memory can come from this heap from the start.
  CVyxManager::SetupSpecificVyxHeap(heap, kHeap);
  // Kept aside because Shutdown sets the manager's own value to 0, and the class is checked after
  // that.
  const int heapClass = CVyxManager::ms_iVyxMemClass;
  ASSERT_NE(heapClass, 0);
  // Registered before the bring-up, so both Initialize and Shutdown have to leave it in place.
  CVyxManager::RegisterFSCommandHandler(Crc("kept"), Nothing);

  ASSERT_TRUE(CVyxManager::Initialize());
  EXPECT_TRUE(VyxIsInitialized());
  EXPECT_EQ(gVyxFuncs.memAlloc, CVyxManager::VyxMemAlloc);
  EXPECT_EQ(gVyxFuncs.memFree, CVyxManager::VyxMemFree);
  EXPECT_EQ(gVyxFuncs.fsCommand, CVyxManager::FSCommandHookup);
  EXPECT_EQ(gVyxFuncs.loadVariables, CVyxManager::LoadVariablesHookup);
  EXPECT_EQ(gVyxFuncs.setExternVariable, CVyxManager::SetExternalVariableHookup);
  EXPECT_EQ(gVyxFuncs.getExternVariable, CVyxManager::GetExternalVariableHookup);
  EXPECT_EQ(gVyxFuncs.LoadAnimation, LoadAnimation) << "the platform layer's slots stay";
  EXPECT_NE(gVyxFuncs.allocateString, nullptr);
  EXPECT_NE(g_iVyxManagerBigHandle, nullptr) << "the movie archive is open";
  void* block = gVyxFuncs.memAlloc(4096);
  EXPECT_TRUE(block >= heap && block < static_cast<uint8_t*>(heap) + kHeap) << "runtime memory is the UI heap's";
  gVyxFuncs.memFree(block);

  // Starting at 1 makes one update fewer than a collection needs, so the count stands at 999
  // before the next call sets it back to 0.
  for (unsigned i = 1; i < CVyxManager::kUpdatesPerCollection; ++i) CVyxManager::Update(16);
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, CVyxManager::kUpdatesPerCollection - 1);
  CVyxManager::Update(16);
  EXPECT_EQ(CVyxManager::ms_uUpdateCount, 0u) << "the 1000th update asked for a collection";

  CVyxManager::Shutdown();
  EXPECT_FALSE(VyxIsInitialized());
  EXPECT_EQ(g_iVyxManagerBigHandle, nullptr);
  EXPECT_EQ(CVyxManager::ms_iVyxMemClass, 0);
  // The class number is the next free one again, which it could not be while the heap was
  // registered.
  EXPECT_EQ(MEMCLASS_getfree(), uint32_t(heapClass)) << "the UI heap's class is gone";
  EXPECT_EQ(CVyxManager::ms_VyxFSCommandsMap.count(Crc("kept")), 1u);
  // Shutdown leaves handlers in the static map, so the test takes its own out.
  CVyxManager::UnregisterFSCommandHandler(Crc("kept"));
  // Shutdown removes the heap's class but not its memory, which still belongs to the test.
  ZNK_free(heap);
}

// The disc has no movie archive. Initialize succeeds all the same and merely leaves the archive
// handle null.
TEST_F(LifeCycleTest, WithoutTheArchiveTheRuntimeStillRuns) {
  ASSERT_TRUE(m_disc.Mount());
  ASSERT_TRUE(CVyxManager::Initialize());
  EXPECT_EQ(g_iVyxManagerBigHandle, nullptr);
  EXPECT_TRUE(VyxIsInitialized());
  CVyxManager::Shutdown();
  EXPECT_FALSE(VyxIsInitialized());
}

}  // namespace
