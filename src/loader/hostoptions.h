#pragma once
// The host options of the programs of the start chain. Every program takes the same options
// and hands them on unchanged to the next one, so an option added for the game program is
// accepted by the boot loader and the stub as well.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/persistent.h"
#include "platform/os/types.h"
#include "platform/vi/vi.h"

struct HostOptions {
  const char* disc = nullptr;
  long frames = -1;  // -1: run for ever
  const char* input = nullptr;
  const char* persist = OS_PERSISTENT_DEFAULT_PATH;
  const char* hostdir = nullptr;
  const char* cardA = nullptr;  // card-image files of the two card slots; null: empty slot
  const char* cardB = nullptr;
  bool verbose = false;
  bool realtime = false;
  bool window = false;
  const char* screenshot = nullptr;
  const char* wav = nullptr;
  // The game program writes the live state of its local players there, one JSON line a frame.
  const char* stateTrace = nullptr;
  // The game program writes the wall time of each frame of play there, one line a frame.
  const char* frameTimes = nullptr;
  long screenshotAt = -1;  // -1: the last frame of the run
  // "--at movie:N": the screen that first shows picture N (from 0) of a movie, or a later one
  // when the movie is late; -1: none.
  long screenshotAtMovieFrame = -1;
  const char* tv = nullptr;  // the TV format's name; null: NTSC
  u32 tvFormat = VI_NTSC;
};

// `program` names the program in the usage line and in the messages.
void PrintUsage(const char* program, FILE* to);
// Reads the options; false (message given) on a bad command line.
bool ParseOptions(const char* program, int argc, char** argv, HostOptions& o, bool& help);
// The options the next program of the start chain is started with: all of them. The screenshot
// goes on to the program that shows its frame (a program that shows frames of its own counts
// them off, see QrvLoaderHostSetHandOverArgsHook); the window to the game program, which is what
// a person watching wants to see.
std::vector<std::string> HandOverArgs(const HostOptions& o);

// Refuses (false, message naming both options) an output file (the persistent block, a card
// image, the sound or picture output) that is the same file as another host file of the run,
// however either path is written, or that lies on the disc. Run before any of them is opened:
// writing one would truncate or overwrite the other under the program.
bool CheckHostFiles(const char* program, const HostOptions& o);

// Makes `dir` the disc root; false, with a line naming the program, when the folder is missing or
// cannot be read.
bool UseDiscRoot(const char* program, const char* dir);
