/*
 * Keeps a fixed table of shut-down functions and runs it from the last slot to the first. The
 * abort path formats its message, prints it through a replaceable hook, runs the table and ends
 * the process.
 */
#include "corelib/vant_exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "corelib/print_local.h"

namespace {

VANT_EXITFUNC exitfunctions[VANT_EXITSLOTS] = {};

using AbortHook = void (*)(const char* format, ...);
AbortHook s_abortHook = SYSTEM_abortmessage;

}  // namespace

void VANT_addexit(VANT_EXITFUNC func) {
  // A null function equals the first empty slot, so it is ignored here as well.
  for (VANT_EXITFUNC f : exitfunctions)
    if (f == func) return;
  for (VANT_EXITFUNC& slot : exitfunctions) {
    if (!slot) {
      // The lowest free slot is reused, so the run order follows slots, not registration: a
      // function put into a freed slot 2 runs after the one in slot 3.
      slot = func;
      return;
    }
  }
}

void VANT_removeexit(VANT_EXITFUNC func) {
  for (VANT_EXITFUNC& slot : exitfunctions) {
    if (slot == func) {
      slot = nullptr;
      return;
    }
  }
}

void VANT_restore() {
  for (int i = VANT_EXITSLOTS - 1; i >= 0; --i) {
    // Emptied before the call, so an exit function that ends up here again does not rerun.
    if (VANT_EXITFUNC f = exitfunctions[i]) {
      exitfunctions[i] = nullptr;
      f();
    }
  }
}

void VANT_exit() {
  VANT_restore();
  std::exit(EXIT_FAILURE);
}

void VANT_abortmessage(const char* format, ...) {
  char message[512] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  // Passed through "%s" so that percent signs in the finished text are not read as a format again.
  s_abortHook("%s", message);
}

void SYSTEM_abortmessage(const char* format, ...) {
  char message[512] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  PRINT_string(PRINT_CHANNEL_ALERT, "ERROR: %s", message);
  VANT_exit();
}
