#pragma once
// What the base libraries ask of the running game, which lies above them and so is reached
// through these hooks: the game installs them at start-up (InstallBaseHooks, game_logic);
// until then, and for any hook left null, the answers are neutral: no current level, the
// first language, the screen's start-up tick length, waits that only yield, and no profile tree.

#include <cstdint>

struct SBaseHooks {
  // The current level's data folder; null when there is no current level.
  const char* (*levelDataPath)() = nullptr;
  // Whether the current level is a multiplayer map.
  bool (*levelIsMultiplayer)() = nullptr;
  // The settings' language index (-1 counts as the first).
  int (*language)() = nullptr;
  // Seconds per game tick, as the screen keeps it.
  float (*secondsPerTick)() = nullptr;
  // Called on each turn of a wait for the disc, so the game's streams and sound keep running.
  void (*serviceWhileWaiting)() = nullptr;
  // Walks the graphics library's profile tree for the profile file (the shape of qProfileWalk):
  // a scope's later siblings, the scope, its children, then its close. False when there is none.
  bool (*walkProfileTree)(void (*open)(const char* name, uint32_t ticks, uint32_t count), void (*close)()) = nullptr;
};

void SetBaseHooks(const SBaseHooks& hooks);

// The answers of the hooks, neutral where a hook is not installed.
const char* BaseCurrentLevelDataPath();
bool BaseCurrentLevelIsMultiplayer();
int BaseLanguage();
float BaseSecondsPerTick();
void BaseServiceWhileWaiting();
bool BaseWalkProfileTree(void (*open)(const char* name, uint32_t ticks, uint32_t count), void (*close)());
