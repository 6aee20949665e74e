#pragma once
// Host-side controls of the pads: what the host program's options, its frame loop and the
// tests use. The game code never calls these.

#include <string>
#include <string_view>
#include <vector>

#include "platform/pad/pad.h"

// Reads a scripted input file (--input FILE; format in docs/input-format.md) and puts the
// ports in their frame-0 state. False with a message on the error output when the file is
// missing or malformed; the ports then keep their state.
bool PADHostLoadInput(const char* path);
// The same from text in memory (tests). False with `error` (when not null) set.
bool PADHostLoadInputText(std::string_view text, std::string* error);

// Steps to the next frame: applies the script's changes for it (or, with SDL on, reads the
// keyboard and game controllers) and runs the sampling callback. The frame loop calls it once
// per retrace; with SDL on, from the thread that owns the window.
void PADHostNextFrame();
// Frames stepped since the script was loaded (0 at load).
u32 PADHostFrame();
// While held, PADHostNextFrame leaves the frame count and the script where they are: the
// scripted ports keep their state (a one-frame `error` still lasts one step only) and the sampling callback still runs.
// A headless run holds it while a level loads, whose length in retraces depends on the
// machine, so that the script's frames land at the same moments of the level in every run.
// PADHostReset releases it.
void PADHostHoldScript(bool hold);

// SDL2 as the pad source (the host program's --window): keyboard on port 0, game controllers
// on ports 0-3. Off by default; headless runs never start SDL. False when SDL cannot start.
bool PADHostUseSDL(bool on);

// The last motor command given to a port (PAD_MOTOR_STOP before any) and how many were given.
u32 PADHostMotorCommand(s32 chan);
u32 PADHostMotorCommandCount(s32 chan);
// Every motor command given since the last PADHostReset, oldest first, with the frame
// (PADHostFrame) it was given in; stop and hard stop stay apart. A very long run keeps its
// latest 32,768 commands at least.
struct PADHostMotorEvent {
  u32 frame;
  s32 chan;
  u32 command;
  bool operator==(const PADHostMotorEvent&) const = default;
};
std::vector<PADHostMotorEvent> PADHostMotorLog();

// Back to the start-up state: no script, port 0 holds an idle controller, ports 1-3 are
// empty, motors stopped and their records and log cleared, no sampling callback, not initialised.
void PADHostReset();
