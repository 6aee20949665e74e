#pragma once
// A test disc in a temporary folder, with the disc and file system started once per program.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/filesys.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"

namespace soundtest {

inline void* DiscAlloc(const char*, size_t size, uint32_t) { return std::malloc(size); }
inline void DiscFree(void* block) { std::free(block); }

// Writes the files into a fresh disc root and makes it the disc; the root's path.
inline std::filesystem::path MakeDisc(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  static const bool started = [] {
    DVDInit();
    FILESYS_setmemcallbacks(DiscAlloc, DiscFree);
    FILESYS_init(0, 0, 0);
    return true;
  }();
  (void)started;
  char tmpl[] = "/tmp/sound_disc_XXXXXX";
  const std::filesystem::path root = mkdtemp(tmpl) ? tmpl : "/tmp/sound_disc_none";
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  DVDHostSetDiscRoot(root.c_str());
  return root;
}

}  // namespace soundtest
