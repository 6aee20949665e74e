#include "loader/hostoptions.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dvd/dvd_host.h"
#include "platform/vi/vi_host.h"

namespace {

// Reads a whole decimal number of at least min; false (message given) otherwise.
bool ParseNumber(const char* program, const char* arg, const char* value, long min, const char* what, long& out) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  if (errno || end == value || *end || n < min) {
    std::fprintf(stderr, "%s: %s needs %s, not %s\n", program, arg, what, value);
    return false;
  }
  out = n;
  return true;
}

// The slot of an option that takes a path; null for any other option.
const char** PathSlot(const char* arg, HostOptions& o) {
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
  };
  for (const PathOption& p : kPathOptions) {
    if (!std::strcmp(arg, p.name)) return &(o.*p.slot);
  }
  return nullptr;
}

}  // namespace

void PrintUsage(const char* program, FILE* to) {
  std::fprintf(to,
               "usage: %s --disc DIR [--frames N] [--input FILE] [--persist FILE] [--hostdir DIR]\n"
               "                [--card-a FILE] [--card-b FILE] [--screenshot FILE [--at N]] [--wav FILE] [--window]\n"
               "                [--verbose] [--realtime] [--tv ntsc|pal|mpal|eurgb60] [--help]\n",
               program);
}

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
      ++i;
    } else if (!std::strcmp(arg, "--tv")) {
      if (!needValue()) return false;
      if (!VIHostTvFormatFromName(value, &o.tvFormat)) {
        std::fprintf(stderr, "%s: --tv needs ntsc, pal, mpal or eurgb60, not %s\n", program, value);
        return false;
      }
      o.tv = value;
      ++i;
    } else if (!std::strcmp(arg, "--frames")) {
      if (!needValue() || !ParseNumber(program, arg, value, 0, "a count", o.frames)) return false;
      ++i;
    } else if (!std::strcmp(arg, "--at")) {
      if (!needValue() || !ParseNumber(program, arg, value, 1, "a frame number from 1", o.screenshotAt)) return false;
      ++i;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", program, arg);
      return false;
    }
  }
  return true;
}

std::vector<std::string> HandOverArgs(const HostOptions& o) {
  std::vector<std::string> args = {"--disc", o.disc, "--persist", o.persist};
  if (o.input) args.insert(args.end(), {"--input", o.input});
  if (o.hostdir) args.insert(args.end(), {"--hostdir", o.hostdir});
  if (o.cardA) args.insert(args.end(), {"--card-a", o.cardA});
  if (o.cardB) args.insert(args.end(), {"--card-b", o.cardB});
  if (o.wav) args.insert(args.end(), {"--wav", o.wav});
  if (o.frames >= 0) args.insert(args.end(), {"--frames", std::to_string(o.frames)});
  if (o.verbose) args.push_back("--verbose");
  if (o.realtime) args.push_back("--realtime");
  if (o.window) args.push_back("--window");
  if (o.tv) args.insert(args.end(), {"--tv", o.tv});
  return args;
}

bool UseDiscRoot(const char* program, const char* dir) {
  DIR* d = opendir(dir);
  if (d) closedir(d);
  if (!d || !DVDHostSetDiscRoot(dir)) {
    std::fprintf(stderr, "%s: disc root %s is missing or unreadable\n", program, dir);
    return false;
  }
  return true;
}
