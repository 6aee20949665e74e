// The loader over assembled movies completed through the game's read slot when the test
// chooses: imports asked for and linked first, linking from the imported movie's exports,
// records unresolved and the game's data freed when their last reference goes, rejected movies
// printed and freed with nothing written, duplicates, import cycles and repeated shutdowns.

#include "uimovie/vyxloader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "harness.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimation.h"
#include "uimovie/vyxlinker_local.h"
#include "writers/vyxmovietext.h"
#include "writers/vyxpatch.h"

namespace {

// What the game side of the test saw through slots 8, 9 and 10.
struct LoaderGame {
  // Each entry holds a reference to its record, so a record the test has let go of stays alive
  // until its request is completed or cleared.
  std::vector<std::pair<std::string, VyxSharedPtr<VyxFile>>> requests;
  // Handles are kept in the order they come back, which lets a test check which movie was released
  // first.
  std::vector<void*> freedAnimations;
  std::vector<void*> freedTables;
};
// The slots are plain function pointers and carry no context, so they reach the running fixture
// through this pointer. It has to be set for as long as the loader can call a slot.
LoaderGame* gLoaderGame = nullptr;

// Only notes the request and answers nothing, so a movie stays in the loading state until the test
// calls Complete.
void LoaderLoadAnimation(const char* name, VyxSharedPtr<VyxFile> file) {
  gLoaderGame->requests.emplace_back(name, file);
}
// Nothing is really freed here or in the table slot below. The bytes stay with the test's
// ArenaMovie, so they can still be compared after the loader has given them back, and the same
// movie can be completed again.
void LoaderFreeAnimation(void* handle) { gLoaderGame->freedAnimations.push_back(handle); }
void LoaderFreeConstantTable(void* table) { gLoaderGame->freedTables.push_back(table); }

// Characters 2 and 3 both come from B, so A takes two references to one record. B exports no
// "missing", which leaves character 3 without a target.
const char* const kImporter = R"(movie version=7
shape 1
import "B" "box" 2
import "B" "missing" 3
frame
place depth=1 char=2
)";

const char* const kExporter = R"(movie
shape 1
sprite 2 {
  frame
}
export "box" 2
frame
)";

class LoaderTest : public vyxtest::VyxHarness {
 protected:
  // The base class goes first because it prepares gVyxFuncs, and the three slots are replaced
  // before a loader exists that could call them.
  void SetUp() override {
    VyxHarness::SetUp();
    gLoaderGame = &m_game;
    gVyxFuncs.LoadAnimation = LoaderLoadAnimation;
    gVyxFuncs.FreeAnimation = LoaderFreeAnimation;
    gVyxFuncs.FreeConstantTable = LoaderFreeConstantTable;
    gpLoader = new VyxLoader;
    gpLinker = new VyxLinker;
  }
  // The order matters. Pending requests hold records, so they go first. Shutdown then releases the
  // rest while the images and the Movie objects used as load handles still exist. gLoaderGame is
  // cleared only afterwards, because the free slots write through it.
  void TearDown() override {
    m_game.requests.clear();
    Shutdown();
    m_movies.clear();
    gLoaderGame = nullptr;
    VyxHarness::TearDown();
  }
  // The linker goes first because its notifications hold references to records of the loader. Both
  // pointers are set to null, so TearDown can call this again after a test has already shut down
  // by itself.
  void Shutdown() {
    delete gpLinker;
    gpLinker = nullptr;
    delete gpLoader;
    gpLoader = nullptr;
  }

