/*
 * Keeps one shared set of speaker callbacks, replaced whole on each call.
 */
#include "sound/speakerhooks.h"

namespace Sound {

namespace {
SpeakerHooks s_hooks;
}  // namespace

void SetSpeakerHooks(const SpeakerHooks& hooks) { s_hooks = hooks; }
const SpeakerHooks& GetSpeakerHooks() { return s_hooks; }

}  // namespace Sound
