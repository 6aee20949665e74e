#pragma once
// What tests reset of the save layer: the once-per-run start-up checks.

void MemoryCardHostResetRunOnce();
