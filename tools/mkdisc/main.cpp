// mkdisc SOURCE_DIR OUTPUT_DIR
// Builds the sample disc root: copies the text sources that stand on the disc as they are
// and turns the descriptions into stored formats with the writers.

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdisc SOURCE_DIR OUTPUT_DIR\n");
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path output = argv[2];
  std::error_code ec;
  if (!fs::is_directory(source, ec)) {
    std::fprintf(stderr, "mkdisc: %s is not a directory\n", source.c_str());
    return 2;
  }
  fs::remove_all(output, ec);
  fs::create_directories(output, ec);
  if (ec) {
    std::fprintf(stderr, "mkdisc: cannot create %s: %s\n", output.c_str(), ec.message().c_str());
    return 1;
  }
  // Text that stands on the disc as it is: configuration and game-data XML under disc/.
  const fs::path text = source / "disc";
  size_t files = 0;
  if (fs::is_directory(text, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(text)) {
      if (!entry.is_regular_file()) continue;
      fs::path to = output / fs::relative(entry.path(), text);
      fs::create_directories(to.parent_path(), ec);
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "mkdisc: cannot copy %s: %s\n", entry.path().c_str(), ec.message().c_str());
        return 1;
      }
      ++files;
    }
  }
  std::printf("mkdisc: %zu files into %s\n", files, output.c_str());
  return 0;
}
