// The linker over the running runtime: loading into a level (made when missing) places the
// movie's root instance once the game completes it, replacing a level's movie that scripts
// still use leaves the old holder as a zombie until its scripts let go, a second load or an
// empty one cancels a pending load, an already linked movie is placed at the next update without
// being read again, a duplicate image moves its waiting target, whole frames tick, and repeated
// start-ups and shutdowns with levels and zombies leave no block.

#include "uimovie/vyxlinker_local.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "harness.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimationinst_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvaluevector.h"
#include "writers/vyxmovietext.h"

namespace {

// The game's side of the runtime: it records what the callbacks are told and holds back load
// requests until a test decides to complete them.
struct Game {
  // The shared pointer counts as a hold on the requested record, so a test that wants such a
  // record to disappear has to clear this list first.
  std::vector<std::pair<std::string, VyxSharedPtr<VyxFile>>> requests;
  std::vector<std::pair<std::string, std::string>> completed;  // slot 11
  std::function<void()> onCompleted;                           // runs inside slot 11
  int freedAnimations = 0;
};
// The function table takes plain functions, which carry no context, so they reach the running
// test's game through this pointer. SetUp sets it and TearDown clears it.
Game* gLinkerGame = nullptr;

// Nothing is read here. The request stays pending until Complete delivers an image.
void LoadAnimation(const char* name, VyxSharedPtr<VyxFile> file) { gLinkerGame->requests.emplace_back(name, file); }
// Only counts, because the image memory belongs to the test's own placed movie.
void FreeAnimation(void*) { ++gLinkerGame->freedAnimations; }
void FreeConstantTable(void*) {}
void Completed(const char* movie, const char* target) {
  gLinkerGame->completed.emplace_back(movie, target);
  // Called after the entry is recorded and from inside the runtime, so a test can load or empty
  // levels in the middle of a tick.
  if (gLinkerGame->onCompleted) gLinkerGame->onCompleted();
}

// Six frames of 40 ms. The tick test compares frame numbers before and after, so the movie must be
// long enough not to start over in between.
const char* const kMovieA = R"(movie version=7 duration=40
sprite 1 {
  frame
}
frame
place depth=1 char=1
frame
frame
frame
frame
frame
)";
// Half the frame time of movie A, which shows whose duration decides when both are loaded.
const char* const kMovieB = R"(movie duration=20
frame
frame
frame
frame
)";

// Each test gets a fresh runtime over a recording function table. TearDown then checks for all of
// them that shutdown frees every block and gives each image back as it was built.
class LinkerTest : public ::testing::Test {
 protected:
  // The duration of movie A: with A at level 0, an update of this length is exactly one tick.
  static constexpr unsigned kFrame = 40;
  void SetUp() override {
    vyxtest::Rec() = vyxtest::Recorder();
    // The table has to be in place before VyxInitialize, so that the blocks of the start-up itself
    // are recorded as well.
    gVyxFuncs = vyxtest::RecordingTable();
    gVyxFuncs.LoadAnimation = LoadAnimation;
    gVyxFuncs.FreeAnimation = FreeAnimation;
    gVyxFuncs.FreeConstantTable = FreeConstantTable;
    gVyxFuncs.LoadAnimationCompleted = Completed;
    gLinkerGame = &m_game;
    Build("A", kMovieA);
    Build("B", kMovieB);
    ASSERT_TRUE(VyxInitialize(nullptr));
    // Start without a script version, so that the value 7 seen later can only come from the movie
    // placed.
    VyxSetSwfVersion(0);
  }
  void TearDown() override {
    // The requests hold references to file records. Dropped after the shutdown instead, they would
    // still count as live blocks.
    m_game.requests.clear();
    VyxShutdown(0);
    EXPECT_EQ(vyxtest::LiveBlocks(), 0u) << "blocks outlived the runtime";
    // The runtime works on the image in place, so the bytes are compared with the copy taken
    // before it first saw them.
    for (auto& [name, movie] : m_movies) {
      EXPECT_EQ(std::vector<uint8_t>(movie.placed->image(), movie.placed->image() + movie.placed->imageSize()),
                movie.stored)
          << name << " given back in its stored form";
    }
    gLinkerGame = nullptr;
    gVyxFuncs = VyxUserFunctions();
  }

