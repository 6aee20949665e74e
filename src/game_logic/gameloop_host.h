#pragma once
// Seams of the start-up and the loops for the host program and the tests; the console program
// has none of them (it never stops and nobody watches it).

#include <cstdint>

// Called with the name of each start-up, level-loop and frame step as it begins.
using GameLoopStepObserver = void (*)(const char* step);
void GameLoop_SetStepObserver(GameLoopStepObserver observer);
// Called at the end of every frame of the level loop; true stops the loop there, and
// GameLoop_Run returns. The tests also set the game-flow flags from here.
using GameLoopFrameHook = bool (*)();
void GameLoop_SetFrameHook(GameLoopFrameHook hook);

// Start-up seeds the random numbers with this instead of the time base's tick, so that a run
// without a person at the controls (headless) plays the same every time.
void GameMain_HostSetRandomSeed(uint32_t seed);
// The seed start-up uses: the one the host set, `tick` when it set none.
uint32_t GameMain_RandomSeed(uint32_t tick);

// Tells the observer (if any) that a step begins.
void GameLoop_Step(const char* step);

// The level the run asked for (the one selected when the level loop first began; null when
// none was) and whether it was ever entered (loaded without error and played).
const char* GameLoop_HostAskedLevel();
bool GameLoop_HostAskedLevelEntered();
// The first error reported while that level was loaded, when the level loop gave it up ("" when
// it did not).
const char* GameLoop_HostAskedLevelError();
