/*
 * Base fixture for the multiplayer tests: SetUp maps the persistent block before it clears the
 * record inside it, so a derived fixture runs this SetUp before touching the settings and this
 * TearDown last.
 */
#pragma once
// A fresh, zeroed settings record in a mapped persistent block for each test.

#include <gtest/gtest.h>

#include <cstring>

#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"

namespace mp_test {

class MPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_GameSettings.m_mpObjectiveType = 0;
    g_GameSettings.m_scoreLimit = -1;
    g_GameSettings.m_roundDrawn = 0;
  }
  void TearDown() override { OSHostUnmapPersistent(); }

  static SCoreGameSettings* Core() { return g_GameSettings.Core(); }
  // Either mode sets the multiplayer flag; false clears the team bit and keeps the other flags.
  static void SetTeamGame(bool team) {
    uint32_t flags = Core()->m_gameFlags;
    flags = team ? flags | SCoreGameSettings::kTeamGame : flags & ~SCoreGameSettings::kTeamGame;
    Core()->m_gameFlags = flags | SCoreGameSettings::kMultiplayer;
  }
};

}  // namespace mp_test
