#pragma once
// Seams of the start-up and the loops for the host program and the tests; the console program
// has none of them (it never stops and nobody watches it).

// Called with the name of each start-up, level-loop and frame step as it begins.
using GameLoopStepObserver = void (*)(const char* step);
void GameLoop_SetStepObserver(GameLoopStepObserver observer);
// Called at the end of every frame of the level loop; true stops the loop there, and
// GameLoop_Run returns. The tests also set the game-flow flags from here.
using GameLoopFrameHook = bool (*)();
void GameLoop_SetFrameHook(GameLoopFrameHook hook);

// Tells the observer (if any) that a step begins.
void GameLoop_Step(const char* step);
