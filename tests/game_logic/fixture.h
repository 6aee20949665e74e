#pragma once
// A game program in the test process: a fresh persistent block, a small disc with the front
// end and one mission, and a record of the start-up, level-loop and frame steps.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/tempdisc.h"

class GameFixture : public ::testing::Test {
 public:
  // The steps recorded since the last SetUp.
  static std::vector<std::string> s_steps;

 protected:
  void SetUp() override;
  void TearDown() override;
  // Lets go of what the game program keeps until its exit (its screen's graphics device), so that
  // another start-up in this process takes no more of the console heap than the first; TearDown
  // calls it.
  static void EndTheProgram();
  // Leaves the block as a program of the start chain that saved valid game data would.
  void LeaveValidGameData();
  tools::TempDisc m_disc;
};

// Name's CRC the way levels are identified.
uint32_t LevelId(const char* name);
