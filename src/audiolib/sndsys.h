#pragma once
// The audio library's system interface: its one lock, and its links into the core library
// (the periodic system task and the exit handler that the audio start-up registers).

// The audio lock: a recursive mutex; the holder may enter again, each enter needs its leave.
// Code outside the library brackets every multi-step piece of sound work with it.
void SNDSYS_entercritical();
void SNDSYS_leavecritical();

namespace Snd {
// Periodic sync task of the audio library (registered with interval 0, first delay 1): runs
// the library's service clients on the polling thread. Returns 0.
int SNDVANT_systemtask(int mode, int ticks);
}  // namespace Snd

// Exit function of the audio library: shuts the audio system down when it is running.
void SNDVANT_exithandler();
