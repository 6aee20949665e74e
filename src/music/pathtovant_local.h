#pragma once
// The core-system binding of the music library: time, stream buffer sizes and whole-file loads,
// and the hooks for abort, debug and log messages. PathToVant5 binds the library to the core
// library and runs the library's task pass as one of its periodic tasks.

#include <cstdint>

#include "music/pathtrack_local.h"

namespace Path {

using PathPrintFunc = void (*)(const char* format, ...);

class IPathToVant : public PathAlloced {
 public:
  virtual ~IPathToVant() = default;
  virtual void SetAbortMessageFunc(PathPrintFunc fn) { pathabortmsg = fn; }
  virtual void SetDebugPrintFunc(PathPrintFunc fn) { pathprintf = fn; }
  virtual void SetLogPrintFunc(PathPrintFunc fn) { pathlogf = fn; }
  virtual uint32_t GetMilliseconds() = 0;
  virtual int GetMinStreamBufferSize(int requests) = 0;
  // A buffer of `size` bytes (0: the file's size) holding the file, allocated with the library's
  // hook; null when nothing could be read.
  virtual uint8_t* LoadFile(const char* path, int& fileop, int size) = 0;
  // 1 when the load of `fileop` is complete.
  virtual int LoadFileDone(int fileop, uint8_t*& data) = 0;
  virtual int FileExists(const char* name) = 0;
  virtual int FileSize(const char* name) = 0;

  PathPrintFunc pathabortmsg = nullptr;
  PathPrintFunc pathprintf = nullptr;
  PathPrintFunc pathlogf = nullptr;
};

// The base binding: no hooks.
class PathToVant : public IPathToVant {};

class PathToVant5 : public PathToVant {
 public:
  // Registers the task pass: every 5 core timer ticks, the first after 100.
  PathToVant5();
  ~PathToVant5() override;
  // Milliseconds of the core timer (its 100 Hz resolution).
  uint32_t GetMilliseconds() override;
  int GetMinStreamBufferSize(int requests) override;
  // Reads the whole file synchronously; a file that cannot be opened or read in full gives null
  // (the buffer is freed).
  uint8_t* LoadFile(const char* path, int& fileop, int size) override;
  int LoadFileDone(int fileop, uint8_t*& data) override;
  int FileExists(const char* name) override;
  int FileSize(const char* name) override;

  static int TaskService(int arg, int lateness);
};

}  // namespace Path
