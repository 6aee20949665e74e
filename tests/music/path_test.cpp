// The library's interface: map files and projects, handles, track creation and names, the
// operations over selected tracks, destroy and shutdown, the main-voice rule and the busy guard.
#include "music/path.h"

#include <gtest/gtest.h>

#include "corelib/byteorder.h"
#include "map_fixture.h"
#include "path_fixture.h"

using namespace Path;

namespace {

// A handle has instance bits from 28 up, project bits from 24 to 27 and track bits below, one bit
// for each. 0x11000000 is bit 28 plus bit 24, and or-ing in 1 << n selects track n.
constexpr int kP0I0 = 0x11000000;  // project 0, instance 0
constexpr int kP0I1 = 0x21000000;

class Library : public MusicFixture {};

// Adding a map answers its project number, not its slot, or -1 when refused. Build 8 clashes with
// the loaded build 7 and leaves slot 1 empty. The instance bit counts within a project: the second
// map of project 2 gets bit 29, while project 0 starts again at bit 28 although it sits in slot 2.
TEST_F(Library, InstancesOfOneProjectMustShareTheirBuild) {
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(2, 7))), 2);
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(2, 8))), -1);
  EXPECT_EQ(Slot(1), nullptr);
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(2, 7))), 2);
  ASSERT_NE(Slot(1), nullptr);
  EXPECT_EQ(Slot(0)->idflags, (1u << 28) | (1u << 26));
  EXPECT_EQ(Slot(1)->idflags, (1u << 29) | (1u << 26));
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(0, 1))), 0);
  EXPECT_EQ(Slot(2)->idflags, (1u << 28) | (1u << 24));
}

TEST_F(Library, RefusedMapsLeaveEverySlotAsItWas) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  // A copy of the slot pointers, so that a refused map which replaced or cleared a project would
  // show up.
  PATHPROJECTSTATE* before[4];
  std::copy(std::begin(g_path.project), std::end(g_path.project), before);
  std::vector<uint8_t> bad = tools::WriteMapFile(SmallMap(1));
  // Each refused map is written anew and given a single defect, so every -1 has one cause. Here
  // the node count claims 500 nodes where the map has four.
  corelib::StoreBE<uint16_t>(bad.data() + tools::kMapNumNodes, 500);
  EXPECT_EQ(AddMap(bad), -1);
  bad = tools::WriteMapFile(SmallMap(1));
  // Projects run from 0 to 3, one for each of the bits 24 to 27.
  bad[12] = 5;  // project number
  EXPECT_EQ(AddMap(bad), -1);
  bad = tools::WriteMapFile(SmallMap(1));
  corelib::StoreBE<uint32_t>(bad.data() + 4, 0x05020000);
  EXPECT_EQ(AddMap(bad), -1);
  EXPECT_TRUE(std::equal(std::begin(g_path.project), std::end(g_path.project), before));
}

TEST_F(Library, TrackCreationNeedsTrackProjectAndInstanceBits) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  EXPECT_EQ(PATH_createstreamtrack(0x01000001, "music/amb.mus", 100), -8);  // no instance bit
  EXPECT_EQ(PATH_createstreamtrack(kP0I0, "music/amb.mus", 100), -8);       // no track bit
  EXPECT_EQ(PATH_createstreamtrack(0x10000001, "music/amb.mus", 100), -8);  // no project bit
  EXPECT_EQ(PATH_createstreamtrack(kP0I0 | 1, "music/amb.mus", 100), 0);
  // The track exists already, which has its own error, -13, apart from the -8 for a handle that
  // selects nothing usable.
  EXPECT_EQ(PATH_createstreamtrack(kP0I0 | 1, "music/amb.mus", 100), -13);
  // 0x6 has bits 1 and 2 set. Only track 1 is made, so the handle with bit 2 still finds no track
  // in the latency check below.
  EXPECT_EQ(PATH_createstreamtrack(kP0I0 | 0x6, "music/amb.mus", 100), 0);  // lowest bit: track 1
  EXPECT_EQ(PATH_createstreamtrack(0x12000001, "music/amb.mus", 100), -8);  // no such project
  PATHTRACK* t = Track(kP0I0 | 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->trackID, 1);
  EXPECT_EQ(t->volume, 127);
  EXPECT_EQ(t->volscale, 100);
  EXPECT_EQ(t->node, -1);
  EXPECT_EQ(t->status, PATH_STOPPED);
  EXPECT_EQ(t->fileop, int(0xBEDFACED));
  EXPECT_EQ(t->volumefade.fadenum, -1);
  EXPECT_EQ(t->mainvoice, 1);
  EXPECT_EQ(t->latency, 100);
  EXPECT_EQ(PATH_latency(kP0I0 | 2, 250), 0);
  EXPECT_EQ(t->latency, 250);
  EXPECT_EQ(PATH_latency(kP0I0 | 4, 250), -8);
  // The mask holds all four project bits and no track bit, and counts tracks 0 and 1.
  EXPECT_EQ(PATH_numtracks(0x0F000000), 2);
}

