#pragma once
// The console operating system services, hosted: threads are host threads, "interrupts" are
// one process-wide lock, the time base is the host's monotonic clock at the console's timer
// rate. Records (threads, mutexes, queues, alarms) are owned by the caller; the services only
// link them into their own lists. Host-only controls (manual clock, reset hook, verbosity)
// are in os_host.h.

#include <cstddef>

#include "platform/os/types.h"

// ---------------------------------------------------------------------------------------------
// Start-up

// Anchors the time base and gives the calling thread its record. Every service also sets
// itself up on first use (the alarm thread starts with the first alarm), so the call is
// optional and may be repeated.
void OSInit();

// ---------------------------------------------------------------------------------------------
// Time

using OSTime = s64;  // ticks of the time base since 2000-01-01 00:00:00 local time
using OSTick = u32;  // low 32 bits of the time base

constexpr u32 OS_BUS_CLOCK = 162000000u;
constexpr u32 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;  // time-base ticks per second

constexpr OSTime OSMillisecondsToTicks(s64 ms) { return ms * (OS_TIMER_CLOCK / 1000); }

// The 64-bit time base. Never goes backwards.
OSTime OSGetTime();
// The low 32 bits of the time base (wraps about every 106 s).
OSTick OSGetTick();

struct OSCalendarTime {
  int sec;   // 0-59 (60 never occurs here)
  int min;   // 0-59
  int hour;  // 0-23
  int mday;  // 1-31
  int mon;   // 0-11
  int year;  // e.g. 2026
  int wday;  // 0 (Sunday) - 6
  int yday;  // 0-365
  int msec;  // 0-999
  int usec;  // 0-999
};

// Splits a time-base value into calendar fields (proleptic Gregorian, from 2000-01-01).
void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td);

// ---------------------------------------------------------------------------------------------
// Interrupts: one process-wide lock. Disable takes it (when the calling thread does not hold
// it already) and returns whether it was enabled before; restore puts back that state. Nested
// disable/restore pairs therefore nest. A thread that blocks in any service below while
// holding the lock gives it up while it sleeps and holds it again when it wakes.

BOOL OSDisableInterrupts();
BOOL OSEnableInterrupts();
BOOL OSRestoreInterrupts(BOOL level);

// ---------------------------------------------------------------------------------------------
// Threads

struct OSThread;
struct OSThreadHost;  // host side of a thread record (internal)

// Threads waiting on something. Caller-owned; zero-filled or set up by OSInitThreadQueue.
struct OSThreadQueue {
  OSThread* head;
  OSThread* tail;
};

struct OSThreadLink {
  OSThread* next;
  OSThread* prev;
};

struct OSMutex;
struct OSMutexQueue {
  OSMutex* head;
  OSMutex* tail;
};

using OSPriority = s32;  // 0 highest .. 31 lowest
constexpr OSPriority OS_PRIORITY_MIN = 0;

using OSThreadFunc = void* (*)(void* param);

// A thread record's state while it sleeps on a queue; the other states are the services' own.
enum : u16 {
  OS_THREAD_STATE_WAITING = 4,
};

enum : u16 {
  OS_THREAD_ATTR_DETACH = 0x0001,
};

// A thread record. The caller owns the storage; the fields are the services' own.
struct OSThread {
  u16 state;
  u16 attr;
  s32 suspend;          // > 0 while not started
  OSPriority priority;  // kept and returned; the host scheduler does not honour it
  OSPriority base;
  void* val;                // exit value
  OSThreadQueue* queue;     // the queue it sleeps on, or null
  OSThreadLink link;        // links on that queue
  OSMutexQueue queueMutex;  // mutexes it holds
  void* stackBase;          // as given; the host thread has a stack of its own
  u32 stackSize;
  OSThreadHost* host;
};

// Makes a thread that runs func(param) once resumed; its return value is its exit value.
// stackTop/stackSize are recorded but not used. FALSE when the priority is outside 0-31, the
// record or function is null, or the record belongs to a thread that is still running.
BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stackTop, u32 stackSize,
                    OSPriority priority, u16 attr);
// Starts a created thread (its first resume). Returns the previous suspend count.
s32 OSResumeThread(OSThread* thread);
// Ends a thread that is not the caller: it is marked ended at once (its mutexes are released)
// and its host thread stops at its next call into these services. On the caller: OSExitThread.
void OSCancelThread(OSThread* thread);
// Ends the calling thread with the given exit value. Does not return.
[[noreturn]] void OSExitThread(void* val);
// The calling thread's record (a record is made for threads not created here).
OSThread* OSGetCurrentThread();
BOOL OSIsThreadTerminated(OSThread* thread);
OSPriority OSGetThreadPriority(OSThread* thread);
// FALSE when the priority is outside 0-31.
BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority);
// Gives up the processor for a moment.
void OSYieldThread();

void OSInitThreadQueue(OSThreadQueue* queue);
// Puts the calling thread on the queue and blocks until OSWakeupThread on that queue.
void OSSleepThread(OSThreadQueue* queue);
// Wakes every thread sleeping on the queue.
void OSWakeupThread(OSThreadQueue* queue);

// ---------------------------------------------------------------------------------------------
// Mutexes: the owner may lock again; each lock needs its unlock.

struct OSMutexLink {
  OSMutex* next;
  OSMutex* prev;
};

