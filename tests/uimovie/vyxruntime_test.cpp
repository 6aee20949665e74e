// The runtime's entry points over the recording callback table: start-up and shutdown bring
// every global up and take it down again (fifty times over, with movie files loaded, leaving no
// block), slot 2 left empty passes through to slot 1, input events pack into one word and a full
// queue drops the rest, every built-in class's method objects go at shutdown, and texts read as
// floats the way atof reads them.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "harness.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxlinker_local.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxmathobj_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxscriptcolour_local.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxstringobject_local.h"
#include "uimovie/vyxtextformat_local.h"
#include "writers/vyxmovietext.h"

namespace {

// What the host callbacks saw during one test.
struct Requests {
  // Each request shares ownership of its file, so a list left uncleared keeps files alive past the
  // shutdown and upsets the count of live blocks.
  std::vector<std::pair<std::string, VyxSharedPtr<VyxFile>>> pending;
  int freedAnimations = 0;
  int freedTables = 0;
};
// The callback table takes plain functions, which reach the running test's record through this
// pointer. It is valid only between SetUp and TearDown.
Requests* gRequests = nullptr;

void RuntimeLoadAnimation(const char* name, VyxSharedPtr<VyxFile> file) { gRequests->pending.emplace_back(name, file); }
// Only counts, as does the one below: the memory belongs to the test's Movie, which is used again
// in later cycles.
void RuntimeFreeAnimation(void*) { ++gRequests->freedAnimations; }
void RuntimeFreeConstantTable(void*) { ++gRequests->freedTables; }

// SetUp installs the callbacks but doesn't start the runtime, so each test chooses its own
// parameters and may start it several times or not at all.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vyxtest::Rec() = vyxtest::Recorder();
    gVyxFuncs = vyxtest::RecordingTable();
    gVyxFuncs.LoadAnimation = RuntimeLoadAnimation;
    gVyxFuncs.FreeAnimation = RuntimeFreeAnimation;
    gVyxFuncs.FreeConstantTable = RuntimeFreeConstantTable;
    gRequests = &m_requests;
  }
  // The order matters. Pending requests go first because they hold files; the shutdown comes next,
  // while the callbacks and gRequests still work, since it may report freed animations; only then
  // are both reset. The shutdown also runs after tests that have already stopped the runtime or
  // never started it.
  void TearDown() override {
    m_requests.pending.clear();
    VyxShutdown(0);
    EXPECT_FALSE(VyxIsInitialized());
    EXPECT_EQ(vyxtest::LiveBlocks(), 0u) << "blocks outlived the runtime";
    gRequests = nullptr;
    gVyxFuncs = VyxUserFunctions();
  }

  struct Movie {
    tools::VyxMovieImage built;
    std::unique_ptr<ArenaMovie> placed;
    // A copy of the image as placed, taken before the runtime touches it, to compare with the
    // bytes left after a shutdown.
    std::vector<uint8_t> stored;
  };
  Movie Build(const char* text) {
    Movie movie;
    std::string error;
    EXPECT_TRUE(tools::BuildVyxMovieText(text, movie.built, &error)) << error;
    movie.placed = std::make_unique<ArenaMovie>(movie.built);
    movie.stored.assign(movie.placed->image(), movie.placed->image() + movie.placed->imageSize());
    return movie;
  }
  // Completes every pending request whose name is `name`.
  void Complete(const std::string& name, const Movie& movie) {
    // The list is swapped out before the loop because completing a file may raise new requests, as
    // A does for its import B. Those land in the member list without disturbing the iteration, and
    // requests of other names are put back there.
    std::vector<std::pair<std::string, VyxSharedPtr<VyxFile>>> pending;
    pending.swap(m_requests.pending);
    for (auto& [requested, file] : pending) {
      if (requested != name) {
        m_requests.pending.emplace_back(requested, file);
        continue;
      }
      VyxCompleteAnimationAsyncLoad(file, movie.placed->image(), uint32_t(movie.placed->imageSize()),
                                    movie.placed->constants(), uint32_t(movie.placed->constantsSize()), nullptr);
    }
  }

  Requests m_requests;
};

