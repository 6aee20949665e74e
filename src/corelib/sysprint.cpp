/*
 * Prints optional messages through OSReport when verbose output is on, and errors to stderr in
 * either case. One lock covers the two stored error texts and the observer, so errors from several
 * threads are printed, stored and passed on one at a time. Marking empties the first-error text,
 * and the next error that is not empty fills it.
 */
#include "corelib/sysprint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "corelib/sysprint_host.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

int g_iMsgVerbosityLevel = 0;

void SysPrintMsg(const char* format, ...) {
  if (!format || !OSHostIsVerbose()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  OSReport("%s", text);
}

namespace {
std::mutex s_errorLock;
char s_lastError[1024] = "";
char s_firstSinceMark[1024] = "";
SysPrintErrorObserver s_errorObserver = nullptr;
}  // namespace

void SysPrintError(const char* format, ...) {
  if (!format) return;
  char text[sizeof s_lastError];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == '\n') text[--length] = 0;
  std::lock_guard<std::mutex> lock(s_errorLock);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::memcpy(s_lastError, text, length + 1);
  if (!s_firstSinceMark[0]) std::memcpy(s_firstSinceMark, text, length + 1);
  // The lock is still held and is not recursive, so an observer must not call this file's error
  // functions.
  if (s_errorObserver) s_errorObserver(text);
}

void SysPrintSetErrorObserver(SysPrintErrorObserver observer) {
  std::lock_guard<std::mutex> lock(s_errorLock);
  s_errorObserver = observer;
}

void SysPrintMarkErrors() {
  std::lock_guard<std::mutex> lock(s_errorLock);
  s_firstSinceMark[0] = 0;
}

std::string SysPrintFirstErrorSinceMark() {
  std::lock_guard<std::mutex> lock(s_errorLock);
  // The string is built before the lock is released, so the caller gets its own copy.
  return s_firstSinceMark;
}

std::string SysPrintLastError() {
  std::lock_guard<std::mutex> lock(s_errorLock);
  return s_lastError;
}

void SysPrintMsgSetVerbose(bool verbose) { OSHostSetVerbose(verbose); }

bool SysPrintMsgIsVerbose() { return OSHostIsVerbose(); }
