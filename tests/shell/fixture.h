#pragma once
// A disc root made by the test with the file system and its asynchronous layer started once for
// the program, a fresh persistent block, the screen up headless over the graphics library, and
// the decoder kit's fake selected.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/tempdisc.h"

namespace shell_test {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file under the disc root and remounts it.
  void Write(const std::string& path, const std::string& bytes);
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    Write(path, std::string(bytes.begin(), bytes.end()));
  }

  tools::TempDisc m_disc;
  int m_videoMode = 0;
};

}  // namespace shell_test
