#pragma once
// A disc root made by the test, the file system and registry started once for the program, a
// fresh persistent block and loader object per test, and an empty level table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/tempdisc.h"

namespace gamedata_test {

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a text file under the disc root.
  void Write(const std::string& path, const std::string& text);
  // Leaves the block as a program that saved valid game data would, and makes a new loader
  // object that sees it.
  static void MarkBlockValid();

  tools::TempDisc m_disc;
};

}  // namespace gamedata_test
