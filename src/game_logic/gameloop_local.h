#pragma once
// Shared between the start-up, the level loop and the frame loop; no other module includes it.

#include "game_logic/gameloop_host.h"

extern GameLoopFrameHook g_gameLoopFrameHook;

// Free memory of class 0 recorded at start-up for the level-end leak check.
extern int g_startTotalFree;
extern int g_startLargestFree;

// The level loop notes the level it starts to load and each level it enters.
void GameLoop_NoteLevelLoading(const char* name);
void GameLoop_NoteLevelEntered(const char* name);
void GameLoop_NoteLevelFailed(const char* name);

// Runs one of the services the level loop owes the game's modules, naming it to the step
// observer first, so the order those modules rely on can be watched.
inline void GameLoop_Call(const char* name, void (*call)()) {
  GameLoop_Step(name);
  call();
}