  // One test movie in three forms: as built from text, as placed in the memory that the runtime
  // works on, and as the stored bytes kept for comparison.
  struct Movie {
    tools::VyxMovieImage built;
    std::unique_ptr<ArenaMovie> placed;
    std::vector<uint8_t> stored;
  };
  void Build(const std::string& name, const char* text) {
    Movie& movie = m_movies[name];
    std::string error;
    ASSERT_TRUE(tools::BuildVyxMovieText(text, movie.built, &error)) << error;
    movie.placed = std::make_unique<ArenaMovie>(movie.built);
    // Must be copied now, while the image is still untouched by the loader.
    movie.stored.assign(movie.placed->image(), movie.placed->image() + movie.placed->imageSize());
  }
  // Completes every pending request for `name` with the image of movie `as`.
  void Complete(const std::string& name, const std::string& as = "") {
    std::vector<std::pair<std::string, VyxSharedPtr<VyxFile>>> pending;
    // The list is swapped out first because completing a movie may ask for further ones, and those
    // are appended to m_game.requests while this loop runs.
    pending.swap(m_game.requests);
    for (auto& [requested, file] : pending) {
      if (requested != name) {
        // Requests for other movies go back unchanged and wait for their own Complete.
        m_game.requests.emplace_back(requested, file);
        continue;
      }
      // With `as` given, the image of one movie answers a request made under another name, which
      // is how a duplicate image is produced.
      const Movie& movie = m_movies.at(as.empty() ? name : as);
      VyxCompleteAnimationAsyncLoad(file, movie.placed->image(), uint32_t(movie.placed->imageSize()),
                                    movie.placed->constants(), uint32_t(movie.placed->constantsSize()), nullptr);
    }
  }
  // Loads `name` into `target` and lets the game complete it. Once level 0 shows a movie the
  // linker runs inside its ticks: each update is one frame of movie A.
  VyxCIH* Show(const char* name, const char* target) {
    // The order matters: the first update makes the linker ask for the movie, Complete delivers
    // it, and the second update places it. A movie that is already linked needs no request, and
    // Complete then finds nothing to do.
    VyxLoadAnimation(name, target);
    VyxUpdate(kFrame);
    Complete(name);
    VyxUpdate(kFrame);
    // Takes the seventh character as the level, 3 for "_level3", so the target must be "_level"
    // and a single digit.
    return VyxCIH::FromValue(_VyxGetAnimationAtLevel(target[6] - '0'));
  }
  // Answers null for a null or empty holder. The cast is unchecked, so the holder must show a
  // whole movie and not a plain sprite or shape.
  static VyxCharacterAnimationInst* Instance(VyxCIH* holder) {
    return holder ? static_cast<VyxCharacterAnimationInst*>(holder->getInstance()) : nullptr;
  }
  // The movies asked for and not yet completed, in the order of the requests.
  std::vector<std::string> Requested() const {
    std::vector<std::string> names;
    for (const auto& request : m_game.requests) names.push_back(request.first);
    return names;
  }

  Game m_game;
  // Entries of a map stay where they are when others are added, so a test can build more movies
  // while the runtime works on the first ones.
  std::map<std::string, Movie> m_movies;
};

