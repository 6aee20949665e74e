#pragma once
// The program-wide debug print. Silent unless the host has switched verbose output on
// (the host program's --verbose), then it writes to stderr.

void SysPrintMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The level of the game's optional messages; 0, so the messages kept for levels above it are not
// even formatted.
extern int g_iMsgVerbosityLevel;
// A failure that whoever runs the program must see (a level that cannot be loaded, a broken
// file of the disc): written to stderr even without verbose output, and kept as the run's last
// error, which the host program names when it stops.
void SysPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
