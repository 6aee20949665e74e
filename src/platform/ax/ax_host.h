#pragma once
// Host-side controls of the voice engine: what drives its output clock, where the output goes,
// and the hooks the tests use. The game code never calls these.
//
// Output is 16-bit stereo at 32,000 Hz. Frames are mixed only between AXInit and AXQuit; the
// clock is one of: the video retraces (headless: 1/59.94 s of samples per retrace, the
// fraction carried), an SDL2 audio device (it asks for samples as it plays them), or the
// tests' AXHostRunFrames. After each aux-A callback the mixing waits until the threads the
// callback woke wait again, and each frame waits for the ARAM transfers posted before it, so
// headless runs give the same samples every time.

#include "platform/os/types.h"

// Writes the output to a RIFF WAV file (32 kHz, 16-bit, stereo). Its sizes are brought up to
// date after every batch of samples, so a process that ends without clean-up still leaves a
// valid file. False (message on stderr) when the file cannot be created. `path` must outlive
// the file. A write that fails (a full disk) is said on stderr at once and ends the file at its
// last good batch.
bool AXHostOpenWav(const char* path);
// Closes the file; false when a write or the close failed since it was opened.
bool AXHostCloseWav();

// The retraces drive the clock. Mixing runs on the thread that made the retrace, after it and
// outside the interrupt lock.
void AXHostClockFromRetraces();
// An SDL2 audio device plays the output and drives the clock (SDL converts the rate when the
// device does not offer 32 kHz). False (debug print) when no device opens; the clock is then
// unchanged.
bool AXHostOpenDevice();
void AXHostCloseDevice();

// Mixes `frames` frames now on the calling thread and sends them to every sink (tests). Does
// nothing while the engine is not started.
void AXHostRunFrames(u32 frames);

// Receives every batch of output samples (interleaved left, right) after the other sinks.
// Null removes it.
using AXHostCapture = void (*)(const s16* stereo, u32 samples, void* context);
void AXHostSetCapture(AXHostCapture capture, void* context);

// How long the mixer waits for threads woken by the aux-A callback before it goes on (debug
// print), in host milliseconds.
constexpr u32 AX_HOST_WAKE_TIMEOUT_MS = 2000;
