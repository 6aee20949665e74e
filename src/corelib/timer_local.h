#pragma once
// Timer internals shared with the sync tasks.

#include <cstdint>

// The sync tasks' clock: counted with the tick counter, by the timer thread.
uint32_t TIMERI_taskclock();
