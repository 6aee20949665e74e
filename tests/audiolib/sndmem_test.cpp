/*
 * Exercises the library's own allocators and small helpers directly, without starting the sound
 * system. LibraryHeap hands a vector's bytes to the heap, whose state is reached through
 * SNDMEMI_state, so a test calls Make before it allocates. AudioRam builds on that heap and adds a
 * pool of audio RAM, counted in units of 32 bytes, that each test sets up with SNDARAM_init and
 * then SNDARAM_setpool. The remaining tests need no fixture and cover random numbers, linked lists
 * and the sine series.
 */
#include "audiolib/sndmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audiolib/sndaram.h"
#include "audiolib/sndutil_local.h"

namespace {

class LibraryHeap : public ::testing::Test {
 protected:
  void Make(int size) {
    m_block.assign(size_t(size), 0);
    SNDMEMI_init(m_block.data(), size);
  }
  // The state keeps the heap's start as an offset into the block, so the block's address is added
  // to get a pointer.
  uint8_t* Base() { return m_block.data() + SNDMEMI_state()->pheap; }

  std::vector<uint8_t> m_block;
};

TEST_F(LibraryHeap, FirstAllocationGetsTheBlockLessItsBookkeeping) {
  for (int size : {1024, 1000, 4096 + 7}) {
    Make(size);
    // Sizes go up in steps of 16, so the most one block can get is rounded down: 1024 - 55 = 969
    // gives 960. One byte more would need 976 and is refused, and that refusal must leave the heap
    // as it was for the next call to return its base.
    const int most = (size - 55) & ~15;
    EXPECT_EQ(SNDMEMI_allocz(most + 1), nullptr) << size;
    void* p = SNDMEMI_allocz(most);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(p, Base());
  }
}

TEST_F(LibraryHeap, RoundsToSixteenAndFitsFirstByAddress) {
  Make(4096);
  auto* a = static_cast<uint8_t*>(SNDMEMI_allocz(1));
  auto* b = static_cast<uint8_t*>(SNDMEMI_allocz(17));
  auto* c = static_cast<uint8_t*>(SNDMEMI_allocz(16));
  EXPECT_EQ(b - a, 16);
  EXPECT_EQ(c - b, 32);
  // The counter runs downwards: three live blocks read as -3, and an empty heap as 0.
  EXPECT_EQ(SNDMEMI_state()->nummallocs, -3);

  SNDMEMI_free(b);
  EXPECT_EQ(SNDMEMI_allocz(32), b);  // the freed middle block's place, not after c
  SNDMEMI_free(b);
  EXPECT_EQ(SNDMEMI_allocz(48), c + 16);  // too big for the gap
}

TEST_F(LibraryHeap, FreeingTwiceOrInsideABlockChangesNothing) {
  Make(2048);
  auto* a = static_cast<uint8_t*>(SNDMEMI_allocz(64));
  auto* b = static_cast<uint8_t*>(SNDMEMI_allocz(64));
  // A copy, not a reference, because the later checks compare the live state with these values.
  const SNDMEMSTATE before = *SNDMEMI_state();
  SNDMEMI_free(a + 16);
  SNDMEMI_free(nullptr);
  SNDMEMI_free(m_block.data());
  EXPECT_EQ(SNDMEMI_state()->nummallocs, before.nummallocs);
  EXPECT_EQ(SNDMEMI_state()->endaddr, before.endaddr);
  SNDMEMI_free(a);
  SNDMEMI_free(a);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, -1);
  // Only the first free of a gives back its 8 bytes of bookkeeping; the second finds no such
  // block.
  EXPECT_EQ(SNDMEMI_state()->endaddr, before.endaddr + 8);
  SNDMEMI_free(b);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, 0);
}

TEST_F(LibraryHeap, EveryLiveBlockTakesEightBytesAtTheTop) {
  Make(1024);
  ASSERT_NE(SNDMEMI_allocz(16), nullptr);
  // Behind the first block the room ends 8 bytes lower than it did for the first one.
  const int room = 1024 - 55 - 8 - 16;
  // With room at 945, the request rounded up is 960 and fails, while 944 fits.
  EXPECT_EQ(SNDMEMI_allocz((room + 15) & ~15), nullptr);
  EXPECT_NE(SNDMEMI_allocz(room & ~15), nullptr);
}