TEST_F(LinkerTest, LoadingIntoAMissingLevelMakesItAndPlacesTheMovieOnceLinked) {
  VyxLoadAnimation("A", "_level2");
  VyxCIH* level2 = VyxLevelHolder(2);
  ASSERT_NE(level2, nullptr) << "the level is made by the load";
  EXPECT_EQ(level2->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  EXPECT_EQ(level2->getDepth(), 2);
  EXPECT_EQ(VyxLevelHolder(1), nullptr);
  EXPECT_NE(VyxLevelHolder(0), nullptr) << "level 0 is where the name is looked up from";
  ASSERT_NE(gpLinker->EntryFor(level2), nullptr);

  // With no movie at level 0 there are no ticks to wait for: the linker runs even in an update of
  // zero length.
  VyxUpdate(0);
  EXPECT_EQ(Requested(), std::vector<std::string>{"A"});
  EXPECT_EQ(level2->getInstance(), nullptr) << "waits for the game";
  // Completing only links the file. The holder is filled by the update, so the game can complete a
  // load at a moment of its own choosing.
  Complete("A");
  EXPECT_EQ(level2->getInstance(), nullptr) << "placed by the next update";
  VyxUpdate(0);
  ASSERT_NE(Instance(level2), nullptr);
  EXPECT_EQ(level2->getVtblIndex(), uint32_t(kVyxTypeCIHMovie));
  EXPECT_FALSE(level2->isUndefined());
  EXPECT_EQ(Instance(level2)->getFile(), gpLoader->IsLoaded("A").get());
  EXPECT_EQ(level2->getCharacter(), reinterpret_cast<VyxCharacter*>(Instance(level2)->getFile()->GetMainCharacter()));
  EXPECT_EQ(Instance(level2)->getCurrentFrame(), 0) << "ticked once from -1";
  EXPECT_FALSE(Instance(level2)->getLoadPending()) << "the first tick delivers the load events";
  EXPECT_TRUE(gpLinker->EntryFor(level2)->m_placed);
  EXPECT_EQ(VyxGetSwfVersion(), 7) << "the first movie placed sets the script version";
  // The second string is the target's name, which is empty for a level holder.
  EXPECT_EQ(m_game.completed, (std::vector<std::pair<std::string, std::string>>{{"A", ""}}));
  EXPECT_EQ(gpLinker->NotificationCount(), 0);

  // An already linked movie is placed at the next update without being read again.
  VyxLoadAnimation("A", "_level4");
  VyxCIH* level4 = VyxLevelHolder(4);
  EXPECT_EQ(level4->getInstance(), nullptr);
  VyxUpdate(0);
  EXPECT_TRUE(m_game.requests.empty());
  ASSERT_NE(Instance(level4), nullptr);
  EXPECT_EQ(Instance(level4)->getFile(), Instance(level2)->getFile()) << "one record per name";
  EXPECT_EQ(m_game.completed.size(), 2u);
}

TEST_F(LinkerTest, TwoTargetsOfOneMovieShareItsRecordAndArePlacedInOneUpdateNewestFirst) {
  VyxLoadAnimation("A", "_level2");
  VyxLoadAnimation("A", "_level4");
  VyxCIH* level2 = VyxLevelHolder(2);
  VyxCIH* level4 = VyxLevelHolder(4);
  ASSERT_NE(gpLinker->EntryFor(level2), nullptr);
  ASSERT_NE(gpLinker->EntryFor(level4), nullptr);
  EXPECT_EQ(gpLinker->EntryFor(level2)->m_file.get(), gpLinker->EntryFor(level4)->m_file.get()) << "one record";
  VyxUpdate(0);
  EXPECT_EQ(Requested(), std::vector<std::string>{"A"}) << "read once";
  Complete("A");

  // Level holders have no name, so slot 11 notes which of the two already show the movie.
  std::vector<std::pair<bool, bool>> shownAtCall;  // {level 2, level 4}
  // Records, at each completion call, which holders have an instance. A first pair of {false,
  // true} means that level 4 was filled before its own call and level 2 was still waiting.
  m_game.onCompleted = [&] { shownAtCall.emplace_back(level2->getInstance(), level4->getInstance()); };
  VyxUpdate(0);
  EXPECT_EQ(shownAtCall, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}))
      << "both in this update, the newest entry (level 4) first";
  ASSERT_NE(Instance(level2), nullptr);
  ASSERT_NE(Instance(level4), nullptr);
  EXPECT_EQ(Instance(level2)->getFile(), Instance(level4)->getFile());
  // The callback refers to local variables of this test, so it must be gone before TearDown runs
  // the runtime again.
  m_game.onCompleted = nullptr;
}

