// Auxiliary RAM: the allocation stack, the DMA queue and the paging stand-in.

#include "platform/ar/ar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/ar/ar_host.h"
#include "platform/ar/arq.h"
#include "platform/ar/vm.h"
#include "platform/os/os.h"

namespace {

TEST(Aram, AllocatesAsAStackAboveTheSystemArea) {
  static u32 stack[4];
  EXPECT_EQ(ARInit(stack, 4), AR_SYSTEM_RESERVED);
  EXPECT_TRUE(ARCheckInit());
  EXPECT_EQ(ARGetSize(), 16u * 1024 * 1024);
  u32 a = ARAlloc(100);
  u32 b = ARAlloc(64);
  EXPECT_EQ(a, AR_SYSTEM_RESERVED);
  EXPECT_EQ(b, a + 128);
  EXPECT_EQ(ARAlloc(AR_SIZE), 0u);
  u32 len = 0;
  EXPECT_EQ(ARFree(&len), b);
  EXPECT_EQ(len, 64u);
  ARFree(nullptr);
}

// Completion records of the queue tests, filled by the callbacks on the queue's thread.
struct Completions {
  std::atomic<int> count{0};
  ARQRequest* order[8] = {};
};
Completions s_done;

void NoteDone(uintptr_t request) {
  int i = s_done.count.load();
  if (i < 8) s_done.order[i] = reinterpret_cast<ARQRequest*>(request);
  s_done.count.store(i + 1);
}

void ResetDone() {
  ARQHostWaitIdle();
  s_done.count = 0;
  for (auto& r : s_done.order) r = nullptr;
}

uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(AramQueue, CopiesBothWaysAndCompletesLater) {
  ResetDone();
  unsigned char out[64], in[64] = {};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<unsigned char>(i + 1);
  ARQRequest up, down;
  ASSERT_TRUE(ARQPostRequest(&up, 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, A(out), 0x100000, 64, NoteDone));
  ASSERT_TRUE(ARQPostRequest(&down, 1, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, 0x100000, A(in), 64, NoteDone));
  ARQHostWaitIdle();
  EXPECT_EQ(std::memcmp(in, out, 64), 0);
  ASSERT_EQ(s_done.count, 2);
  EXPECT_EQ(s_done.order[0], &up);
  EXPECT_EQ(s_done.order[1], &down);
}

TEST(AramQueue, RefusesBadRequestsWithoutCallingBack) {
  ResetDone();
  unsigned char buf[64] = {};
  ARQRequest req;
  const struct {
    ARQRequest* request;
    u32 type;
    uintptr_t source, dest;
    u32 length;
  } bad[] = {
      {&req, ARQ_TYPE_MRAM_TO_ARAM, A(buf), AR_SIZE - 32, 64},     // runs past the end of ARAM
      {&req, ARQ_TYPE_ARAM_TO_MRAM, 0x1'0000'0000ull, A(buf), 4},  // not an ARAM address
      {&req, ARQ_TYPE_MRAM_TO_ARAM, 0, 0x1000, 64},                // null main memory
      {&req, ARQ_TYPE_ARAM_TO_MRAM, 0x1000, 0, 64},                // null main memory
      {&req, 7, A(buf), 0x1000, 4},                                // unknown direction
      {nullptr, ARQ_TYPE_MRAM_TO_ARAM, A(buf), 0x1000, 4},         // no record
  };
  for (const auto& b : bad)
    EXPECT_FALSE(ARQPostRequest(b.request, 0, b.type, ARQ_PRIORITY_HIGH, b.source, b.dest, b.length, NoteDone));
  ARQHostWaitIdle();
  EXPECT_EQ(s_done.count, 0);
}

TEST(AramQueue, HeldRequestsRunHighFirstThenInPostingOrder) {
  ResetDone();
  static unsigned char src[5][32];
  for (int i = 0; i < 5; ++i) std::memset(src[i], 0x10 + i, 32);
  ARQRequest r[5];
  const u32 priority[5] = {ARQ_PRIORITY_LOW, ARQ_PRIORITY_HIGH, ARQ_PRIORITY_LOW, ARQ_PRIORITY_HIGH, ARQ_PRIORITY_LOW};
  ARQHostSetHold(true);
  // All five write the same ARAM block, so the last one copied leaves its bytes there.
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(ARQPostRequest(&r[i], u32(i), ARQ_TYPE_MRAM_TO_ARAM, priority[i], A(src[i]), 0x200000, 32, NoteDone));
  ARQHostWaitIdle();
  EXPECT_EQ(s_done.count, 0);
  EXPECT_TRUE(ARQRemoveRequest(&r[2]));  // pending: dropped uncopied, never called back
  EXPECT_FALSE(ARQRemoveRequest(&r[2]));
  ARQHostSetHold(false);
  ARQHostWaitIdle();
  ASSERT_EQ(s_done.count, 4);
  ARQRequest* const want[4] = {&r[1], &r[3], &r[0], &r[4]};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s_done.order[i], want[i]) << i;
  EXPECT_FALSE(ARQRemoveRequest(&r[4]));  // finished
  unsigned char back[32] = {};
  ARQRequest read;
  ASSERT_TRUE(ARQPostRequest(&read, 9, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, 0x200000, A(back), 32, nullptr));
  ARQHostWaitIdle();
  EXPECT_EQ(back[0], 0x14);
}