TEST_F(LibraryHeap, HighWaterIsThePeakUseInPercent) {
  Make(1000);
  EXPECT_EQ(SNDMEM_gethighwater(), (15 * 100) / 1000);
  void* p = SNDMEMI_allocz(480);
  const SNDMEMSTATE& s = *SNDMEMI_state();
  // lowmark is the least room there has been, so the size less lowmark is the peak use. The
  // reference s sees the value after the allocation.
  const int peak = int((1000 - s.lowmark) * 100 / 1000);
  EXPECT_EQ(SNDMEM_gethighwater(), peak);
  SNDMEMI_free(p);
  EXPECT_EQ(SNDMEM_gethighwater(), peak);  // a peak stays
  EXPECT_EQ(SNDMEMI_restore(), peak);
}

TEST_F(LibraryHeap, ReallocBufGrowsByDoublingAndKeepsTheContents) {
  Make(8192);
  void* buf = nullptr;
  int capacity = 0;
  // A null buffer with capacity 0 gets exactly the 3 elements asked for; doubling starts only when
  // an existing buffer must grow.
  Snd::Util::ReallocBuf(&buf, &capacity, 3, 4);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(capacity, 3);
  static_cast<int*>(buf)[2] = 42;
  Snd::Util::ReallocBuf(&buf, &capacity, 2, 4);
  EXPECT_EQ(capacity, 3);  // already enough
  Snd::Util::ReallocBuf(&buf, &capacity, 10, 4);
  EXPECT_EQ(capacity, 12);  // 3 -> 6 -> 12
  EXPECT_EQ(static_cast<int*>(buf)[2], 42);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, -1);  // the old block went back
  // 100000 elements of 4 bytes cannot fit in 8192. Nothing is returned, so a caller learns of the
  // failure from the capacity.
  Snd::Util::ReallocBuf(&buf, &capacity, 100000, 4);
  EXPECT_EQ(capacity, 12);  // no room: unchanged
}

class AudioRam : public LibraryHeap {
 protected:
  void SetUp() override { Make(4096); }
  // The test framework runs this before it destroys the fixture, so m_block still exists while
  // audio RAM is restored.
  void TearDown() override { SNDARAM_restore(); }
};

TEST_F(AudioRam, PoolStartsAtThirtyTwoAndEndsOnAUnit) {
  SNDARAM_init(4);
  SNDARAM_setpool(0, 0x800000);
  // Unit 0 is left out of the pool, which lets SNDARAM_alloc use address 0 for failure.
  EXPECT_EQ(SNDARAM_state().startaddr, 1u);
  EXPECT_EQ(SNDARAM_state().endaddr, 0x800000u / 32);
  EXPECT_EQ(SNDARAM_alloc(1), 32u);
  // The start rounds up and the end rounds down: 0x1001 becomes 0x1020, unit 129, and 4197 / 32
  // gives unit 131.
  SNDARAM_setpool(0x1001, 100);
  EXPECT_EQ(SNDARAM_state().startaddr, 0x1020u / 32);
  EXPECT_EQ(SNDARAM_state().endaddr, (0x1001u + 100) / 32);
}

TEST_F(AudioRam, FirstFitInUnitsAndARecordLimit) {
  SNDARAM_init(3);
  SNDARAM_setpool(0, 0x10000);
  const uint32_t a = SNDARAM_alloc(64);
  const uint32_t b = SNDARAM_alloc(33);  // two units
  const uint32_t c = SNDARAM_alloc(32);
  EXPECT_EQ(a, 32u);
  EXPECT_EQ(b, 96u);
  EXPECT_EQ(c, 160u);
  EXPECT_EQ(SNDARAM_alloc(32), 0u);  // three blocks live: the record array is full
  SNDARAM_free(b);
  SNDARAM_free(12345);  // unknown: ignored
  EXPECT_EQ(SNDARAM_state().numallocs, 2);
  EXPECT_EQ(SNDARAM_alloc(64), 96u);
  SNDARAM_free(c);
  // Freeing c first leaves a record spare, so this refusal comes from the size and not from the
  // record limit.
  EXPECT_EQ(SNDARAM_alloc(0x10000), 0u);  // larger than what is left
}

TEST_F(AudioRam, PlatformCallsRoundToThirtyTwo) {
  SNDARAM_init(2);
  SNDARAM_setpool(0, 0x1000);
  EXPECT_EQ(SNDPLATFORM_memalloc(0, 1), 32u);
  EXPECT_EQ(SNDPLATFORM_memalloc(0, 33), 64u);
  // Record sizes are in units: 33 bytes take two.
  EXPECT_EQ(SNDARAM_state().pr[1].size, 2);
  SNDPLATFORM_memfree(0, 32);
  EXPECT_EQ(SNDARAM_state().numallocs, 1);
}

