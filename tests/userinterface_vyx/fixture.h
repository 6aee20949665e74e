#pragma once
// The platform layer's test bed: a disc root made by the test, the file system and its
// asynchronous loader started once, the callback table filled by the platform layer with
// allocation slots that keep every live block, and the runtime started over it.
//
// Slot 0, slot 1 and the file system's allocator share one record of live blocks, so a test
// sees a block that a load, a movie or a free left behind.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "corelib/asyncfile.h"
#include "corelib/filesys.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "system/alloc.h"
#include "testing/tempdisc.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxloader.h"
#include "userinterface/vyx/vyxauxqelglvant.h"
#include "writers/vyxarchive.h"
#include "writers/vyxmovietext.h"

namespace vyxaux_test {

namespace fs = std::filesystem;

struct Blocks {
  std::mutex lock;
  std::unordered_set<void*> live;
  std::vector<std::string> lines;  // debug prints of slot 5
};
inline Blocks& Live() {
  static Blocks blocks;
  return blocks;
}

inline void* Track(void* block) {
  if (block) {
    std::lock_guard<std::mutex> guard(Live().lock);
    Live().live.insert(block);
  }
  return block;
}
inline void Untrack(void* block) {
  if (!block) return;
  {
    std::lock_guard<std::mutex> guard(Live().lock);
    // Unpacked archives come from the UI heap directly, not through a slot.
    Live().live.erase(block);
  }
  ZNK_free(block);
}
inline size_t LiveBlocks() {
  std::lock_guard<std::mutex> guard(Live().lock);
  return Live().live.size();
}

inline void* SlotAlloc(unsigned size) { return Track(ZNK_alloc("vyxaux test", size, ZNK_ALLOC_STD)); }
inline void SlotFree(void* block) { Untrack(block); }
inline void SlotFreeSized(void* block, unsigned) { Untrack(block); }
inline void* FileAlloc(const char* label, size_t size, uint32_t flags) {
  return Track(ZNK_alloc(label, size, flags & ~uint32_t(ZNK_ALLOC_CLASSMASK)));
}
inline void SlotPrint(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(Live().lock);
  Live().lines.emplace_back(line);
}

inline void StartFileSystem() {
  static bool started = false;
  if (started) return;
  started = true;
  DVDInit();
  FILESYS_setmemcallbacks(FileAlloc, Untrack);
  FILESYS_init(0, 1500, 0);
  ASYNCFILE_init(64, 0);
  // The records of the file system stay for the whole program.
  Live().live.clear();
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(tools::WriteHostFile(path, bytes));
}

// A movie of one shape (id 1) placed at depth 1 under `matrix`.
inline tools::VyxMovieImage ShapeMovie(const std::string& matrix = "1,0,0,1,0,0") {
  tools::VyxMovieImage built;
  std::string error;
  const std::string text = "movie\nshape 1 bounds=0,0,20,20\nframe\nplace depth=1 char=1 matrix=" + matrix + "\n";
  EXPECT_TRUE(tools::BuildVyxMovieText(text, built, &error)) << error;
  return built;
}

inline std::vector<uint8_t> MovieArchive(const std::string& name, const tools::VyxMovieImage& movie) {
  tools::VyxArchiveDef def;
  def.name = name;
  def.image = movie.image;
  def.constants = movie.constants;
  return tools::BuildVyxArchive(def);
}

// The platform layer over a disc root of the test's own, for fixtures of any base.
class Platform {
 protected:
  void StartPlatform(QelGL::ViewPort* view, const VyxAuxInitParms_t* parameters) {
    ASSERT_TRUE(m_disc.Make("vyxaux_test"));
    DVDHostSetDriveState(DVD_STATE_END);
    DVDHostPauseWorker(false);
    StartFileSystem();
    {
      std::lock_guard<std::mutex> guard(Live().lock);
      Live().live.clear();
      Live().lines.clear();
    }
    gVyxFuncs = VyxUserFunctions();
    gVyxFuncs.memAlloc = SlotAlloc;
    gVyxFuncs.memFree = SlotFree;
    gVyxFuncs.memFreeSized = SlotFreeSized;
    VyxAuxQelGLVANT_SetupCallbacks();
    ASSERT_TRUE(VyxAuxQelGLVANT_Initialize(view, nullptr, "data/shared/ui/fe/", parameters));
    gVyxFuncs.DebugPrint = SlotPrint;
    m_tables = LiveBlocks();
  }
  void StopPlatform() {
    DVDHostPauseWorker(false);
    if (VyxIsInitialized()) VyxShutdown(0);
    VyxAuxQelGLVANT_Shutdown();
    EXPECT_EQ(LiveBlocks(), 0u) << "blocks outlived the platform layer";
    gVyxFuncs = VyxUserFunctions();
    m_disc.Remove();
  }
  // Call after writing the disc's files.
  void Mount() { ASSERT_TRUE(m_disc.Mount()); }
  void StartRuntime() {
    ASSERT_TRUE(VyxInitialize(nullptr));
    m_tables = LiveBlocks();
  }

  // Runs the platform's update until no load is running, as the UI manager's frames do.
  static void FinishLoads() {
    for (int i = 0; i < 100000 && Running() > 0; ++i) {
      VyxAuxQelGLVANT_FinishAsyncLoads();
      OSYieldThread();
    }
  }
  static int Running() {
    int n = 0;
    for (const VyxAuxAsyncLoad& load : pAsyncLoads->records) n += load.inUse ? 1 : 0;
    return n;
  }
  // The runtime asks for `movie` into `target`, its loads finish and the linker places it.
  static void LoadMovie(const char* movie, const char* target) {
    VyxLoadAnimation(movie, target);
    VyxUpdate(0);
    FinishLoads();
    VyxUpdate(0);
  }
  static bool Shown(int level) {
    VyxCIH* holder = VyxLevelHolder(level);
    return holder && holder->getInstance();
  }
  static bool Printed(const std::string& part) {
    std::lock_guard<std::mutex> guard(Live().lock);
    for (const std::string& line : Live().lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // Blocks beyond the platform layer's own tables.
  size_t Leftover() const { return LiveBlocks() - m_tables; }

  tools::TempDisc m_disc;
  size_t m_tables = 0;
};

class PlatformTest : public ::testing::Test, protected Platform {
 protected:
  void SetUp() override { StartPlatform(nullptr, Parameters()); }
  void TearDown() override { StopPlatform(); }
  virtual const VyxAuxInitParms_t* Parameters() { return nullptr; }
};

}  // namespace vyxaux_test
