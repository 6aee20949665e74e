// Entry of the game program on the host: reads the host options, hands them to the platform
// layers, then runs the program as the console does: start-up, then the level loop. The
// console program never exits; the host one stops after --frames N frames.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/gameloop_host.h"
#include "game_logic/startup.h"
#include "loader/loader_host.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/output/png.h"
#include "platform/gx/output/window.h"
#include "platform/hostlink/hostlink_host.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi_host.h"

namespace {

struct Options {
  const char* disc = nullptr;
  long frames = -1;  // -1: run for ever
  const char* input = nullptr;
  const char* persist = OS_PERSISTENT_DEFAULT_PATH;
  const char* hostdir = nullptr;
  bool verbose = false;
  bool realtime = false;
  bool window = false;
  const char* screenshot = nullptr;
  long screenshotAt = -1;    // -1: the last frame of the run
  const char* tv = nullptr;  // the TV format's name; null: NTSC
  u32 tvFormat = VI_NTSC;
};

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: qrv4rdvd --disc DIR [--frames N] [--input FILE] [--persist FILE] [--hostdir DIR]\n"
               "                [--screenshot FILE [--at N]] [--window] [--verbose] [--realtime]\n"
               "                [--tv ntsc|pal|mpal|eurgb60] [--help]\n");
}

// Reads a whole decimal number of at least min; false (message given) otherwise.
bool ParseNumber(const char* arg, const char* value, long min, const char* what, long& out) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  if (errno || end == value || *end || n < min) {
    std::fprintf(stderr, "qrv4rdvd: %s needs %s, not %s\n", arg, what, value);
    return false;
  }
  out = n;
  return true;
}

// Reads the options; false (message given) on a bad command line.
bool ParseOptions(int argc, char** argv, Options& o, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needValue = [&]() {
      if (!value) std::fprintf(stderr, "qrv4rdvd: %s needs a value\n", arg);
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
    } else if (!std::strcmp(arg, "--disc") || !std::strcmp(arg, "--input") || !std::strcmp(arg, "--persist") ||
               !std::strcmp(arg, "--hostdir") || !std::strcmp(arg, "--screenshot")) {
      if (!needValue()) return false;
      const char** slot = !std::strcmp(arg, "--disc")      ? &o.disc
                          : !std::strcmp(arg, "--input")   ? &o.input
                          : !std::strcmp(arg, "--persist") ? &o.persist
                          : !std::strcmp(arg, "--hostdir") ? &o.hostdir
                                                           : &o.screenshot;
      *slot = value;
      ++i;
    } else if (!std::strcmp(arg, "--tv")) {
      if (!needValue()) return false;
      if (!VIHostTvFormatFromName(value, &o.tvFormat)) {
        std::fprintf(stderr, "qrv4rdvd: --tv needs ntsc, pal, mpal or eurgb60, not %s\n", value);
        return false;
      }
      o.tv = value;
      ++i;
    } else if (!std::strcmp(arg, "--frames")) {
      if (!needValue() || !ParseNumber(arg, value, 0, "a count", o.frames)) return false;
      ++i;
    } else if (!std::strcmp(arg, "--at")) {
      if (!needValue() || !ParseNumber(arg, value, 1, "a frame number from 1", o.screenshotAt)) return false;
      ++i;
    } else {
      std::fprintf(stderr, "qrv4rdvd: unknown option %s\n", arg);
      return false;
    }
  }
  return true;
}

bool DiscRootReadable(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return false;
  closedir(d);
  return true;
}

// The options the next program of the start chain is started with.
std::vector<std::string> HandOverArgs(const Options& o) {
  std::vector<std::string> args = {"--disc", o.disc, "--persist", o.persist};
  if (o.input) args.insert(args.end(), {"--input", o.input});
  if (o.hostdir) args.insert(args.end(), {"--hostdir", o.hostdir});
  if (o.frames >= 0) args.insert(args.end(), {"--frames", std::to_string(o.frames)});
  if (o.verbose) args.push_back("--verbose");
  if (o.realtime) args.push_back("--realtime");
  if (o.tv) args.insert(args.end(), {"--tv", o.tv});
  return args;
}

