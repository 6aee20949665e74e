#pragma once
// The core tick counter: a periodic console alarm wakes a dedicated timer thread, which counts
// the ticks (never in the alarm handler itself). Runs for the life of the program once started.

#include <cstdint>

// On the first call only: the rate (0 means 100 Hz), the timer thread, the periodic alarm and
// TIMER_restore as an exit function. Returns the rate of the first call, on later calls too.
int TIMER_init(int hz);
// Stops the alarm and lets the timer thread end (an exit function).
void TIMER_restore();
uint32_t TIMER_gettick();
// Ticks since the previous call by anyone (one shared last value).
uint32_t TIMER_elapsedticks();
int TIMER_getfrequency();
// Ticks the alarm has sent that the timer thread has not counted yet; tests on the manual clock
// wait for 0 before they read the tick counter.
uint32_t TIMERI_ticksqueued();
