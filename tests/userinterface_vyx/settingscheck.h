#pragma once
// Command tables over the persistent settings: a copy of the block changed by hand is what a
// command must leave, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "game_logic/gamesettings.h"

namespace settings_check {

using Change = std::function<void(SCoreGameSettings&)>;

inline void NoChange(SCoreGameSettings&) {}

// The block as it is now, with `change` made to the copy.
inline std::vector<uint8_t> Expect(const Change& change) {
  std::vector<uint8_t> expected(sizeof(SCoreGameSettings));
  std::memcpy(expected.data(), g_GameSettings.Core(), expected.size());
  change(*reinterpret_cast<SCoreGameSettings*>(expected.data()));
  return expected;
}

// Fails with the first byte where the block differs from `expected`.
inline void CheckBlock(const std::vector<uint8_t>& expected) {
  const uint8_t* actual = reinterpret_cast<const uint8_t*>(g_GameSettings.Core());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    ADD_FAILURE() << "the settings differ first at byte " << i;
    return;
  }
}

}  // namespace settings_check
