// Movie loads: archive reads in the background, the load table, unpacking, the movie records
// and their member look-ups, and what a failed or refused load leaves behind (nothing).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "corelib/big.h"
#include "fixture.h"
#include "writers/tolvex.h"

namespace {

using vyxaux_test::MovieArchive;
using vyxaux_test::PlatformTest;
using vyxaux_test::ShapeMovie;
using vyxaux_test::WriteFile;

// Uses the platform layer's default parameters. Some tests start the runtime and go through
// VyxLoadAnimation; others call LoadAnimation or the resolve function directly and need no
// runtime.
class LoadTest : public PlatformTest {};

TEST_F(LoadTest, MovieWithFoldersReadsItsArchiveUnderItsBaseName) {
  WriteFile(m_disc.Root() / "ui" / "front" / "menu.big", MovieArchive("menu", ShapeMovie()));
  Mount();
  StartRuntime();
  // With the worker paused the read cannot end, so the load record can be examined while it is in
  // use.
  DVDHostPauseWorker(true);
  VyxLoadAnimation("ui/front/menu", "_level0");
  VyxUpdate(0);
  ASSERT_EQ(Running(), 1);
  // The path "ui/front/menu" finds the file, but the record keeps only "menu", which is also the
  // name the archive was built under.
  EXPECT_STREQ(pAsyncLoads->records[0].name, "menu");
  EXPECT_EQ(pAsyncLoads->count, 32);
  DVDHostPauseWorker(false);
  FinishLoads();
  VyxUpdate(0);
  EXPECT_TRUE(Shown(0));
  ASSERT_TRUE(gLevelInfo[0].inUse);
  EXPECT_STREQ(gLevelInfo[0].name, "menu");
  EXPECT_EQ(gLevelInfo[0].ownsImage, 1);
}

// Both reads are held until both records are taken, then left to end before a single finishing
// call is made. That one call must deal with both of them.
TEST_F(LoadTest, TwoLoadsUseTwoRecordsEachFreedInTheUpdateThatFinishesIt) {
  WriteFile(m_disc.Root() / "a.big", MovieArchive("a", ShapeMovie()));
  WriteFile(m_disc.Root() / "b.big", MovieArchive("b", ShapeMovie()));
  Mount();
  StartRuntime();
  DVDHostPauseWorker(true);
  VyxLoadAnimation("a", "_level0");
  VyxLoadAnimation("b", "_level1");
  VyxUpdate(0);
  ASSERT_EQ(Running(), 2);
  EXPECT_NE(pAsyncLoads->records[0].handle, pAsyncLoads->records[1].handle);
  DVDHostPauseWorker(false);
  for (const VyxAuxAsyncLoad& load : pAsyncLoads->records) {
    // Only a record in use has a handle worth asking about. Status 0 means the read is still
    // going.
    if (!load.inUse) continue;
    while (ASYNCFILE_getstatus(load.handle) == 0) OSYieldThread();
  }
  VyxAuxQelGLVANT_FinishAsyncLoads();
  EXPECT_EQ(Running(), 0);
  VyxUpdate(0);
  EXPECT_TRUE(Shown(0));
  EXPECT_TRUE(Shown(1));
  EXPECT_TRUE(gLevelInfo[0].inUse && gLevelInfo[1].inUse);
}

// The file on the disc is packed, yet the movie record must hold the unpacked size and bytes.
TEST_F(LoadTest, PackedArchiveIsUnpacked) {
  const std::vector<uint8_t> archive = MovieArchive("packed", ShapeMovie());
  WriteFile(m_disc.Root() / "packed.big", tools::EncodeTolvex(archive));
  Mount();
  StartRuntime();
  LoadMovie("packed", "_level0");
  EXPECT_TRUE(Shown(0));
  ASSERT_TRUE(gLevelInfo[0].inUse);
  EXPECT_EQ(gLevelInfo[0].imageSize, archive.size());
  // The directory: the movie image after it is fixed up in place.
  EXPECT_EQ(std::memcmp(gLevelInfo[0].image, archive.data(), 16), 0);
}

// Each leaves the level empty, no load or movie record in use, and no block behind (the
// fixture's check after shut-down: the runtime keeps its requests until then).
TEST_F(LoadTest, FailedLoadsCompleteWithoutDataAndLeaveNoBlock) {
  // Four ways to fail: "missing" has no file, "empty" has no bytes, "rejected" has a movie image
  // of the right size but filled with 0xEE, and "nomovie" is a readable archive whose only member
  // bears another name.
  WriteFile(m_disc.Root() / "empty.big", {});
  tools::VyxMovieImage broken = ShapeMovie();
  broken.image.assign(broken.image.size(), 0xEE);
  WriteFile(m_disc.Root() / "rejected.big", MovieArchive("rejected", broken));
  WriteFile(m_disc.Root() / "nomovie.big", tools::WriteBigArchive({{"other.vyx", ShapeMovie().image}}));
  Mount();
  StartRuntime();
  for (const char* movie : {"missing", "empty", "rejected", "nomovie"}) {
    SCOPED_TRACE(movie);
    LoadMovie(movie, "_level0");
    EXPECT_FALSE(Shown(0));
    EXPECT_EQ(Running(), 0);
    // Flushes the delayed frees now, so a block that a refused movie queued does not carry over
    // into the next case.
    FreeDelayedReleasePointers();
    for (int i = 0; i < pCurrentVyxAuxParams->movieRecords; ++i) EXPECT_FALSE(gLevelInfo[i].inUse);
    EXPECT_EQ(gnNumDelayedReleasePointers, 0);
  }
}

// The paused worker keeps every load unfinished, so none of the 32 records can be reused and the
// 33rd request finds no room. No files were written, so the 32 accepted loads then end without
// data and must still give their records back.
TEST_F(LoadTest, LoadsPastThe32RecordsAreRefused) {
  Mount();
  DVDHostPauseWorker(true);
  for (int i = 0; i < 33; ++i) {
    const std::string name = "m" + std::to_string(i);
    LoadAnimation(name.c_str(), VyxSharedPtr<VyxFile>());
  }
  EXPECT_EQ(Running(), 32);
  DVDHostPauseWorker(false);
  FinishLoads();
  EXPECT_EQ(Running(), 0);
}

// Only "a" has a file, so the shut-down meets one read that would succeed and one that would not.
// TearDown shuts the layer down again afterwards, so a second call has to be harmless too.
TEST_F(LoadTest, ShutDownCancelsRunningLoads) {
  WriteFile(m_disc.Root() / "a.big", MovieArchive("a", ShapeMovie()));
  Mount();
  DVDHostPauseWorker(true);
  LoadAnimation("a", VyxSharedPtr<VyxFile>());
  LoadAnimation("b", VyxSharedPtr<VyxFile>());
  ASSERT_EQ(Running(), 2);
  // Shut-down waits for the cancelled reads, which end once the drive works again.
  std::thread drive([] {
    // The pause gives the main thread time to enter the shut-down while the reads are still stuck.
    // The drive has to be released from another thread, since the main one is waiting by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DVDHostPauseWorker(false);
  });
  VyxAuxQelGLVANT_Shutdown();
  drive.join();
  EXPECT_EQ(pAsyncLoads, nullptr);
  EXPECT_EQ(gLevelInfo, nullptr);
  EXPECT_EQ(vyxaux_test::LiveBlocks(), 0u);
}

// The image comes from SlotAlloc so that Leftover() counts it. Freeing the movie releases its
// record at once but only queues the block: one block is left over until the delayed list is
// emptied, then none.
TEST_F(LoadTest, FreedMovieImageWaitsForTheNextUpdate) {
  const std::vector<uint8_t> archive = MovieArchive("m", ShapeMovie());
  auto* image = static_cast<uint8_t*>(vyxaux_test::SlotAlloc(unsigned(archive.size())));
  std::memcpy(image, archive.data(), archive.size());
  void *movie, *constants;
  uint32_t movieSize, constantsSize;
  VyxAuxLayerInfo* record =
      VyxAuxQelGLVANT_ResolveData(image, uint32_t(archive.size()), "m", &movie, &movieSize, &constants, &constantsSize);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(movieSize, ShapeMovie().image.size());
  EXPECT_EQ(constantsSize, ShapeMovie().constants.size());
  EXPECT_EQ(std::memcmp(movie, ShapeMovie().image.data(), movieSize), 0);
  // Without this mark the record would not release the block when it is freed.
  record->ownsImage = 1;
  FreeAnimation(record);
  EXPECT_FALSE(record->inUse);
  EXPECT_EQ(gnNumDelayedReleasePointers, 1);
  EXPECT_EQ(Leftover(), 1u);
  FreeDelayedReleasePointers();
  EXPECT_EQ(Leftover(), 0u);
}

// Runs the layer with tables so small that a second movie and a second queued free are already too
// many.
class OneMovieTest : public PlatformTest {
 protected:
  const VyxAuxInitParms_t* Parameters() override { return &m_parameters; }
  VyxAuxInitParms_t m_parameters = {1, 256, 1};
};

// The archive lives in a vector and the record is never marked as owning it, so freeing the movie
// queues nothing and the list's single entry is still open for the first block below.
TEST_F(OneMovieTest, MoviesPastTheRecordsAndFreesPastTheListAreRefused) {
  std::vector<uint8_t> archive = MovieArchive("m", ShapeMovie());
  void *movie, *constants;
  uint32_t movieSize, constantsSize;
  VyxAuxLayerInfo* first = VyxAuxQelGLVANT_ResolveData(archive.data(), uint32_t(archive.size()), "m", &movie,
                                                       &movieSize, &constants, &constantsSize);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(VyxAuxQelGLVANT_ResolveData(archive.data(), uint32_t(archive.size()), "m", &movie, &movieSize, &constants,
                                        &constantsSize),
            nullptr);
  // A refusal also clears the caller's movie pointer, which still held the first movie's address.
  EXPECT_EQ(movie, nullptr);
  FreeAnimation(first);
  // A full list frees at once.
  EXPECT_TRUE(AddDelayedReleasePointer(vyxaux_test::SlotAlloc(16)));
  // False means the block was not queued but freed on the spot, so one block is left over, not
  // two.
  EXPECT_FALSE(AddDelayedReleasePointer(vyxaux_test::SlotAlloc(16)));
  EXPECT_EQ(Leftover(), 1u);
  FreeDelayedReleasePointers();
}

// A member that does not lie inside the bytes held is not used.
TEST_F(LoadTest, MembersOutsideTheArchiveAreNotUsed) {
  tools::VyxArchiveDef def;
  def.name = "m";
  def.image = ShapeMovie().image;
  def.constants = ShapeMovie().constants;
  def.sounds = std::vector<tools::VyxSoundEntryDef>{{1, 0}};
  std::vector<uint8_t> archive = tools::BuildVyxArchive(def);
  uint32_t offset = 0, size = 0;
  // Finds the member independently through the archive directory, giving a size to compare with
  // and an offset to cut at.
  ASSERT_NE(BIG_locateentryz(archive.data(), archive.size(), "m.asf_lut", 0, &offset, &size), nullptr);
  VyxAuxLayerInfo record{};
  record.image = archive.data();
  record.imageSize = uint32_t(archive.size());
  std::strcpy(record.name, "m");
  uint32_t bytes = 0;
  // The look-up joins the record's name and the suffix, here "m" and ".asf_lut".
  EXPECT_NE(VyxAuxQelGLVANT_FindMember(&record, ".asf_lut", &bytes), nullptr);
  EXPECT_EQ(bytes, size);
  // Cut the archive inside the movie image: the member no longer lies inside.
  record.imageSize = offset - 1;
  // The directory still lists the member, but its data now starts past the bytes held. The size is
  // also reset to 0, so the earlier value does not linger.
  EXPECT_EQ(VyxAuxQelGLVANT_FindMember(&record, ".asf_lut", &bytes), nullptr);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
