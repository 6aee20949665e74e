#pragma once
// The UI manager's own commands and variable requests: videos, sounds and music, starting a
// campaign level, options, language and cheats, and the statistics, objectives, names and
// texts the front end and the in-game screens show. CUIManager registers them when the UI comes
// up and takes them down again at its shut-down, all but the three option commands.

#include <cstdint>

#include "gamerecords/gamesettings.h"

namespace UIManagerCommands {

void Register();
// Unregisters every request and every command but "setAVOptions", "setGameSettings" and
// "setAudioVolume", which stay registered for the whole program.
void Unregister();

// The set-difficulty command: 1-4 chooses difficulty value - 1, anything else keeps the current
// one; the profile follows the current difficulty either way.
void SetDifficulty(int value);

// The mode the set-sound-options command gives the console for a stored sound mode: stored 0 is
// stereo, 1 surround, anything else mono.
ESoundMode ConsoleSoundModeOf(uint8_t stored);

}  // namespace UIManagerCommands

// The fraction (0-1) of the whole game's objectives completed in the profile's records up to and
// including the mission's (1-based campaign and mission; -1 for either counts all 25 records).
// 0 when the game has no objectives.
float CalculatePercentGameComplete(int campaign, int mission);

// The string-table name of a controller configuration number; "zzzControlerConfig" when the
// configuration or its text is missing.
const char* ControllerConfigName(int configuration);

// The place-holder text of an action id without a string-table entry; "zzz Not Found" for an
// id the table does not know.
const char* UIManagerStringTableLookup(uint32_t action);

// The keys whose actions the button-configuration texts list, in order, ended by 0xffffffff.
extern const uint32_t g_aButtonsToCheck[17];