TEST_F(LinkerTest, WholeFramesOfTheLowestLevelTickAndTheRestCarriesOver) {
  VyxCIH* level0 = Show("A", "_level0");  // 40 ms frames
  VyxCIH* level3 = Show("B", "_level3");  // 20 ms frames, but ticks with level 0
  ASSERT_NE(Instance(level0), nullptr);
  ASSERT_NE(Instance(level3), nullptr);
  const int frame0 = Instance(level0)->getCurrentFrame();
  const int frame3 = Instance(level3)->getCurrentFrame();
  const unsigned start = gnCurTick;
  // 30 ms is less than the 40 ms frame, so it is only added to the remainder.
  VyxUpdate(30);
  EXPECT_EQ(Instance(level0)->getCurrentFrame(), frame0) << "below one frame: no tick";
  EXPECT_EQ(Instance(level0)->m_remainder, 30u);
  // The stored 30 ms and these 70 make 100, which is two frames of 40 and a rest of 20.
  VyxUpdate(70);  // 100 ms in all: two frames, half a frame kept
  EXPECT_EQ(Instance(level0)->getCurrentFrame(), frame0 + 2);
  EXPECT_EQ(Instance(level3)->getCurrentFrame(), frame3 + 2) << "every level ticks with the lowest";
  EXPECT_EQ(Instance(level0)->m_remainder, 20u);
  // The clock advances by the ticks run, 2 x 40 ms, and not by the 100 ms passed in.
  EXPECT_EQ(gnCurTick - start, 80u);

  // Inputs are queued for the tick; without a movie at the lowest level they are dropped.
  VyxAddToInputQueue(VyxInputType(1), VyxInputState(2), VyxInputController(0));
  VyxAddToInputQueue(VyxInputType(1), VyxInputState(2), VyxInputController(0));
  VyxAddToInputQueue(VyxInputType(2), VyxInputState(2), VyxInputController(0));
  ASSERT_EQ(gpPool->InputCount(), 2) << "a repeated word is dropped";
  // The word that was not a repeat keeps its place behind the first.
  EXPECT_EQ(gpPool->InputAt(1), VyxPackInput(2, 2, 0));
  VyxLoadAnimation("", "_level0");
  EXPECT_EQ(level0->getInstance(), nullptr) << "an empty name empties the target";
  EXPECT_EQ(level0->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  const unsigned stopped = gnCurTick;
  // Long enough for 25 frames of movie A, so a runtime that still ticked would show it clearly.
  VyxUpdate(1000);
  EXPECT_EQ(gpPool->InputCount(), 0);
  EXPECT_EQ(gnCurTick, stopped) << "no movie at the lowest level: no tick";
}

TEST_F(LinkerTest, ATickThatEmptiesTheLowestLevelEndsTheUpdateAndDropsTheRest) {
  VyxCIH* level0 = Show("A", "_level0");  // 40 ms frames
  VyxLoadAnimation("B", "_level1");
  VyxUpdate(kFrame);  // the tick's linker update asks the game for B
  Complete("B");
  // Placing B tells the game through slot 11, which empties level 0 in the same tick.
  m_game.onCompleted = [] { VyxLoadAnimation("", "_level0"); };
  const unsigned start = gnCurTick;
  // 130 ms, three frames and 10 ms. The first tick places B and empties level 0, so the other 90
  // ms have to be dropped.
  VyxUpdate(3 * kFrame + 10);
  m_game.onCompleted = nullptr;
  EXPECT_EQ(gnCurTick - start, kFrame) << "only the tick that placed B ran";
  EXPECT_EQ(level0->getInstance(), nullptr);
  VyxCIH* level1 = VyxLevelHolder(1);
  ASSERT_NE(Instance(level1), nullptr);
  EXPECT_EQ(Instance(level1)->getCurrentFrame(), 0) << "placed, and not ticked again";

  // The two and a quarter frames left over are gone: a movie shown at level 0 again starts
  // counting from nothing.
  ASSERT_EQ(Show("A", "_level0"), level0);
  ASSERT_NE(Instance(level0), nullptr);
  const unsigned shown = gnCurTick;
  // One millisecond short of a frame: any time kept from the dropped 90 ms would be enough to
  // cause a tick here.
  VyxUpdate(kFrame - 1);
  EXPECT_EQ(gnCurTick, shown);
  EXPECT_EQ(Instance(level0)->m_remainder, kFrame - 1);
}

TEST_F(LinkerTest, AReplacedMovieThatScriptsStillUseStaysAZombieUntilTheyLetGo) {
  VyxCIH* old = Show("A", "_level1");
  ASSERT_NE(Instance(old), nullptr);
  VyxFile* fileA = Instance(old)->getFile();
  // Counted twice, so that the first decrement below can show that a zombie with one use left is
  // kept.
  old->incZombieCount();  // a live script function of the movie
  old->incZombieCount();

  // The old movie gives way at once, while B has not even been requested. That is why the checks
  // down to the next update already see the zombie and its empty replacement.
  VyxLoadAnimation("B", "_level1");
  EXPECT_EQ(old->getRemovalState(), VyxCIH::kZombie);
  ASSERT_NE(Instance(old), nullptr) << "the zombie keeps its movie";
  ASSERT_EQ(gpZombieVector->GetCount(), 1);
  EXPECT_EQ(gpZombieVector->GetItem(0), old);
  EXPECT_EQ(fileA->m_state, kVyxFileShownByZombie);
  VyxCIH* fresh = VyxLevelHolder(1);
  ASSERT_NE(fresh, old) << "a fresh holder takes the level";
  EXPECT_EQ(fresh->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  EXPECT_EQ(fresh->getDepth(), 1);
  // The pending load belongs to the fresh holder. An entry for the old one would put B into the
  // zombie.
  EXPECT_EQ(gpLinker->EntryFor(old), nullptr);
  ASSERT_NE(gpLinker->EntryFor(fresh), nullptr);

  VyxUpdate(0);
  Complete("B");
  VyxUpdate(0);
  ASSERT_NE(Instance(fresh), nullptr);
  EXPECT_EQ(Instance(fresh)->getFile()->m_name, QelStringC("B"));

  // A sweep asked for directly must respect the use count just like one started by a decrement.
  VyxUpdateZombieVector(false);
  EXPECT_EQ(gpZombieVector->GetCount(), 1) << "still used";
  old->decZombieCount();
  EXPECT_EQ(gpZombieVector->GetCount(), 1);
  old->decZombieCount();  // the last use goes: the zombie update runs
  EXPECT_EQ(gpZombieVector->GetCount(), 0);
  // The holder is no longer a zombie but just an empty one. It can still be read here because the
  // collection has not run yet.
  EXPECT_EQ(old->getRemovalState(), VyxCIH::kLive);
  EXPECT_EQ(old->getInstance(), nullptr);
  EXPECT_EQ(gpLoader->findFile("A"), nullptr) << "nothing else held A";
  EXPECT_EQ(m_game.freedAnimations, 1);
  EXPECT_TRUE(gbGarbageCollectThisFrame);
  // The pointer `old` must not be used after this update.
  VyxUpdate(0);  // the collection frees the old holder
  EXPECT_NE(VyxLevelHolder(1), nullptr);
}

TEST_F(LinkerTest, AZombieClipInsideAMovieIsReplacedInItsParentsMembers) {
  VyxCIH* level1 = Show("A", "_level1");
  ASSERT_NE(level1->GetNativeHashVirtual(), nullptr);
  // A clip of level 1 as placing leaves it: on its display list between two others, named in
  // the members.
  VyxDisplayListState* list = level1->getDisplayList()->getState();
  auto* below = new VyxCIH(kVyxTypeCIHBare, level1, "");
  auto* clip = new VyxCIH(kVyxTypeCIHBare, level1, "clip");
  auto* above = new VyxCIH(kVyxTypeCIHBare, level1, "");
  // Gives the list the order below, above, clip, so the clip is last and shares depth 7 with the
  // one before it.
  list->insert(5, below);
  list->insert(7, clip);
  list->insert(7, above);  // before the clip: it was linked in at a taken depth
  const QelStringC name("clip");
  // The path "_level1.clip" is resolved through these members; the place on the display list alone
  // would not make the clip a target.
  level1->GetNativeHashVirtual()->Set(&name, clip);
  VyxLoadAnimation("B", "_level1.clip");
  VyxUpdate(kFrame);
  Complete("B");
  VyxUpdate(kFrame);
  ASSERT_NE(Instance(clip), nullptr);
  // One use is enough to turn the clip into a zombie at the next load.
  clip->incZombieCount();

  VyxLoadAnimation("A", "_level1.clip");
  EXPECT_EQ(clip->getRemovalState(), VyxCIH::kZombie);
  EXPECT_EQ(clip->getParent(), nullptr) << "the zombie loses its parent";
  VyxCIH* fresh = VyxCIH::FromValue(level1->GetNativeHashVirtual()->Lookup(&name));
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh, clip) << "the parent's members name the fresh holder";
  EXPECT_EQ(fresh->getParent(), level1);
  EXPECT_EQ(fresh->getName(), name);
  EXPECT_EQ(fresh->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  EXPECT_EQ(VyxLevelHolder(1), level1) << "the level keeps its holder";
  // The list now reads below, above, fresh. Inserting the new holder by depth would have put it
  // before `above`, as happened with two clips at depth 7 earlier, so this shows that it took over
  // the exact place.
  EXPECT_EQ(above->getNext(), fresh) << "the fresh holder takes the old one's place on the list";
  EXPECT_EQ(fresh->getNext(), nullptr);
  EXPECT_EQ(fresh->getDepth(), 7);
  EXPECT_EQ(clip->getList(), nullptr);
  ASSERT_NE(gpLinker->EntryFor(fresh), nullptr);
  EXPECT_EQ(gpLinker->EntryFor(clip), nullptr);
  EXPECT_EQ(gpLoader->findFile("B")->m_state, kVyxFileShownByZombie);

  // No Complete is needed, because A is already linked through level 1 and is placed without a
  // request.
  VyxUpdate(kFrame);
  ASSERT_NE(Instance(fresh), nullptr);
  EXPECT_EQ(Instance(fresh)->getFile()->m_name, QelStringC("A"));
  // The last use goes, and with it the entry in the zombie vector.
  clip->decZombieCount();
  EXPECT_EQ(gpZombieVector->GetCount(), 0);
  clip->Release();  // its display list's count, which the zombie kept
}

TEST_F(LinkerTest, AZombieStillInUseGoesAtShutdownAndLevel0NeverBecomesOne) {
  VyxCIH* level0 = Show("A", "_level0");
  // Both levels have a script use, so only the level number can explain why one becomes a zombie
  // and the other does not.
  level0->incZombieCount();
  VyxCIH* level1 = Show("A", "_level1");
  level1->incZombieCount();
  VyxLoadAnimation("B", "_level0");
  EXPECT_EQ(VyxLevelHolder(0), level0) << "level 0 is emptied in place";
  EXPECT_EQ(level0->getInstance(), nullptr);
  // Emptying a level that is in use makes a zombie just as replacing its movie does.
  VyxLoadAnimation("", "_level1");
  EXPECT_EQ(level1->getRemovalState(), VyxCIH::kZombie);
  VyxUpdateZombieVector(false);
  EXPECT_EQ(gpZombieVector->GetCount(), 1);
  // Level 0 has let go of A, so the zombie of level 1 is the one still showing it.
  EXPECT_EQ(gpLoader->findFile("A")->m_state, kVyxFileShownByZombie);
  // TearDown's shutdown destroys it and gives A back.
}

TEST_F(LinkerTest, ASecondOrEmptyLoadCancelsThePendingOne) {
  VyxLoadAnimation("A", "_level0");
  VyxCIH* level0 = VyxLevelHolder(0);
  VyxUpdate(0);
  ASSERT_EQ(Requested(), std::vector<std::string>{"A"});
  VyxLoadAnimation("B", "_level0");
  // A holder has at most one pending load: the second replaces the entry instead of queueing
  // behind it.
  EXPECT_EQ(gpLinker->EntryCount(), 1);
  EXPECT_EQ(gpLinker->EntryFor(level0)->m_file->m_name, QelStringC("B"));
  Complete("A");  // arrives after all: linked, but nobody waits for it
  // This update finds A linked and B still pending. The level must stay empty, or the cancelled
  // movie would appear.
  VyxUpdate(0);
  EXPECT_EQ(level0->getInstance(), nullptr);

  VyxLoadAnimation("", "_level0");
  EXPECT_EQ(gpLinker->EntryCount(), 0);
  m_game.requests.clear();  // the game's hold on the pending read
  EXPECT_EQ(gpLoader->findFile("B"), nullptr) << "the requested record nobody holds is gone";

  VyxLoadAnimation("B", "_level0");
  // Called directly, it has the same effect on the pending entry as loading an empty name.
  gpLinker->CancelLoad(level0);
  EXPECT_EQ(gpLinker->EntryCount(), 0);
  VyxLoadAnimation("B", "no such target");
  EXPECT_EQ(gpLinker->EntryCount(), 0) << "a name that names no holder is ignored";
}

TEST_F(LinkerTest, TheSameImageCompletedForAnotherNameMovesItsTargetToTheRecordThatHoldsIt) {
  Show("A", "_level0");
  VyxLoadAnimation("A copy", "_level1");
  VyxUpdate(kFrame);
  // A's image is already in use under its own name. The new record is given up during this call,
  // and its waiting target must move at the same time, since it would otherwise wait for a record
  // that no longer exists.
  Complete("A copy", "A");
  EXPECT_EQ(gpLoader->findFile("A copy"), nullptr);
  VyxCIH* level1 = VyxLevelHolder(1);
  ASSERT_NE(gpLinker->EntryFor(level1), nullptr);
  EXPECT_EQ(gpLinker->EntryFor(level1)->m_file.get(), gpLoader->findFile("A"));
  VyxUpdate(kFrame);
  ASSERT_NE(Instance(level1), nullptr);
  EXPECT_EQ(Instance(level1)->getFile(), gpLoader->findFile("A"));
}

TEST_F(LinkerTest, FiftyStartsAndShutdownsWithLevelsAndZombiesLeaveNoBlock) {
  // Closes the runtime that SetUp started, so that every cycle below begins with none.
  VyxShutdown(0);
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_TRUE(VyxInitialize(nullptr));
    Show("A", "_level0");
    VyxCIH* level1 = Show("B", "_level1");
    // Makes the load that follows turn B's holder into a zombie, which is still in use when the
    // runtime shuts down.
    level1->incZombieCount();
    VyxLoadAnimation("A", "_level1");
    VyxLoadAnimation("B", "_level5");
    // Two frames of A: time for the linker to place A at level 1 and B at level 5, both already
    // linked.
    VyxUpdate(100);
    m_game.requests.clear();
    VyxShutdown(0);
    ASSERT_EQ(vyxtest::LiveBlocks(), 0u) << "cycle " << cycle;
  }
  // TearDown shuts the runtime down once more, so one has to be running.
  ASSERT_TRUE(VyxInitialize(nullptr));
}

}  // namespace

