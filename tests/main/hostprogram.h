#pragma once
// Running the host programs from the tests: a program with its arguments in a folder, its output,
// error output and status; and the smallest disc of the game (one front-end level).
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "writers/resourcestream.h"
#include "writers/rezarchive.h"

namespace hostprogram {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs `program` with the arguments in `dir` (after the environment settings `env`). A run that
// would not end is cut off after a while (status 124).
inline Outcome Run(const char* program, const std::string& args, const fs::path& dir, const std::string& env = "") {
  const fs::path errFile = dir / "stderr.txt";
  const std::string command =
      "cd '" + dir.string() + "' && " + env + " timeout 60 '" + program + "' " + args + " 2>'" + errFile.string() + "'";
  Outcome run{-1, {}, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = Slurp(errFile);
  fs::remove(errFile);
  return run;
}

// A disc whose level table holds the front-end level 1_99 alone, with an empty stream and archive.
inline void MakeShellDisc(const fs::path& disc) {
  const fs::path level = disc / "data" / "1" / "1_99";
  fs::create_directories(level);
  std::ofstream(disc / "data" / "game.xml") << "<Game NumLevels=\"1\" StartLevel=\"1_99\"><Level "
                                               "NAME=\"1_99\"><LevelType VALUE=\"SHELL\"/></Level></Game>\n";
  std::ofstream(disc / "data" / "game.cfg") << "[game]\nsku = us\n";
  std::ofstream(disc / "data" / "version.xml") << "<Game_Version><Major_Version VALUE=\"1\"/></Game_Version>\n";
  std::ofstream(disc / "opening.bnr") << std::string(128, 'b');
  WriteFile(level / "asyncstr.rez", tools::WriteRezArchive({}));
  WriteFile(level / "level_a.str", tools::WriteResourceStream({}));
}

}  // namespace hostprogram
