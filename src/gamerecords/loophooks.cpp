/*
 * Keeps the one hook set the program shares; SetGameLoopHooks replaces it whole, so a hook left
 * null there drops an earlier one.
 */
#include "gamerecords/loophooks.h"

namespace {
SGameLoopHooks s_loopHooks;
}  // namespace

void SetGameLoopHooks(const SGameLoopHooks& hooks) { s_loopHooks = hooks; }
const SGameLoopHooks& GetGameLoopHooks() { return s_loopHooks; }

int32_t LoopFrameCount() { return s_loopHooks.m_pfnFrameCount ? s_loopHooks.m_pfnFrameCount() : 0; }
int32_t LoopQueryState() { return s_loopHooks.m_pfnQueryState ? s_loopHooks.m_pfnQueryState() : 0; }
