#pragma once
// Host side of the loader object: how the hand-over to the next program of the start chain is
// carried out on the host, and what tests reset.

#include <string>
#include <vector>

// The options handed to the next program (the same disc, persistent block file and so on).
void QrvLoaderHostSetHandOverArgs(const std::vector<std::string>& args);
// The host program that stands for a program file of the start chain, by the file's name on
// the disc (case ignored, any folder), beside the running one: "STUBRDVD.ELF" is the stub
// `stubrdvd`, "QRV4RDVD.ELF" the game program `qrv4rdvd`. Empty for any other name.
std::string QrvLoaderHostProgramFor(const char* discPath);
// Replaces the exec of the next program (tests): gets the program and its arguments; its
// result is what LoadModule returns.
using QrvLoaderExecHook = bool (*)(const std::string& program, const std::vector<std::string>& args);
void QrvLoaderHostSetExecHook(QrvLoaderExecHook hook);
// Amends the options of the next program as the hand-over begins, while memory can still be
// allocated (the host program hands on what it has not done itself by then).
using QrvLoaderHandOverArgsHook = void (*)(std::vector<std::string>& args);
void QrvLoaderHostSetHandOverArgsHook(QrvLoaderHandOverArgsHook hook);
// Why the last LoadModule returned ("it is not on the disc", the header check's reason ...);
// empty after one that handed over.
const char* QrvLoaderHostRefusal();
// Forgets the loader object and the reset-combination state, so the next Instance applies
// the creation rules again (tests).
void QrvLoaderHostDestroy();
