// Entry of the game program on the host: reads the host options and runs the program on a disc root.
// Start-up proper is not built yet: for now this checks the disc root and says so.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PrintUsage() {
  std::printf("usage: qrv4rdvd --disc DIR [--frames N] [--verbose]\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* disc = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      PrintUsage();
      return 0;
    }
    if (!std::strcmp(argv[i], "--disc") && i + 1 < argc) disc = argv[++i];
  }
  if (!disc) {
    std::fprintf(stderr, "qrv4rdvd: --disc DIR is required\n");
    return 2;
  }
  struct stat st;
  if (stat(disc, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "qrv4rdvd: disc root %s is missing or not a directory\n", disc);
    return 2;
  }
  std::printf("qrv4rdvd: disc root %s; program start-up is not built yet\n", disc);
  return 0;
}
