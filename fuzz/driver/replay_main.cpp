// Replays a fuzz target's seeds through its entry point, built with the normal compiler (no
// libFuzzer): the target writes its seeds into a fresh folder, then every seed, and every file
// named on the command line (reproducers kept in the target's regressions folder), goes through
// LLVMFuzzerTestOneInput once. A crash or sanitizer report fails the run; so does a target
// without seeds.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) bool QrvFuzzMarksFirstCheck();
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool Replay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::printf("replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
  std::fflush(stdout);
  // A copy of exactly the input's size, as libFuzzer hands it over, so a read past its end is seen.
  std::vector<uint8_t> exact(bytes);
  exact.shrink_to_fit();
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  char folderName[] = "/tmp/qrv_fuzz_seeds_XXXXXX";
  const char* folder = mkdtemp(folderName);
  if (!folder) {
    std::perror("replay: mkdtemp");
    return 2;
  }
  setenv("QRV_FUZZ_WRITE_SEEDS", folder, 1);
  LLVMFuzzerInitialize(&argc, &argv);
  unsetenv("QRV_FUZZ_WRITE_SEEDS");
  const std::vector<std::string> seeds = FilesIn(folder);
  bool ok = !seeds.empty();
  if (seeds.empty()) std::fprintf(stderr, "replay: the target wrote no seeds\n");
  for (const std::string& seed : seeds) ok = Replay(seed) && ok;
  if (&QrvFuzzMarksFirstCheck && QrvFuzzMarksFirstCheck() && !fuzzseeds::FirstCheckPassed()) {
    std::fprintf(stderr, "replay: no seed went past the reader's first check\n");
    ok = false;
  }
  for (int i = 1; i < argc; ++i) {
    std::vector<std::string> files = FilesIn(argv[i]);
    if (files.empty()) files.push_back(argv[i]);  // a file rather than a folder
    for (const std::string& file : files) ok = Replay(file) && ok;
  }
  for (const std::string& seed : seeds) unlink(seed.c_str());
  rmdir(folder);
  std::printf("replay: %zu seeds%s\n", seeds.size(), ok ? "" : ", FAILED");
  return ok ? 0 : 1;
}
