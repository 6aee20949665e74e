// The leak finder names the blocks made while it watched and still held, by label and size.
#include "heapwatch.h"

#include <gtest/gtest.h>

#include "corelib/mem.h"
#include "system/alloc.h"

namespace {

TEST(HeapWatch, NamesTheBlocksStillHeldByLabelAndCountsOlderOnesFreed) {
  // Above the pools' largest block, so the blocks come from the heap the watch observes.
  void* older = ZNK_alloc("HeapWatchTest older", 700, 0);
  const Vantmem::AllocFreeCallback earlierObserver = Vantmem::gAllocFreeCallbacks[Vantmem::kAllocEnd];
  {
    HeapWatch watch;
    void* kept = ZNK_alloc("HeapWatchTest kept", 1000, 0);
    void* alsoKept = ZNK_alloc("HeapWatchTest kept", 300, 0);
    void* big = ZNK_alloc("HeapWatchTest big", 5000, 0);
    ZNK_free(ZNK_alloc("HeapWatchTest freed", 2000, 0));
    EXPECT_EQ(watch.Held(), "HeapWatchTest big: 1 blocks, 5000 bytes\nHeapWatchTest kept: 2 blocks, 1300 bytes\n");
    EXPECT_EQ(watch.HeldBytes(), 6300);
    ZNK_free(older);
    ZNK_free(big);
    EXPECT_EQ(watch.Held(),
              "HeapWatchTest kept: 2 blocks, 1300 bytes\nfreed from before the watch: 1 blocks, 700 bytes\n");
    ZNK_free(kept);
    ZNK_free(alsoKept);
    EXPECT_EQ(watch.Held(), "freed from before the watch: 1 blocks, 700 bytes\n");
    EXPECT_EQ(watch.HeldBytes(), -700);
    void* again = ZNK_alloc("HeapWatchTest older again", 700, 0);
    EXPECT_EQ(watch.HeldBytes(), 0) << "a block given back and made again holds nothing more";
    ZNK_free(again);
  }
  EXPECT_EQ(Vantmem::gAllocFreeCallbacks[Vantmem::kAllocEnd], earlierObserver);
}

}  // namespace
