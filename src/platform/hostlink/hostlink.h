#pragma once
// The development host link: file access to one directory of the host, for development files
// (names the game marks with "hd:") and profile dumps. Off unless the host program names a
// directory (see hostlink_host.h); then every call fails cleanly with -1.
//
// Names are relative to that directory; a leading "hd:" ("hd:/", "hd:\") is accepted and cut,
// and backslashes count as slashes. Absolute names and names with ".." are refused, and a
// name never resolves outside the directory (symbolic links included).

#include "platform/os/types.h"

// PCopen access modes.
enum : s32 {
  PC_O_RDONLY = 0,
  PC_O_WRONLY = 1,
  PC_O_RDWR = 2,
};

// PClseek origins.
enum : s32 {
  PC_SEEK_SET = 0,
  PC_SEEK_CUR = 1,
  PC_SEEK_END = 2,
};

// 0 when a host directory is set, -1 when the link is off.
s32 PCinit();
// Opens an existing file; a file number (>= 0) or -1. perms is not used.
s32 PCopen(const char* name, s32 flags, s32 perms);
// Creates a file, or empties an existing one, opened for reading and writing; a file number
// or -1. perms is not used: files are made readable by everyone, writable by the owner.
s32 PCcreat(const char* name, s32 perms);
// 0, or -1 for a number that is not open.
s32 PCclose(s32 fd);
// The new position, or -1 (bad number, bad origin, or a position before the start).
s32 PClseek(s32 fd, s32 offset, s32 whence);
// Bytes moved (0 at the end of the file), or -1.
s32 PCread(s32 fd, void* buf, s32 len);
s32 PCwrite(s32 fd, const void* buf, s32 len);