// The cases fix the layout: bit 0 is set, the controller starts at bit 2, the state at bit 10 and
// the type at bit 17. For type 2, state 5 and controller 3 that is 0x40000 + 0x1400 + 0xc + 1.
TEST_F(RuntimeTest, InputEventsPackIntoOneWord) {
  struct Case {
    int type, state, controller;
    uint32_t word;
  };
  const Case cases[] = {
      {0, 0, 0, 0x1},
      {1, 0, 0, 0x20001},
      {0, 1, 0, 0x401},
      {0, 0, 1, 0x5},
      {3, 0x7f, 0xff, 0x7fffd},
      {0, 0x80, 0x100, 0x1},  // only the low 7 and 8 bits count
      {2, 5, 3, 0x4000d | 0x1400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VyxPackInput(c.type, c.state, c.controller), c.word) << c.type << " " << c.state << " " << c.controller;
  }
}

TEST_F(RuntimeTest, AFullInputQueueDropsFurtherInputs) {
  VyxInitParmsT parms;
  // Room for three, so of the five inputs below types 4 and 5 are the ones dropped.
  parms.inputQueueSize = 3;
  ASSERT_TRUE(VyxInitialize(&parms));
  for (int type = 1; type <= 5; ++type) {
    VyxAddToInputQueue(VyxInputType(type), VyxInputState(1), VyxInputController(0));
  }
  ASSERT_EQ(gpPool->InputCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gpPool->InputAt(i), VyxPackInput(i + 1, 1, 0)) << "the earliest are kept";
  // Empties the queue by hand in place of a tick.
  gpPool->ClearInputs();
  VyxAddToInputQueue(VyxInputType(6), VyxInputState(1), VyxInputController(0));
  EXPECT_EQ(gpPool->InputCount(), 1) << "room again once the tick took them";
}

