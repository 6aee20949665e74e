// Holds only what start-up and the level and frame loops call so far, and the scratchpad checks.
#pragma once

#include <cstdint>

class CMemoryCard {
 public:
  static void OnStartup_RebootVersion();

  // The scratchpad's CRC matches its game data and its version word is this build's.
  bool ScratchpadDataOkay() const;
  uint8_t* GetScratchpad() const;
  // 20,324: a save file's payload.
  uint32_t GetScratchpadSize() const;
};
