#pragma once
// A disc root made by the test, and the file system started once for the whole program.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corelib/asyncfile.h"
#include "corelib/filesys.h"
#include "platform/dvd/dvd_host.h"
#include "platform/hostlink/hostlink_host.h"
#include "platform/os/os.h"
#include "testing/tempdisc.h"

namespace files_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = uint8_t(x >> 16);
  }
  return v;
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(tools::WriteHostFile(path, bytes));
}

inline void* TestAlloc(const char* /*label*/, size_t size, uint32_t /*flags*/) {
  void* p = std::aligned_alloc(32, (size + 31) & ~size_t(31));
  if (p) std::memset(p, 0, size);
  return p;
}
inline void TestFree(void* p) { std::free(p); }

// Starts the file system and the asynchronous loader once.
inline void StartFileSystem() {
  static bool started = false;
  if (started) return;
  started = true;
  DVDInit();
  FILESYS_setmemcallbacks(TestAlloc, TestFree);
  FILESYS_init(0, 1500, 0);
  ASYNCFILE_init(8, 0);
}

// Each test gets a fresh disc root (and host directory) under a temporary folder.
class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_disc.Make("files_test"));
    m_base = m_disc.Root();
    m_root = m_base / "disc";
    m_host = m_base / "host";
    fs::create_directories(m_root);
    fs::create_directories(m_host);
    DVDHostSetDriveState(DVD_STATE_END);
    DVDHostPauseWorker(false);
    StartFileSystem();
  }
  void TearDown() override {
    DVDHostPauseWorker(false);
    DVDHostSetDriveState(DVD_STATE_END);
    m_disc.Remove();
  }
  // Call after writing the disc's files.
  void Mount() {
    ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str()));
    ASSERT_TRUE(PCHostSetDirectory(m_host.c_str()));
  }

  tools::TempDisc m_disc;
  fs::path m_base;  // the disc and host folders lie in it
  fs::path m_root;
  fs::path m_host;
};

}  // namespace files_test
