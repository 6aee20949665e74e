#pragma once
// A disc root made by the test, and the file system started once for the whole program.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/asyncfile.h"
#include "corelib/filesys.h"
#include "platform/dvd/dvd_host.h"
#include "platform/hostlink/hostlink_host.h"
#include "platform/os/os.h"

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
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    char tmpl[] = "/tmp/files_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_base = tmpl;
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
    std::error_code ec;
    fs::remove_all(m_base, ec);
  }
  // Call after writing the disc's files.
  void Mount() {
    ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str()));
    ASSERT_TRUE(PCHostSetDirectory(m_host.c_str()));
  }

  fs::path m_base;
  fs::path m_root;
  fs::path m_host;
};

}  // namespace files_test
