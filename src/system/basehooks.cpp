/*
 * Keeps one shared set of hooks and forwards each query to its hook, or gives a fixed neutral
 * answer when that hook is null.
 */
#include "system/basehooks.h"

namespace {
SBaseHooks s_hooks;
// The screen's tick length before it chooses a video mode (59.94 ticks a second).
constexpr float kStartSecondsPerTick = 0.016683351f;
}  // namespace

// Replaces the whole set: a hook left null here returns to its neutral answer even if an earlier
// call had installed it.
void SetBaseHooks(const SBaseHooks& hooks) { s_hooks = hooks; }

const char* BaseCurrentLevelDataPath() { return s_hooks.levelDataPath ? s_hooks.levelDataPath() : nullptr; }
bool BaseCurrentLevelIsMultiplayer() { return s_hooks.levelIsMultiplayer && s_hooks.levelIsMultiplayer(); }
int BaseLanguage() { return s_hooks.language ? s_hooks.language() : 0; }
float BaseSecondsPerTick() { return s_hooks.secondsPerTick ? s_hooks.secondsPerTick() : kStartSecondsPerTick; }
void BaseServiceWhileWaiting() {
  if (s_hooks.serviceWhileWaiting) s_hooks.serviceWhileWaiting();
}
bool BaseWalkProfileTree(void (*open)(const char* name, uint32_t ticks, uint32_t count), void (*close)()) {
  return s_hooks.walkProfileTree && s_hooks.walkProfileTree(open, close);
}
