/*
 * Turns the command line into HostOptions, checks the host files it names and writes the options
 * out again for the next program. ParseOptions fills the structure, whose path and TV strings
 * point into argv, so argv must outlive it. CheckHostFiles compares paths by what they lead to on
 * the host, not by spelling, and has to run before an output is opened. HandOverArgs produces
 * arguments that ParseOptions reads back to the same settings.
 */
#include "loader/hostoptions.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dvd/dvd_host.h"
#include "platform/vi/vi_host.h"

namespace {

// Reads a whole decimal number of at least min; false (message given) otherwise.
// "--at movie:N" counts a movie's pictures instead of the run's frames.
constexpr const char* kMovieFramePrefix = "movie:";

bool ParseNumber(const char* program, const char* arg, const char* value, long min, const char* what, long& out) {
  char* end = nullptr;
  // strtol sets errno only on failure, so an old value would make a good number look out of range.
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  // `end == value` catches text without digits, the empty string included, and `*end` catches a
  // tail: "12x" stops at the x and is refused. `out` keeps its former value on failure.
  if (errno || end == value || *end || n < min) {
    std::fprintf(stderr, "%s: %s needs %s, not %s\n", program, arg, what, value);
    return false;
  }
  out = n;
  return true;
}

// The slot of an option that takes a path; null for any other option.
const char** PathSlot(const char* arg, HostOptions& o) {
  // Pairs an option's name with the member it fills, so that ParseOptions needs one branch for all
  // paths. A new path option also needs its line in HandOverArgs and the usage text, and a row in
  // CheckHostFiles if it names a file.
  struct PathOption {
    const char* name;
    const char* HostOptions::*slot;
  };
  static constexpr PathOption kPathOptions[] = {
      {"--disc", &HostOptions::disc},
      {"--input", &HostOptions::input},
      {"--persist", &HostOptions::persist},
      {"--hostdir", &HostOptions::hostdir},
      {"--screenshot", &HostOptions::screenshot},
      {"--card-a", &HostOptions::cardA},
      {"--card-b", &HostOptions::cardB},
      {"--wav", &HostOptions::wav},
      {"--state-trace", &HostOptions::stateTrace},
      {"--frame-times", &HostOptions::frameTimes},
  };
  for (const PathOption& p : kPathOptions) {
    if (!std::strcmp(arg, p.name)) return &(o.*p.slot);
  }
  return nullptr;
}

// What a host path names: the file itself when it exists, otherwise the name in its folder (the
// file an output would create). Two paths that name the same file get the same identity
// whatever way they are written.
struct FileIdentity {
  // Stays false when neither the file nor its folder can be found; such an identity equals
  // nothing, not even itself, so it never counts as a clash.
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // Keeps two new files of one folder apart, since both carry the folder's device and inode;
  // "a.wav" and "./a.wav" still match, having the same folder and name. Empty for an existing
  // file, where device and inode are enough, even through a link.
  std::string newName;  // the name in its folder, for a file not there yet
  bool operator==(const FileIdentity& o) const {
    return known && o.known && dev == o.dev && ino == o.ino && newName == o.newName;
  }
};

FileIdentity IdentityOf(const char* path) {
  FileIdentity id;
  struct stat st {};
  if (stat(path, &st) == 0) {
    id = {true, st.st_dev, st.st_ino, {}};
    return id;
  }
  const std::string p(path);
  const size_t slash = p.rfind('/');
  // The folder is "." for "a.wav", "/" for "/a.wav" and "out" for "out/a.wav".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0) return id;  // the output cannot be made; its opening says so
  id = {true, st.st_dev, st.st_ino, slash == std::string::npos ? p : p.substr(slash + 1)};
  return id;
}

// The path with its links and dots resolved; for a file not there yet, its folder's resolved
// path and its name. Empty when not even the folder exists.
std::string ResolvedPath(const char* path) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved)) return resolved;
  const std::string p(path);
  const size_t slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  if (!realpath(folder.c_str(), resolved)) return {};
  return std::string(resolved) + "/" + (slash == std::string::npos ? p : p.substr(slash + 1));
}

