// Holds only what start-up and the level and frame loops call so far.
#include "sound/gamesound.h"

void SoundSync(float /*dt*/) {}
void SoundSetVolumes(float /*effects*/, float /*music*/) {}
void SoundSetMasterVolume(int /*volume*/) {}
void SoundFadeMasterVolume(int /*volume*/, float /*milliseconds*/) {}
// No sound runs yet, so a fade ends at once.
bool SoundIsMasterVolumeFading() { return false; }
void SoundQuickRestart() {}
void SoundClose() {}
void Sound_CloseLevelStreamsAndObjects() {}
