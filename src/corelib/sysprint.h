#pragma once
// The program-wide debug print. Silent unless the host has switched verbose output on
// (the host program's --verbose), then it writes to stderr.

void SysPrintMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
