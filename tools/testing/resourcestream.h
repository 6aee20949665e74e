#pragma once
// Reads a resource stream whole through the registered handlers, a step at a time as the level
// load does.

#include <cstdint>
#include <vector>

#include "loading/resourcemanager/resourcemanager.h"
#include "testing/memorystreamfile.h"

namespace tools {

// True when the stream ended without a read failure or malformed data.
inline bool ReadWholeStream(const std::vector<uint8_t>& image) {
  using Velmora::ResourceManager;
  MemoryStreamFile file(image);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  const bool read = !ResourceManager::HasFailed(*s);
  ResourceManager::Terminate(*s);
  return read;
}

}  // namespace tools
