#pragma once
// The cameras of a test program as the game has them after start-up: each carries a heads-up
// display, and the free-fly camera reads the input manager and the pause screen. Including this
// header in any source of a test program installs the hooks once, before its first test (and so
// before any fixture makes a camera).

#include <gtest/gtest.h>

#include "game_logic/camerahooks.h"

namespace testing_camerahooks {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override { InstallCameraHooks(); }
};

inline ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace testing_camerahooks
