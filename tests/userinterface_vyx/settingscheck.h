#pragma once
// Command tables over the persistent settings: commands and requests sent through the bridge as
// the movies send them, and a copy of the block changed by hand that a command must leave, byte
// for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gamerecords/gamesettings.h"
#include "uimovie/vyx.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace settings_check {

inline void Command(const char* name, const char* arguments) { CVyxManager::FSCommandHookup(name, arguments); }

// The reply text of a request, or "(none)" when nobody serves it.
inline std::string Request(const char* url) {
  char* text = CVyxManager::LoadVariablesHookup(url);
  const std::string out = text ? text : "(none)";
  if (text) gVyxFuncs.memFree(text);
  return out;
}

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
