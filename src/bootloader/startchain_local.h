#pragma once
// What the host programs of the start chain before the game program share: reading the host
// options and preparing the platform layers for the disc, the persistent block and the pads.

#include "loader/hostoptions.h"

// Reads the options and sets up the disc, the persistent block and the scripted pads. Returns
// -1 when the program goes on, otherwise the status to exit with (usage given, bad command line,
// unusable disc or block file); messages carry the program's name.
int StartChainSetUp(const char* program, int argc, char** argv, HostOptions& o);
// Hands over to the next program of the start chain by its name on the disc; returns only when
// it could not, after a one-line message naming why, with the status to exit with.
int HandOverTo(const char* program, const char* discName);
// The message and status of a hand-over that returned.
int HandOverFailed(const char* program, const char* discName);