  // One movie in three forms: the built image with its field offsets, the copy in memory that the
  // loader resolves in place, and a snapshot of that copy from before any load.
  struct Movie {
    tools::VyxMovieImage built;
    std::unique_ptr<ArenaMovie> placed;
    std::vector<uint8_t> stored;
    // True when every byte of the placed image matches the snapshot, which means either nothing
    // was written or all of it was undone.
    bool Stored() const {
      return std::vector<uint8_t>(placed->image(), placed->image() + placed->imageSize()) == stored;
    }
  };
  // A name built twice reuses its map entry. The Movie keeps its address, which matters because
  // that address is the load handle expected back in freedAnimations.
  Movie& Build(const std::string& name, const char* text) {
    Movie& movie = m_movies[name];
    std::string error;
    EXPECT_TRUE(tools::BuildVyxMovieText(text, movie.built, &error)) << error;
    Place(movie);
    return movie;
  }
  // Separate from Build so a test can alter the built image and place it again. The snapshot then
  // holds the altered bytes.
  static void Place(Movie& movie) {
    movie.placed = std::make_unique<ArenaMovie>(movie.built);
    movie.stored.assign(movie.placed->image(), movie.placed->image() + movie.placed->imageSize());
  }
  // Completes the oldest request for `name` with that movie; its load handle is the movie.
  void Complete(const std::string& name) {
    for (auto it = m_game.requests.begin(); it != m_game.requests.end(); ++it) {
      if (it->first != name) continue;
      Movie& movie = m_movies.at(name);
      // Copied before the erase, which destroys the entry and its reference. Without the copy, the
      // record could be gone before CompleteLoad gets it.
      VyxSharedPtr<VyxFile> file = it->second;
      m_game.requests.erase(it);
      gpLoader->CompleteLoad(file.get(), movie.placed->image(), uint32_t(movie.placed->imageSize()),
                             movie.placed->constants(), uint32_t(movie.placed->constantsSize()), &movie);
      return;
    }
    ADD_FAILURE() << "no request for " << name;
  }
  // The movies announced to the linker, in order.
  static std::vector<std::string> Announced() {
    std::vector<std::string> names;
    for (int i = 0; i < gpLinker->NotificationCount(); ++i) names.emplace_back(gpLinker->NotificationAt(i)->m_name);
    return names;
  }
  // Lists only the requests still open, since Complete removes the one it answers.
  std::vector<std::string> Requested() const {
    std::vector<std::string> names;
    for (const auto& request : m_game.requests) names.push_back(request.first);
    return names;
  }

  LoaderGame m_game;
  std::map<std::string, Movie> m_movies;
};

TEST_F(LoaderTest, AnImportIsAskedForAndLinkedBeforeTheMovieThatImportsIt) {
  Movie& a = Build("A", kImporter);
  Movie& b = Build("B", kExporter);
  VyxSharedPtr<VyxFile> fileA = gpLoader->Load("A");
  EXPECT_EQ(gpLoader->Load("A").get(), fileA.get()) << "one record per name";
  EXPECT_EQ(fileA->m_state, kVyxFileRequested);
  // Load only creates the record. The request to the game goes out with the next Update.
  gpLoader->Update();
  EXPECT_EQ(Requested(), std::vector<std::string>{"A"});
  EXPECT_EQ(fileA->m_state, kVyxFileLoading);
  EXPECT_FALSE(gpLoader->IsLoaded("A"));

  Complete("A");
  EXPECT_EQ(fileA->m_state, kVyxFileResolved);
  // The constant table is handed back as soon as the movie is resolved, while the image stays with
  // the record until its last reference goes.
  EXPECT_EQ(m_game.freedTables, std::vector<void*>{a.placed->constants()});
  ASSERT_NE(gpLoader->findFile("B"), nullptr) << "the import's record is made at resolve";
  EXPECT_EQ(gpLoader->findFile("B")->m_refCount, 2) << "held by both imports of A";
  gpLoader->Update();
  EXPECT_EQ(Requested(), std::vector<std::string>{"B"});
  EXPECT_TRUE(Announced().empty()) << "A waits for B";
  EXPECT_FALSE(gpLoader->IsLoaded("A"));

  Complete("B");
  // A single Update links both: B needs nothing, and once it is linked A no longer waits. That is
  // why B is announced first.
  gpLoader->Update();
  EXPECT_EQ(Announced(), (std::vector<std::string>{"B", "A"}));
  ASSERT_TRUE(gpLoader->IsLoaded("A"));
  EXPECT_TRUE(gpLoader->IsLoaded("B"));

  VyxImageWords image = fileA->Image();
  const uint32_t main = a.built.fields.at("main");
  const uint32_t table = image.OffsetAt(main + kVyxMovieCharacterTable);
  // The character table has one four-byte entry per character id, so id 2 is at 2 * 4 = 8 and id 3
  // at 12. The entry for id 2 now points into B's own image.
  EXPECT_EQ(image.Pointer<unsigned char>(table + 8), b.placed->image() + b.built.fields.at("char2"));
  EXPECT_EQ(image.Pointer<unsigned char>(table + 12), nullptr) << "a symbol B does not export";
  EXPECT_EQ(VyxCharacterAnimation::GetIDFromImportFile(image, main, 0), 2);
  EXPECT_EQ(VyxCharacterAnimation::GetIDFromImportFile(image, main, 1), -1);
  // A has two imports, so index 2 is past the end and gives -1, the same answer as for the
  // unresolved import at index 1.
  EXPECT_EQ(VyxCharacterAnimation::GetIDFromImportFile(image, main, 2), -1);

  // A's last reference gives both images back: B was held only by A's imports.
  delete gpLinker;  // its notifications hold both
  gpLinker = new VyxLinker;
  fileA.reset();
  EXPECT_EQ(gpLoader->findFile("A"), nullptr);
  EXPECT_EQ(gpLoader->findFile("B"), nullptr);
  EXPECT_TRUE(a.Stored());
  EXPECT_TRUE(b.Stored());
  EXPECT_EQ(m_game.freedAnimations, (std::vector<void*>{&b, &a})) << "B as A's imports let it go";
}