namespace {

TEST_F(LinkerTest, AMovieImportingAnotherIsPlacedInTheUpdateThatLinksBoth) {
  // C has no character 2 of its own: the number is filled by what D exports as "box", and the
  // first frame already places it. Placing C before D is linked would find nothing there.
  Build("C", "movie duration=40\nimport \"D\" \"box\" 2\nframe\nplace depth=1 char=2 name=\"box\"\n");
  Build("D", "movie duration=40\nshape 1\nexport \"box\" 1\nframe\n");
  VyxLoadAnimation("C", "_level0");
  VyxUpdate(0);
  Complete("C");
  VyxUpdate(0);
  EXPECT_EQ(Requested(), std::vector<std::string>{"D"}) << "the import is asked for once C is resolved";
  VyxCIH* level0 = VyxLevelHolder(0);
  EXPECT_EQ(level0->getInstance(), nullptr) << "C waits for its import";
  Complete("D");
  // One update has to do it all in order: link D, fill the import of C, link C, and place it.
  VyxUpdate(0);
  ASSERT_NE(Instance(level0), nullptr) << "D links, then C, and C is placed in the same update";
  // Found by its depth of 1 on the display list.
  VyxCIH* box = level0->getDisplayList()->getState()->findInst(1);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getVtblIndex(), uint32_t(kVyxTypeCIHShape));
  EXPECT_EQ(box->getCharacter()->owner.get(),
            reinterpret_cast<VyxCharacter*>(gpLoader->IsLoaded("D")->GetMainCharacter()))
      << "the shape comes from the exporting movie";
}

}  // namespace

