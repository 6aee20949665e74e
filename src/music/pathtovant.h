// Holds only what the music library's track objects and sub-bank loads need so far.
#pragma once
// The core-system binding of the music library: time, stream buffer sizes and whole-file loads.

#include <cstdint>

#include "music/pathtrack.h"

namespace Path {

class IPathToVant : public PathAlloced {
 public:
  virtual ~IPathToVant() = default;
  virtual uint32_t GetMilliseconds() = 0;
  virtual int GetMinStreamBufferSize(int requests) = 0;
  // A buffer of `size` bytes holding the file (allocated with the library's hook); null when
  // nothing could be read.
  virtual uint8_t* LoadFile(const char* path, int& fileop, int size) = 0;
  // 1 when the load of `fileop` is complete.
  virtual int LoadFileDone(int fileop, uint8_t*& data) = 0;
  virtual int FileExists(const char* name) = 0;
};

}  // namespace Path
