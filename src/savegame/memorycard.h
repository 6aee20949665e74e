// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CMemoryCard {
 public:
  static void OnStartup_RebootVersion();
};
