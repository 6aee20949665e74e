#pragma once
// What the modules below the game loop read of it: the logical frame number and the loop state.
// The loop lies above them, so it hands both over through these hooks (InstallGameLoopHooks,
// game_logic, at start-up); until then, and for a hook left null, both read 0.

#include <cstdint>

// Loop states (g_LoopState, Gameloop_QueryState).
enum : int32_t {
  LOOPSTATE_RECREATE = 1,  // objects being re-created (restart)
  LOOPSTATE_UPDATE = 2,    // inside a frame update
  LOOPSTATE_WAIT = 3,      // flipped, waiting for the retrace
  LOOPSTATE_RESTART = 4,   // restart teardown
  LOOPSTATE_SHUTDOWN = 5,  // level shutdown
};

struct SGameLoopHooks {
  int32_t (*m_pfnFrameCount)() = nullptr;  // the logical frame number (GetFrameCount)
  int32_t (*m_pfnQueryState)() = nullptr;  // one of the loop states (Gameloop_QueryState)
};

void SetGameLoopHooks(const SGameLoopHooks& hooks);
const SGameLoopHooks& GetGameLoopHooks();

// The hooks' answers; 0 where a hook is not installed.
int32_t LoopFrameCount();
int32_t LoopQueryState();
