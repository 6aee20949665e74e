// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/levelfileloader.h"

void LoadAsyncSoundBank(int /*kind*/) {}
void TLT_Shutdown() {}