// Whether `path` names a file inside the folder `dir`.
bool LiesInside(const char* path, const char* dir) {
  char root[PATH_MAX];
  const std::string file = ResolvedPath(path);
  // A path that cannot be resolved counts as outside.
  if (file.empty() || !realpath(dir, root)) return false;
  const size_t n = std::strlen(root);
  // A matching prefix is not enough: with root "/disc", "/disc2/a" matches for 5 characters but
  // goes on with '2', so it is outside, while "/disc/a" goes on with '/'. The last case is for the
  // root "/", which already ends in its slash.
  return file.compare(0, n, root) == 0 && (file.size() == n || file[n] == '/' || (n == 1 && root[0] == '/'));
}

}  // namespace

void PrintUsage(const char* program, FILE* to) {
  std::fprintf(to,
               "usage: %s --disc DIR [--frames N] [--input FILE] [--persist FILE] [--hostdir DIR]\n"
               "                [--card-a FILE] [--card-b FILE] [--screenshot FILE [--at N | --at movie:N]]\n"
               "                [--wav FILE] [--state-trace FILE] [--frame-times FILE] [--window] [--verbose]\n"
               "                [--realtime] [--tv ntsc|pal|mpal|eurgb60] [--help]\n",
               program);
}

// Walks argv once from left to right; a repeated option overwrites its earlier value. --help only
// sets the flag and the walk goes on, so a bad option after it still gives false. On failure the
// options read before it remain in `o`.
bool ParseOptions(const char* program, int argc, char** argv, HostOptions& o, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needValue = [&]() {
      if (!value) std::fprintf(stderr, "%s: %s needs a value\n", program, arg);
      return value != nullptr;
    };
    if (!std::strcmp(arg, "--help")) {
      help = true;
    } else if (!std::strcmp(arg, "--verbose")) {
      o.verbose = true;
    } else if (!std::strcmp(arg, "--realtime")) {
      o.realtime = true;
    } else if (!std::strcmp(arg, "--window")) {
      o.window = true;
    } else if (const char** slot = PathSlot(arg, o)) {
      if (!needValue()) return false;
      *slot = value;
      // Steps over the value, which would otherwise be read as the next option.
      ++i;
    } else if (!std::strcmp(arg, "--tv")) {
      if (!needValue()) return false;
      if (!VIHostTvFormatFromName(value, &o.tvFormat)) {
        std::fprintf(stderr, "%s: --tv needs ntsc, pal, mpal or eurgb60, not %s\n", program, value);
        return false;
      }
      // The name is kept beside the parsed format because HandOverArgs passes on the text.
      o.tv = value;
      ++i;
    } else if (!std::strcmp(arg, "--frames")) {
      // The minimum of 0 keeps -1 free to mean that no count was given.
      if (!needValue() || !ParseNumber(program, arg, value, 0, "a count", o.frames)) return false;
      ++i;
    } else if (!std::strcmp(arg, "--at")) {
      if (!needValue()) return false;
      // "movie:12" is parsed from behind the prefix as 12 and goes to its own field. Pictures of a
      // movie count from 0 but frames of the run from 1, so "movie:0" is accepted and a plain "0"
      // is refused.
      const bool movie = !std::strncmp(value, kMovieFramePrefix, std::strlen(kMovieFramePrefix));
      if (movie ? !ParseNumber(program, arg, value + std::strlen(kMovieFramePrefix), 0,
                               "a movie's frame number from 0 after \"movie:\"", o.screenshotAtMovieFrame)
                : !ParseNumber(program, arg, value, 1, "a frame number from 1", o.screenshotAt))
        return false;
      ++i;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", program, arg);
      return false;
    }
  }
  return true;
}

