// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

namespace System {

class StringTable {
 public:
  // The text under the id, or null when no loaded table holds it (none is loaded yet).
  static const char* Find(uint32_t id);
  static void Shutdown();
};

}  // namespace System
