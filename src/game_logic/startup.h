#pragma once
// The game program's start-up, from its entry up to the level loop: the persistent block
// taken over from the loader, the core library, the screen, the game object and its data, and
// the one-time set-up of every game class in a fixed order.

// Everything up to the level loop: the loader object (its returning flag cleared), InitCORE,
// the free memory recorded for the leak check (first time only), the cheats and, on a fresh
// boot, the start picture.
void GameMain_Startup();
void InitCORE();
// Gives the base libraries the game's answers (the current level, the language, the tick
// length, the work done while waiting for the disc, the profile tree) and the game-data
// parser its table of element owners; InitCORE does it first.
void InstallBaseHooks();
// Gives the scene what it calls above itself: the game time, the level-of-detail manager's update
// and draw, the global AI's update, the multiplayer flag and the thrown bullets' test against an
// avatar body's hit locations; InitCORE does it after the base hooks.
void InstallSceneHooks();
// Only the game-data parser's table of element owners (part of InstallBaseHooks).
void InstallXmlGameCallbacks();
void InitVANT();
void InitObjectClasses();
// Re-applies the profile's cheat switches when the loader says the game data is valid.
void RestoreCheats();
void GcDisplayLoadingScreen();
const char* GetLoadImageFileName();
// One run of the core library's periodic tasks; once per frame.
void UpdateVANT();

// The class initialisers in the order InitObjectClasses runs them.
struct ClassInitialiser {
  const char* name;
  void (*init)();
};
extern const ClassInitialiser g_classInitialisers[];
extern const int g_numClassInitialisers;