TEST(SndRandom, SameSeedSameSequenceAndRangesHold) {
  SNDI_randomseed(7);
  std::vector<uint32_t> first;
  for (int i = 0; i < 50; ++i) first.push_back(iSNDrandom());
  SNDI_randomseed(7);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(iSNDrandom(), first[size_t(i)]);
  SNDI_randomseed(8);
  EXPECT_NE(iSNDrandom(), first[0]);

  int low = 0, high = 0;
  // With 200 possible results, 20000 draws reach both ends of the range, and the fixed seed above
  // makes the run repeatable.
  for (int i = 0; i < 20000; ++i) {
    EXPECT_EQ(randrange(0), 0);
    const int r = randrange(100);
    ASSERT_GE(r, -100);
    ASSERT_LE(r, 99);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  EXPECT_EQ(low, -100);
  EXPECT_EQ(high, 99);
}

TEST(SndRandom, FirstDrawFollowsTheCarryChain) {
  // Seed 0: the words are the original constants; worked by hand with 64-bit sums.
  constexpr uint64_t w[6] = {4063039062u, 2284922601u, 3324304687u, 117621916u, 2654289789u, 1876900708u};
  // A 32-bit sum that wrapped is smaller than the word added to it, which is how each later carry
  // is found. Here n4 wraps to 236223201 with carry 1, n3 is 353845118, n2 is 3678149805, n1 wraps
  // to 1668105110 with carry 1, and n0 comes to 1436176877.
  uint64_t n4 = w[4] + w[5];
  uint64_t c = n4 >> 32;
  uint64_t n3 = w[3] + (n4 & 0xFFFFFFFF) + c;
  c = (n3 & 0xFFFFFFFF) < w[3];
  uint64_t n2 = w[2] + (n3 & 0xFFFFFFFF) + c;
  c = (n2 & 0xFFFFFFFF) < w[2];
  uint64_t n1 = w[1] + (n2 & 0xFFFFFFFF) + c;
  c = (n1 & 0xFFFFFFFF) < w[1];
  const uint32_t n0 = uint32_t(w[0] + (n1 & 0xFFFFFFFF) + c);
  SNDI_randomseed(0);
  EXPECT_EQ(iSNDrandom(), n0);  // w5's increment did not wrap, so w0 is the sum
}

TEST(SndLinkList, CountsStayExact) {
  SNDLINKLIST list;
  SNDLINKI_init(&list);
  SNDLINKNODE a{}, b{}, c{};
  EXPECT_EQ(SNDLINKI_pop(&list), nullptr);
  SNDLINKI_pushtail(&list, &a);
  SNDLINKI_push(&list, &b);
  SNDLINKI_pushtail(&list, &c);  // b a c
  EXPECT_EQ(list.items, 3);
  EXPECT_EQ(list.phead, &b);
  EXPECT_EQ(list.ptail, &c);
  // Removing the last node has to move the tail back to a, or the next pushtail would link behind
  // a node no longer in the list.
  SNDLINKI_remove(&list, &c);
  EXPECT_EQ(list.ptail, &a);
  EXPECT_EQ(list.items, 2);
  EXPECT_EQ(SNDLINKI_pop(&list), &b);
  EXPECT_EQ(SNDLINKI_pop(&list), &a);
  EXPECT_EQ(list.items, 0);
  EXPECT_EQ(list.phead, nullptr);
  EXPECT_EQ(list.ptail, nullptr);
}

TEST(SndSine, SeriesAgreeWithTheLibraryAndReduceWholeTurns) {
  for (float x = -1.5707964f; x <= 1.5707964f; x += 0.01f) {
    EXPECT_NEAR(SNDI_sin(x), std::sin(x), 1e-6) << x;
    EXPECT_NEAR(SNDI_cos(x), std::cos(x), 1e-6) << x;
  }
  // The tolerance is wider here because the float turn is rounded and larger arguments keep fewer
  // fraction bits.
  const float turn = 6.2831853f;
  EXPECT_NEAR(SNDI_sin(2 * turn + 0.5f), std::sin(0.5f), 1e-4);
  EXPECT_NEAR(SNDI_cos(3 * turn + 0.25f), std::cos(0.25f), 1e-4);
}

}  // namespace
