#pragma once
// A test disc in a temporary folder, with the disc and file system started once per program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/filesys.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "testing/tempdisc.h"

namespace soundtest {

inline void* DiscAlloc(const char*, size_t size, uint32_t) { return std::malloc(size); }
inline void DiscFree(void* block) { std::free(block); }

// Writes the files into a fresh disc root in `disc` and makes it the disc.
inline void MakeDisc(tools::TempDisc& disc, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  static const bool started = [] {
    DVDInit();
    FILESYS_setmemcallbacks(DiscAlloc, DiscFree);
    FILESYS_init(0, 0, 0);
    return true;
  }();
  (void)started;
  ASSERT_TRUE(disc.Make("sound_disc"));
  for (const auto& [name, bytes] : files) ASSERT_TRUE(disc.Write(name, bytes));
  ASSERT_TRUE(disc.Mount());
}

}  // namespace soundtest
