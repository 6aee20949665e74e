// Holds only what start-up and the level and frame loops call so far.
#pragma once

// The level's scripting state.
void LUAInit();
void LUAShutdown();
