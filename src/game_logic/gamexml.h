// Holds only what start-up and the level and frame loops call so far.
#pragma once

// Reads "data/game.xml" into the level table and selects the start level. False (debug print)
// when the file is not on the disc.
bool GameXml_Read(const char* path);
