#pragma once
// Timer internals shared with the sync tasks.

#include <cstdint>

// The sync tasks' clock: counted with the tick counter, by the timer thread.
uint32_t TIMERI_taskclock();
// Ticks the alarm has sent that the timer thread has not counted yet; tests on the manual clock
// wait for 0 before they read the tick counter.
uint32_t TIMERI_ticksqueued();
