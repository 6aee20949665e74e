#include "corelib/synctask.h"

#include <atomic>

#include "corelib/timer_local.h"

namespace {

// A poll may run on another thread than an add; the function is published last, so a poll
// never sees a half-filled slot.
struct Slot {
  std::atomic<SYNCTASK_FUNC> func{nullptr};
  std::atomic<int> interval{0};
  std::atomic<uint32_t> due{0};
  std::atomic<bool> running{false};
};

Slot s_slots[SYNCTASK_SLOTS];
// Adds in progress: nested adds (an add made while another is still choosing) pass over as
// many free slots as there are adds ahead of them, so they do not pick the same one.
std::atomic<int> s_adding{0};

void Clear(Slot& s) {
  s.func.store(nullptr, std::memory_order_release);
  s.interval.store(0);
  s.due.store(0);
  s.running.store(false);
}

}  // namespace

void SYNCTASK_init() {
  for (Slot& s : s_slots) Clear(s);
}

void SYNCTASK_add(SYNCTASK_FUNC func, int interval, int delay) {
  if (!func) return;
  if (interval == -1) {
    interval = 0;
  } else if (interval == 0) {
    interval = 1;
  }
  int toPass = s_adding.fetch_add(1);
  int chosen = -1, existing = -1;
  for (int i = 0; i < SYNCTASK_SLOTS; ++i) {
    const SYNCTASK_FUNC f = s_slots[i].func.load(std::memory_order_acquire);
    if (f == func) {
      existing = i;
    } else if (f == nullptr && chosen < 0) {
      if (toPass > 0) {
        --toPass;
      } else {
        chosen = i;
      }
    }
  }
  if (existing >= 0) chosen = existing;
  if (chosen >= 0) {
    Slot& s = s_slots[chosen];
    s.interval.store(interval);
    s.running.store(false);
    s.due.store(TIMERI_taskclock() + uint32_t(delay));
    s.func.store(func, std::memory_order_release);
  }
  s_adding.fetch_sub(1);
}

void SYNCTASK_del(SYNCTASK_FUNC func) {
  for (Slot& s : s_slots) {
    if (s.func.load(std::memory_order_acquire) == func) {
      Clear(s);
      return;
    }
  }
}

int SYNCTASK_run(int arg) {
  int result = 0;
  for (Slot& s : s_slots) {
    const SYNCTASK_FUNC f = s.func.load(std::memory_order_acquire);
    if (!f) continue;
    const uint32_t clock = TIMERI_taskclock();
    const int32_t lateness = int32_t(clock - s.due.load());
    if (lateness < 0) continue;
    if (s.running.exchange(true)) continue;  // this task is running further up the stack
    result |= f(arg, lateness);
    s.running.store(false);
    s.due.store(TIMERI_taskclock() + uint32_t(s.interval.load()));
  }
  return result;
}
