#pragma once
// Loading a level: the per-level services that must exist before anything is read, then a
// load state machine stepped on the main thread behind the loading screen (the level's
// asynchronous files, its resource stream, the world's compartments) while a job on the game
// object's background thread runs the fix-up phases that create the level's managers,
// objects, players and world. The level's movies play only once the load is complete.
//
// The load state and the fix-up position are the hand-over between the two threads: each is
// written with release and read with acquire, so whatever a phase made is visible to the
// main thread once it sees the position move past it.

#include <atomic>
#include <cstdint>

#include "gfxlib/qelgl.h"

class CMoviePlayer;
class CStaticScreen;
class ThreadJob;

// Load states.
enum : int32_t {
  LOADSTATE_START = 0,
  LOADSTATE_BEGIN_ASYNC = 1,
  LOADSTATE_ASYNC = 2,
  LOADSTATE_OPEN_STREAM = 3,
  LOADSTATE_PARSE_STREAM = 4,
  LOADSTATE_FIXUP = 5,
  LOADSTATE_COMPARTMENTS = 6,
  LOADSTATE_DONE = 7,
};

constexpr int32_t NUM_FIXUP_PHASES = 11;

// The load progress record.
struct GameLoopLoad {
  std::atomic<int32_t> m_fixupPos{0};  // 0 to 11: the next fix-up phase
  int32_t m_unused = 0;
  std::atomic<float> m_progress{0.0f};  // 0 to 1, drawn by the loading screen
  const char* m_section = nullptr;      // the current progress-section name
  std::atomic<int32_t> m_loadState{LOADSTATE_START};
  // Set (before the state becomes 7) when the level's resource stream could not be opened.
  std::atomic<bool> m_failed{false};
};
extern GameLoopLoad g_GameLoop;

// One fix-up phase: the thread it runs on, what it runs, and its progress name (null: none).
struct FixupCallback {
  int32_t m_background;
  void (*m_function)();
  const char* m_name;
};
extern FixupCallback g_FixupCallbacks[NUM_FIXUP_PHASES];

// The 2-pixel gaps between split views, across the width and down the height of the screen,
// as filled by Gameloop_SetupViewports.
extern QelGL::GouraudVertex g_mpVPHorizGapVertices[4];
extern QelGL::GouraudVertex g_mpVPVertGapVertices[4];

extern int32_t g_iCurrentProgressSection;
extern float g_fSectionCompletePercent;

void Gameloop_LoadLevelPlayIntroMovie(CStaticScreen* screen);
// Steps the load until state 7, keeping the loading screen and the periodic tasks going.
void Gameloop_WaitLoadLevelDone(CStaticScreen* screen, bool drawScreens, void* heap, int heapSize);
// One step of the load state machine on the main thread.
void LoadLevelPlayMovie_ForegroundThread();
// The background job: runs the fix-up phases flagged for it, in order, until state 7.
void LoadLevelPlayMovie_BackgroundThread(ThreadJob& job);
// A fraction outside 0..1 lets the current section creep forward; a new name starts a section.
void Gameloop_UpdateProgress(const char* name, float fraction);
void Gameloop_ResetProgress();
void Gameloop_SetupViewports();
void Gameloop_SetupControllers();
void Gameloop_AcquireCompartments(bool restart);
void LoadLevelSettings();
// The trigger start: event 1 to every live trigger object with a script class.
void Gameloop_StartTriggers();
// True continues the movie; a skippable movie stops on input 137 or 144.
bool MovieCallBack(CMoviePlayer* player);
// Ends the level that could not be loaded and chooses the front end as the next level.
void Gameloop_ReturnToFrontEnd();
// True when the last load ended without its resource stream (the level was not loaded).
bool Gameloop_LoadLevelFailed();
