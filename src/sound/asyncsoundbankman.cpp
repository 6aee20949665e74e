// Holds only what start-up and the level and frame loops call so far.
#include "sound/asyncsoundbankman.h"

void AsyncSoundBankMan::ClearAllPendingBanks() {}
int AsyncSoundBankMan::GetState() { return 0; }
