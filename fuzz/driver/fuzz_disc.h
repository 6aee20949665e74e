#pragma once
// A disc folder for fuzz targets whose readers open files by name: the file system starts once
// over a fresh folder (removed at exit), and each input is written there as the named file.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "corelib/filesys.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "system/alloc.h"

namespace fuzzdisc {

inline const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    DVDInit();
    FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
    FILESYS_init(0, 1500, 0);
    char name[] = "/tmp/qrv_fuzz_disc_XXXXXX";
    const std::filesystem::path made = mkdtemp(name) ? name : "";
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    });
    return made;
  }();
  return root;
}

// Writes the bytes as the disc file `path` ("data/game.cfg") and mounts the folder again.
inline bool Put(const std::string& path, const uint8_t* data, size_t size) {
  if (Root().empty()) return false;
  const std::filesystem::path full = Root() / path;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return DVDHostSetDiscRoot(Root().c_str());
}

}  // namespace fuzzdisc