// Leading blanks are skipped and reading stops at the first character that doesn't fit, so "
// -12.25px" gives -12.25 and "- 1" gives 0. The range is that of a float: 1e-60 becomes 0 and
// 1e39, above the largest float of about 3.4e38, becomes infinity.
TEST_F(RuntimeTest, TextsReadAsFloatsAsAtofReadsThem) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"3.5e2", 350.0f}, {"  -12.25px", -12.25f}, {"+.5", 0.5f},   {"7.", 7.0f},       {"", 0.0f},
      {"abc", 0.0f},     {"- 1", 0.0f},           {"1e-60", 0.0f}, {"1e39", INFINITY}, {"-1e300", -INFINITY},
  };
  for (const auto& c : cases) EXPECT_EQ(Vyx_atoff(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(RuntimeTest, AnEmptySlot2PassesThroughToSlot1) {
  gVyxFuncs.memFreeSized = nullptr;
  ASSERT_TRUE(VyxInitialize(nullptr));
  ASSERT_NE(gVyxFuncs.memFreeSized, nullptr);
  void* block = gVyxFuncs.memAlloc(24);
  const size_t live = vyxtest::LiveBlocks();
  // The freed block must leave the harness's count, which shows that the filled-in slot really
  // reaches an allocator function and isn't just a stub.
  gVyxFuncs.memFreeSized(block, 24);
  EXPECT_EQ(vyxtest::LiveBlocks(), live - 1);
}

TEST_F(RuntimeTest, AFilledSlot2IsKept) {
  ASSERT_TRUE(VyxInitialize(nullptr));
  EXPECT_EQ(gVyxFuncs.memFreeSized, &vyxtest::HarnessFreeSized);
}

// Counts the runtime's allocations and refuses the one numbered `refuse` (none when negative).
struct RuntimeAllocLog {
  // In call order, refused calls included, so an index here is the number that refuse takes,
  // counted from 0.
  std::vector<unsigned> sizes;
  int refuse = -1;
};
// The allocator callback has no context argument, so it finds the log here; the pointer must be
// set before the callback is installed.
RuntimeAllocLog* gRuntimeAllocLog = nullptr;

void* RuntimeCountingAlloc(unsigned size) {
  const int call = int(gRuntimeAllocLog->sizes.size());
  gRuntimeAllocLog->sizes.push_back(size);
  return call == gRuntimeAllocLog->refuse ? nullptr : vyxtest::HarnessAlloc(size);
}

// The loader, the linker and the scheduler are made one after the other; any of them refused
// leaves the runtime down and every block given back.
TEST_F(RuntimeTest, AStartUpObjectTheAllocatorRefusesFailsTheStartUpCleanly) {
  // A first, undisturbed start-up records every allocation. The sizes of the three objects are
  // then searched for as a consecutive run, and its position gives the call numbers to refuse,
  // which relies on each start-up allocating in the same order.
  RuntimeAllocLog log;
  gRuntimeAllocLog = &log;
  gVyxFuncs.memAlloc = RuntimeCountingAlloc;
  ASSERT_TRUE(VyxInitialize(nullptr));
  VyxShutdown(0);
  const unsigned made[] = {unsigned(sizeof(VyxLoader)), unsigned(sizeof(VyxLinker)),
                           unsigned(sizeof(VyxAnimationPoolData))};
  const auto at = std::search(log.sizes.begin(), log.sizes.end(), std::begin(made), std::end(made));
  ASSERT_NE(at, log.sizes.end()) << "the three are made in a row";
  const int first = int(at - log.sizes.begin());
  for (int k = 0; k < 3; ++k) {
    // A new log restarts the numbering, so first + k means the same allocation in every attempt.
    log = RuntimeAllocLog();
    log.refuse = first + k;
    EXPECT_FALSE(VyxInitialize(nullptr)) << k;
    EXPECT_FALSE(VyxIsInitialized()) << k;
    EXPECT_EQ(gpPool, nullptr) << k;
    // No shutdown is called after the failed start, so the start-up itself must have given
    // everything back.
    EXPECT_EQ(vyxtest::LiveBlocks(), 0u) << k;
  }
  log = RuntimeAllocLog();
  EXPECT_TRUE(VyxInitialize(nullptr)) << "a later start-up with room succeeds";
  VyxShutdown(0);
  // The plain allocator returns before the log is forgotten, since the counting one would
  // otherwise write through a null pointer.
  gVyxFuncs.memAlloc = vyxtest::HarnessAlloc;
  gRuntimeAllocLog = nullptr;
}

// Any other object refused by the host's allocator stops the runtime with a print rather than
// running its constructor on nothing: here the first block, the release vector's.
TEST_F(RuntimeTest, AnyOtherObjectTheAllocatorRefusesStopsWithAPrint) {
  // In this style the child process runs the test afresh instead of continuing from a fork. The
  // statement executes only in the child, so the pointer to its local log is never left behind in
  // this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RuntimeAllocLog log;
        gRuntimeAllocLog = &log;
        gVyxFuncs.memAlloc = RuntimeCountingAlloc;
        log.refuse = 0;
        VyxAllocObject(24);
      },
      "no memory left for an object of 24 bytes");
}

TEST_F(RuntimeTest, InputBeforeStartUpIsIgnored) {
  VyxAddToInputQueue(VyxInputType(1), VyxInputState(1), VyxInputController(0));
  VyxUpdate(16);
  EXPECT_EQ(vyxtest::LiveBlocks(), 0u);
}

