/*
 * Holds what a host program or test sets for a run (two callbacks and a fixed seed) and records
 * how the first level loaded turned out. GameLoop_NoteLevelLoading has to run first, because the
 * entered and failed notes count only for the name it stored.
 */
#include "game_logic/gameloop_host.h"

#include <string>

#include "corelib/sysprint_host.h"
#include "game_logic/gameloop_local.h"

namespace {
GameLoopStepObserver s_observer = nullptr;
bool s_loopBegun = false;
// A copy: the level table that held the name may be gone by the time the run ends.
std::string s_askedLevel;
bool s_askedEntered = false;
std::string s_askedError;
bool s_seedSet = false;
uint32_t s_seed = 0;
}  // namespace

GameLoopFrameHook g_gameLoopFrameHook = nullptr;

void GameLoop_SetStepObserver(GameLoopStepObserver observer) { s_observer = observer; }
void GameLoop_SetFrameHook(GameLoopFrameHook hook) { g_gameLoopFrameHook = hook; }

void GameMain_HostSetRandomSeed(uint32_t seed) {
  s_seed = seed;
  s_seedSet = true;
}

uint32_t GameMain_RandomSeed(uint32_t tick) { return s_seedSet ? s_seed : tick; }

void GameLoop_Step(const char* step) {
  if (s_observer) s_observer(step);
}

void GameLoop_NoteLevelLoading(const char* name) {
  // Only the first load is recorded, even when its name is null, so later levels cannot replace
  // it.
  if (s_loopBegun) return;
  s_loopBegun = true;
  s_askedLevel = name ? name : "";
  SysPrintMarkErrors();
}

void GameLoop_NoteLevelEntered(const char* name) {
  if (name && !s_askedLevel.empty() && s_askedLevel == name) s_askedEntered = true;
}

void GameLoop_NoteLevelFailed(const char* name) {
  // Once an error text is stored, later failures of the same level leave it alone.
  if (name && !s_askedLevel.empty() && s_askedLevel == name && s_askedError.empty())
    s_askedError = SysPrintFirstErrorSinceMark();
}

const char* GameLoop_HostAskedLevelError() { return s_askedError.c_str(); }
const char* GameLoop_HostAskedLevel() { return s_askedLevel.empty() ? nullptr : s_askedLevel.c_str(); }
bool GameLoop_HostAskedLevelEntered() { return s_askedEntered; }
