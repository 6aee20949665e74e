#pragma once
// Periodic sync tasks: up to 16 functions run whenever the tasks are polled (once per frame
// and inside the core library's waits on the main thread), each when its due tick has come.

#include <cstdint>

// A task gets the poll's argument and how many ticks late it runs; its result is ORed into
// the poll's result.
using SYNCTASK_FUNC = int (*)(int arg, int lateness);

constexpr int SYNCTASK_SLOTS = 16;

void SYNCTASK_init();
// Interval -1: due at every poll; 0: once per tick; n: every n ticks. The first run is due
// `delay` ticks from now. A function already in the table is re-timed in its slot. When all
// slots are taken the call silently does nothing.
void SYNCTASK_add(SYNCTASK_FUNC func, int interval, int delay);
// Clears the first slot that holds the function.
void SYNCTASK_del(SYNCTASK_FUNC func);
// Runs every due task once, in slot order; a task that polls from inside itself is skipped by
// the nested poll. Returns the OR of the results.
int SYNCTASK_run(int arg);