long s_frameLimit = -1;
long s_frames = 0;
const char* s_screenshot = nullptr;
long s_screenshotAt = -1;

// Writes the frame the video interface shows now; false (message given) when none is shown yet.
bool WriteScreenshot(const char* path) {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  if (!VIHostReadShownYuv422(&rgba, &width, &height)) {
    std::fprintf(stderr, "qrv4rdvd: no frame has been shown yet; %s not written\n", path);
    return false;
  }
  if (!GXPngWrite(path, rgba.data(), width, height)) {
    std::fprintf(stderr, "qrv4rdvd: cannot write %s\n", path);
    return false;
  }
  std::printf("qrv4rdvd: frame %ld written to %s\n", s_frames, path);
  return true;
}

void ShowInWindow() {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  if (GXWindowIsOpen() && VIHostReadShownYuv422(&rgba, &width, &height)) GXWindowPresent(rgba.data(), width, height);
}

// Runs at the end of every frame; true stops the program.
bool CountFrame() {
  ++s_frames;
  ShowInWindow();
  const bool last = s_frameLimit >= 0 && s_frames >= s_frameLimit;
  if (s_screenshot && (s_frames == s_screenshotAt || (s_screenshotAt < 0 && last))) {
    WriteScreenshot(s_screenshot);
    s_screenshot = nullptr;
  }
  if (GXWindowIsOpen() && GXWindowCloseRequested()) return true;
  return last;
}

// The scripted pads step once per retrace.
void StepPads(u32 /*retraceCount*/) { PADHostNextFrame(); }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool help = false;
  if (!ParseOptions(argc, argv, o, help)) {
    PrintUsage(stderr);
    return 2;
  }
  if (help) {
    PrintUsage(stdout);
    return 0;
  }
  if (!o.disc) {
    std::fprintf(stderr, "qrv4rdvd: --disc DIR is required\n");
    return 2;
  }
  if (!DiscRootReadable(o.disc) || !DVDHostSetDiscRoot(o.disc)) {
    std::fprintf(stderr, "qrv4rdvd: disc root %s is missing or unreadable\n", o.disc);
    return 2;
  }
  OSHostSetVerbose(o.verbose);
  if (!OSHostMapPersistent(o.persist)) {
    std::fprintf(stderr, "qrv4rdvd: cannot map the persistent block file %s\n", o.persist);
    return 2;
  }
  if (o.input && !PADHostLoadInput(o.input)) return 2;
  if (o.hostdir && !PCHostSetDirectory(o.hostdir)) {
    std::fprintf(stderr, "qrv4rdvd: host directory %s cannot be opened\n", o.hostdir);
    return 2;
  }
  // A window is watched by a person: it runs at the console's pace and reads the keyboard and controllers.
  if (o.window) {
    if (!GXWindowOpen("qrv4rdvd", 640, 480)) {
      std::fprintf(stderr, "qrv4rdvd: cannot open a window\n");
      return 2;
    }
    PADHostUseSDL(true);
  }
  VIHostSetRealtime(o.realtime || o.window);
  VIHostSetTvFormat(o.tvFormat);
  QrvLoaderHostSetHandOverArgs(HandOverArgs(o));

  OSInit();
  DVDInit();
  VISetPostRetraceCallback(StepPads);
  s_frameLimit = o.frames;
  s_screenshot = o.screenshot;
  s_screenshotAt = o.screenshotAt;
  GameLoop_SetFrameHook(CountFrame);

  GameMain_Startup();
  GameLoop_Run();

  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  std::printf("qrv4rdvd: stopped in level %s after %ld frames\n", level ? level->m_name : "(none)", s_frames);
  if (s_screenshot) WriteScreenshot(s_screenshot);
  std::fflush(nullptr);
  // Service threads are still running, as on the console: leave without unwinding them.
  _exit(0);
}