// A name is 11 characters: the instance digit and the base name without folder and extension, cut
// or filled with spaces to 10. "amb" gets seven spaces, "verylongname2" is cut to "verylongna".
// Both kinds of slash end the folder part.
TEST_F(Library, TrackNamesAreTheInstanceDigitAndTheBaseName) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "music/amb.mus", 0), 0);
  EXPECT_STREQ(Track(kP0I0 | 1)->trackname, "1amb       ");
  ASSERT_EQ(PATH_createstreamtrack(kP0I1 | 1, "d:\\m\\verylongname2.mus", 0), 0);
  EXPECT_STREQ(Track(kP0I1 | 1)->trackname, "2verylongna");
  // Track 0 of the first instance already has the main voice, so the same track of a second
  // instance starts without it.
  EXPECT_EQ(Track(kP0I1 | 1)->mainvoice, 0);
}

TEST_F(Library, ControllerAboveRangeChangesNothing) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  EXPECT_EQ(PATH_control(-1, 64), 0);
  EXPECT_EQ(Track(kP0I0 | 1)->control, 64);
  // The call still answers 0 for 128; only the unchanged 64 shows that the value was ignored.
  EXPECT_EQ(PATH_control(-1, 128), 0);
  EXPECT_EQ(Track(kP0I0 | 1)->control, 64);
}

// Shutdown has three answers: -14 before any map was added, 0 while a track is left, with the
// library and its projects kept, and 1 once it has really closed.
TEST_F(Library, ShutdownWaitsForTheTracks) {
  EXPECT_EQ(PATH_shutdown(), -14);
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  EXPECT_EQ(PATH_shutdown(), 0);
  EXPECT_TRUE(g_path.initialised);
  EXPECT_NE(Slot(0), nullptr);
  EXPECT_EQ(PATH_destroy(kP0I0 | 1), 1);
  EXPECT_EQ(PATH_shutdown(), 1);
  EXPECT_FALSE(g_path.initialised);
  EXPECT_EQ(g_path.snd, nullptr);
}

TEST_F(Library, DestroyingTheLastTrackFreesTheSlot) {
  for (int p = 0; p < 4; ++p) {
    ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(p))), p);
    // 3 selects tracks 0 and 1 but creates only the lowest, track 0. The next call can therefore
    // still create track 1.
    ASSERT_EQ(PATH_createstreamtrack((0x10000000 | (1 << (24 + p))) | 3, "a.mus", 0), 0);
    ASSERT_EQ(PATH_createstreamtrack((0x10000000 | (1 << (24 + p))) | 2, "a.mus", 0), 0);
  }
  // All four slots are taken, and build 9 does not match the loaded build 7 of project 3 either.
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(3, 9))), -1);
  // 0x14000001 is track 0 of project 2. The project stays while track 1 is left and goes with it.
  EXPECT_EQ(PATH_destroy(0x14000001), 1);
  EXPECT_NE(Slot(2), nullptr);
  EXPECT_EQ(PATH_destroy(0x14000002), 1);
  EXPECT_EQ(Slot(2), nullptr);
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(1, 7))), 1);
  ASSERT_NE(Slot(2), nullptr);
  // The new map takes the freed slot 2 as the second instance of project 1: bit 29 plus bit 25.
  EXPECT_EQ(Slot(2)->idflags, 0x22000000u);
  EXPECT_EQ(PATH_numtracks(0x0F000000), 6);
}

TEST_F(Library, DestroyOrdersProjectsWithTheirTracks) {
  // Project 3 is loaded first and so sits in slot 0, ahead of project 0. Destroying a track sorts
  // the slots by project, and the checks below see that the tracks moved along with their
  // projects.
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(3))), 3);
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(0x18000001, "three.mus", 0), 0);
  ASSERT_EQ(PATH_createstreamtrack(0x11000004, "zero.mus", 0), 0);
  ASSERT_EQ(PATH_createstreamtrack(0x11000008, "zero.mus", 0), 0);
  EXPECT_EQ(PATH_destroy(0x11000008), 1);
  ASSERT_NE(Slot(0), nullptr);
  EXPECT_EQ(Slot(0)->idflags, 0x11000000u);
  ASSERT_NE(Slot(0)->track[2], nullptr);
  EXPECT_STREQ(Slot(0)->track[2]->musicfilename, "zero.mus");
  ASSERT_NE(Slot(1)->track[0], nullptr);
  EXPECT_STREQ(Slot(1)->track[0]->musicfilename, "three.mus");
  EXPECT_EQ(PATH_numtracks(0x01000000), 1);
  EXPECT_EQ(PATH_numtracks(0x02000000), 1);
}