TEST(AramQueue, CallbacksRunHoldingTheInterruptLock) {
  static std::atomic<bool> s_locked{false};
  ARQRequest req;
  unsigned char b = 0;
  auto check = [](uintptr_t) {
    // Nested disable returns FALSE when the lock is held already.
    BOOL level = OSDisableInterrupts();
    s_locked = level == FALSE;
    OSRestoreInterrupts(level);
  };
  ASSERT_TRUE(ARQPostRequest(&req, 0, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, 0x1000, A(&b), 1, check));
  ARQHostWaitIdle();
  EXPECT_TRUE(s_locked);
}

TEST(Aram, VirtualRangeIsMappedAndStoredToAram) {
  EXPECT_FALSE(VMAlloc(0x7E000000, 4096));  // not initialised
  EXPECT_FALSE(VMInit(1000, 0x800000, 0x100000));
  ASSERT_TRUE(VMInit(0x80000, 0x800000, 0x100000));
  EXPECT_FALSE(VMAlloc(0x7E000000, 0x200000));  // larger than its ARAM area
  ASSERT_TRUE(VMAlloc(0x7E000000, 0x100000));
  auto* v = reinterpret_cast<unsigned char*>(uintptr_t(0x7E000000));
  // A byte stored, then the same byte set back to zero and stored again: each store leaves
  // ARAM holding what the range holds, in the last page too.
  for (u32 at : {0x1234u, 0xFFFFFu}) {
    for (unsigned char value : {0x77, 0x00}) {
      v[at] = value;
      VMStoreAllPages();
      unsigned char b = 0xEE;
      ARQRequest req;
      ASSERT_TRUE(ARQPostRequest(&req, 0, ARQ_TYPE_ARAM_TO_MRAM, 0, 0x800000 + at, A(&b), 1, nullptr));
      ARQHostWaitIdle();
      EXPECT_EQ(b, value) << std::hex << at;
    }
  }
  // ARAM written behind the range's back under a page of the range that nobody has touched: the
  // store brings it back to the zeros the range reads as.
  constexpr u32 kUntouched = 0x80000;
  unsigned char stray = 0x66;
  ARQRequest put;
  ASSERT_TRUE(ARQPostRequest(&put, 0, ARQ_TYPE_MRAM_TO_ARAM, 0, A(&stray), 0x800000 + kUntouched, 1, nullptr));
  ARQHostWaitIdle();
  VMStoreAllPages();
  unsigned char b = 0xEE;
  ARQRequest get;
  ASSERT_TRUE(ARQPostRequest(&get, 0, ARQ_TYPE_ARAM_TO_MRAM, 0, 0x800000 + kUntouched, A(&b), 1, nullptr));
  ARQHostWaitIdle();
  EXPECT_EQ(b, 0);
  VMQuit();
}

}  // namespace
