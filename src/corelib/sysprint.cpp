#include "corelib/sysprint.h"

#include <cstdarg>
#include <cstdio>

#include "corelib/sysprint_host.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

void SysPrintMsg(const char* format, ...) {
  if (!format || !OSHostIsVerbose()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  OSReport("%s", text);
}

void SysPrintMsgSetVerbose(bool verbose) { OSHostSetVerbose(verbose); }

bool SysPrintMsgIsVerbose() { return OSHostIsVerbose(); }
