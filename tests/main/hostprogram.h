#pragma once
// Running the host programs from the tests: a program with its arguments in a folder, its output,
// error output and status; the smallest disc of the game (one front-end level); the sample disc
// started in one of its levels, and a scripted run of it played twice at once.
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

#ifdef MKDISC_PATH
// The sample disc built from its sources into `disc`, its level table starting in `level` rather
// than the front end. False (with a failure reported) when it could not be made.
inline bool MakeSampleDiscStartingIn(const fs::path& disc, const std::string& level) {
  const std::string make = "'" MKDISC_PATH "' '" SAMPLE_DISC_SOURCES "' '" + disc.string() + "' >/dev/null";
  if (std::system(make.c_str()) != 0) return false;
  const fs::path table = disc / "data" / "game.xml";
  std::string text = Slurp(table);
  const std::string front = "StartLevel=\"1_99\"";
  const size_t at = text.find(front);
  if (at == std::string::npos) return false;
  text.replace(at, front.size(), "StartLevel=\"" + level + "\"");
  std::ofstream(table, std::ios::binary) << text;
  return true;
}
#endif

#ifdef QRV4RDVD_PATH
// One of two runs played at once: its exit status as the shell printed it ("0\n"), its trace
// and its error output.
struct PlayedRun {
  std::string status, trace, err;
};

// The checked program played twice at once in `dir` on its folder "disc", each run with its own
// persistent block and state trace and the arguments `args`, in which "{run}" stands for the run's
// number (1 or 2). Running them side by side lets each one load its level and step its frames at
// another pace.
inline std::vector<PlayedRun> PlayTwiceAtOnce(const fs::path& dir, const std::string& args) {
  std::string command = "cd '" + dir.string() + "' || exit 1;";
  for (int run = 1; run <= 2; ++run) {
    const std::string n = std::to_string(run);
    std::string own = args;
    for (size_t at = own.find("{run}"); at != std::string::npos; at = own.find("{run}", at)) own.replace(at, 5, n);
    fs::remove(dir / ("block" + n + ".bin"));
    command += " { '" QRV4RDVD_PATH "' --disc disc --persist block" + n + ".bin --state-trace trace" + n + ".jsonl " +
               own + " >out" + n + ".txt 2>err" + n + ".txt; echo $? >status" + n + ".txt; } &";
  }
  command += " wait";
  std::system(command.c_str());
  std::vector<PlayedRun> runs;
  for (int run = 1; run <= 2; ++run) {
    const std::string n = std::to_string(run);
    runs.push_back({Slurp(dir / ("status" + n + ".txt")), Slurp(dir / ("trace" + n + ".jsonl")),
                    Slurp(dir / ("err" + n + ".txt"))});
  }
  return runs;
}
#endif

}  // namespace hostprogram
