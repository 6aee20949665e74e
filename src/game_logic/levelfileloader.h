// Holds only what start-up and the level and frame loops call so far.
#pragma once

// Queues the level's asynchronous sound bank of that kind.
void LoadAsyncSoundBank(int kind);
// Releases the level file loader's state at the level's end.
void TLT_Shutdown();
