// Start-up, arena, caches, reset, console settings and the debug print.

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/os/os_host.h"
#include "platform/os/os_local.h"
#include "platform/os/persistent.h"

namespace {

// The main-memory arena. Executables are linked non-PIE, so static data lies below 4 GiB.
alignas(32) u8 s_arena[osi::kArenaSize];

std::atomic<bool> s_verbose{false};
std::atomic<bool> s_resetButton{false};
std::atomic<OSHostResetHook> s_resetHook{nullptr};
std::atomic<u8> s_language{OS_LANG_ENGLISH};
std::atomic<u32> s_soundMode{OS_SOUND_MODE_STEREO};

[[noreturn]] void EndProcess(int status) {
  OSHostSyncPersistent();
  std::fflush(stdout);
  std::fflush(stderr);
  // No static destructors: other threads of the program are still running.
  std::_Exit(status);
}

}  // namespace

void OSInit() {
  // Every service sets itself up on first use; this only fixes the time base's anchor and
  // gives the calling thread its record.
  (void)OSGetTime();
  (void)OSGetCurrentThread();
}

void* OSGetArenaLo() { return s_arena; }
void* OSGetArenaHi() { return s_arena + osi::kArenaSize; }

void DCInvalidateRange(void*, u32) {}
void DCFlushRange(void*, u32) {}
void DCStoreRange(void*, u32) {}
void DCFlushRangeNoSync(void*, u32) {}
void ICInvalidateRange(void*, u32) {}
void PPCSync() {}

namespace {
u32 s_gqr[8];
}

void PPCSetGQR(u32 index, u32 value) {
  if (index < 8) s_gqr[index] = value;
}

u32 PPCGetGQR(u32 index) { return index < 8 ? s_gqr[index] : 0; }

BOOL OSGetResetButtonState() { return s_resetButton.load() ? TRUE : FALSE; }

void OSResetSystem(s32 reset, u32 resetCode, BOOL forceMenu) {
  if (OSHostResetHook hook = s_resetHook.load()) {
    hook(reset, resetCode, forceMenu);
    return;
  }
  switch (reset) {
    case OS_RESET_SHUTDOWN: {
      // The next program of the start chain takes over the block: it must find it on disc.
      OSHostSyncPersistent();
      osi::IrqGuard irq;
      osi::ClearAlarms();
      return;
    }
    case OS_RESET_HOTRESET:
      EndProcess(OS_HOST_EXIT_HOTRESET);
    default:
      EndProcess(OS_HOST_EXIT_RESTART);
  }
}

u8 OSGetLanguage() { return s_language.load(); }
u32 OSGetSoundMode() { return s_soundMode.load(); }

void OSSetSoundMode(u32 mode) {
  s_soundMode.store(mode == OS_SOUND_MODE_MONO ? OS_SOUND_MODE_MONO : OS_SOUND_MODE_STEREO);
}

void OSReport(const char* fmt, ...) {
  if (!s_verbose.load() || fmt == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
}

void OSPanic(const char* file, int line, const char* fmt, ...) {
  std::fprintf(stderr, "%s:%d: ", file ? file : "?", line);
  if (fmt != nullptr) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
  }
  EndProcess(OS_HOST_EXIT_PANIC);
}

void OSHostSetVerbose(bool verbose) { s_verbose.store(verbose); }
bool OSHostIsVerbose() { return s_verbose.load(); }
void OSHostSetResetHook(OSHostResetHook hook) { s_resetHook.store(hook); }
void OSHostSetResetButton(bool held) { s_resetButton.store(held); }
void OSHostSetLanguage(u8 language) { s_language.store(language); }