struct OSMutex {
  OSThread* thread;  // owner, or null
  s32 count;         // owner's lock count
  OSMutexLink link;  // on the owner's list of held mutexes
};

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
// Unlocking a mutex that the caller does not own does nothing.
void OSUnlockMutex(OSMutex* mutex);
// TRUE when the mutex was taken (or taken again by its owner); never blocks.
BOOL OSTryLockMutex(OSMutex* mutex);

// ---------------------------------------------------------------------------------------------
// Message queues: a ring of caller-owned message slots.

using OSMessage = void*;

enum : s32 {
  OS_MESSAGE_NOBLOCK = 0,
  OS_MESSAGE_BLOCK = 1,
};

struct OSMessageQueue {
  OSMessage* msgArray;
  s32 msgCount;
  s32 firstIndex;
  s32 usedCount;
};

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount);
// FALSE when the queue is full and flags is OS_MESSAGE_NOBLOCK (the message is dropped).
BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);
// FALSE when the queue is empty and flags is OS_MESSAGE_NOBLOCK. msg may be null.
BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags);

// ---------------------------------------------------------------------------------------------
// Alarms: handlers run on a host thread of the services while it holds the interrupt lock,
// in order of their fire times (alarms due at the same time in the order they were set).

struct OSContext;  // never given on the host: handlers receive null
struct OSAlarm;
using OSAlarmHandler = void (*)(OSAlarm* alarm, OSContext* context);

struct OSAlarm {
  OSAlarmHandler handler;  // null when not set
  u32 tag;
  OSTime fire;
  OSAlarm* prev;
  OSAlarm* next;
  OSTime period;  // 0 for a one-shot alarm
  OSTime start;
  void* userData;
  u64 order;  // setting order, to keep equal fire times first-set-first
};

void OSCreateAlarm(OSAlarm* alarm);
// Fires once, `tick` time-base ticks from now (at once when tick <= 0). Re-setting a set alarm
// moves it.
void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler);
// Fires at start, start + period, start + 2 x period ... (time-base values), beginning with
// the first of them that lies after the current time; a late alarm skips the periods it
// missed. Nothing happens when period <= 0.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Takes the alarm off; nothing when it is not set.
void OSCancelAlarm(OSAlarm* alarm);
void OSSetAlarmUserData(OSAlarm* alarm, void* data);
void* OSGetAlarmUserData(const OSAlarm* alarm);

// ---------------------------------------------------------------------------------------------
// Main-memory arena: 24 MiB below 4 GiB, 32-byte aligned.

void* OSGetArenaLo();
void* OSGetArenaHi();

// ---------------------------------------------------------------------------------------------
// Processor caches: the host keeps memory coherent, so these do nothing.

void DCInvalidateRange(void* addr, u32 nBytes);
void DCFlushRange(void* addr, u32 nBytes);
void DCStoreRange(void* addr, u32 nBytes);
void DCFlushRangeNoSync(void* addr, u32 nBytes);
void ICInvalidateRange(void* addr, u32 nBytes);
void PPCSync();

// The processor's eight graphics quantisation registers. The host only records them: host code
// converts packed data in plain C++. Indexes past 7 are ignored (set) or read as 0 (get).
void PPCSetGQR(u32 index, u32 value);
u32 PPCGetGQR(u32 index);

// ---------------------------------------------------------------------------------------------
// Reset

enum : s32 {
  OS_RESET_RESTART = 0,   // restart the console
  OS_RESET_HOTRESET = 1,  // back to the console's menu
  OS_RESET_SHUTDOWN = 2,  // shut the services down and return
};

// Host process exit statuses of OSResetSystem (when no host reset hook is set), so the
// program that started this one can tell a restart from a return to the menu.
constexpr int OS_HOST_EXIT_RESTART = 80;
constexpr int OS_HOST_EXIT_HOTRESET = 81;
// Exit status of OSPanic.
constexpr int OS_HOST_EXIT_PANIC = 82;

// TRUE while the reset button is held (set by the host, see os_host.h).
BOOL OSGetResetButtonState();
// OS_RESET_RESTART and OS_RESET_HOTRESET end the host process with OS_HOST_EXIT_RESTART /
// OS_HOST_EXIT_HOTRESET (standard streams are flushed first; the persistent block is a shared
// file mapping, so its bytes stay). OS_RESET_SHUTDOWN stops the alarms and returns. With a
// host reset hook set, the hook is called instead and the call returns.
void OSResetSystem(s32 reset, u32 resetCode, BOOL forceMenu);

// ---------------------------------------------------------------------------------------------
// Console settings

enum : u8 {
  OS_LANG_ENGLISH = 0,
  OS_LANG_GERMAN = 1,
  OS_LANG_FRENCH = 2,
  OS_LANG_SPANISH = 3,
  OS_LANG_ITALIAN = 4,
  OS_LANG_DUTCH = 5,
};

enum : u32 {
  OS_SOUND_MODE_MONO = 0,
  OS_SOUND_MODE_STEREO = 1,
};

u8 OSGetLanguage();
u32 OSGetSoundMode();
void OSSetSoundMode(u32 mode);

// ---------------------------------------------------------------------------------------------
// Debug output

// printf-style debug print to stderr; prints only when the host has set verbose output.
void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints "file:line: message" to stderr whatever the verbosity and ends the process with
// OS_HOST_EXIT_PANIC.
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