namespace {

// attachMovie(linkage, "att", 5) on `clip`: the attached holder, or null.
VyxCIH* Attach(VyxCIH* clip, const char* linkage) {
  // Calls the method as a script would, through the clip's own member lookup, so the search for
  // the linkage name starts from that clip.
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  const QelStringC attach("attachMovie");
  VyxValue* method = clip->objectMemberLookup(clip, &attach);
  const int before = interpreter.StackCount();
  // The first argument goes on top.
  interpreter.Push(VyxInteger::Create(5));
  // With 5 pushed first, then "att" and then the linkage name, the top of the stack reads as
  // attachMovie(linkage, "att", 5).
  for (const char* text : {"att", linkage}) {
    VyxString* made = VyxString::Create();
    made->m_string = QelStringC(text);
    interpreter.Push(made);
  }
  interpreter.callFunction(clip, method, 3);
  while (interpreter.StackCount() > before) interpreter.Pop();
  VyxActionInterpreter::Drain();
  // Scripts' depths are shifted by a base, so depth 5 is looked up at the base plus 5. Null means
  // that nothing was attached.
  return clip->getDisplayList()->getState()->findInst(VyxCIH::kScriptDepthBase + 5);
}

TEST_F(LinkerTest, AttachMovieSearchesTheImportsOfTheClipsOwnMovieOnly) {
  // C has an import and a plain clip inside it. E, which is loaded into that clip, imports
  // nothing, so "box" can be reached from the clip only by climbing to the movie above.
  Build("C",
        "movie duration=40\nsprite 3 {\n  frame\n}\nimport \"D\" \"box\" 2\nframe\n"
        "place depth=1 char=3 name=\"clip\"\n");
  Build("D", "movie duration=40\nsprite 1 {\n  frame\n}\nexport \"box\" 1\nframe\n");
  Build("E", "movie duration=40\nframe\n");
  VyxLoadAnimation("C", "_level0");
  VyxUpdate(0);
  Complete("C");
  VyxUpdate(0);
  Complete("D");
  VyxUpdate(0);
  VyxCIH* level0 = VyxLevelHolder(0);
  ASSERT_NE(Instance(level0), nullptr);
  VyxLoadAnimation("E", "_level0.clip");
  VyxUpdate(kFrame);
  Complete("E");
  VyxUpdate(kFrame);
  // Looked up again by depth after the load, in case the holder was exchanged.
  VyxCIH* clip = level0->getDisplayList()->getState()->findInst(1);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->getVtblIndex(), uint32_t(kVyxTypeCIHMovie)) << "the clip shows E";

  EXPECT_EQ(Attach(clip, "box"), nullptr) << "the import of C, the movie above, is not searched";
  // The same call on the root succeeds, which shows that the failure above comes from the clip's
  // own movie and not from the linkage name or the export.
  VyxCIH* attached = Attach(level0, "box");
  ASSERT_NE(attached, nullptr) << "C's own import";
  EXPECT_EQ(attached->getVtblIndex(), uint32_t(kVyxTypeCIHSprite));
}

}  // namespace