std::vector<std::string> HandOverArgs(const HostOptions& o) {
  // Both go in without a test, so neither may be null: `persist` has a default, but `disc` must
  // have been set before this is called.
  std::vector<std::string> args = {"--disc", o.disc, "--persist", o.persist};
  if (o.input) args.insert(args.end(), {"--input", o.input});
  if (o.hostdir) args.insert(args.end(), {"--hostdir", o.hostdir});
  if (o.cardA) args.insert(args.end(), {"--card-a", o.cardA});
  if (o.cardB) args.insert(args.end(), {"--card-b", o.cardB});
  if (o.wav) args.insert(args.end(), {"--wav", o.wav});
  if (o.stateTrace) args.insert(args.end(), {"--state-trace", o.stateTrace});
  if (o.frameTimes) args.insert(args.end(), {"--frame-times", o.frameTimes});
  // A count of 0 is handed on too; only the -1 for an endless run is left out.
  if (o.frames >= 0) args.insert(args.end(), {"--frames", std::to_string(o.frames)});
  if (o.screenshot) args.insert(args.end(), {"--screenshot", o.screenshot});
  // A frame choice goes along only with a screenshot; without one it has nothing to apply to.
  if (o.screenshot && o.screenshotAt >= 0) args.insert(args.end(), {"--at", std::to_string(o.screenshotAt)});
  if (o.screenshot && o.screenshotAtMovieFrame >= 0)
    args.insert(args.end(), {"--at", kMovieFramePrefix + std::to_string(o.screenshotAtMovieFrame)});
  if (o.verbose) args.push_back("--verbose");
  if (o.realtime) args.push_back("--realtime");
  if (o.window) args.push_back("--window");
  if (o.tv) args.insert(args.end(), {"--tv", o.tv});
  return args;
}

bool UseDiscRoot(const char* program, const char* dir) {
  DIR* d = opendir(dir);
  if (d) closedir(d);
  // The folder is opened and closed just to see that it can be read; if it cannot, the short
  // circuit leaves the disc root as it was.
  if (!d || !DVDHostSetDiscRoot(dir)) {
    std::fprintf(stderr, "%s: disc root %s is missing or unreadable\n", program, dir);
    return false;
  }
  return true;
}

bool CheckHostFiles(const char* program, const HostOptions& o) {
  struct HostFile {
    const char* option;
    const char* path;
    bool output;
  };
  // The card images and the persistent block are written as well as read.
  const HostFile files[] = {
      {"--persist", o.persist, true},        {"--card-a", o.cardA, true},
      {"--card-b", o.cardB, true},           {"--wav", o.wav, true},
      {"--screenshot", o.screenshot, true},  {"--state-trace", o.stateTrace, true},
      {"--frame-times", o.frameTimes, true}, {"--input", o.input, false},
  };
  // Takes each output in turn, first against the disc and then against the other files. The input
  // file may lie on the disc, as it is only read.
  for (size_t i = 0; i < std::size(files); ++i) {
    const HostFile& out = files[i];
    if (!out.path || !out.output) continue;
    if (o.disc && LiesInside(out.path, o.disc)) {
      std::fprintf(stderr, "%s: %s %s lies on the disc %s, which is only read\n", program, out.option, out.path,
                   o.disc);
      return false;
    }
    const FileIdentity id = IdentityOf(out.path);
    for (size_t j = 0; j < std::size(files); ++j) {
      const HostFile& other = files[j];
      // Two outputs are compared once, when the earlier is `out`: --persist at 0 meets --card-a at
      // 1, and the second round skips index 0. An input never takes the outer place, so it is
      // compared wherever it stands in the table.
      if (j == i || !other.path || (other.output && j < i)) continue;
      if (IdentityOf(other.path) == id) {
        std::fprintf(stderr, "%s: %s %s and %s %s name the same file\n", program, out.option, out.path, other.option,
                     other.path);
        return false;
      }
    }
  }
  return true;
}
