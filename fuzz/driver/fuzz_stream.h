#pragma once
// Drives a fuzzed resource stream through the resource manager, a step at a time as the level
// load does, to its end or to a bound of steps that a stream which never ends cannot pass.

#include <cstddef>
#include <cstdint>

#include "fuzz_seeds.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "testing/memorystreamfile.h"

namespace fuzzseeds {

// Reads the stream whole; the caller ends it with `Terminate` when it has looked at the result.
inline Velmora::ResourceManager::StreamInstance* ReadStream(MemoryStreamFile& file) {
  Velmora::ResourceManager::StreamInstance* s = Velmora::ResourceManager::ProcessStream(file);
  for (int i = 0; i < 200000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
    Velmora::ResourceManager::ReadStream(*s);
  return s;
}

// Reads the stream whole and ends it; a stream that did not fail got past its header.
inline void ReadAndTerminateStream(const uint8_t* data, size_t size) {
  MemoryStreamFile file({data, size});
  Velmora::ResourceManager::StreamInstance* s = ReadStream(file);
  if (!Velmora::ResourceManager::HasFailed(*s)) PassedFirstCheck();
  Velmora::ResourceManager::Terminate(*s);
}

}  // namespace fuzzseeds