// A imports "box" from B, so A counts as loaded only once both are complete. Every cycle uses the
// same two images, which works only if a shutdown leaves their bytes as it found them.
TEST_F(RuntimeTest, FiftyStartsAndShutdownsWithMovieFilesLoadedLeaveNoBlock) {
  const Movie a = Build(R"(movie
shape 1
import "B" "box" 2
frame
place depth=1 char=2
)");
  const Movie b = Build(R"(movie
sprite 2 {
  frame
}
export "box" 2
frame
)");
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_TRUE(VyxInitialize(nullptr));
    VyxSharedPtr<VyxFile> file = gpLoader->Load("A");
    VyxUpdate(0);
    Complete("A", a);
    VyxUpdate(16);
    Complete("B", b);
    VyxUpdate(16);
    ASSERT_TRUE(gpLoader->IsLoaded("A"));
    // The test's own reference has to go before the shutdown, or the file would outlive it and be
    // counted.
    file.reset();
    gpLoader->Load("C");  // left waiting
    VyxUpdate(16);
    m_requests.pending.clear();
    VyxShutdown(0);
    ASSERT_EQ(vyxtest::LiveBlocks(), 0u) << "cycle " << cycle;
    ASSERT_EQ(std::vector<uint8_t>(a.placed->image(), a.placed->image() + a.placed->imageSize()), a.stored);
    ASSERT_EQ(std::vector<uint8_t>(b.placed->image(), b.placed->image() + b.placed->imageSize()), b.stored);
  }
  // Two completed files in each of fifty cycles; C never gets its data and adds nothing.
  EXPECT_EQ(m_requests.freedAnimations, 100);
  EXPECT_EQ(m_requests.freedTables, 100);
}

}  // namespace

namespace {

// Makes an object of every built-in class with methods of its own and calls one method of each,
// so that every class static holds its method object when the runtime stops.
void UseEveryBuiltInClass() {
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  // Looks the method up by name as a script would, passes one integer and drops the result. The
  // argument is 0x20, a space as a character code, and serves every method alike, since only the
  // creation of the method object matters here.
  auto call = [&](VyxValue* self, const char* method) {
    const QelStringC name(method);
    VyxValue* function = self->objectMemberLookup(self, &name);
    ASSERT_NE(function, nullptr) << method;
    interpreter.Push(VyxInteger::Create(0x20));
    interpreter.callFunction(self, function, 1);
    interpreter.Pop();
  };
  VyxStringObject* text = VyxStringObject::CreateFromArguments(0);
  text->setString(VyxString::Create(QelStringC("a,b")));
  for (const char* method : {"charAt", "charCodeAt", "concat", "fromCharCode", "indexOf", "lastIndexOf", "slice",
                             "split", "substr", "substring", "toLowerCase", "toUpperCase"}) {
    call(text, method);
  }
  for (const char* method : {"sin", "round", "min", "abs", "random", "pow"}) call(gpGlobalMathObject, method);
  auto* clip = new VyxCIH(kVyxTypeCIHSprite, nullptr, "clip");
  auto* colour = new VyxScriptColour(clip);
  for (const char* method : {"setRGB", "getRGB", "getTransform", "setTransform"}) call(colour, method);
  auto* format = new VyxTextFormat();
  const QelStringC font("font");
  // Makes the format hold the String object, so the shutdown also meets a value reachable through
  // another object's member.
  format->objectMemberSet(format, &font, text);
  // Stops treating the clip as a root, so that it doesn't hold itself alive once the function
  // returns.
  clip->setGCRoot(0);
  VyxActionInterpreter::Drain();
}

TEST_F(RuntimeTest, FiftyStartsAndShutdownsWithEveryBuiltInClassLeaveNoBlock) {
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_TRUE(VyxInitialize(nullptr));
    UseEveryBuiltInClass();
    // Checked before the shutdown so that the null checks after it mean something: the statics
    // were filled in this cycle and then cleared, not empty all along.
    ASSERT_NE(VyxString::psMethod_split, nullptr);
    ASSERT_NE(VyxScriptColour::psMethod_setTransform, nullptr);
    VyxShutdown(0);
    ASSERT_EQ(VyxString::psMethod_split, nullptr);
    ASSERT_EQ(VyxMathObj::psMethod_random, nullptr);
    ASSERT_EQ(VyxScriptColour::psMethod_setTransform, nullptr);
    ASSERT_EQ(vyxtest::LiveBlocks(), 0u) << "cycle " << cycle;
  }
}

}  // namespace
