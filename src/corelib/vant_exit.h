#pragma once
// Exit functions and the abort path of the core library. Modules register a shut-down
// function with VANT_addexit; at program exit (or abort) they run, last slot first.

using VANT_EXITFUNC = void (*)();

constexpr int VANT_EXITSLOTS = 64;

// Ignored when the function is already registered or all 64 slots are taken.
void VANT_addexit(VANT_EXITFUNC func);
void VANT_removeexit(VANT_EXITFUNC func);
// Runs the registered functions from slot 63 down to slot 0, emptying each slot first.
void VANT_restore();
// VANT_restore, then ends the process with a failure status (only the abort path exits).
[[noreturn]] void VANT_exit();
// Fatal error: formats the message (at most 511 characters) and hands it to the abort hook,
// by default SYSTEM_abortmessage, which prints "ERROR: <message>" on the alert channel and
// calls VANT_exit.
void VANT_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SYSTEM_abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The debugger stop is switched off in this system.
inline void DEBUG_break(int) {}
