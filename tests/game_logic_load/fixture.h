#pragma once
// A disc root made by the test with the file system, the asynchronous file layer, the periodic
// tasks, the resource manager and the game object's job thread started once for the program; a
// fresh persistent block and an empty level table per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/tempdisc.h"

class Level;

namespace load_test {

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file under the disc root and remounts it.
  void Write(const std::string& path, const std::string& bytes);
  // Adds the level of that name and type to the table and makes it current.
  static Level* SelectLevel(const char* name, int type);

  tools::TempDisc m_disc;
};

}  // namespace load_test
