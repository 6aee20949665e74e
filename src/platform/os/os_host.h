#pragma once
// Host-side controls of the os services: what the host program's options and the tests set.
// The game code never calls these.

#include "platform/os/os.h"

// Debug print on or off (off by default; the host program's --verbose).
void OSHostSetVerbose(bool verbose);
bool OSHostIsVerbose();

// Manual clock for tests: while on, the time base stands still and moves only through
// OSHostAdvanceTime. Turning it off lets the time base run on from where it stood.
void OSHostSetManualTime(bool manual);
// Moves the manual clock on by `ticks`, firing every alarm that falls due on the way, in time
// order, on the calling thread (holding the interrupt lock), with the time base standing at
// each alarm's fire time while its handler runs. Does nothing when the clock is not manual.
void OSHostAdvanceTime(OSTime ticks);

// Called by OSResetSystem instead of ending the process (tests). Null restores the default.
using OSHostResetHook = void (*)(s32 reset, u32 resetCode, BOOL forceMenu);
void OSHostSetResetHook(OSHostResetHook hook);

// The reset button as the host sees it (a key, a scripted input, a test).
void OSHostSetResetButton(bool held);

// The console's language setting (OS_LANG_*; English by default).
void OSHostSetLanguage(u8 language);

// Waiting for woken threads (deterministic hosted audio): between the two calls every thread
// made by OSCreateThread that the calling thread wakes with OSWakeupThread is noted (at most
// 16). The end call then blocks, giving up the interrupt lock, until each of them waits in a
// service again (sleep queue, mutex, message queue), is cancelled or has ended. False (debug
// print) when that has not happened after timeoutMs of host time.
void OSHostBeginWakeWatch();
bool OSHostEndWakeWatch(u32 timeoutMs);

// Whether [p, p + size) lies wholly in memory the program knows, where an address read from
// data may point: the program's image (code and static data, the arena with them), the
// persistent block, and the fixed low mappings registered below. Empty ranges and ranges that
// wrap are not.
bool OSHostIsKnownMemory(const void* p, u64 size);
// A fixed mapping (the virtual-memory range) joins or leaves the known memory. At most 8 at once;
// false (debug print) when full.
bool OSHostAddKnownMemory(const void* p, u64 size);
void OSHostRemoveKnownMemory(const void* p);