TEST_F(LoaderTest, AMovieWithoutImportsLinksWithItsOwnLoad) {
  Build("B", kExporter);
  VyxSharedPtr<VyxFile> file = gpLoader->Load("B");
  gpLoader->Update();
  Complete("B");
  EXPECT_FALSE(gpLoader->IsLoaded("B"));
  // Completing the load only resolves the movie. Even with no imports to wait for, it counts as
  // loaded only after the next Update.
  gpLoader->Update();
  EXPECT_TRUE(gpLoader->IsLoaded("B"));
  EXPECT_EQ(Announced(), std::vector<std::string>{"B"});
  gpLoader->Update();
  EXPECT_EQ(Announced().size(), 1u) << "announced once";
}

TEST_F(LoaderTest, ARejectedMovieIsPrintedAndFreedWithNothingWritten) {
  struct Case {
    const char* what;
    void (*damage)(tools::VyxMovieImage&);
  };
  // Each case breaks one field or cuts one block. With four-byte entries, for example, a count of
  // 0x10000 would need a table of 262144 bytes, far more than this small movie has.
  const Case cases[] = {
      {"frame duration 0", [](tools::VyxMovieImage& m) { tools::PatchVyxField(m, "main", kVyxMovieFrameDuration, 0); }},
      {"character count past the image",
       [](tools::VyxMovieImage& m) { tools::PatchVyxField(m, "main", kVyxMovieCharacterCount, 0x10000); }},
      {"import array past the image",
       [](tools::VyxMovieImage& m) { tools::PatchVyxField(m, "main", kVyxMovieImports, 0x7ffffff0); }},
      {"truncated image", [](tools::VyxMovieImage& m) { tools::TruncateVyx(m.image, m.image.size() / 2); }},
      {"truncated constant table", [](tools::VyxMovieImage& m) { tools::TruncateVyx(m.constants, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_game = LoaderGame();
    vyxtest::Rec().lines.clear();
    Movie& movie = Build("A", kImporter);
    c.damage(movie.built);
    // Build has already placed the intact movie, so the damaged one must be placed again. Stored()
    // then compares against the damaged bytes.
    Place(movie);
    {
      // The inner block ends this reference before the checks after it, which need the record to
      // be gone.
      VyxSharedPtr<VyxFile> file = gpLoader->Load("A");
      gpLoader->Update();
      Complete("A");
      EXPECT_EQ(file->m_state, kVyxFileLoading) << "its targets stay empty";
      EXPECT_TRUE(movie.Stored());
      EXPECT_EQ(gpLoader->findFile("B"), nullptr) << "no import asked for";
      EXPECT_EQ(m_game.freedAnimations, std::vector<void*>{&movie});
      EXPECT_EQ(m_game.freedTables, std::vector<void*>{movie.placed->constants()});
      ASSERT_EQ(vyxtest::Rec().lines.size(), 1u);
      EXPECT_NE(vyxtest::Rec().lines[0].find("\"A\""), std::string::npos) << vyxtest::Rec().lines[0];
      gpLoader->Update();
      EXPECT_TRUE(m_game.requests.empty()) << "nothing retries";
    }
    EXPECT_EQ(gpLoader->findFile("A"), nullptr);
    EXPECT_EQ(m_game.freedAnimations.size(), 1u) << "the game's data is freed once";
  }
}

TEST_F(LoaderTest, TheSameImageCompletedForAnotherRecordLeavesOneRecord) {
  Build("B", kExporter);
  VyxSharedPtr<VyxFile> first = gpLoader->Load("B");
  VyxSharedPtr<VyxFile> second = gpLoader->Load("B copy");
  gpLoader->Update();
  Complete("B");
  m_movies["B copy"].placed = nullptr;
  // Complete would pass the movie stored under the requested name, so the call is made by hand to
  // give B's image to the second record, with no load handle.
  for (auto& request : m_game.requests) {
    if (request.first != "B copy") continue;
    const Movie& b = m_movies.at("B");
    gpLoader->CompleteLoad(request.second.get(), b.placed->image(), uint32_t(b.placed->imageSize()),
                           b.placed->constants(), uint32_t(b.placed->constantsSize()), nullptr);
  }
  EXPECT_EQ(gpLoader->findFile("B copy"), nullptr);
  EXPECT_EQ(gpLoader->findFile("B"), first.get());
  EXPECT_EQ(second->m_state, kVyxFileLoading);
  // The request still holds the second record. It has to go first, so that the reset below drops
  // the last reference.
  m_game.requests.clear();
  second.reset();
  EXPECT_EQ(m_game.freedAnimations.size(), 0u) << "the duplicate owns none of the data";
  m_movies.erase("B copy");
}

TEST_F(LoaderTest, MoviesThatImportEachOtherWaitAndShutDownCleanly) {
  Movie& a = Build("A", R"(movie
sprite 1 {
  frame
}
import "B" "b" 2
export "a" 1
frame
)");
  Movie& b = Build("B", R"(movie
sprite 1 {
  frame
}
import "A" "a" 2
export "b" 1
frame
)");
  gpLoader->Load("A");  // nobody holds it: the request's own reference keeps it until completed
  VyxSharedPtr<VyxFile> fileA = gpLoader->Load("A");
  gpLoader->Update();
  Complete("A");
  gpLoader->Update();
  Complete("B");
  gpLoader->Update();
  EXPECT_EQ(fileA->m_state, kVyxFileResolved) << "each waits for the other";
  EXPECT_EQ(gpLoader->findFile("B")->m_state, kVyxFileResolved);
  // This does not release A, because B's import still holds it, just as A's import holds B. Only
  // the shutdown can break the circle, and it must restore both images and free each movie once.
  fileA.reset();
  Shutdown();
  EXPECT_TRUE(a.Stored());
  EXPECT_TRUE(b.Stored());
  EXPECT_EQ(m_game.freedAnimations.size(), 2u);
}

TEST_F(LoaderTest, FiftyStartsAndShutdownsWithMoviesLoadedLeaveNoBlock) {
  Movie& a = Build("A", kImporter);
  Movie& b = Build("B", kExporter);
  // The fixture's own loader and linker are removed first, so the count taken next has neither in
  // it and each cycle can return to exactly that number.
  Shutdown();
  const size_t before = vyxtest::LiveBlocks();
  for (int cycle = 0; cycle < 50; ++cycle) {
    gpLoader = new VyxLoader;
    gpLinker = new VyxLinker;
    VyxSharedPtr<VyxFile> file = gpLoader->Load("A");
    gpLoader->Update();
    Complete("A");
    gpLoader->Update();
    Complete("B");
    gpLoader->Update();
    ASSERT_TRUE(gpLoader->IsLoaded("A"));
    file.reset();
    gpLoader->Load("B");  // a record left waiting in the list
    Shutdown();
    m_game.requests.clear();
    ASSERT_EQ(vyxtest::LiveBlocks(), before) << "cycle " << cycle;
    // All cycles share the same two placed images, so each shutdown must restore them for the next
    // cycle to start from unresolved bytes.
    ASSERT_TRUE(a.Stored());
    ASSERT_TRUE(b.Stored());
  }
}

}  // namespace
