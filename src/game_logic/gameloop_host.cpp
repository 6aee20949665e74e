#include "game_logic/gameloop_host.h"

#include "game_logic/gameloop_local.h"

namespace {
GameLoopStepObserver s_observer = nullptr;
}  // namespace

GameLoopFrameHook g_gameLoopFrameHook = nullptr;

void GameLoop_SetStepObserver(GameLoopStepObserver observer) { s_observer = observer; }
void GameLoop_SetFrameHook(GameLoopFrameHook hook) { g_gameLoopFrameHook = hook; }

void GameLoop_Step(const char* step) {
  if (s_observer) s_observer(step);
}