TEST_F(Library, GlobalPauseAlsoPausesEveryTrack) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(1))), 1);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  ASSERT_EQ(PATH_createstreamtrack(0x12000002, "b.mus", 0), 0);
  // The track objects are needed because the effect of a pause is read from their pitch: 0 while
  // paused, 4096 while running.
  IPathTrack* a = PATH_createstreamimp(kP0I0 | 1, 2, 0.0f);
  IPathTrack* b = PATH_createstreamimp(0x12000002, 2, 0.0f);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  PATH_pause(-1, 1);
  EXPECT_EQ(g_path.globalpause, 1);
  EXPECT_EQ(Track(kP0I0 | 1)->paused, 1);
  EXPECT_EQ(Track(0x12000002)->paused, 1);
  EXPECT_EQ(a->GetPitchMult(), 0);
  EXPECT_EQ(b->GetPitchMult(), 0);
  PATH_pause(-1, 0);
  EXPECT_EQ(g_path.globalpause, 0);
  EXPECT_EQ(a->GetPitchMult(), 4096);
  // A handle for one track pauses that track and leaves the global flag alone, which only -1 sets.
  PATH_pause(kP0I0 | 1, 1);
  EXPECT_EQ(g_path.globalpause, 0);
  EXPECT_EQ(Track(kP0I0 | 1)->paused, 1);
  EXPECT_EQ(Track(0x12000002)->paused, 0);
}

TEST_F(Library, StatusNeedsATrackObject) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  PATHSTATUS s;
  EXPECT_EQ(PATH_status(kP0I0 | 2, &s), -8);
  // The track exists but has no object to ask yet, hence -39 and not the -8 of a missing track.
  EXPECT_EQ(PATH_status(kP0I0 | 1, &s), -39);
  ASSERT_NE(PATH_createstreamimp(kP0I0 | 1, 1, 0.0f), nullptr);
  EXPECT_EQ(PATH_status(kP0I0 | 1, &s), 1);
  EXPECT_EQ(s.playingnode, -1);
  EXPECT_EQ(PATH_createstreamimp(kP0I0 | 4, 1, 0.0f), nullptr);
}

TEST_F(Library, MainVoiceMovesToTheFirstOtherInstance) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  PATHTRACK* main = Track(kP0I0 | 1);
  PATHI_setmainvoice(Slot(0), main, 0);
  EXPECT_EQ(main->mainvoice, 1);  // no other instance to take it
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I1 | 1, "a.mus", 0), 0);
  ASSERT_EQ(PATH_createstreamtrack(0x41000001, "a.mus", 0), 0);
  // Of the two other instances the second takes the voice over and the third stays without, so one
  // instance has it at any time. Setting it again on the first takes it back from the second.
  PATHI_setmainvoice(Slot(0), main, 0);
  EXPECT_EQ(main->mainvoice, 0);
  EXPECT_EQ(Track(kP0I1 | 1)->mainvoice, 1);
  EXPECT_EQ(Track(0x41000001)->mainvoice, 0);
  PATHI_setmainvoice(Slot(0), main, 1);
  EXPECT_EQ(main->mainvoice, 1);
  EXPECT_EQ(Track(kP0I1 | 1)->mainvoice, 0);
}

TEST_F(Library, BusyLibraryRefusesEntry) {
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  // Stands in for a call in progress. The refusal depends on the return type: -18 for error codes,
  // 0 from destroy, null for a track object.
  g_path.reentry = 1;  // another thread is inside
  EXPECT_EQ(AddMap(tools::WriteMapFile(SmallMap(1))), -18);
  EXPECT_EQ(PATH_createstreamtrack(kP0I0 | 2, "a.mus", 0), -18);
  EXPECT_EQ(PATH_control(-1, 5), -18);
  EXPECT_EQ(PATH_destroy(-1), 0);
  PATHSTATUS s;
  EXPECT_EQ(PATH_status(kP0I0 | 1, &s), -18);
  EXPECT_EQ(PATH_createstreamimp(kP0I0 | 1, 1, 0.0f), nullptr);
  // The guard must be lifted before counting. The one track left shows that neither the refused
  // creation nor the refused destroy had any effect.
  g_path.reentry = 0;
  EXPECT_EQ(PATH_numtracks(0x0F000000), 1);
}

// Every allocation of the library goes to the allocator it was given, with the hint given.
class CountingAllocator : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair& tags) override {
    ++allocs;
    lastTag = tags.mTag;
    return ::operator new(size);
  }
  void Free(void* block, uint32_t) override {
    ++frees;
    ::operator delete(block);
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int allocs = 0;
  int frees = 0;
  // Starts at a value the test does not pass, so a match proves that the hint arrived.
  uint32_t lastTag = 99;
};

TEST_F(Library, AllocationsGoThroughTheGivenAllocator) {
  CountingAllocator a;
  Qel::TagValuePair tag;
  tag.mTag = Qel::ATT_NULL;
  PATH_setallocator(&a, tag);
  ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
  ASSERT_EQ(PATH_createstreamtrack(kP0I0 | 1, "a.mus", 0), 0);
  ASSERT_NE(PATH_createstreamimp(kP0I0 | 1, 2, 0.0f), nullptr);
  EXPECT_EQ(a.allocs, 5);  // project, track, object, its play options and request table
  EXPECT_EQ(a.lastTag, uint32_t(Qel::ATT_NULL));
  // Everything must go back while this allocator is still installed, because it took the blocks
  // and lives on the test's stack. It is then taken out before it goes out of scope, and the
  // fixture installs its own for the shutdown.
  EXPECT_EQ(PATH_destroy(-1), 1);
  EXPECT_EQ(a.frees, 5);
  PATH_setallocator(nullptr, tag);
}

}  // namespace
