#pragma once
// The level loop: choose a level, start its services, load it, play it frame by frame,
// restart it in place after a failure, and at its end store the results, choose the next
// level, release everything and begin again. The front-end shell is itself a level.

#include <cstdint>

class CStaticScreen;
class CWorldObject;

// The level's world: made by the preload, deleted by the shutdown.
extern CWorldObject* g_pWorld;

// Runs the level loop. On the console it never returns; on the host it returns at the end of
// the frame on which the frame hook (gameloop_host.h) asks to stop.
void GameLoop_Run();

void GameLoop_InitLevel();
void Gameloop_Startup();
void Gameloop_PreloadLevel();
// Loads the current level behind the loading screen.
void Gameloop_LoadLevel(CStaticScreen* screen);
void Gameloop_Level_Prologue();
void Gameloop_Restart();
void Gameloop_Shutdown();
void WaitForAudioAsyncBankToLoad();

// Which memory message the level-end check gives for the free figures recorded at start-up
// and those of now: a drop of more than 1,024 bytes in total free memory is a leak, else one
// in the largest free block is fragmentation.
enum class MemoryCheck { Fine, Leaking, Fragmenting };
MemoryCheck GameLoop_CheckMemory(int startTotal, int startLargest, int total, int largest);
