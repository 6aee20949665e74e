#pragma once
// The music library over the audio fixture: a core binding whose clock the test sets and whose
// file loads come from files the test wrote (every name asked for is recorded), and clean-up of
// every project and track after each test.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "corelib/filesys.h"
#include "music/path.h"
#include "music/pathstate.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "testing/tempdisc.h"
#include "tests/audiolib/fixture.h"

class TestVant : public Path::IPathToVant {
 public:
  uint32_t GetMilliseconds() override { return now; }
  int GetMinStreamBufferSize(int requests) override { return 6144 + 64 * requests; }
  uint8_t* LoadFile(const char* path, int&, int size) override {
    loaded.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    auto* data = static_cast<uint8_t*>(Path::PATHI_alloc(uint32_t(size)));
    std::memset(data, 0, size_t(size));
    std::memcpy(data, it->second.data(), std::min(it->second.size(), size_t(size)));
    return data;
  }
  int LoadFileDone(int, uint8_t*&) override {
    if (pendingChecks > 0) {
      --pendingChecks;
      return 0;
    }
    return 1;
  }
  int FileExists(const char* name) override { return files.count(name) ? 1 : 0; }
  int FileSize(const char* name) override {
    auto it = files.find(name);
    return it == files.end() ? 0 : int(it->second.size());
  }

  uint32_t now = 0;
  // How many more completion checks answer "still loading".
  int pendingChecks = 0;
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> loaded;
};

// The library's memory for the tests: the standard heap.
class TestAllocator : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair&) override { return ::operator new(size, std::nothrow); }
  void Free(void* block, uint32_t) override { ::operator delete(block); }
  int AddRef() override { return 1; }
  int Release() override { return 1; }

  static void Install() {
    static TestAllocator allocator;
    PATH_setallocator(&allocator, Qel::TagValuePair{});
  }
};

class MusicFixture : public AudioFixture {
 protected:
  void SetUp() override {
    Start();
    TestAllocator::Install();
    m_vant = new TestVant;
    PATH_vectortovant(m_vant);
    PATH_vectortosnd();
  }
  void TearDown() override {
    Path::g_path.reentry = 0;
    TestAllocator::Install();
    if (Path::g_path.initialised) {
      PATH_destroy(-1);
      PATH_shutdown();
    } else {
      PATH_vectortovant(nullptr);
      delete Path::g_path.snd;
      Path::g_path.snd = nullptr;
    }
    Path::g_path.volscale = 100;
    AudioFixture::TearDown();
  }
  // Adds a written map; it stays alive for the test.
  int AddMap(std::vector<uint8_t> bytes) {
    m_maps.push_back(std::move(bytes));
    return PATH_addmapfile(reinterpret_cast<char*>(m_maps.back().data()));
  }
  Path::PATHPROJECTSTATE* Slot(int i) { return Path::g_path.project[i]; }
  Path::PATHTRACK* Track(uint32_t handle) { return Path::PATHI_findtrack(handle); }

  TestVant* m_vant = nullptr;
  std::vector<std::vector<uint8_t>> m_maps;
};

// A disc root in a temporary folder, for stream tracks that read their ".mus" file by name.
class TestDisc {
 public:
  TestDisc() {
    static const bool started = [] {
      DVDInit();
      FILESYS_setmemcallbacks([](const char*, size_t size, uint32_t) { return std::malloc(size); },
                              [](void* block) { std::free(block); });
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    EXPECT_TRUE(m_disc.Make("music_disc"));
  }
  // Writes the file and mounts the disc again, so that its directory holds the file.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(m_disc.Write(name, bytes));
    EXPECT_TRUE(m_disc.Mount());
  }
  const std::filesystem::path& Root() const { return m_disc.Root(); }

 private:
  tools::TempDisc m_disc;
};
