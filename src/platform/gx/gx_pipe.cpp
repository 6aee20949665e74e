// The write-gather port: each thread's writes gather in a ring of its own without the interrupt
// lock and reach the processor whole, in the order they were made. A ring is handed over by
// every call that takes the processor's lock from any thread (draws, state, synchronisation),
// before memory goes back to an allocator (a freed texture or vertex array is read no later
// than the free), when it fills, and when its thread ends.
//
// A ring has one writer (its thread) and one reader at a time (whoever holds the interrupt
// lock), so the writer publishes with a release store and never waits.

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/gx/gx_local.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

namespace gxi {
namespace {

constexpr size_t kRingBytes = 4096;  // a power of two
constexpr size_t kRingMask = kRingBytes - 1;
constexpr size_t kMaxRings = 64;

struct PipeRing {
  u8 bytes[kRingBytes];
  u8 starts[kRingBytes];     // 1 where a write began
  std::atomic<u64> head{0};  // read position, advanced by the reader under the lock
  std::atomic<u64> tail{0};  // write position, advanced by the owning thread
  std::atomic<bool> owned{false};
};

// Rings are made once and never freed (a thread that ends leaves its ring to the next), so a
// look at them outside the lock never meets a freed one.
std::atomic<PipeRing*> s_rings[kMaxRings];
std::atomic<size_t> s_ringCount{0};
std::mutex s_addRing;

thread_local PipeRing* t_ring = nullptr;
thread_local bool t_ended = false;

bool Gathered(const PipeRing* r) {
  return r->head.load(std::memory_order_acquire) != r->tail.load(std::memory_order_acquire);
}

bool AnyGathered(const PipeRing* except) {
  const size_t n = s_ringCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) {
    const PipeRing* r = s_rings[i].load(std::memory_order_acquire);
    if (r != except && Gathered(r)) return true;
  }
  return false;
}

// Holding the lock: the ring's bytes go to the processor. They are copied out and the ring
// emptied first, so a callback the processor runs may gather (or hand over) again.
void HandOverRing(PipeRing* r) {
  const u64 head = r->head.load(std::memory_order_relaxed);
  const u64 tail = r->tail.load(std::memory_order_acquire);
  if (head == tail) return;
  const size_t n = static_cast<size_t>(tail - head);
  u8 bytes[kRingBytes];
  u8 starts[kRingBytes];
  const size_t at = static_cast<size_t>(head & kRingMask);
  const size_t first = n < kRingBytes - at ? n : kRingBytes - at;
  std::memcpy(bytes, r->bytes + at, first);
  std::memcpy(starts, r->starts + at, first);
  std::memcpy(bytes + first, r->bytes, n - first);
  std::memcpy(starts + first, r->starts, n - first);
  r->head.store(tail, std::memory_order_release);
  PipeWriteLocked(bytes, n, starts);
}

void HandOverBeforeRelease() {
  if (!AnyGathered(nullptr)) return;
  BOOL level = OSDisableInterrupts();
  HandOverPipes();
  OSRestoreInterrupts(level);
}

// Gives the thread its ring when it first writes; releases it, handed over, when it ends.
struct RingRelease {
  ~RingRelease() {
    PipeRing* r = t_ring;
    if (r == nullptr) return;
    BOOL level = OSDisableInterrupts();
    HandOverPipes();
    t_ring = nullptr;
    t_ended = true;
    r->owned.store(false, std::memory_order_release);
    OSRestoreInterrupts(level);
  }
};

PipeRing* TakeRing() {
  const size_t n = s_ringCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) {
    PipeRing* r = s_rings[i].load(std::memory_order_acquire);
    bool free = false;
    if (r->owned.compare_exchange_strong(free, true, std::memory_order_acq_rel)) return r;
  }
  std::lock_guard<std::mutex> hold(s_addRing);
  const size_t count = s_ringCount.load(std::memory_order_relaxed);
  if (count == kMaxRings) return nullptr;
  auto* r = new PipeRing;
  r->owned.store(true, std::memory_order_relaxed);
  s_rings[count].store(r, std::memory_order_release);
  s_ringCount.store(count + 1, std::memory_order_release);
  return r;
}

PipeRing* BindRing() {
  if (t_ended) return nullptr;
  static const bool s_hooked = [] {
    OSHostSetReleaseHook(HandOverBeforeRelease);
    return true;
  }();
  (void)s_hooked;
  PipeRing* r = TakeRing();
  if (r == nullptr) return nullptr;
  thread_local RingRelease release;
  (void)release;
  t_ring = r;
  return r;
}

void WriteDirect(const u8* p, size_t n) {
  BOOL level = LockGx();
  PipeWriteLocked(p, n, nullptr);
  OSRestoreInterrupts(level);
}

}  // namespace

void HandOverPipes() {
  // A free made by the decoding itself must not feed bytes into the middle of a command.
  if (StreamDecoding()) return;
  const size_t n = s_ringCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) HandOverRing(s_rings[i].load(std::memory_order_acquire));
}

void PipeGather(const u8* p, size_t n) {
  PipeRing* r = t_ring;
  if (r == nullptr && (r = BindRing()) == nullptr) {
    // A thread past its end, or more threads than rings: the write goes straight through.
    WriteDirect(p, n);
    return;
  }
  const u64 tail = r->tail.load(std::memory_order_relaxed);
  u64 head = r->head.load(std::memory_order_acquire);
  // Writes another thread gathered before this one began go first, so the processor sees them
  // in the order the threads made them.
  if (head == tail && AnyGathered(r)) FlushPipe();
  if (tail + n - head > kRingBytes) {
    FlushPipe();
    head = r->head.load(std::memory_order_acquire);
    if (tail + n - head > kRingBytes) {
      // Only while its own bytes are being decoded can a ring stay full: write through.
      WriteDirect(p, n);
      return;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>((tail + i) & kRingMask);
    r->bytes[at] = p[i];
    r->starts[at] = i == 0 ? 1 : 0;
  }
  r->tail.store(tail + n, std::memory_order_release);
}

}  // namespace gxi
